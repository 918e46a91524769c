// How the packet log reads a request it writes: the request path, class, instance and service (of the
// request inside an Unconnected Send or a Block Command), the prefix of the Block Command forms, the time-out
// shown with it, and the status texts of its reply. Requests are the layer's own bytes but may be cut short:
// every offset is checked against the request's length.
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

struct AsConfigBlock;

struct LoggedRequest {
  size_t offset = 0;  // where the request shown starts
  WORD classId = 0;
  WORD instance = 0;
  BYTE service = 0;
  std::string pathText;
  std::string serviceName;
  bool hasTimeOut = false;
  DWORD timeOut = 0;
};

struct LoggedExchange {
  LoggedRequest shown;       // the request whose service and path the log line names
  WORD outerClass = 0;       // class and service of the request as first decoded
  BYTE outerService = 0;
  std::string prefix;        // the Block Command forms' "<service> <path> - "
  bool blockDisplay = false;  // a Block Command fragment is shown
  bool envelope = false;      // a Block Command inside a High Integrity Single Packet
  size_t failedOffset = 0;   // where decoding failed
};

// Decodes the request (an Unconnected Send is shown by its embedded request). False when a path cannot be
// decoded or an offset lies past the request; `failedOffset` then says where.
bool DecodeLoggedRequest(AsConfigBlock* config, const BYTE* request, size_t length, LoggedExchange* out);
// The decoding of a request that is written without reply.
bool DecodeSentRequest(AsConfigBlock* config, const BYTE* request, size_t length, LoggedRequest* out);
// A Block Command inside a High Integrity Single Packet.
bool IsBlockCommandInEnvelope(const BYTE* request, size_t length);
// Requests whose data must not reach the log (passwords and operator identities): only their path and
// service are dumped, the data as its count.
bool IsRedactedRequest(const LoggedRequest& request);
// Dumps the request from `from` with marker 'T', the data of a redacted request as its count only.
void DumpLoggedRequest(const LoggedRequest& request, const BYTE* bytes, size_t length, size_t from);
// The status texts of the reply (the reply's own and that of a reply embedded in it).
void WriteLoggedReplyStatus(const LoggedExchange& exchange, const BYTE* reply, size_t length);
