/*
 * Answers PCCC frames that carry CIP requests by running them against the simulated network.
 * Answer picks the request out of the frame and finds its route: a connected frame uses the route
 * stored when its connection was opened, while an unconnected one goes to the controller or, for
 * the Connection Manager, through UnconnectedSend, ForwardOpen or ForwardClose. Requests bound for
 * a device pass through Execute to Route, which follows the hops and calls the network. The lock
 * guards the connections and the scripted status values and is not held during network calls.
 */
#include "devicesim/PcccResponder.h"

#include <cstdlib>
#include <string>

#include "devicesim/CipCodec.h"

namespace devicesim {
namespace {

constexpr uint8_t kPcccConnected = 0x0A;
constexpr uint8_t kPcccUnconnected = 0x0B;
// Set in the command byte of a reply: 0x0A is answered with 0x4A, 0x0B with 0x4B.
constexpr uint8_t kPcccReplyFlag = 0x40;
constexpr size_t kPcccUnconnectedAt = 6;
// Four bytes further than in an unconnected frame; Answer reads the connection's key from the
// first two of them and echoes all four.
constexpr size_t kPcccConnectedAt = 10;
constexpr uint8_t kPcccServiceForwardClose = 0x4E;
constexpr uint8_t kPcccServiceUnconnectedSend = 0x52;
constexpr uint8_t kPcccServiceForwardOpen = 0x54;
constexpr uint16_t kPcccConnectionManagerClass = 0x06;
constexpr uint16_t kPcccExtConnectionNotFound = 0x0107;
// The connection path every PCCC connection ends in: the Message Router, instance 1.
constexpr uint8_t kPcccMessageRouterPath[] = {0x20, 0x02, 0x24, 0x01};

// Low byte first: 34 12 reads as 0x1234. There is no bounds check, so callers test the size
// beforehand.
uint16_t PcccU16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
uint32_t PcccU32(std::span<const uint8_t> bytes, size_t at) {
  return PcccU16(bytes, at) | static_cast<uint32_t>(PcccU16(bytes, at + 2)) << 16;
}
void PcccPutU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void PcccPutU32(Bytes& out, uint32_t value) {
  PcccPutU16(out, static_cast<uint16_t>(value));
  PcccPutU16(out, static_cast<uint16_t>(value >> 16));
}

// "12 0c 31 ..." as bytes; nullopt for anything else.
std::optional<Bytes> PcccHexBytes(const std::string& text) {
  Bytes bytes;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (at + 2 > text.size()) return std::nullopt;
    char* end = nullptr;
    const std::string pair = text.substr(at, 2);
    const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    // strtoul stops at the first character that is no hex digit, so "1g" ends after one character
    // and is refused.
    if (end != pair.c_str() + 2) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(value));
    at += 2;
  }
  return bytes;
}

CipAnswer PcccRefusal(uint8_t generalStatus, uint16_t extended = 0) {
  CipAnswer answer;
  answer.generalStatus = generalStatus;
  // An extended status of 0 stands for none, and the list stays empty.
  if (extended != 0) answer.extendedStatus.push_back(extended);
  return answer;
}

// Whether a request addresses the Connection Manager's instance 1 (path 20 06 24 01).
bool PcccToConnectionManager(std::span<const uint8_t> request) {
  // Byte 1 counts the path in 16-bit words: a count of 2 means 4 path bytes, so at least 6 bytes
  // must be there before the path is cut out.
  if (request.size() < 2 || 2 + 2 * size_t{request[1]} > request.size()) return false;
  const auto path = DecodeRequestPath(request.subspan(2, 2 * size_t{request[1]}));
  return path && path->classId == kPcccConnectionManagerClass && path->instance == 1;
}

}  // namespace

// The byte goes into every later reply, whatever the CIP answer is, until it is set again or Reset
// clears it.
void PcccResponder::SetStatusByte(uint8_t status) {
  std::lock_guard<std::mutex> guard(lock_);
  statusByte_ = status;
}

// While the general status is not 0, each well-formed Forward Open is refused with these two
// values; setting it to 0 lets connections open again.
void PcccResponder::SetOpenRefusal(uint8_t generalStatus, uint16_t additionalStatus) {
  std::lock_guard<std::mutex> guard(lock_);
  refusalStatus_ = generalStatus;
  refusalAdditional_ = additionalStatus;
}

void PcccResponder::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  connections_.clear();
  statusByte_ = refusalStatus_ = 0;
  refusalAdditional_ = 0;
}

size_t PcccResponder::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connections_.size();
}

CipAnswer PcccResponder::Execute(Network& network, const Bytes& route, std::span<const uint8_t> request,
                                 bool* routeFailed) {
  bool failedRoute = true;
  const CipAnswer answer = Route(network, route, request, failedRoute);
  if (routeFailed != nullptr) *routeFailed = failedRoute;
  return answer;
}

