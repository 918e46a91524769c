// The table the page hands the embedded logic editor: which window message the editor posts for each of its
// eight events, and to which window. 136 bytes, little-endian, passed as the 68 UTF-16 units of a text:
// version 1 (2 bytes), 0 (2), the window's 32-bit id (4), then per event kind n + 1 its kind (4), its message
// (4) and 8 reserved bytes.
#pragma once
#include <cstdint>
#include <string>

namespace drivepage {

inline constexpr int kNotificationTableBytes = 136;
inline constexpr unsigned kEditorReportKind2 = 0x593;
inline constexpr unsigned kEditorReportKind4 = 0x594;
// The message of each event kind 1 to 8 (kinds 2 and 3 cross over).
inline constexpr uint32_t kEditorEventMessages[8] = {0x591, 0x593, 0x592, 0x594, 0x595, 0x596, 0x597, 0x598};

inline std::u16string BuildNotificationTable(uint32_t windowId) {
  unsigned char bytes[kNotificationTableBytes] = {};
  auto put32 = [&bytes](int at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  bytes[0] = 1;  // version 1, then two reserved bytes
  put32(4, windowId);
  for (int n = 0; n < 8; ++n) {
    put32(8 + 16 * n, static_cast<uint32_t>(n + 1));
    put32(12 + 16 * n, kEditorEventMessages[n]);
  }
  std::u16string table;
  for (int i = 0; i < kNotificationTableBytes; i += 2)
    table += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return table;
}

}  // namespace drivepage
