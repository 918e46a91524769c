#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "StandIn.h"

namespace commserver {

// The request as it would travel to its first hop: an Unconnected Send (to the Connection Manager) carrying
// the request and the route, inside an EtherNet/IP SendRRData. The reply inside a SendRRData of its own.
Bytes UnconnectedSendFrame(const LoggedRequest& request);
Bytes ReplyFrame(const LoggedRequest& request);
// text2pcap's input form of one frame: offset, then hexadecimal bytes, 16 a line.
std::string Text2PcapLines(const Bytes& frame);
// Writes NNNN-request.txt and NNNN-reply.txt per request into `folder`; -1 when a file cannot be written.
int32_t ExportLog(const std::vector<LoggedRequest>& log, const std::string& folder);

}  // namespace commserver
