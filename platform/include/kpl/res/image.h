// Bitmaps and icons as resources hold them. RT_BITMAP: a device-independent bitmap (BITMAPINFOHEADER, colour
// table, pixel rows padded to 4 bytes, bottom-up unless the height is negative). RT_ICON: one image, a DIB of
// twice the icon's height (the colour rows, then the 1-bit AND mask rows). RT_GROUP_ICON: a directory (reserved
// u16 0, type u16 1, count u16) of 14-byte entries (width u8, height u8, colours u8, reserved u8, planes u16, bit
// count u16, bytes u32, RT_ICON id u16); 0 in width or height means 256.
// The readers take outside input: every size is checked against the bytes given.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

#ifndef BI_RGB
#define BI_RGB 0L
#endif
#ifndef BI_BITFIELDS
#define BI_BITFIELDS 3L
#endif

namespace kpl::res {

// Pixels of an image wider or higher than this are refused.
inline constexpr int32_t kMaxImageSide = 0x4000;

struct KPL_API DibView {
  int32_t width = 0;
  int32_t height = 0;  // positive
  bool topDown = false;
  uint16_t bitCount = 0;     // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;  // BI_RGB, or BI_BITFIELDS for 16 and 32 bits
  size_t stride = 0;         // bytes per row
  const uint8_t* header = nullptr;  // BITMAPINFOHEADER and, for BI_BITFIELDS, the three masks
  size_t headerSize = 0;
  const uint8_t* colors = nullptr;  // RGBQUAD colour table (blue, green, red, reserved)
  uint32_t colorCount = 0;
  const uint8_t* bits = nullptr;  // the rows as stored
  size_t bitsSize = 0;

  // The colour of pixel (x, y), y counted from the top, as 0x00RRGGBB (16-bit pixels as 5-5-5 unless masks
  // are given). 0 outside the image.
  uint32_t Pixel(int32_t x, int32_t y) const;
};

struct KPL_API IconView {
  DibView color;  // height is the icon's (half the stored DIB height)
  const uint8_t* mask = nullptr;  // 1-bit AND mask rows, bottom-up
  size_t maskStride = 0;
  // Whether the AND mask makes pixel (x, y) (y from the top) transparent.
  bool Transparent(int32_t x, int32_t y) const;
};

struct IconDirEntry {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t bytes = 0;
  uint16_t id = 0;  // the RT_ICON resource (in a group) or unused (in an .ico file)
  bool operator==(const IconDirEntry&) const = default;
};

KPL_API std::optional<DibView> ParseDib(const void* data, size_t size, std::string* error = nullptr);
KPL_API std::optional<IconView> ParseIconImage(const void* data, size_t size, std::string* error = nullptr);
KPL_API std::optional<std::vector<IconDirEntry>> ParseIconGroup(const void* data, size_t size,
                                                               std::string* error = nullptr);

// A 24-bit bitmap of one colour (0x00RRGGBB), as an RT_BITMAP resource holds it.
KPL_API std::vector<uint8_t> BuildSolidDib(int32_t width, int32_t height, uint32_t rgb);
// A square 32-bit icon image of one opaque colour with an all-clear AND mask, as an RT_ICON resource holds it.
KPL_API std::vector<uint8_t> BuildSolidIconImage(int32_t side, uint32_t rgb);
KPL_API std::vector<uint8_t> BuildIconGroup(const std::vector<IconDirEntry>& entries);
// The directory entry that describes an icon image (id 0).
KPL_API std::optional<IconDirEntry> DescribeIconImage(const void* data, size_t size, std::string* error = nullptr);

}  // namespace kpl::res
