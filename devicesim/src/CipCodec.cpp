/*
 * Translates between raw CIP bytes and the simulator's structures: connection routes into hops,
 * request paths into class, instance and attribute, and replies in both directions. The decoders
 * walk their input with one Reader, whose reads report running out of bytes, and they return
 * nullopt at the first malformed segment, so a caller gets a complete result or none. Multi-byte
 * numbers go low byte first both ways. The functions share no state, so they can be called in any
 * order.
 */
#include "devicesim/CipCodec.h"

#include <string>

namespace devicesim {
namespace {

// Port segment: 000e pppp (e: the link address is a sized text; pppp 15: a 16-bit port number follows).
constexpr uint8_t kSegmentTypeMask = 0xE0;
constexpr uint8_t kPortSegment = 0x00;
constexpr uint8_t kExtendedLinkAddress = 0x10;
constexpr uint8_t kPortMask = 0x0F;
constexpr uint8_t kExtendedPort = 0x0F;

// Logical segment: 001 ttt ff (type: class 0, instance 1, attribute 4; format: 8, 16, 32 bits).
constexpr uint8_t kLogicalSegment = 0x20;
constexpr uint8_t kLogicalClass = 0;
constexpr uint8_t kLogicalInstance = 1;
constexpr uint8_t kLogicalAttribute = 4;

// A cursor over bytes it does not own, so the span must outlive it. Byte, Word, Long and Skip
// check the length before they move, so a failed read leaves the position as it was.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ == bytes_.size(); }
  size_t Position() const { return at_; }
  bool Byte(uint8_t& value) {
    if (at_ >= bytes_.size()) return false;
    value = bytes_[at_++];
    return true;
  }
  bool Word(uint32_t& value) {
    uint8_t low = 0, high = 0;
    if (at_ + 2 > bytes_.size()) return false;
    Byte(low);
    Byte(high);
    value = low | high << 8;
    return true;
  }
  bool Long(uint32_t& value) {
    uint32_t low = 0, high = 0;
    if (at_ + 4 > bytes_.size()) return false;
    Word(low);
    Word(high);
    value = low | high << 16;
    return true;
  }
  // Compares with what is left rather than adding to the position, so a huge count cannot wrap
  // around and pass.
  bool Skip(size_t count) {
    if (count > bytes_.size() - at_) return false;
    at_ += count;
    return true;
  }
  // Does no check of its own: the caller must first make sure, through Left, that count bytes
  // remain.
  std::span<const uint8_t> Take(size_t count) {
    const auto taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  size_t Left() const { return bytes_.size() - at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

void AppendWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::optional<std::vector<RouteHop>> DecodeRoute(std::span<const uint8_t> route) {
  std::vector<RouteHop> hops;
  Reader in(route);
  while (!in.AtEnd()) {
    const size_t start = in.Position();
    uint8_t segment = 0, size = 0;
    in.Byte(segment);
    if ((segment & kSegmentTypeMask) != kPortSegment) return std::nullopt;
    RouteHop hop;
    hop.ethernet = (segment & kExtendedLinkAddress) != 0;
    // The size byte stands before the 16-bit port number when both are present, so it must be read
    // first.
    if (hop.ethernet && !in.Byte(size)) return std::nullopt;
    uint32_t port = segment & kPortMask;
    if (port == kExtendedPort && !in.Word(port)) return std::nullopt;
    hop.port = static_cast<int>(port);
    if (hop.ethernet) {
      if (in.Left() < size) return std::nullopt;
      const auto text = in.Take(size);
      hop.address.assign(text.begin(), text.end());
      // A segment with a text address fills an even number of bytes. For 12 03 and three
      // characters the length is 5, so one pad byte is skipped; the padding counts from this
      // segment's start, not from the route's.
      if ((in.Position() - start) % 2 != 0 && !in.Skip(1)) return std::nullopt;
    } else {
      uint8_t node = 0;
      if (!in.Byte(node)) return std::nullopt;
      hop.address = std::to_string(node);
    }
    hops.push_back(std::move(hop));
  }
  return hops;
}

// Example: 20 01 24 01 30 07 gives class 1, instance 1, attribute 7. The attribute may be missing;
// class and instance may not, so an empty path is refused.
std::optional<RequestPath> DecodeRequestPath(std::span<const uint8_t> path) {
  RequestPath decoded;
  Reader in(path);
  int next = kLogicalClass;  // the segments come in this order: class, instance, attribute
  while (!in.AtEnd()) {
    uint8_t segment = 0;
    in.Byte(segment);
    if ((segment & kSegmentTypeMask) != kLogicalSegment) return std::nullopt;
    const int type = (segment >> 2) & 0x07;
    const int format = segment & 0x03;
    uint32_t value = 0;
    uint8_t byte = 0;
    bool read = false;
    switch (format) {
      case 0: read = in.Byte(byte); value = byte; break;
      // The 16-bit and 32-bit formats have a pad byte between the segment byte and the value.
      case 1: read = in.Skip(1) && in.Word(value); break;
      case 2: read = in.Skip(1) && in.Long(value); break;
      default: return std::nullopt;
    }
    if (!read || type != next) return std::nullopt;
    if (type == kLogicalClass) {
      // The class is kept in 16 bits, so a 32-bit value is refused here rather than cut; the
      // attribute has the same rule, while the instance may use all three formats.
      if (format == 2) return std::nullopt;
      decoded.classId = static_cast<uint16_t>(value);
      next = kLogicalInstance;
    } else if (type == kLogicalInstance) {
      decoded.instance = value;
      next = kLogicalAttribute;
    } else {
      if (format == 2) return std::nullopt;
      decoded.hasAttribute = true;
      decoded.attribute = static_cast<uint16_t>(value);
      // No segment type equals -1, so anything after the attribute is refused.
      next = -1;
    }
  }
  if (next == kLogicalClass || next == kLogicalInstance) return std::nullopt;
  return decoded;
}

Bytes EncodeReply(uint8_t service, const CipAnswer& answer) {
  Bytes reply{static_cast<uint8_t>(service | 0x80), 0, answer.generalStatus,
              static_cast<uint8_t>(answer.extendedStatus.size())};
  for (const uint16_t word : answer.extendedStatus) AppendWord(reply, word);
  reply.insert(reply.end(), answer.data.begin(), answer.data.end());
  return reply;
}

std::optional<CipAnswer> DecodeReply(std::span<const uint8_t> reply) {
  Reader in(reply);
  uint8_t service = 0, reserved = 0, status = 0, words = 0;
  if (!in.Byte(service) || !in.Byte(reserved) || !in.Byte(status) || !in.Byte(words)) return std::nullopt;
  CipAnswer answer;
  answer.generalStatus = status;
  // The status words are counted in words, not bytes: a count of 2 takes 4 bytes. What follows
  // them is the data, which may be empty.
  for (uint8_t i = 0; i < words; ++i) {
    uint32_t word = 0;
    if (!in.Word(word)) return std::nullopt;
    answer.extendedStatus.push_back(static_cast<uint16_t>(word));
  }
  const auto data = in.Take(in.Left());
  answer.data.assign(data.begin(), data.end());
  return answer;
}

}  // namespace devicesim
