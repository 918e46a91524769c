/*
 * Splits a packet into its embedded requests, runs each through the caller's executor and packs
 * the replies behind a count and an offset table. The whole packet is decoded before anything
 * runs, so a malformed one has no effect on the device. When a reply does not fit the room, the
 * loop ends and later requests are not carried out.
 */
#include "MultipleServices.h"

#include <vector>

namespace commserver {
namespace {

constexpr uint16_t kMspRouterClass = 2;
constexpr uint32_t kMspRouterInstance = 1;
constexpr uint8_t kEmbeddedObjectRead = 0x4C;
constexpr uint8_t kEmbeddedFailed = 0x1E;
constexpr size_t kEmbeddedHeader = 4;

uint16_t MspWordAt(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

void MspAppendWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

struct EmbeddedRequest {
  uint8_t service = 0;
  Bytes path;
  Bytes data;
};

// The embedded requests; false when the table or a request does not fit the packet.
bool DecodeEmbedded(const Bytes& data, std::vector<EmbeddedRequest>* requests) {
  if (data.size() < 2) return false;
  const size_t count = MspWordAt(data, 0);
  if (data.size() < 2 + 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = MspWordAt(data, 2 + 2 * i);
    // A request ends where the next one starts, and the last at the end of the data.
    const size_t end = i + 1 < count ? MspWordAt(data, 4 + 2 * i) : data.size();
    // With two requests the table ends at 6, so no offset may be lower. Requiring two bytes each
    // also forces the offsets to ascend and keeps the subtraction below from wrapping.
    if (at < 2 + 2 * count || end > data.size() || end < at + 2) return false;
    const size_t pathBytes = 2 * size_t{data[at + 1]};
    if (end - at - 2 < pathBytes) return false;
    EmbeddedRequest request;
    request.service = data[at];
    request.path.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 2),
                        data.begin() + static_cast<std::ptrdiff_t>(at + 2 + pathBytes));
    request.data.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 2 + pathBytes),
                        data.begin() + static_cast<std::ptrdiff_t>(end));
    requests->push_back(std::move(request));
  }
  return true;
}

}  // namespace

bool IsMultipleServicePacket(uint8_t service, const Bytes& path) {
  if (service != kMultipleServiceRequest) return false;
  const auto decoded = DecodeRequestPath(path);
  return decoded && decoded->classId == kMspRouterClass && decoded->instance == kMspRouterInstance;
}

devicesim::CipAnswer AnswerMultipleServices(const Bytes& data, uint32_t room, const EmbeddedExecutor& execute) {
  std::vector<EmbeddedRequest> requests;
  if (!DecodeEmbedded(data, &requests)) return devicesim::CipAnswer{devicesim::cip_code::kNotEnoughData, {}, {}};
  devicesim::CipAnswer answer;
  std::vector<Bytes> replies;
  size_t used = 2;  // the count
  for (const EmbeddedRequest& request : requests) {
    // The reply's size is known only after execution, so a request whose reply is then cut or left
    // out has already been carried out.
    Bytes reply = EncodeReply(request.service, execute(request.service, request.path, request.data));
    const size_t needed = 2 + reply.size();
    if (used + needed > room) {
      // Leaves 2 bytes for the reply's table entry: room 100 with 60 used gives 38, of which 4 are
      // header. The comparison prevents the unsigned subtraction from wrapping and yields 0 if no
      // data byte would fit.
      const size_t left = room > used + 2 + kEmbeddedHeader ? room - used - 2 : 0;
      if (request.service == kEmbeddedObjectRead && reply.size() > kEmbeddedHeader && reply[2] == 0 &&
          reply[3] == 0 && left > kEmbeddedHeader) {
        // The read's reply as far as it fits; the rest is asked for by a continuation.
        reply.resize(left);
        reply[2] = devicesim::cip_code::kPartialTransfer;
        replies.push_back(std::move(reply));
        answer.generalStatus = devicesim::cip_code::kPartialTransfer;
      } else if (replies.empty() && 2 + needed > room) {
        replies.push_back(EncodeReply(request.service, {devicesim::cip_code::kReplyDataTooLarge, {}, {}}));
        answer.generalStatus = kEmbeddedFailed;
      } else {
        // This request gets no reply at all; the count in the answer shows the sender how far the
        // packet got.
        answer.generalStatus = devicesim::cip_code::kPartialTransfer;
      }
      break;
    }
    // The first failure marks the packet and later successes do not clear it, but running out of
    // room overwrites this status.
    if (reply[2] != 0 && answer.generalStatus == 0) answer.generalStatus = kEmbeddedFailed;
    used += needed;
    replies.push_back(std::move(reply));
  }
  MspAppendWord(answer.data, static_cast<uint16_t>(replies.size()));
  // Offsets count from the count field: two replies of 4 and 10 bytes start at 6 and 10.
  size_t offset = 2 + 2 * replies.size();
  for (const Bytes& reply : replies) {
    MspAppendWord(answer.data, static_cast<uint16_t>(offset));
    offset += reply.size();
  }
  for (const Bytes& reply : replies) answer.data.insert(answer.data.end(), reply.begin(), reply.end());
  return answer;
}

}  // namespace commserver
