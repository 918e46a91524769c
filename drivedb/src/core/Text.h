// Small text helpers of the server: UTF conversions, strict decimal numbers, list splitting.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace drivedb {

std::u16string Utf16(std::string_view text);
std::string Utf8(std::u16string_view text);
// A whole decimal (or 0x hexadecimal) number that fits in 64 bits with an optional sign; nothing else.
std::optional<int64_t> ParseNumber(std::string_view text);
// Items separated by any of `separators`; empty items are dropped.
std::vector<std::string> Split(std::string_view text, std::string_view separators);
// "%d" of a LONG as UTF-16.
std::u16string Number16(LONG value);

}  // namespace drivedb
