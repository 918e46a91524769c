/*
 * Keeps the fixed table of drivers and looks entries up by name or handle. Returned pointers lead
 * into that constant table, so they stay valid and nobody frees them.
 */
#include "Drivers.h"

#include <algorithm>
#include <cctype>

#include "Edition.h"

namespace commserver {
namespace {

constexpr Driver kDrivers[] = {
    {"TCP-1", 16, 28, 28, 1},
    {"ZT_PCIC-1", 64, 225, 225, 2},
    {"ZT_DF1-1", 2, 163, 163, 3},
    {"ZT_KT-1", 2, 7, 7, 4},
    {"VBP-1", 272, 96, 96, 5},
};

// Lengths must match too, so "TCP-10" does not find "TCP-1".
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const Driver> Drivers() { return kDrivers; }

const Driver* FindDriver(std::string_view name) {
  // Only what follows the last '!' is compared: "X!tcp-1" finds "TCP-1".
  if (const size_t bang = name.rfind('!'); bang != std::string_view::npos) name = name.substr(bang + 1);
  for (const Driver& driver : kDrivers) {
    if (SameName(driver.name, name)) return &driver;
  }
  return nullptr;
}

const Driver* FindDriverByHandle(uint32_t handle) {
  for (const Driver& driver : kDrivers) {
    if (static_cast<uint32_t>(driver.handle) == handle) return &driver;
  }
  return nullptr;
}

// Tied to the table's first row, so reordering kDrivers changes the result.
bool AnswersDtsaHandle(const Driver& driver) { return kEnterprise && driver.handle == kDrivers[0].handle; }

}  // namespace commserver