CipAnswer PcccResponder::Route(Network& network, const Bytes& route, std::span<const uint8_t> request,
                               bool& routeFailed) {
  // Starts as true, so every early return up to the end of the hops counts as a routing failure
  // without setting it again.
  routeFailed = true;
  const auto controller = network.ControllerDetails();
  if (!controller) return PcccRefusal(kCipPathDestinationUnknown);
  auto full = PcccHexBytes(controller->route);
  if (!full) return PcccRefusal(cip_code::kPathSegmentError);
  // The controller's own route comes first and the requested one continues from there; an empty
  // request route therefore ends at the controller.
  full->insert(full->end(), route.begin(), route.end());
  const auto hops = DecodeRoute(*full);
  if (!hops) return PcccRefusal(cip_code::kPathSegmentError);
  const RouteEnd end = network.FollowRoute(controller->driver, *hops);
  // An empty place is answered as a timeout; the other failures carry the extended status that
  // FollowRoute found.
  if (end.outcome == RouteOutcome::Empty) return PcccRefusal(cip_code::kConnectionFailure, kExtUnconnectedTimeout);
  if (end.outcome != RouteOutcome::Reached) return PcccRefusal(cip_code::kConnectionFailure, end.extendedStatus);
  // From here on the target has been reached, so a malformed request counts as its answer and not
  // as a routing failure.
  routeFailed = false;
  if (request.size() < 2 || 2 + 2 * size_t{request[1]} > request.size()) return PcccRefusal(cip_code::kPathSegmentError);
  const size_t pathLength = 2 * size_t{request[1]};
  const auto path = DecodeRequestPath(request.subspan(2, pathLength));
  if (!path) return PcccRefusal(cip_code::kPathSegmentError);
  const auto data = request.subspan(2 + pathLength);
  const CipRequest cip{request[0], path->classId, path->instance, path->hasAttribute, path->attribute,
                       Bytes(data.begin(), data.end())};
  return network.Execute(end.path, end.entryPort, cip);
}

// 52 02 20 06 24 01, tick, ticks, u16 length, the request, a pad byte when it is odd, route words, 0, route.
CipAnswer PcccResponder::UnconnectedSend(Network& network, std::span<const uint8_t> request, uint8_t& service) {
  constexpr size_t kLengthAt = 8;
  constexpr size_t kEmbeddedAt = 10;
  if (request.size() < kEmbeddedAt) return PcccRefusal(cip_code::kNotEnoughData);
  const size_t length = PcccU16(request, kLengthAt);
  // The pad byte keeps the route on an even offset: a request of 6 bytes puts it at 16, one of 7
  // at 10 + 7 + 1 = 18.
  const size_t routeAt = kEmbeddedAt + length + (length % 2);
  // Two more bytes are needed at routeAt, the word count and the byte after it. Refusing length 0
  // also guarantees that embedded[0] exists below.
  if (length == 0 || routeAt + 2 > request.size()) return PcccRefusal(cip_code::kNotEnoughData);
  const size_t routeLength = 2 * size_t{request[routeAt]};
  if (routeAt + 2 + routeLength > request.size()) return PcccRefusal(cip_code::kNotEnoughData);
  const auto embedded = request.subspan(kEmbeddedAt, length);
  const auto route = request.subspan(routeAt + 2, routeLength);
  bool routeFailed = false;
  const CipAnswer answer = Execute(network, Bytes(route.begin(), route.end()), embedded, &routeFailed);
  // A routing failure is the Unconnected Send's own; otherwise the embedded request answers.
  if (!routeFailed) service = embedded[0];
  return answer;
}

