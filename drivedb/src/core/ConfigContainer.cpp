/*
 * Turns a device configuration into a text of hex digits and back, and judges how well a decoded
 * one fits a device. The bytes are a five-byte header, six 16-bit numbers, four length-prefixed
 * unit strings and then up to two tagged parts, which can also be encoded and decoded on their
 * own. Writers and readers share no description of the layout, so the order of the Put calls must
 * be changed together with the order of the Get calls. Decoding is all or nothing: one bad length,
 * tag, repeated number or leftover byte gives nullopt.
 */
#include "core/ConfigContainer.h"

#include <vector>

namespace drivedb {
namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Keeps the low 16 bits only. Get16 does not extend the sign, so -1 is written as FF FF and comes
// back as 65535.
void Put16(std::vector<uint8_t>& bytes, LONG value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Goes through an unsigned value so that negative numbers keep their bits; Get32 restores the
// sign.
void Put32(std::vector<uint8_t>& bytes, LONG value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>((bits >> shift) & 0xFF));
}

void PutUnits(std::vector<uint8_t>& bytes, const std::u16string& units) {
  // The prefix counts bytes, not units: "AB" is written as 04 00 00 00 41 00 42 00.
  const uint32_t size = static_cast<uint32_t>(units.size() * 2);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>((size >> shift) & 0xFF));
  for (char16_t unit : units) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads little-endian values from the front and returns false when too few bytes are left. It
// holds a reference, so the vector must outlive it. The position must never pass the end, or the
// unsigned subtractions in the length checks would wrap.
class ByteReader {
 public:
  explicit ByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Get16(LONG& value) {
    if (bytes_.size() - at_ < 2) return false;
    value = bytes_[at_] | (bytes_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  bool Get32(LONG& value) {
    if (bytes_.size() - at_ < 4) return false;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 4;
    value = static_cast<LONG>(bits);
    return true;
  }
  bool GetByte(uint8_t& value) {
    if (at_ >= bytes_.size()) return false;
    value = bytes_[at_++];
    return true;
  }
  bool GetUnits(std::u16string& units) {
    if (bytes_.size() - at_ < 4) return false;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 4;
    // An odd size would end inside a unit. The comparison with what is left comes before any unit
    // is read, so a false length cannot run past the end.
    if (size % 2 != 0 || size > bytes_.size() - at_) return false;
    units.clear();
    for (uint32_t i = 0; i < size; i += 2) units += static_cast<char16_t>(bytes_[at_ + i] | (bytes_[at_ + i + 1] << 8));
    at_ += size;
    return true;
  }
  bool Done() const { return at_ == bytes_.size(); }
  // Open to callers so that DecodeContainer can start after the header it has already compared.
  size_t at_ = 0;

 private:
  const std::vector<uint8_t>& bytes_;
};

bool ReadContainerAssembly(ByteReader& reader, Container& container) {
  ContainerAssembly assembly;
  LONG count = 0;
  if (!reader.Get16(assembly.active) || !reader.Get16(count)) return false;
  for (LONG n = 0; n < count; ++n) {
    LONG number = 0;
    // Outputs and inputs are filled under the same number, so looking in the outputs is enough to
    // find a repeat.
    if (!reader.Get16(number) || assembly.outputs.count(number) != 0) return false;
    // Each number takes 2 + 2 x 21 x 4 = 170 bytes, so a count larger than the data fails as soon
    // as the bytes run out.
    for (auto* links : {&assembly.outputs, &assembly.inputs}) {
      std::array<LONG, 21>& words = (*links)[number];
      for (LONG& word : words)
        if (!reader.Get32(word)) return false;
    }
  }
  // Stored only once complete; the container also shows by this that the part has been seen.
  container.assembly = std::move(assembly);
  return true;
}

bool ReadContainerValues(ByteReader& reader, Container& container) {
  ContainerValues values;
  if (!reader.Get32(values.enableMask)) return false;
  for (auto* pairs : {&values.parameters, &values.virtualParameters, &values.datalinkWidths}) {
    LONG count = 0;
    // The count is read as signed, so a value from 80000000 hex up turns negative and is refused
    // here.
    if (!reader.Get32(count) || count < 0) return false;
    for (LONG n = 0; n < count; ++n) {
      LONG number = 0, value = 0;
      // emplace reports a number already in the map, which makes a repeat within one table an
      // error; the same number may appear in different tables.
      if (!reader.Get32(number) || !reader.Get32(value) || !pairs->emplace(number, value).second) return false;
    }
  }
  container.values = std::move(values);
  return true;
}

// The optional parts after the store, each at most once and in their order, up to the end of the bytes.
bool ReadCarriedParts(ByteReader& reader, Container& container) {
  // No bytes at all is valid and leaves both parts unset.
  while (!reader.Done()) {
    uint8_t first = 0, second = 0;
    if (!reader.GetByte(first) || !reader.GetByte(second)) return false;
    // Testing values as well enforces the order: an assembly part after the values is refused, as
    // is a second one.
    if (first == 'S' && second == 'A' && !container.assembly && !container.values) {
      if (!ReadContainerAssembly(reader, container)) return false;
    } else if (first == 'P' && second == 'V' && !container.values) {
      if (!ReadContainerValues(reader, container)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeCarriedParts(const Container& container) {
  std::vector<uint8_t> bytes;
  if (container.assembly) {
    const ContainerAssembly& assembly = *container.assembly;
    bytes.push_back('S');
    bytes.push_back('A');
    Put16(bytes, assembly.active);
    // Collects the numbers found on either side, since the layout has one number followed by both
    // lists. The map's ascending order makes equal containers give equal bytes.
    std::map<LONG, bool> numbers;
    for (const auto& entry : assembly.outputs) numbers[entry.first] = true;
    for (const auto& entry : assembly.inputs) numbers[entry.first] = true;
    Put16(bytes, static_cast<LONG>(numbers.size()));
    for (const auto& entry : numbers) {
      Put16(bytes, entry.first);
      for (const auto* links : {&assembly.outputs, &assembly.inputs}) {
        auto found = links->find(entry.first);
        // A side that lacks the number is written as 21 zeros, so after decoding the number is
        // present on both sides.
        for (size_t word = 0; word < 21; ++word) Put32(bytes, found != links->end() ? found->second[word] : 0);
      }
    }
  }
  if (container.values) {
    const ContainerValues& values = *container.values;
    bytes.push_back('P');
    bytes.push_back('V');
    Put32(bytes, values.enableMask);
    // The tables carry no tag and are told apart by position alone, so this order must be the one
    // ReadContainerValues uses. With all three empty the part is 2 + 4 + 3 x 4 = 18 bytes.
    for (const auto* pairs : {&values.parameters, &values.virtualParameters, &values.datalinkWidths}) {
      Put32(bytes, static_cast<LONG>(pairs->size()));
      for (const auto& [number, value] : *pairs) {
        Put32(bytes, number);
        Put32(bytes, value);
      }
    }
  }
  return bytes;
}

std::optional<Container> DecodeCarriedParts(const std::vector<uint8_t>& bytes) {
  // No header is expected here: the bytes begin directly with a part's tag. PartsOfBlock also uses
  // this as its test of a block found in a text.
  ByteReader reader(bytes);
  Container container;
  if (!ReadCarriedParts(reader, container)) return std::nullopt;
  return container;
}

std::u16string EncodeContainer(const Container& container) {
  std::vector<uint8_t> bytes = {'Q', 'X', 'C', 'O', 1};
  for (LONG value : {container.brand, container.family, container.config, container.major, container.minor,
                     container.store.saNumber})
    Put16(bytes, value);
  for (const std::u16string* units : {&container.store.channel[0], &container.store.channel[1],
                                      &container.store.stream[0], &container.store.stream[1]})
    PutUnits(bytes, *units);
  // The parts come last and have no length before them; the decoder takes everything after the
  // store as parts.
  const std::vector<uint8_t> parts = EncodeCarriedParts(container);
  bytes.insert(bytes.end(), parts.begin(), parts.end());
  std::u16string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    // High half first, in capitals: byte 2F becomes "2F". The decoder accepts small letters too.
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

std::optional<Container> DecodeContainer(std::u16string_view text) {
  // Ten digits are the five header bytes, so the comparison of bytes 0 to 4 below stays in range.
  // An odd number of digits would leave half a byte.
  if (text.size() % 2 != 0 || text.size() < 10) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  if (bytes[0] != 'Q' || bytes[1] != 'X' || bytes[2] != 'C' || bytes[3] != 'O' || bytes[4] != 1) return std::nullopt;
  ByteReader reader(bytes);
  reader.at_ = 5;
  Container container;
  if (!reader.Get16(container.brand) || !reader.Get16(container.family) || !reader.Get16(container.config) ||
      !reader.Get16(container.major) || !reader.Get16(container.minor) || !reader.Get16(container.store.saNumber) ||
      !reader.GetUnits(container.store.channel[0]) || !reader.GetUnits(container.store.channel[1]) ||
      !reader.GetUnits(container.store.stream[0]) || !reader.GetUnits(container.store.stream[1]))
    return std::nullopt;
  // A text that ends right after the store decodes with neither part set; anything else there must
  // be a valid part.
  if (!ReadCarriedParts(reader, container)) return std::nullopt;
  return container;
}

LONG ContainerVerdict(const Container& container, const Identity& identity, const ConfigStore& target,
                      bool configurationsOfOneDevice) {
  // Brand and family must match in every case; the flag relaxes the configuration code only.
  if (container.brand != identity.brand || container.family != identity.family) return 2;
  if (container.config != identity.config && !configurationsOfOneDevice) return 2;
  // Another configuration of the same drive takes the settings the two share, as another revision does: the
  // drive's configuration can be changed with its settings.
  if (container.config != identity.config || container.major != identity.major || container.minor != identity.minor ||
      container.store.channel[0].size() != target.channel[0].size() ||
      container.store.channel[1].size() != target.channel[1].size())
    return 1;
  // Reached only when identity, revision and both channel sizes agree. The contents, stream sizes
  // and assembly number are not compared, so 0 does not mean that the settings are equal.
  return 0;
}

}  // namespace drivedb
