// Runs Wireshark's CIP dissector (tshark, via text2pcap) on CIP messages our code built, so that tests can
// compare our encodings with an independent decoder. Shared by the test trees of the layer and of the
// communication server stand-in. External programs run with fixed argument vectors.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Writes the CIP messages as requests from one TCP connection into `dir` and answers tshark's PDML file.
inline fs::path DissectToPdml(const fs::path& dir, const std::vector<std::vector<BYTE>>& cipMessages) {
  const fs::path hex = dir / "frames.txt", pcap = dir / "frames.pcap", pdml = dir / "frames.pdml";
  {
    std::ofstream out(hex);
    char text[32];
    for (const std::vector<BYTE>& cip : cipMessages) {
      const std::vector<BYTE> packet = SendRRData(cip);
      for (size_t i = 0; i < packet.size(); ++i) {
        if (i % 16 == 0) {
          std::snprintf(text, sizeof text, "\n%06zx", i);
          out << text;
        }
        std::snprintf(text, sizeof text, " %02x", packet[i]);
        out << text;
      }
      out << '\n';
    }
  }
  if (RunProgram({"text2pcap", "-q", "-4", "10.1.1.1,10.2.2.2", "-T", "50000,44818", hex.string(), pcap.string()},
                 nullptr) != 0)
    return {};
  if (RunProgram({"tshark", "-r", pcap.string(), "-T", "pdml"}, &pdml) != 0) return {};
  return pdml;
}

// Writes one frame as text2pcap's hex dump.
inline void WriteHexFrame(const fs::path& file, const std::vector<BYTE>& packet) {
  std::ofstream out(file);
  char text[32];
  for (size_t i = 0; i < packet.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(text, sizeof text, "\n%06zx", i);
      out << text;
    }
    std::snprintf(text, sizeof text, " %02x", packet[i]);
    out << text;
  }
  out << '\n';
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
  std::vector<std::string> tshark = {"tshark", "-r", (dir / "all.pcap").string(), "-T", "fields", "-E",
                                     "separator=|"};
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

// CIP request and reply messages, each wrapped in a SendRRData, through DissectFrameFiles.
inline std::vector<std::string> DissectExchanges(const fs::path& dir,
                                                 const std::vector<std::pair<std::vector<BYTE>, std::vector<BYTE>>>& exchanges,
                                                 const std::vector<std::string>& fields) {
  std::vector<std::pair<fs::path, fs::path>> files;
  for (size_t i = 0; i < exchanges.size(); ++i) {
    const std::string number = std::to_string(i);
    files.emplace_back(dir / ("q" + number + ".txt"), dir / ("r" + number + ".txt"));
    WriteHexFrame(files.back().first, SendRRData(exchanges[i].first));
    WriteHexFrame(files.back().second, SendRRData(exchanges[i].second));
  }
  return DissectFrameFiles(dir, files, fields);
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
