/*
 * Gathers a request sent in fragments, carries it out once it is whole and hands the reply back in
 * parts. Take reads the fragment header and advances the target's Transfer: request bytes collect
 * in it, an only or last fragment leads to Execute, which fills the reply, and empty middle
 * fragments fetch the rest through NextPart. The header's last field is the total size in a first
 * or only fragment, but an offset in later ones and in reply parts. Transfers are kept per target,
 * while scripted replies, the fixed answer and the endless switch apply to all targets.
 */
#include "BlockCommands.h"

#include <algorithm>

#include "SignedRequests.h"

namespace commserver {
namespace {

constexpr size_t kHeaderBytes = 8;
constexpr uint8_t kStateFirst = 1;
constexpr uint8_t kStateMiddle = 0;
constexpr uint8_t kStateLast = 2;
constexpr uint8_t kStateOnly = 3;
constexpr uint8_t kStateAbort = 4;
constexpr uint8_t kEmbeddedServiceError = 0x1E;
constexpr uint8_t kObjectStateConflict = 0x0C;
constexpr uint8_t kNotEnoughData = 0x13;
constexpr uint8_t kInvalidParameter = 0x20;
constexpr uint8_t kBlockPrivilegeViolation = 0x0F;
constexpr uint16_t kBlockSignatureRefused = 0x020F;
constexpr uint16_t kRouterClass = 2;
constexpr uint32_t kRouterInstance = 1;

uint32_t FragmentU32(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  // Lowest byte first: 10 02 00 00 gives 0x210, or 528. The caller must have checked that four
  // bytes exist at `at`.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

Bytes FragmentHeader(uint8_t state, uint16_t transferValue, uint32_t field) {
  return {1,
          state,
          static_cast<uint8_t>(transferValue & 0xFF),
          static_cast<uint8_t>(transferValue >> 8),
          static_cast<uint8_t>(field & 0xFF),
          static_cast<uint8_t>(field >> 8),
          static_cast<uint8_t>(field >> 16),
          static_cast<uint8_t>(field >> 24)};
}

devicesim::CipAnswer Refusal(uint8_t status) { return devicesim::CipAnswer{status, {}, {}}; }

}  // namespace

bool IsBlockCommandFragment(uint8_t service, const Bytes& path) {
  if (service != kBlockCommandService) return false;
  const auto decoded = DecodeRequestPath(path);
  return decoded && decoded->classId == kRouterClass && decoded->instance == kRouterInstance;
}

void BlockCommandDevice::Reset() {
  transfers_.clear();
  requests_.clear();
  scripted_.clear();
  answerData_.reset();
  endless_ = false;
}

devicesim::CipAnswer BlockCommandDevice::NextPart(Transfer& transfer, uint16_t transferValue, uint32_t room,
                                                  bool first, uint8_t status) {
  // A room of 500 leaves 492 bytes for the reply. A room of 8 or less still carries one byte, so
  // that fetching always moves forward.
  const size_t partRoom = room > kHeaderBytes ? room - kHeaderBytes : 1;
  if (endless_) {
    // A device that never says its reply is complete: the same bytes again, always "more follows".
    Bytes data = FragmentHeader(kStateMiddle, transferValue, static_cast<uint32_t>(transfer.served));
    for (size_t i = 0; i < partRoom && !transfer.reply.empty(); ++i)
      data.push_back(transfer.reply[(transfer.served + i) % transfer.reply.size()]);
    transfer.served += partRoom;
    return devicesim::CipAnswer{status, {}, std::move(data)};
  }
  const size_t left = transfer.reply.size() - transfer.served;
  const size_t part = std::min(left, partRoom);
  const bool last = part == left;
  // A 1000-byte reply with room 500 goes out as first (492 bytes at offset 0), middle (492 at 492)
  // and last (16 at 984).
  const uint8_t state = first ? (last ? kStateOnly : kStateFirst) : (last ? kStateLast : kStateMiddle);
  Bytes data = FragmentHeader(state, transferValue, static_cast<uint32_t>(transfer.served));
  data.insert(data.end(), transfer.reply.begin() + static_cast<std::ptrdiff_t>(transfer.served),
              transfer.reply.begin() + static_cast<std::ptrdiff_t>(transfer.served + part));
  transfer.served += part;
  // After the last part a further fetch is refused with kObjectStateConflict, unless endless parts
  // are switched on.
  transfer.replying = !last;
  return devicesim::CipAnswer{status, {}, std::move(data)};
}

devicesim::CipAnswer BlockCommandDevice::Execute(Transfer& transfer, uint16_t transferValue, uint32_t room,
                                                 const Executor& execute, const WholeRequestSeal* seal) {
  transfer.assembling = false;
  Bytes request = std::move(transfer.request);
  std::optional<uint32_t> sealCount;
  bool sealRefused = false;
  if (seal != nullptr) {
    // An accepted count is stored for the connection, so the next whole request is checked against
    // it; a refused one leaves the stored count alone.
    sealCount = CheckSignedRequest(seal->key, request, *seal->lastCount);
    if (sealCount) {
      *seal->lastCount = *sealCount;
      request.resize(request.size() - kTrailerBytes);
    } else {
      sealRefused = true;
    }
  }
  // Recorded without its trailer when the seal held, and also when the request is refused below.
  requests_.push_back(request);
  devicesim::CipAnswer inner;
  uint8_t service = request.empty() ? 0 : request[0];
  if (sealRefused) {
    // The device's answer to a whole request whose trailer does not hold: refused, unsigned.
    inner = devicesim::CipAnswer{kBlockPrivilegeViolation, {kBlockSignatureRefused}, {}};
  } else if (request.size() < 2 || request.size() < 2 + 2 * size_t{request[1]}) {
    inner = Refusal(kNotEnoughData);
  } else {
    // The size byte counts 16-bit words: with request[1] = 2 the path is bytes 2 to 5 and the data
    // starts at byte 6.
    const size_t pathEnd = 2 + 2 * size_t{request[1]};
    const Bytes path(request.begin() + 2, request.begin() + static_cast<std::ptrdiff_t>(pathEnd));
    const Bytes data(request.begin() + static_cast<std::ptrdiff_t>(pathEnd), request.end());
    // With a fixed answer set, the executor is not called, so the request has no effect at the
    // device.
    if (!answerData_) inner = execute(service, path, data);
  }
  // A scripted reply goes before the fixed answer and is used as it stands, without EncodeReply. A
  // refused seal uses none up, so the script waits for the next request.
  if (!scripted_.empty() && !sealRefused) {
    transfer.reply = std::move(scripted_.front());
    scripted_.pop_front();
  } else if (answerData_ && !sealRefused) {
    transfer.reply = EncodeReply(service, devicesim::CipAnswer{0, {}, *answerData_});
  } else {
    transfer.reply = EncodeReply(service, inner);
  }
  if (sealCount) SignReplyBytes(seal->key, transfer.reply, *sealCount);
  transfer.served = 0;
  // The third byte of the encoded reply is its status. If it is not 0, the first part carries
  // kEmbeddedServiceError outside while the real status stays inside the reply; later parts carry
  // 0.
  const uint8_t innerStatus = transfer.reply.size() > 2 ? transfer.reply[2] : 0;
  return NextPart(transfer, transferValue, room, true, innerStatus != 0 ? kEmbeddedServiceError : 0);
}

devicesim::CipAnswer BlockCommandDevice::Take(const std::string& target, const Bytes& fragment, uint32_t room,
                                              const Executor& execute, const WholeRequestSeal* seal) {
  if (fragment.size() < kHeaderBytes || fragment[0] != 1) return Refusal(kNotEnoughData);
  const uint8_t state = fragment[1];
  const uint16_t transferValue = static_cast<uint16_t>(fragment[2] | (fragment[3] << 8));
  const uint32_t field = FragmentU32(fragment, 4);
  const Bytes bytes(fragment.begin() + kHeaderBytes, fragment.end());
  // An unknown target gets an empty transfer here, neither assembling nor replying, so a middle or
  // last fragment for it is refused.
  Transfer& transfer = transfers_[target];
  switch (state) {
    case kStateAbort:
      transfers_.erase(target);
      return devicesim::CipAnswer{0, {}, FragmentHeader(kStateAbort, transferValue, 0)};
    case kStateOnly:
      transfer = Transfer{};
      if (field != bytes.size()) return Refusal(kInvalidParameter);
      transfer.request = bytes;
      transfer.total = field;
      return Execute(transfer, transferValue, room, execute, seal);
    case kStateFirst:
      transfer = Transfer{};
      // A first fragment must leave something to follow; a request that fits whole has to come as
      // kStateOnly.
      if (bytes.empty() || bytes.size() >= field) return Refusal(kInvalidParameter);
      transfer.request = bytes;
      transfer.total = field;
      transfer.assembling = true;
      return devicesim::CipAnswer{0, {}, FragmentHeader(kStateFirst, transferValue, 0)};
    case kStateMiddle:
      // Without bytes, a middle fragment is a fetch of the next reply part. With bytes it
      // continues the request and shares the checks of the last fragment.
      if (bytes.empty()) {
        if (!transfer.replying && !endless_) return Refusal(kObjectStateConflict);
        return NextPart(transfer, transferValue, room, false, 0);
      }
      [[fallthrough]];
    case kStateLast:
      // The offset must equal what has been gathered: with 400 of 1000 bytes in, the next fragment
      // must say 400 and bring at most 600. A repeated or skipped fragment therefore ends the
      // transfer.
      if (!transfer.assembling || field != transfer.request.size() ||
          transfer.request.size() + bytes.size() > transfer.total) {
        // `transfer` refers into the map and must not be used after this.
        transfers_.erase(target);
        return Refusal(kObjectStateConflict);
      }
      transfer.request.insert(transfer.request.end(), bytes.begin(), bytes.end());
      if (state == kStateMiddle) return devicesim::CipAnswer{0, {}, FragmentHeader(kStateMiddle, transferValue, 0)};
      if (transfer.request.size() != transfer.total) {
        transfers_.erase(target);
        return Refusal(kNotEnoughData);
      }
      return Execute(transfer, transferValue, room, execute, seal);
    default:
      transfers_.erase(target);
      return Refusal(kInvalidParameter);
  }
}

}  // namespace commserver
