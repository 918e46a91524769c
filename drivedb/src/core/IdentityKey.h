// The device definition key as the server reads and writes it: fixed-width hexadecimal fields with no
// separators, in this order:
//   format, product kind, family, language, config, brand, custom code, three further codes, revision word
//                                                        (4 digits each)
//   two two-character codes                              (2 characters each)
//   entry count                                          (4 digits, 1 to 16)
//   list 1, and for product kind 0 lists 2 and 3         (count entries of 4 digits each)
//   rating code, rating options                          (8 digits each, format 2 only)
// Digits are read in any case and written in upper case. A key must hold exactly the characters its fields
// announce; anything else (a non-hex digit, a missing or extra character, an unknown format, a count outside
// 1 to 16, a code character outside printable ASCII) makes it unreadable.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drivedb {

inline constexpr int kKeyListCapacity = 16;

struct IdentityKey {
  uint16_t format = 2;  // 1, or 2 with the two rating values
  uint16_t productKind = 0xFFFF;  // only kind 0 carries lists 2 and 3; it also says how the revision is packed
  uint16_t family = 0xFFFF;
  uint16_t language = 0;
  uint16_t config = 0xFFFF;
  uint16_t brand = 0;
  uint16_t customCode = 0;
  std::array<uint16_t, 3> furtherCodes{0, 0xFFFF, 0};  // carried unchanged
  uint16_t revision = 0;
  std::u16string codeA = u"  ", codeB = u"  ";  // two characters each, carried unchanged
  uint16_t count = 0;                           // entries used in each list
  std::array<uint16_t, kKeyListCapacity> list1{}, list2{}, list3{};
  uint32_t ratingCode = 0, ratingOptions = 0;
};

// The record of a well-formed key; nothing for any other text. Families 16, 32, 33 and 35 always read as
// brand 1 with custom code 0 and first further code 0, whatever the key holds.
std::optional<IdentityKey> ReadIdentityKey(std::u16string_view key);
// The key text of a record; nothing for a record that no well-formed key holds (format, count or codes).
std::optional<std::u16string> WriteIdentityKey(const IdentityKey& record);

}  // namespace drivedb
