// GIF and BMP headers: the logical screen size of a GIF, the DIB header of a BMP file.
#include "kpl/gfx/imageheader.h"

#include <cstdlib>
#include <cstring>

#include "kpl/res/image.h"

namespace kpl::gfx {
namespace {

// Assembled byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters. Bytes 20 03 in hex give 0x0320, which is 800.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Lets a reader report and return in one statement; a caller not interested in the reason passes
// null.
std::optional<ImageHeader> Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return std::nullopt;
}

// Takes 64 bits so that a negated BMP height fits even when the file holds the lowest 32-bit
// value. Zero is out of range.
bool ValidSide(int64_t side) { return side > 0 && side <= kpl::res::kMaxImageSide; }
bool ValidDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

std::optional<ImageHeader> ReadGif(const uint8_t* p, size_t size, std::string* error) {
  // The 6 byte signature and the 7 byte logical screen descriptor.
  if (size < 13) return Fail(error, "GIF header truncated");
  ImageHeader header;
  header.format = ImageHeader::Format::Gif;
  header.width = U16(p + 6);
  header.height = U16(p + 8);
  const uint8_t flags = p[10];
  // The top bit announces a global colour table, whose low three bits n mean 2^(n+1) entries:
  // flags 0x91 give 2 bits per pixel. Without a table 8 is assumed.
  header.bitsPerPixel = (flags & 0x80) ? (flags & 0x07) + 1 : 8;
  if (!ValidSide(header.width) || !ValidSide(header.height)) return Fail(error, "GIF size out of range");
  return header;
}

std::optional<ImageHeader> ReadBmp(const uint8_t* p, size_t size, std::string* error) {
  constexpr size_t kFileHeader = 14;
  // Four bytes past the file header are needed to read the size of the DIB header, which selects
  // the layout.
  if (size < kFileHeader + 4) return Fail(error, "BMP header truncated");
  const uint32_t dibSize = U32(p + kFileHeader);
  ImageHeader header;
  header.format = ImageHeader::Format::Bmp;
  int64_t width = 0, height = 0;
  if (dibSize == 12) {  // core header: 16-bit sizes
    if (size < kFileHeader + 12) return Fail(error, "BMP core header truncated");
    width = U16(p + 18);
    height = U16(p + 20);
    header.bitsPerPixel = U16(p + 24);
  } else if (dibSize >= 40 && dibSize <= 124) {
    // The last field read is the depth at bytes 28 and 29, so 30 bytes are enough whatever length
    // the header declares.
    if (size < kFileHeader + 16) return Fail(error, "BMP info header truncated");
    // The cast restores the sign. A negative width is later refused by ValidSide, while a negative
    // height is turned positive below.
    width = static_cast<int32_t>(U32(p + 18));
    height = static_cast<int32_t>(U32(p + 22));
    header.bitsPerPixel = U16(p + 28);
    if (height < 0) height = -height;  // top-down rows
  } else {
    return Fail(error, "BMP header of an unknown size");
  }
  if (!ValidSide(width) || !ValidSide(height)) return Fail(error, "BMP size out of range");
  if (!ValidDepth(header.bitsPerPixel)) return Fail(error, "BMP bit depth not supported");
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  return header;
}

}  // namespace

std::optional<ImageHeader> ReadImageHeader(const void* data, size_t size, std::string* error) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Six bytes cover the signature comparisons; each reader then checks the length it needs itself.
  if (!p || size < 6) return Fail(error, "too short for an image header");
  if (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0) return ReadGif(p, size, error);
  if (p[0] == 'B' && p[1] == 'M') return ReadBmp(p, size, error);
  return Fail(error, "neither a GIF nor a BMP file");
}

}  // namespace kpl::gfx
