/*
 * Appends a block of encoded parts to a stored text and takes it off again, in one of two layouts.
 * Both directions turn the text into bytes, work there and turn the result back; the block has the
 * same marker and length in either layout, and only its padding or cutting differs. Splitting
 * accepts a block only if its framing is exact and its parts decode, and otherwise hands the whole
 * text back as stored. Each carrying function therefore has to match its splitting function byte
 * for byte.
 */
#include "core/ConfigCarriage.h"

#include <optional>

#include "core/ConfigContainer.h"

namespace drivedb {
namespace {

constexpr uint8_t kMarker[] = {'Q', 'X', 'C', 'P'};
constexpr size_t kMarkerSize = sizeof kMarker;
// Marker and 32-bit length: 8 bytes before the parts.
constexpr size_t kBlockHeaderSize = kMarkerSize + 4;
constexpr size_t kRecordSize = 66;
// Must fit the one-byte size field of a message record, so it cannot exceed 255.
constexpr size_t kChunkSize = 240;
// The attribute that numbers the records is one byte and starts at 1. With 240 bytes each, a block
// can reach 255 x 240 = 61200 bytes.
constexpr size_t kMaxChunks = 255;
constexpr uint8_t kParameterObjectType = 3;
constexpr uint8_t kCarrierInstanceByte = 0xFF;
// Type, two instance bytes, attribute and data size, one byte each.
constexpr size_t kMessageHeaderSize = 5;

std::vector<uint8_t> BytesOf(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

std::u16string TextOf(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  text.reserve((bytes.size() + 1) / 2);
  // With an odd number of bytes the last unit gets a zero high byte.
  for (size_t i = 0; i < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
  return text;
}

std::vector<uint8_t> Block(const std::vector<uint8_t>& parts) {
  std::vector<uint8_t> block(kMarker, kMarker + kMarkerSize);
  const auto size = static_cast<uint32_t>(parts.size());
  for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<uint8_t>((size >> shift) & 0xFF));
  block.insert(block.end(), parts.begin(), parts.end());
  return block;
}

// The parts of a block that starts at `at` and runs to `end` (the zeros after them allowed only when
// `padded`); nullopt for anything else.
std::optional<std::vector<uint8_t>> PartsOfBlock(const std::vector<uint8_t>& bytes, size_t at, size_t end,
                                                 bool padded) {
  // Has to come first: it makes the marker and length readable and keeps the later subtractions
  // from wrapping below zero.
  if (end < at || end - at < kBlockHeaderSize) return std::nullopt;
  for (size_t i = 0; i < kMarkerSize; ++i)
    if (bytes[at + i] != kMarker[i]) return std::nullopt;
  uint32_t size = 0;
  for (size_t i = 0; i < 4; ++i) size |= static_cast<uint32_t>(bytes[at + kMarkerSize + i]) << (8 * i);
  const size_t first = at + kBlockHeaderSize;
  // Compared by subtraction so that a huge length cannot overflow the sum in the next step.
  if (size > end - first) return std::nullopt;
  const size_t last = first + size;
  if (padded) {
    // The length must be whole records with less than one record of padding. For 100 bytes of
    // parts the block is 108: 132 bytes pass, since 132 - 66 = 66 is below 108, but 198 fail,
    // since 132 is not. At least 8 bytes that divide by 66 are at least 66, so the subtraction
    // cannot wrap.
    if ((end - at) % kRecordSize != 0 || end - at - kRecordSize >= kBlockHeaderSize + size) return std::nullopt;
    for (size_t i = last; i < end; ++i)
      if (bytes[i] != 0) return std::nullopt;
  } else if (last != end) {
    return std::nullopt;
  }
  std::vector<uint8_t> parts(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                             bytes.begin() + static_cast<std::ptrdiff_t>(last));
  // Framing alone could match by chance, so the parts must decode as well. A length of 0 also
  // decodes, and gives a carried block with empty parts.
  if (!DecodeCarriedParts(parts)) return std::nullopt;
  return parts;
}

struct MessageSpan {
  size_t at = 0, size = 0;
  bool carrier = false;
  uint8_t attribute = 0;
};

// The records of a stream, as the plug-ins walk it (a lone closing 0 ends it); nullopt when it is not one.
std::optional<std::vector<MessageSpan>> WalkStream(const std::vector<uint8_t>& bytes) {
  std::vector<MessageSpan> spans;
  size_t at = 0;
  while (at != bytes.size()) {
    const size_t left = bytes.size() - at;
    if (left == 1 && bytes[at] == 0) break;
    // A bare header at the very end is refused too; a record without data passes only when at
    // least one byte follows it.
    if (left <= kMessageHeaderSize) return std::nullopt;
    const size_t data = bytes[at + 4];
    if (data > left - kMessageHeaderSize) return std::nullopt;
    // A carrier is known by type and instance alone. Its attribute is kept so that the order can
    // be checked when the stream is split.
    spans.push_back({at, kMessageHeaderSize + data,
                     bytes[at] == kParameterObjectType && bytes[at + 1] == kCarrierInstanceByte &&
                         bytes[at + 2] == kCarrierInstanceByte,
                     bytes[at + 3]});
    at += kMessageHeaderSize + data;
  }
  return spans;
}

// Closes a stream that would end inside a code unit.
void CloseStream(std::vector<uint8_t>& bytes) {
  if (bytes.size() % 2 == 1) bytes.push_back(0);
}

std::u16string CarryInConfigObject(std::u16string_view stored, const std::vector<uint8_t>& parts) {
  std::vector<uint8_t> bytes = BytesOf(stored);
  std::vector<uint8_t> block = Block(parts);
  // Rounds up to whole records: 108 bytes become (108 + 65) / 66 = 2 records, 132 bytes.
  block.resize((block.size() + kRecordSize - 1) / kRecordSize * kRecordSize, 0);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return TextOf(bytes);
}

std::u16string CarryInStream(std::u16string_view stored, const std::vector<uint8_t>& parts) {
  std::vector<uint8_t> bytes = BytesOf(stored);
  const std::optional<std::vector<MessageSpan>> spans = WalkStream(bytes);
  const std::vector<uint8_t> block = Block(parts);
  const size_t chunks = (block.size() + kChunkSize - 1) / kChunkSize;
  // Returning the stored text drops the parts from the answer but leaves it readable: a block cut
  // short would not decode.
  if (!spans || chunks > kMaxChunks) return std::u16string(stored);
  // Cuts off a closing 0 after the last record; left in place, it would be read as the start of
  // the first carrier.
  bytes.resize(spans->empty() ? 0 : spans->back().at + spans->back().size);
  // A block of 500 bytes goes out as records of 240, 240 and 20 bytes with attributes 1, 2 and 3.
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    const size_t from = chunk * kChunkSize, size = std::min(kChunkSize, block.size() - from);
    bytes.insert(bytes.end(), {kParameterObjectType, kCarrierInstanceByte, kCarrierInstanceByte,
                               static_cast<uint8_t>(chunk + 1), static_cast<uint8_t>(size)});
    bytes.insert(bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                 block.begin() + static_cast<std::ptrdiff_t>(from + size));
  }
  CloseStream(bytes);
  return TextOf(bytes);
}

CarriedText SplitConfigObject(std::u16string_view text) {
  const std::vector<uint8_t> bytes = BytesOf(text);
  // Stored bytes fill whole code units, so a block can start only at an even offset. Marker bytes
  // within the stored data do no harm unless everything from there to the end forms a valid block.
  for (size_t at = 0; at + kBlockHeaderSize <= bytes.size(); at += 2) {
    if (std::optional<std::vector<uint8_t>> parts = PartsOfBlock(bytes, at, bytes.size(), true))
      return {std::u16string(text.substr(0, at / 2)), std::move(*parts), true};
  }
  return {std::u16string(text), {}, false};
}

CarriedText SplitStream(std::u16string_view text) {
  const std::vector<uint8_t> bytes = BytesOf(text);
  const std::optional<std::vector<MessageSpan>> spans = WalkStream(bytes);
  if (!spans) return {std::u16string(text), {}, false};
  std::vector<uint8_t> stored, block;
  uint8_t expected = 1;
  bool inOrder = true;
  for (const MessageSpan& span : *spans) {
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(span.at);
    if (span.carrier) {
      // One carrier out of turn spoils the whole stream, and the text is then stored unsplit.
      // Other records may stand between carriers and keep their order.
      inOrder = inOrder && span.attribute == expected++;
      block.insert(block.end(), from + kMessageHeaderSize, from + static_cast<std::ptrdiff_t>(span.size));
    } else {
      stored.insert(stored.end(), from, from + static_cast<std::ptrdiff_t>(span.size));
    }
  }
  if (block.empty() || !inOrder) return {std::u16string(text), {}, false};
  // Cut into records the block has no padding, so its length must match the gathered bytes
  // exactly.
  std::optional<std::vector<uint8_t>> parts = PartsOfBlock(block, 0, block.size(), false);
  if (!parts) return {std::u16string(text), {}, false};
  // The walk skipped any closing 0, so an odd total of stored bytes needs it again: 7 bytes become
  // 8.
  CloseStream(stored);
  return {TextOf(stored), std::move(*parts), true};
}

}  // namespace

std::u16string CarryParts(CarriageForm form, std::u16string_view stored, const std::vector<uint8_t>& parts) {
  // Without this an empty block would be appended, and the text would no longer equal the stored
  // one.
  if (parts.empty()) return std::u16string(stored);
  return form == CarriageForm::kConfigObject ? CarryInConfigObject(stored, parts) : CarryInStream(stored, parts);
}

CarriedText SplitCarriedParts(CarriageForm form, std::u16string_view text) {
  return form == CarriageForm::kConfigObject ? SplitConfigObject(text) : SplitStream(text);
}

}  // namespace drivedb
