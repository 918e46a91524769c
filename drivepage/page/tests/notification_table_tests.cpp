// The embedded logic editor's notification table, byte for byte against Python's struct module.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "NotificationTable.h"

namespace {

// Puts the low byte of each unit first, whatever the host's byte order: 0x0591 becomes 91 05.
std::string TableBytes(const std::u16string& table) {
  std::string bytes;
  for (const char16_t unit : table) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(NotificationTable, MatchesAnIndependentlyPackedRecord) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  for (const uint32_t window : {0x00010F34u, 0u, 0xFEDCBA98u}) {
    SCOPED_TRACE(window);
    const std::u16string table = drivepage::BuildNotificationTable(window);
    // 68 units are 136 bytes: 8 for the '<HHI' header and 16 for each of the eight 'II8x' entries.
    ASSERT_EQ(table.size(), 68u);
    // '<' packs little-endian without padding, and write() adds no newline, so the hex needs no
    // trimming before the comparison.
    const std::string command =
        "python3 -c \"import struct,sys; sys.stdout.write(struct.pack('<HHI' + 'II8x' * 8, 1, 0, " +
        std::to_string(window) +
        ", 1, 0x591, 2, 0x593, 3, 0x592, 4, 0x594, 5, 0x595, 6, 0x596, 7, 0x597, 8, 0x598).hex())\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string hex;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) hex += buffer;
    pclose(pipe);
    std::string ours;
    // Unsigned, so that bytes from 0x80 up don't sign-extend: as a signed char, 0x91 would format
    // as ffffff91 and be cut to "ff".
    for (const unsigned char byte : TableBytes(table)) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", byte);
      ours += two;
    }
    EXPECT_EQ(ours, hex);
  }
}

}  // namespace
