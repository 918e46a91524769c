// The data of controller objects a node reads and writes byte by byte: user templates (class 108) by byte
// offset and user memory (class 114) by address, 4 bytes an element; and snapshots (class 178), read whole. A
// read answers what the object holds from where it starts (the room of the reply is the caller's to enforce); a
// write stores and grows the object.
#include "NetworkImpl.h"

namespace devicesim {
namespace {

constexpr uint16_t kStoreTemplateClass = 108;
constexpr uint16_t kStoreMemoryClass = 114;
constexpr uint16_t kStoreSnapshotClass = 178;
constexpr uint8_t kStoreTooMuchData = 0x15;
constexpr uint8_t kStoreReadService = 0x4C;
constexpr uint8_t kStoreWriteService = 0x4D;
constexpr uint8_t kStoreAddressWriteService = 0x4B;
constexpr size_t kStoreMemoryElementBytes = 4;
// A write never makes an object larger than this: a request cannot ask for more memory than a controller has.
constexpr size_t kStoreLargestObject = size_t{1} << 24;

uint32_t StoreU32(const Bytes& data, size_t at) {
  return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
         uint32_t{data[at + 3]} << 24;
}

}  // namespace

// The answer of an object whose bytes the node keeps; nullopt for any other request.
std::optional<CipAnswer> AnswerObjectBytes(Device& device, const CipRequest& request) {
  if (request.classId != kStoreTemplateClass && request.classId != kStoreMemoryClass &&
      request.classId != kStoreSnapshotClass)
    return std::nullopt;
  const auto stored = device.objectBytes.find({request.classId, request.instance});
  if (stored == device.objectBytes.end()) return std::nullopt;
  Bytes& bytes = stored->second;
  const Bytes& data = request.data;
  if (request.classId == kStoreSnapshotClass) {
    // A snapshot is read whole, with no request data, and never written.
    if (request.service != kStoreReadService) return std::nullopt;
    if (!data.empty()) return CipAnswer{kStoreTooMuchData, {}, {}};
    return CipAnswer{0, {}, bytes};
  }
  const size_t unit = request.classId == kStoreMemoryClass ? kStoreMemoryElementBytes : 1;
  const bool read = request.service == kStoreReadService;
  const bool write = request.service == (request.classId == kStoreMemoryClass ? kStoreAddressWriteService
                                                                               : kStoreWriteService);
  if (!read && !write) return std::nullopt;
  if (data.size() < 6) return CipAnswer{cip_code::kNotEnoughData, {}, {}};
  const size_t start = StoreU32(data, 0);
  const size_t length = size_t{static_cast<uint16_t>(data[4] | data[5] << 8)} * unit;
  if (read) {
    CipAnswer answer;
    if (start < bytes.size()) {
      const size_t end = std::min(bytes.size(), start + length);
      answer.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return answer;
  }
  if (data.size() < 6 + length) return CipAnswer{cip_code::kNotEnoughData, {}, {}};
  if (start + length > kStoreLargestObject) return CipAnswer{cip_code::kReplyDataTooLarge, {}, {}};
  if (bytes.size() < start + length) bytes.resize(start + length);
  std::copy(data.begin() + 6, data.begin() + 6 + static_cast<std::ptrdiff_t>(length),
            bytes.begin() + static_cast<std::ptrdiff_t>(start));
  return CipAnswer{};
}

Status Network::ScriptObjectBytes(std::string_view path, uint16_t classId, uint32_t instance, Bytes bytes) {
  return Modify(path, [&](Device& device) { device.objectBytes[{classId, instance}] = std::move(bytes); });
}

std::optional<Bytes> Network::ObjectBytes(std::string_view path, uint16_t classId, uint32_t instance) {
  std::optional<Bytes> bytes;
  Inspect(path, [&](const Device& device) {
    const auto stored = device.objectBytes.find({classId, instance});
    if (stored != device.objectBytes.end()) bytes = stored->second;
  });
  return bytes;
}

}  // namespace devicesim
