// Reading and writing of device definition keys, field by field from a bounded cursor.
#include "core/IdentityKey.h"

namespace drivedb {
namespace {

// In characters: eleven 4-digit words from format to revision, two 2-character codes and the
// 8-nibble-free count of 4 digits, 52 in all.
constexpr size_t kFixedLength = 11 * 4 + 2 * 2 + 4;

bool UsesAllLists(uint16_t productKind) { return productKind == 0; }

bool IsKnownFormat(uint16_t format) { return format == 1 || format == 2; }

// A space counts as printable, so the record's default codes of two spaces pass.
bool IsPrintableCode(std::u16string_view code) {
  if (code.size() != 2) return false;
  for (char16_t c : code)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// The exact length in characters. Format 2, kind 0 and count 2 give 52 + 3 * 4 * 2 + 16 = 92;
// format 1, another kind and count 1 give 52 + 4 = 56.
size_t KeyLength(uint16_t format, uint16_t productKind, uint16_t count) {
  const size_t lists = UsesAllLists(productKind) ? 3 : 1;
  return kFixedLength + lists * 4 * count + (format == 2 ? 16 : 0);
}

int IdentityKeyHexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Takes fields off the front of a key; every take fails once the key is too short or a digit is not hex.
class KeyReader {
 public:
  explicit KeyReader(std::u16string_view key) : rest_(key) {}

  // Consumes the digits only when all of them are hex, most significant first: "01F4" gives 500.
  // More than 8 digits would not fit the 32-bit result.
  std::optional<uint32_t> Hex(size_t digits) {
    if (rest_.size() < digits) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int digit = IdentityKeyHexDigit(rest_[i]);
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    rest_.remove_prefix(digits);
    return value;
  }
  bool Word(uint16_t* out) {
    const std::optional<uint32_t> value = Hex(4);
    if (value) *out = static_cast<uint16_t>(*value);
    return value.has_value();
  }
  bool Long(uint32_t* out) {
    const std::optional<uint32_t> value = Hex(8);
    if (value) *out = *value;
    return value.has_value();
  }
  bool Code(std::u16string* out) {
    if (rest_.size() < 2 || !IsPrintableCode(rest_.substr(0, 2))) return false;
    *out = std::u16string(rest_.substr(0, 2));
    rest_.remove_prefix(2);
    return true;
  }
  // `count` must already be known to be at most kKeyListCapacity, since it indexes the fixed
  // array. A failure part way leaves the earlier entries filled.
  bool List(uint16_t count, std::array<uint16_t, kKeyListCapacity>* list) {
    for (uint16_t i = 0; i < count; ++i)
      if (!Word(&(*list)[i])) return false;
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::u16string_view rest_;
};

// Emits the highest digit first and drops bits above `digits` places: 500 with 4 digits uses
// shifts 12, 8, 4 and 0 and gives "01F4".
void AppendHex(std::u16string* out, uint32_t value, int digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out->push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::optional<IdentityKey> ReadIdentityKey(std::u16string_view key) {
  IdentityKey record;
  KeyReader reader(key);
  // The order of these calls is the key's layout, as each takes its field off the front; && stops
  // at the first that fails.
  const bool head = reader.Word(&record.format) && reader.Word(&record.productKind) &&
                    reader.Word(&record.family) && reader.Word(&record.language) && reader.Word(&record.config) &&
                    reader.Word(&record.brand) && reader.Word(&record.customCode) &&
                    reader.Word(&record.furtherCodes[0]) && reader.Word(&record.furtherCodes[1]) &&
                    reader.Word(&record.furtherCodes[2]) && reader.Word(&record.revision) &&
                    reader.Code(&record.codeA) && reader.Code(&record.codeB) && reader.Word(&record.count);
  // The count has to be bounded here, before List uses it to index the arrays.
  if (!head || !IsKnownFormat(record.format) || record.count < 1 || record.count > kKeyListCapacity) {
    return std::nullopt;
  }
  // Format, kind and count now fix the length, so a cut-off key or one with extra characters fails
  // before its lists are read.
  if (key.size() != KeyLength(record.format, record.productKind, record.count)) return std::nullopt;
  if (!reader.List(record.count, &record.list1)) return std::nullopt;
  // For other kinds lists 2 and 3 keep their zeros, as the rating values do for format 1.
  if (UsesAllLists(record.productKind) &&
      !(reader.List(record.count, &record.list2) && reader.List(record.count, &record.list3))) {
    return std::nullopt;
  }
  if (record.format == 2 && !(reader.Long(&record.ratingCode) && reader.Long(&record.ratingOptions))) {
    return std::nullopt;
  }
  if (!reader.AtEnd()) return std::nullopt;
  // These families are normalised after reading, so writing the record back can give a key that
  // differs from the one read. The second and third further codes are kept.
  switch (record.family) {
    case 16:
    case 32:
    case 33:
    case 35:
      record.brand = 1;
      record.customCode = 0;
      record.furtherCodes[0] = 0;
      break;
    default: break;
  }
  return record;
}

std::optional<std::u16string> WriteIdentityKey(const IdentityKey& record) {
  // Only these fields can hold something a key cannot; the other words fit their digits by type.
  if (!IsKnownFormat(record.format) || record.count < 1 || record.count > kKeyListCapacity ||
      !IsPrintableCode(record.codeA) || !IsPrintableCode(record.codeB)) {
    return std::nullopt;
  }
  std::u16string key;
  key.reserve(KeyLength(record.format, record.productKind, record.count));
  // Must stay in the order ReadIdentityKey takes the fields.
  for (uint16_t word : {record.format, record.productKind, record.family, record.language, record.config,
                        record.brand, record.customCode, record.furtherCodes[0], record.furtherCodes[1],
                        record.furtherCodes[2], record.revision}) {
    AppendHex(&key, word, 4);
  }
  key += record.codeA;
  key += record.codeB;
  AppendHex(&key, record.count, 4);
  const auto appendList = [&](const std::array<uint16_t, kKeyListCapacity>& list) {
    // Entries beyond `count` are ignored, whatever they hold.
    for (uint16_t i = 0; i < record.count; ++i) AppendHex(&key, list[i], 4);
  };
  appendList(record.list1);
  if (UsesAllLists(record.productKind)) {
    appendList(record.list2);
    appendList(record.list3);
  }
  if (record.format == 2) {
    AppendHex(&key, record.ratingCode, 8);
    AppendHex(&key, record.ratingOptions, 8);
  }
  return key;
}

}  // namespace drivedb
