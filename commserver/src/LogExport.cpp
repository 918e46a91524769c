/*
 * Turns logged requests into text captures that text2pcap can read. Each request is rebuilt as an
 * Unconnected Send with its route, while the reply uses the logged bytes. Both are wrapped by
 * SendRRData, printed as hexadecimal rows and written to a numbered pair of files. Session, sender
 * context and time-out are fixed fillers, not logged values.
 */
#include "LogExport.h"

#include <cstdio>

#include "kpl/fs/wholefile.h"

namespace commserver {
namespace {

constexpr uint8_t kUnconnectedSend = 0x52;
constexpr uint8_t kReplyFlag = 0x80;
// Class 6 (Connection Manager), instance 1: 20 06 24 01.
constexpr uint8_t kConnectionManagerPath[] = {0x02, 0x20, 0x06, 0x24, 0x01};
constexpr uint8_t kPriorityTickTime = 0x08;
constexpr uint8_t kTimeoutTicks = 0x76;
constexpr uint16_t kSendRRData = 0x006F;
constexpr uint16_t kNullAddressItem = 0x0000;
constexpr uint16_t kUnconnectedDataItem = 0x00B2;

// Low byte first, so 0x006F becomes 6F 00. Only 16 bits are written, so sizes passed here must not
// exceed 65535.
void LogExportAppendWord(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void AppendLong(Bytes& out, uint32_t value) {
  LogExportAppendWord(out, value & 0xFFFF);
  LogExportAppendWord(out, value >> 16);
}

Bytes SendRRData(const Bytes& cip) {
  Bytes items;
  AppendLong(items, 0);   // interface handle
  LogExportAppendWord(items, 10);  // time-out
  LogExportAppendWord(items, 2);   // item count
  LogExportAppendWord(items, kNullAddressItem);
  LogExportAppendWord(items, 0);
  LogExportAppendWord(items, kUnconnectedDataItem);
  LogExportAppendWord(items, static_cast<uint32_t>(cip.size()));
  items.insert(items.end(), cip.begin(), cip.end());
  Bytes frame;
  LogExportAppendWord(frame, kSendRRData);
  // Counts the bytes after the 24-byte header. A CIP message of 10 bytes follows 16 bytes of item
  // fields, which gives a length of 26 and a frame of 50.
  LogExportAppendWord(frame, static_cast<uint32_t>(items.size()));
  AppendLong(frame, 1);                // session
  AppendLong(frame, 0);                // status
  frame.insert(frame.end(), 8, 0);     // sender context
  AppendLong(frame, 0);                // options
  frame.insert(frame.end(), items.begin(), items.end());
  return frame;
}

}  // namespace

Bytes UnconnectedSendFrame(const LoggedRequest& request) {
  // The path size is given in 16-bit words: a 4-byte path is written as 2.
  Bytes embedded{static_cast<uint8_t>(request.header.service), static_cast<uint8_t>(request.path.size() / 2)};
  embedded.insert(embedded.end(), request.path.begin(), request.path.end());
  embedded.insert(embedded.end(), request.data.begin(), request.data.end());
  Bytes cip{kUnconnectedSend};
  cip.insert(cip.end(), std::begin(kConnectionManagerPath), std::end(kConnectionManagerPath));
  cip.push_back(kPriorityTickTime);
  cip.push_back(kTimeoutTicks);
  LogExportAppendWord(cip, static_cast<uint32_t>(embedded.size()));
  cip.insert(cip.end(), embedded.begin(), embedded.end());
  // The pad byte keeps what follows on an even offset but is not part of the length above: 7
  // embedded bytes are announced as 7 and take up 8.
  if (embedded.size() % 2 != 0) cip.push_back(0);
  // Rounded up to agree with the pad byte added below: a 3-byte route counts as 2 words.
  cip.push_back(static_cast<uint8_t>((request.route.size() + 1) / 2));
  cip.push_back(0);
  cip.insert(cip.end(), request.route.begin(), request.route.end());
  if (request.route.size() % 2 != 0) cip.push_back(0);
  return SendRRData(cip);
}

// A request that failed on its route was answered by a router's Connection Manager, so the reply is the
// Unconnected Send's own: its service, the routing error's status and extended status.
Bytes ReplyFrame(const LoggedRequest& request) {
  Bytes reply = request.reply;
  // Gives 0xD2. An empty reply has no first byte to replace and is wrapped as it is.
  if (request.routeFailed && !reply.empty()) reply[0] = kUnconnectedSend | kReplyFlag;
  return SendRRData(reply);
}

std::string Text2PcapLines(const Bytes& frame) {
  std::string text;
  char part[16];
  for (size_t i = 0; i < frame.size(); ++i) {
    // The line break goes before each row except the first, so 20 bytes give rows 000000 and
    // 000010, the offset being hexadecimal.
    if (i % 16 == 0) {
      std::snprintf(part, sizeof part, i == 0 ? "%06zx" : "\n%06zx", i);
      text += part;
    }
    std::snprintf(part, sizeof part, " %02x", frame[i]);
    text += part;
  }
  return text + "\n";
}

// Returns the number of requests, not files, and numbers them from 0. After a failure the files
// already written stay in the folder.
int32_t ExportLog(const std::vector<LoggedRequest>& log, const std::string& folder) {
  int32_t written = 0;
  for (const LoggedRequest& request : log) {
    char name[32];
    for (const bool reply : {false, true}) {
      std::snprintf(name, sizeof name, "/%04d-%s.txt", written, reply ? "reply" : "request");
      // Each file whole or as it was: a kill or a full disk never leaves an earlier capture cut short.
      if (kpl::fs::ReplaceWholePosixFile(folder + name,
                                         Text2PcapLines(reply ? ReplyFrame(request) : UnconnectedSendFrame(request)),
                                         0644) != 0)
        return -1;
    }
    ++written;
  }
  return written;
}

}  // namespace commserver
