// The style names that dialog sources may use instead of numbers.
#pragma once
#include <cstdint>
#include <string>

namespace kplrc {
// Window, dialog and control styles (WS_, DS_, BS_, ES_, SS_, LBS_, CBS_, SBS_, TVS_, UDS_, PBS_, ACS_).
bool StyleValue(const std::string& name, uint32_t* value);
// Extended window styles (WS_EX_).
bool ExStyleValue(const std::string& name, uint32_t* value);
}  // namespace kplrc