// 54 02 20 06 24 01, tick, ticks, O->T id @8, T->O id @12, serial @16, vendor @18, originator serial @20, ...,
// path size @41, path @42.
CipAnswer PcccResponder::ForwardOpen(Network& network, std::span<const uint8_t> request) {
  constexpr size_t kPathSizeAt = 41;
  if (request.size() < kPathSizeAt + 1) return PcccRefusal(cip_code::kNotEnoughData);
  const size_t pathLength = 2 * size_t{request[kPathSizeAt]};
  if (kPathSizeAt + 1 + pathLength > request.size() || pathLength < sizeof kPcccMessageRouterPath)
    return PcccRefusal(cip_code::kPathSegmentError);
  {
    // The lock is held only for this check and released before the probe, which calls into the
    // network.
    std::lock_guard<std::mutex> guard(lock_);
    if (refusalStatus_ != 0) return PcccRefusal(refusalStatus_, refusalAdditional_);
  }
  const auto path = request.subspan(kPathSizeAt + 1, pathLength);
  // What remains without the closing router segment is the route to the target; a path of just
  // those 4 bytes leaves it empty.
  const Bytes route(path.begin(), path.end() - sizeof kPcccMessageRouterPath);
  // The target must answer before the connection counts as open.
  static constexpr uint8_t kIdentityProbe[] = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  bool routeFailed = false;
  const CipAnswer probe = Execute(network, route, kIdentityProbe, &routeFailed);
  // Only a routing failure prevents the open. A target that answers the probe with an error status
  // has still been reached.
  if (routeFailed) return probe;
  const uint32_t originatorToTarget = PcccU32(request, 8);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The key is the low half of the id, the same 16 bits that Answer reads from a connected
    // frame: id 0x00021234 is stored under 0x1234. Opening with a key already in use replaces its
    // route.
    connections_[static_cast<uint16_t>(originatorToTarget)] = route;
  }
  CipAnswer answer;
  PcccPutU32(answer.data, originatorToTarget);
  PcccPutU32(answer.data, PcccU32(request, 12));
  PcccPutU16(answer.data, PcccU16(request, 16));
  PcccPutU16(answer.data, PcccU16(request, 18));
  PcccPutU32(answer.data, PcccU32(request, 20));
  PcccPutU32(answer.data, PcccU32(request, 28));  // the requested intervals granted
  PcccPutU32(answer.data, PcccU32(request, 34));
  answer.data.push_back(0);
  answer.data.push_back(0);
  return answer;
}

// 4E 02 20 06 24 01, tick, ticks, serial @8, vendor @10, originator serial @12, path size @16, 0, path.
CipAnswer PcccResponder::ForwardClose(std::span<const uint8_t> request) {
  constexpr size_t kMinimum = 18;
  if (request.size() < kMinimum) return PcccRefusal(cip_code::kNotEnoughData);
  const uint16_t serial = PcccU16(request, 8);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Looking up and removing are one step under the lock, so of two closes with the same serial
    // the second is refused.
    if (connections_.erase(serial) == 0) return PcccRefusal(cip_code::kConnectionFailure, kPcccExtConnectionNotFound);
  }
  CipAnswer answer;
  PcccPutU16(answer.data, serial);
  PcccPutU16(answer.data, PcccU16(request, 10));
  PcccPutU32(answer.data, PcccU32(request, 12));
  answer.data.push_back(0);
  answer.data.push_back(0);
  return answer;
}

// Returns nothing when the frame is too short, has another command or holds no byte after its
// header; otherwise there is a reply, and CIP errors travel inside it.
std::optional<Bytes> PcccResponder::Answer(Network& network, std::span<const uint8_t> frame) {
  if (frame.size() < kPcccUnconnectedAt) return std::nullopt;
  const uint8_t command = frame[0];
  const bool connected = command == kPcccConnected;
  if (!connected && command != kPcccUnconnected) return std::nullopt;
  const size_t requestAt = connected ? kPcccConnectedAt : kPcccUnconnectedAt;
  if (frame.size() <= requestAt) return std::nullopt;
  const auto request = frame.subspan(requestAt);
  // Goes into the reply as the service answered; UnconnectedSend swaps it for the embedded
  // request's service once the route has been followed.
  uint8_t service = request[0];
  CipAnswer answer;
  if (connected) {
    std::optional<Bytes> route;
    {
      std::lock_guard<std::mutex> guard(lock_);
      const auto found = connections_.find(PcccU16(frame, 6));
      // The route is copied so that the lock can be released before Execute runs, and a close in
      // the meantime cannot pull it away.
      if (found != connections_.end()) route = found->second;
    }
    answer = route ? Execute(network, *route, request, nullptr) : PcccRefusal(cip_code::kConnectionFailure, kPcccExtConnectionNotFound);
  } else if (!PcccToConnectionManager(request)) {
    answer = Execute(network, {}, request, nullptr);
  } else if (service == kPcccServiceUnconnectedSend) {
    answer = UnconnectedSend(network, request, service);
  } else if (service == kPcccServiceForwardOpen) {
    answer = ForwardOpen(network, request);
  } else if (service == kPcccServiceForwardClose) {
    answer = ForwardClose(request);
  } else {
    // Other services for the Connection Manager are sent to the controller like an ordinary
    // request.
    answer = Execute(network, {}, request, nullptr);
  }
  // Bytes 2 and 3 are echoed so that the sender can match the reply to its frame; byte 1 is filled
  // in below, under the lock.
  Bytes reply{static_cast<uint8_t>(command | kPcccReplyFlag), 0, frame[2], frame[3], 0, 0};
  {
    std::lock_guard<std::mutex> guard(lock_);
    reply[1] = statusByte_;
  }
  if (connected) reply.insert(reply.end(), frame.begin() + 6, frame.begin() + kPcccConnectedAt);
  const Bytes cip = EncodeReply(service, answer);
  reply.insert(reply.end(), cip.begin(), cip.end());
  return reply;
}

}  // namespace devicesim
