// Bitmap and icon resource bytes (the layouts are described in kpl/res/image.h). Used by the platform and by
// kplrc.
#include "kpl/res/image.h"

#include "res/bytes.h"

namespace kpl::res {
namespace {

// Reads and builds the bytes of bitmap and icon resources. ReadHeader does the validation for both
// ParseDib and ParseIconImage: it checks the sizes against the input and returns a view made of
// pointers into the caller's bytes, which must outlive the view. DibView::Pixel and
// IconView::Transparent index those pointers and depend on the checks done there. An icon image is
// a bitmap whose header gives twice the height, with a one-bit mask behind the colour rows. The
// Build functions write such bytes, and DescribeIconImage derives a directory entry from an image.
constexpr uint32_t kInfoHeaderSize = 40;

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so 16 bytes. The width
// must not be negative, since the cast would turn it into a huge size.
size_t RowBytes(int32_t width, uint16_t bitCount) {
  return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}

// Reads the header and colour table; `rows` is the number of stored rows (twice the height for icons).
std::optional<DibView> ReadHeader(const void* data, size_t size, bool icon, std::string* error) {
  using Result = std::optional<DibView>;
  ByteReader r(data, size);
  DibView dib;
  const uint32_t headerSize = r.U32();
  dib.width = r.I32();
  const int32_t height = r.I32();
  const uint16_t planes = r.U16();
  dib.bitCount = r.U16();
  dib.compression = r.U32();
  r.Skip(12);  // image size, resolution
  uint32_t used = r.U32();
  if (r.Failed()) return Refuse<Result>(error, "bitmap header truncated");
  if (headerSize != 40 && headerSize != 108 && headerSize != 124)
    return Refuse<Result>(error, "unsupported bitmap header size");
  if (headerSize > size) return Refuse<Result>(error, "bitmap header truncated");
  if (planes != 1) return Refuse<Result>(error, "bitmap with more than one plane");
  const uint16_t b = dib.bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
    return Refuse<Result>(error, "unsupported bit count");
  if (dib.compression != BI_RGB && !(dib.compression == BI_BITFIELDS && (b == 16 || b == 32)))
    return Refuse<Result>(error, "unsupported bitmap compression");
  // INT32_MIN has no positive counterpart in 32 bits, so it has to be refused before the height is
  // negated below.
  if (height == INT32_MIN || dib.width <= 0 || height == 0) return Refuse<Result>(error, "empty bitmap");
  dib.topDown = height < 0 && !icon;
  if (icon && height < 0) return Refuse<Result>(error, "top-down icon image");
  int32_t rows = height < 0 ? -height : height;
  if (icon) {
    if (rows % 2 != 0) return Refuse<Result>(error, "icon image of odd height");
    rows /= 2;
  }
  if (dib.width > kMaxImageSide || rows > kMaxImageSide) return Refuse<Result>(error, "bitmap too large");
  dib.height = rows;
  // With the 40-byte header the three channel masks follow it; the longer headers hold them
  // inside, at the same offset 40. Pixel can therefore read them from one place in both cases.
  size_t masks = dib.compression == BI_BITFIELDS && headerSize == kInfoHeaderSize ? 12 : 0;
  dib.headerSize = headerSize + masks;
  if (b <= 8) {
    const uint32_t full = 1u << b;
    // Zero means a full table, such as 16 entries for 4 bits. A shorter table is accepted too, so
    // pixels may carry indexes beyond it, which Pixel has to catch.
    if (used == 0) used = full;
    if (used > full) return Refuse<Result>(error, "colour table larger than the bit count allows");
    dib.colorCount = used;
  } else {
    dib.colorCount = 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ByteReader rest(data, size);
  if (!rest.Skip(dib.headerSize)) return Refuse<Result>(error, "bitmap masks truncated");
  dib.header = p;
  dib.colors = rest.Bytes(size_t{dib.colorCount} * 4);
  if (rest.Failed()) return Refuse<Result>(error, "colour table truncated");
  dib.stride = RowBytes(dib.width, b);
  dib.bitsSize = dib.stride * static_cast<size_t>(dib.height);
  dib.bits = rest.Bytes(dib.bitsSize);
  if (rest.Failed()) return Refuse<Result>(error, "pixel rows truncated");
  return dib;
}

// Scales one channel to 0..255 by the mask's own maximum: with mask 0x7C00 a field value of 16
// gives 16 * 255 / 31 = 131. The product is 64 bits wide because a wide mask would overflow 32. A
// zero mask returns early, as the search for its lowest set bit would not end.
uint32_t MaskShiftValue(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint64_t max = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * uint64_t{255} / max);
}

}  // namespace

// Gives 0xRRGGBB without alpha. A position outside the image gives 0, the same as black.
uint32_t DibView::Pixel(int32_t x, int32_t y) const {
  if (bits == nullptr || x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Rows are stored bottom row first unless the header had a negative height: with height 10, y 0
  // is stored row 9.
  const int32_t row = topDown ? y : height - 1 - y;
  const uint8_t* line = bits + static_cast<size_t>(row) * stride;
  auto fromTable = [&](uint32_t index) -> uint32_t {
    if (index >= colorCount) return 0;
    const uint8_t* q = colors + index * 4;
    return static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
  };
  switch (bitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x 9 is bit 6 of byte 1.
      return fromTable((line[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      return fromTable((line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF);
    case 8:
      return fromTable(line[x]);
    case 24: {
      const uint8_t* q = line + static_cast<size_t>(x) * 3;
      return static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
    }
    case 16:
    case 32: {
      uint32_t value = 0;
      const size_t bytes = bitCount / 8;
      for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(line[x * bytes + i]) << (8 * i);
      uint32_t masks[3];
      if (compression == BI_BITFIELDS) {
        ByteReader r(header + kInfoHeaderSize, 12);
        for (uint32_t& m : masks) m = r.U32();
      } else if (bitCount == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
      }
      return MaskShiftValue(value, masks[0]) << 16 | MaskShiftValue(value, masks[1]) << 8 |
             MaskShiftValue(value, masks[2]);
    }
  }
  return 0;
}

bool IconView::Transparent(int32_t x, int32_t y) const {
  if (mask == nullptr || x < 0 || y < 0 || x >= color.width || y >= color.height) return false;
  // The mask is read bottom row first without a test, since ReadHeader refuses top-down icons. A
  // set bit means transparent.
  const uint8_t* line = mask + static_cast<size_t>(color.height - 1 - y) * maskStride;
  return ((line[x / 8] >> (7 - x % 8)) & 1) != 0;
}

std::optional<DibView> ParseDib(const void* data, size_t size, std::string* error) {
  return ReadHeader(data, size, false, error);
}

std::optional<IconView> ParseIconImage(const void* data, size_t size, std::string* error) {
  using Result = std::optional<IconView>;
  auto color = ReadHeader(data, size, true, error);
  if (!color) return std::nullopt;
  IconView icon;
  icon.color = *color;
  icon.maskStride = RowBytes(color->width, 1);
  // ReadHeader has established that the pixel rows end within `size`, so the subtraction below
  // cannot wrap.
  const size_t used = static_cast<size_t>(color->bits - static_cast<const uint8_t*>(data)) + color->bitsSize;
  if (icon.maskStride * static_cast<size_t>(color->height) > size - used)
    return Refuse<Result>(error, "icon mask truncated");
  icon.mask = color->bits + color->bitsSize;
  return icon;
}

std::optional<std::vector<IconDirEntry>> ParseIconGroup(const void* data, size_t size, std::string* error) {
  using Result = std::optional<std::vector<IconDirEntry>>;
  ByteReader r(data, size);
  const uint16_t reserved = r.U16();
  const uint16_t type = r.U16();
  const uint16_t count = r.U16();
  if (r.Failed()) return Refuse<Result>(error, "icon directory truncated");
  if (reserved != 0 || type != 1) return Refuse<Result>(error, "not an icon directory");
  if (count == 0) return Refuse<Result>(error, "icon directory without images");
  if (size_t{count} * 14 > r.Remaining()) return Refuse<Result>(error, "icon directory truncated");
  std::vector<IconDirEntry> entries;
  for (uint16_t i = 0; i < count; ++i) {
    IconDirEntry e;
    e.width = r.U8();
    e.height = r.U8();
    e.colorCount = r.U8();
    r.U8();
    e.planes = r.U16();
    e.bitCount = r.U16();
    e.bytes = r.U32();
    e.id = r.U16();
    entries.push_back(e);
  }
  return entries;
}

std::vector<uint8_t> BuildSolidDib(int32_t width, int32_t height, uint32_t rgb) {
  ByteWriter w;
  const size_t stride = RowBytes(width, 24);
  w.U32(kInfoHeaderSize);
  w.I32(width);
  w.I32(height);
  w.U16(1);
  w.U16(24);
  w.U32(BI_RGB);
  w.U32(static_cast<uint32_t>(stride * height));
  w.U32(0), w.U32(0), w.U32(0), w.U32(0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      w.U8(static_cast<uint8_t>(rgb));
      w.U8(static_cast<uint8_t>(rgb >> 8));
      w.U8(static_cast<uint8_t>(rgb >> 16));
    }
    // The 40-byte header is a multiple of four, so aligning the whole output also pads the row: 3
    // pixels take 9 bytes and get 3 more.
    w.Align(4);
  }
  return w.Take();
}

std::vector<uint8_t> BuildSolidIconImage(int32_t side, uint32_t rgb) {
  ByteWriter w;
  const size_t maskStride = RowBytes(side, 1);
  w.U32(kInfoHeaderSize);
  w.I32(side);
  // Twice the side, for colour rows and mask rows together; side 16 gives 16 * (64 + 4) = 1088
  // bytes behind the header.
  w.I32(side * 2);
  w.U16(1);
  w.U16(32);
  w.U32(BI_RGB);
  w.U32(static_cast<uint32_t>((static_cast<size_t>(side) * 4 + maskStride) * side));
  w.U32(0), w.U32(0), w.U32(0), w.U32(0);
  for (int32_t i = 0; i < side * side; ++i) w.U32(0xFF000000u | (rgb & 0xFFFFFF));
  // Zero mask bits leave every pixel opaque, in line with the full alpha above.
  for (size_t i = 0; i < maskStride * side; ++i) w.U8(0);
  return w.Take();
}

std::vector<uint8_t> BuildIconGroup(const std::vector<IconDirEntry>& entries) {
  ByteWriter w;
  w.U16(0);
  w.U16(1);
  w.U16(static_cast<uint16_t>(entries.size()));
  for (const IconDirEntry& e : entries) {
    w.U8(e.width);
    w.U8(e.height);
    w.U8(e.colorCount);
    w.U8(0);
    w.U16(e.planes);
    w.U16(e.bitCount);
    w.U32(e.bytes);
    w.U16(e.id);
  }
  return w.Take();
}

// Leaves `id` to the caller, who has to set it before BuildIconGroup writes the entry.
std::optional<IconDirEntry> DescribeIconImage(const void* data, size_t size, std::string* error) {
  auto icon = ParseIconImage(data, size, error);
  if (!icon) return std::nullopt;
  IconDirEntry e;
  // A byte cannot hold 256, so that side is stored as 0, the usual form in an icon directory.
  e.width = static_cast<uint8_t>(icon->color.width >= 256 ? 0 : icon->color.width);
  e.height = static_cast<uint8_t>(icon->color.height >= 256 ? 0 : icon->color.height);
  e.colorCount = static_cast<uint8_t>(icon->color.bitCount < 8 ? icon->color.colorCount : 0);
  e.planes = 1;
  e.bitCount = icon->color.bitCount;
  e.bytes = static_cast<uint32_t>(size);
  return e;
}

}  // namespace kpl::res
