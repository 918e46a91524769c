// Runs Wireshark's CIP dissector (tshark) on CIP messages our code built, so that tests can
// compare our encodings with an independent decoder. Shared by the test trees of the layer and of the
// communication server stand-in. External programs run with fixed argument vectors.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kpl/base/types.h"

extern char** environ;

namespace cip_dissector {

namespace fs = std::filesystem;

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// True when tshark and text2pcap can be run.
inline bool Available() { return OnPath("tshark") && OnPath("text2pcap"); }

// Runs a program with a fixed argument vector; its standard output goes to `output` (when given).
inline int RunProgram(const std::vector<std::string>& arguments, const fs::path* output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output != nullptr ? output->c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void AppendU16(std::vector<BYTE>& out, unsigned value) {
  out.push_back(static_cast<BYTE>(value & 0xFF));
  out.push_back(static_cast<BYTE>(value >> 8));
}

inline void AppendU32(std::vector<BYTE>& out, unsigned value) {
  AppendU16(out, value & 0xFFFF);
  AppendU16(out, value >> 16);
}

// An EtherNet/IP SendRRData (null address item, unconnected data item) carrying one CIP message.
inline std::vector<BYTE> SendRRData(const std::vector<BYTE>& cip) {
  std::vector<BYTE> items;
  AppendU32(items, 0);   // interface handle
  AppendU16(items, 10);  // time-out
  AppendU16(items, 2);   // item count
  AppendU16(items, 0x0000);
  AppendU16(items, 0);
  AppendU16(items, 0x00B2);
  AppendU16(items, static_cast<unsigned>(cip.size()));
  items.insert(items.end(), cip.begin(), cip.end());

  std::vector<BYTE> packet;
  AppendU16(packet, 0x006F);  // SendRRData
  AppendU16(packet, static_cast<unsigned>(items.size()));
  AppendU32(packet, 0x00010203);       // session
  AppendU32(packet, 0);                // status
  packet.insert(packet.end(), 8, 0);  // sender context
  AppendU32(packet, 0);                // options
  packet.insert(packet.end(), items.begin(), items.end());
  return packet;
}

// The value of an attribute of a PDML line ("" when absent or when its closing quote is missing).
inline std::string Attribute(const std::string& line, const char* name) {
  const std::string opening = std::string(" ") + name + "=\"";
  const size_t start = line.find(opening);
  if (start == std::string::npos) return std::string();
  const size_t value = start + opening.size();
  const size_t end = line.find('"', value);
  return end == std::string::npos ? std::string() : line.substr(value, end - value);
}

// One TCP segment of a capture.
struct Segment {
  uint32_t sourceIp, destinationIp;
  uint16_t sourcePort, destinationPort;
  uint32_t sequence;
  std::vector<BYTE> payload;
};

inline void AppendBigEndian(std::vector<BYTE>& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// The ones' complement sum of 16-bit big-endian words that IPv4 and TCP checksums are made of.
inline uint32_t OnesComplementSum(const BYTE* data, size_t size, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < size; i += 2) sum += (uint32_t{data[i]} << 8) | data[i + 1];
  if (size % 2 != 0) sum += uint32_t{data[size - 1]} << 8;
  return sum;
}

inline uint16_t FoldChecksum(uint32_t sum) {
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

// Writes the segments as a pcap capture, each in the frame text2pcap gives the payload of a hex dump with "-4"
// and "-T" (its Ethernet addresses, an IPv4 header of identification 0x1234 and time to live 255, a TCP header
// without flags), one microsecond apart. The frames the tests build themselves are written here: a text2pcap
// run cost a quarter of a second of processor time, several per test. Files another program wrote still go
// through text2pcap, whose reading of them is part of what those tests check.
inline bool WritePcap(const fs::path& file, const std::vector<Segment>& segments) {
  std::vector<BYTE> capture;
  AppendU32(capture, 0xA1B2C3D4);  // microsecond timestamps, this machine's byte order as written here
  AppendU16(capture, 2);
  AppendU16(capture, 4);
  AppendU32(capture, 0);       // time zone
  AppendU32(capture, 0);       // accuracy
  AppendU32(capture, 262144);  // snapshot length
  AppendU32(capture, 1);       // Ethernet
  uint32_t microseconds = 0;
  for (const Segment& segment : segments) {
    std::vector<BYTE> frame = {0x20, 'R', 'E', 'C', 'V', 0, 0x20, 'S', 'E', 'N', 'D', 0, 0x08, 0x00};
    const size_t ipAt = frame.size();
    const uint32_t ipLength = 20 + 20 + static_cast<uint32_t>(segment.payload.size());
    AppendBigEndian(frame, 0x4500, 2);
    AppendBigEndian(frame, ipLength, 2);
    AppendBigEndian(frame, 0x1234, 2);
    AppendBigEndian(frame, 0, 2);       // no fragments
    AppendBigEndian(frame, 0xFF06, 2);  // time to live, TCP
    AppendBigEndian(frame, 0, 2);       // checksum, below
    AppendBigEndian(frame, segment.sourceIp, 4);
    AppendBigEndian(frame, segment.destinationIp, 4);
    const uint16_t ipChecksum = FoldChecksum(OnesComplementSum(frame.data() + ipAt, 20));
    frame[ipAt + 10] = static_cast<BYTE>(ipChecksum >> 8);
    frame[ipAt + 11] = static_cast<BYTE>(ipChecksum & 0xFF);
    const size_t tcpAt = frame.size();
    AppendBigEndian(frame, segment.sourcePort, 2);
    AppendBigEndian(frame, segment.destinationPort, 2);
    AppendBigEndian(frame, segment.sequence, 4);
    AppendBigEndian(frame, 0, 4);       // acknowledgement
    AppendBigEndian(frame, 0x5000, 2);  // header of five words, no flags
    AppendBigEndian(frame, 0x2000, 2);  // window
    AppendBigEndian(frame, 0, 4);       // checksum (below), urgent pointer
    frame.insert(frame.end(), segment.payload.begin(), segment.payload.end());
    std::vector<BYTE> pseudo;
    AppendBigEndian(pseudo, segment.sourceIp, 4);
    AppendBigEndian(pseudo, segment.destinationIp, 4);
    AppendBigEndian(pseudo, 6, 2);
    AppendBigEndian(pseudo, static_cast<uint32_t>(frame.size() - tcpAt), 2);
    const uint16_t tcpChecksum = FoldChecksum(
        OnesComplementSum(frame.data() + tcpAt, frame.size() - tcpAt, OnesComplementSum(pseudo.data(), pseudo.size())));
    frame[tcpAt + 16] = static_cast<BYTE>(tcpChecksum >> 8);
    frame[tcpAt + 17] = static_cast<BYTE>(tcpChecksum & 0xFF);
    AppendU32(capture, 0);  // seconds
    AppendU32(capture, ++microseconds);
    AppendU32(capture, static_cast<unsigned>(frame.size()));
    AppendU32(capture, static_cast<unsigned>(frame.size()));
    capture.insert(capture.end(), frame.begin(), frame.end());
  }
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(capture.data()), static_cast<std::streamsize>(capture.size()));
  return static_cast<bool>(out);
}

constexpr uint32_t kWorkstationIp = 0x0A010101;  // 10.1.1.1
constexpr uint32_t kDeviceIp = 0x0A020202;       // 10.2.2.2
constexpr uint16_t kEnipPort = 44818;

// Writes the CIP messages as requests from one TCP connection into `dir` and answers tshark's PDML file.
inline fs::path DissectToPdml(const fs::path& dir, const std::vector<std::vector<BYTE>>& cipMessages) {
  const fs::path pcap = dir / "frames.pcap", pdml = dir / "frames.pdml";
  std::vector<Segment> segments;
  uint32_t sequence = 0;
  for (const std::vector<BYTE>& cip : cipMessages) {
    segments.push_back({kWorkstationIp, kDeviceIp, 50000, kEnipPort, sequence, SendRRData(cip)});
    sequence += static_cast<uint32_t>(segments.back().payload.size());
  }
  if (!WritePcap(pcap, segments)) return {};
  if (RunProgram({"tshark", "-r", pcap.string(), "-T", "pdml"}, &pdml) != 0) return {};
  return pdml;
}

// tshark's fields of every frame of a capture, one line per frame, "|"-separated, or nothing when it failed.
inline std::vector<std::string> DissectCapture(const fs::path& dir, const fs::path& capture,
                                               const std::vector<std::string>& fields) {
  std::vector<std::string> tshark = {"tshark", "-r", capture.string(), "-T", "fields", "-E", "separator=|"};
  for (const std::string& field : fields) {
    tshark.push_back("-e");
    tshark.push_back(field);
  }
  const fs::path output = dir / "fields.txt";
  if (RunProgram(tshark, &output) != 0) return {};
  std::ifstream in(output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs tshark on exchanges already written as text2pcap hex files (request file, reply file), each pair as
// one TCP conversation of its own (tshark decodes a reply only beside its request); answers tshark's fields,
// one line per frame (request, reply, request, ...), "|"-separated, or nothing when a program failed. The
// pcap files go into `dir`. Needs mergecap besides tshark and text2pcap.
inline std::vector<std::string> DissectFrameFiles(const fs::path& dir,
                                                  const std::vector<std::pair<fs::path, fs::path>>& hexFiles,
                                                  const std::vector<std::string>& fields) {
  std::vector<std::string> mergecap = {"mergecap", "-a", "-w", (dir / "all.pcap").string()};
  for (size_t i = 0; i < hexFiles.size(); ++i) {
    const std::string port = std::to_string(50000 + i);
    const fs::path q = dir / ("q" + port + ".pcap"), r = dir / ("r" + port + ".pcap");
    if (RunProgram({"text2pcap", "-q", "-4", "10.1.1.1,10.2.2.2", "-T", port + ",44818",
                    hexFiles[i].first.string(), q.string()},
                   nullptr) != 0 ||
        RunProgram({"text2pcap", "-q", "-4", "10.2.2.2,10.1.1.1", "-T", "44818," + port,
                    hexFiles[i].second.string(), r.string()},
                   nullptr) != 0)
      return {};
    mergecap.push_back(q.string());
    mergecap.push_back(r.string());
  }
  if (RunProgram(mergecap, nullptr) != 0) return {};
  return DissectCapture(dir, dir / "all.pcap", fields);
}

// CIP request and reply messages, each wrapped in a SendRRData, each pair as one TCP conversation of its own
// (as DissectFrameFiles makes them).
inline std::vector<std::string> DissectExchanges(const fs::path& dir,
                                                 const std::vector<std::pair<std::vector<BYTE>, std::vector<BYTE>>>& exchanges,
                                                 const std::vector<std::string>& fields) {
  std::vector<Segment> segments;
  for (size_t i = 0; i < exchanges.size(); ++i) {
    const auto port = static_cast<uint16_t>(50000 + i);
    segments.push_back({kWorkstationIp, kDeviceIp, port, kEnipPort, 0, SendRRData(exchanges[i].first)});
    segments.push_back({kDeviceIp, kWorkstationIp, kEnipPort, port, 0, SendRRData(exchanges[i].second)});
  }
  const fs::path capture = dir / "exchanges.pcap";
  if (!WritePcap(capture, segments)) return {};
  return DissectCapture(dir, capture, fields);
}

// A temporary folder for the dissector's files, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/brenlow-tshark-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    if (!path_.empty()) fs::remove_all(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace cip_dissector
