#include "core/ValueText.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/Text.h"

namespace drivedb {
namespace {

constexpr LONG kTypeByte = 0;
constexpr LONG kTypeReal = 6;

int BitsOfType(LONG dataType) {
  switch (dataType) {
    case kTypeByte: return 8;
    case 1:
    case 2:
    case 3:
    case 5: return 16;
    default: return 32;  // 4 and 15, and any type the database does not size
  }
}

// The value's own width: the low bits, sign-extended for a signed parameter.
int64_t IntegerOf(const ParameterDef& parameter, LONG value) {
  const int bits = BitsOfType(parameter.dataType);
  const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  const uint64_t raw = static_cast<uint64_t>(static_cast<uint32_t>(value)) & mask;
  const bool negative = parameter.minimum < 0 && (raw >> (bits - 1)) != 0;
  return negative ? static_cast<int64_t>(raw) - static_cast<int64_t>(mask) - 1 : static_cast<int64_t>(raw);
}

// The digits of the magnitude with the parameter's decimals placed: 1234 with 2 decimals is "12.34".
std::string FixedPoint(int64_t number, LONG decimals) {
  const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    while (static_cast<LONG>(digits.size()) <= decimals) digits.insert(0, 1, '0');
    digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
  }
  return (number < 0 ? "-" : "") + digits;
}

// The shortest text that reads back as the same single-precision value.
std::string RealText(LONG value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  float real = 0;
  std::memcpy(&real, &bits, sizeof real);
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, real);
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("?");
}

}  // namespace

std::u16string ParameterValueText(const ParameterDef& parameter, LONG value) {
  std::u16string text = Utf16(parameter.dataType == kTypeReal ? RealText(value)
                                                               : FixedPoint(IntegerOf(parameter, value),
                                                                            parameter.decimals));
  if (!parameter.units.empty()) text += u" " + parameter.units;
  return text;
}

}  // namespace drivedb
