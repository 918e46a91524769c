// bitmap, icon and avi statements: RT_BITMAP, RT_GROUP_ICON with its RT_ICON images, and "AVI" resources.
#include <cstring>

#include "compiler.h"
#include "kpl/res/avi.h"
#include "kpl/res/image.h"

namespace kplrc {
namespace {

constexpr size_t kFileHeaderSize = 14;  // of a .bmp file, before the DIB

// Reads little-endian; the caller must know that at + 3 is inside the vector. The top byte is cast
// before the shift because a value of 0x80 or more would overflow a signed int.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// The lower bound of 1 rules out empty images, so the builders get no zero or negative side.
int32_t Side(Line& line, const char* what) {
  return static_cast<int32_t>(line.Number(what, 1, kpl::res::kMaxImageSide));
}
uint32_t Rgb(Line& line) { return static_cast<uint32_t>(line.Number("colour", 0, 0xFFFFFF)); }

// The DIB of a .bmp file: the file without its 14-byte header, with the pixel rows moved up to the colour table
// when the file leaves a gap before them.
std::vector<uint8_t> DibFromBmp(const Line& line, const std::vector<uint8_t>& file) {
  // The size test must come first: it covers the two signature bytes and also the four bytes read
  // at offset 10 below.
  if (file.size() < kFileHeaderSize || file[0] != 'B' || file[1] != 'M') line.Fail("not a .bmp file");
  std::vector<uint8_t> dib(file.begin() + kFileHeaderSize, file.end());
  std::string error;
  auto view = kpl::res::ParseDib(dib.data(), dib.size(), &error);
  if (!view) line.Fail("bad .bmp file: " + error);
  // Where the rows start in the DIB if they directly follow the colour table. The view points into
  // dib, so this offset is taken before dib is replaced.
  const size_t packedBits = static_cast<size_t>(view->bits - dib.data());
  // The file header counts the row offset from the start of the file. With packedBits 40, a value
  // of 54 gives bitsAt 40 and nothing moves; a value of 70 gives bitsAt 56, and the 16 bytes
  // between are dropped.
  const size_t fileBits = U32At(file, 10);
  // Also keeps the unsigned subtraction on the next line from wrapping.
  if (fileBits < kFileHeaderSize + packedBits) line.Fail("bad .bmp file: pixel rows overlap the header");
  const size_t bitsAt = fileBits - kFileHeaderSize;
  if (bitsAt != packedBits) {
    // The first comparison protects the subtraction in the second. Comparing the remainder avoids
    // a sum that could overflow.
    if (bitsAt > dib.size() || dib.size() - bitsAt < view->bitsSize) line.Fail("bad .bmp file: pixel rows truncated");
    std::vector<uint8_t> packed(dib.begin(), dib.begin() + static_cast<ptrdiff_t>(packedBits));
    packed.insert(packed.end(), dib.begin() + static_cast<ptrdiff_t>(bitsAt),
                  dib.begin() + static_cast<ptrdiff_t>(bitsAt + view->bitsSize));
    dib = std::move(packed);
  } else {
    // Cuts off whatever the file holds after the pixel rows.
    dib.resize(packedBits + view->bitsSize);
  }
  return dib;
}

}  // namespace

// Shared by the bitmap statement and the bitmap line of a tool bar. It leaves the end-of-line
// check to the caller.
std::vector<uint8_t> Compiler::BitmapData(Line& line, const SourceFile& file) {
  if (line.Take("solid")) {
    // Width and height are read in statements of their own because the order in which call
    // arguments are evaluated is not fixed, and each read consumes a token.
    const int32_t width = Side(line, "width");
    const int32_t height = Side(line, "height");
    return kpl::res::BuildSolidDib(width, height, Rgb(line));
  }
  return DibFromBmp(line, ReadInput(line, file, line.String("bitmap file")));
}

void Compiler::Bitmap(Line& line, const SourceFile& file) {
  const kpl::res::ResName name = line.Name("bitmap name");
  std::vector<uint8_t> dib = BitmapData(line, file);
  line.ExpectEnd();
  Add(line, kpl::res::ResName(2), name, std::move(dib));
}

// Collects the raw images first, one solid or all those of a .ico file, then stores each as its
// own RT_ICON and lists their ids in an RT_GROUP_ICON under the given name.
void Compiler::Icon(Line& line, const SourceFile& file) {
  const kpl::res::ResName name = line.Name("icon name");
  std::vector<std::vector<uint8_t>> images;
  if (line.Take("solid")) {
    const int32_t side = Side(line, "size");
    images.push_back(kpl::res::BuildSolidIconImage(side, Rgb(line)));
  } else {
    const std::vector<uint8_t> ico = ReadInput(line, file, line.String("icon file"));
    // An icon file starts with three 16-bit values: 0, the type 1, and the number of images.
    if (ico.size() < 6 || U16At(ico, 0) != 0 || U16At(ico, 2) != 1 || U16At(ico, 4) == 0) line.Fail("not a .ico file");
    const size_t count = U16At(ico, 4);
    // The count has at most 16 bits, so the product cannot overflow. Two images need 6 + 2 * 16 =
    // 38 bytes.
    if (ico.size() < 6 + count * 16) line.Fail("bad .ico file: directory truncated");
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = 6 + i * 16;
      // Only the size and offset are taken from the directory entry; the group entry is described
      // from the image itself further down.
      const size_t bytes = U32At(ico, entry + 8), offset = U32At(ico, entry + 12);
      // Written as a subtraction so that a huge size cannot wrap the sum of offset and bytes.
      if (offset > ico.size() || ico.size() - offset < bytes) line.Fail("bad .ico file: image outside the file");
      static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
      if (bytes >= 4 && std::memcmp(&ico[offset], kPng, 4) == 0) line.Fail("PNG icon images are not supported");
      images.emplace_back(ico.begin() + static_cast<ptrdiff_t>(offset),
                          ico.begin() + static_cast<ptrdiff_t>(offset + bytes));
    }
  }
  line.ExpectEnd();
  std::vector<kpl::res::IconDirEntry> group;
  for (std::vector<uint8_t>& image : images) {
    std::string error;
    auto entry = kpl::res::DescribeIconImage(image.data(), image.size(), &error);
    if (!entry) line.Fail("bad icon image: " + error);
    // The counter is a member, so ids run on across icon statements. A value of 0 means it has
    // passed 65535, and the test before use keeps 0 from being given out.
    if (nextIconImage_ == 0) line.Fail("more than 65535 icon images");
    entry->id = nextIconImage_++;
    group.push_back(*entry);
    // The image is moved away here, so it must have been described before.
    Add(line, kpl::res::ResName(3), kpl::res::ResName(entry->id), std::move(image));
  }
  Add(line, kpl::res::ResName(14), name, kpl::res::BuildIconGroup(group));
}

void Compiler::Avi(Line& line, const SourceFile& file) {
  const kpl::res::ResName name = line.Name("clip name");
  std::vector<uint8_t> clip;
  if (line.Take("frames")) {
    const auto frames = static_cast<uint32_t>(line.Number("frame count", 0, 0xFFFFFFFFLL));
    const int32_t width = Side(line, "width");
    // The width is already read, which leaves the height as the only token consumed inside this
    // call.
    clip = kpl::res::BuildAviHeader(frames, static_cast<uint32_t>(width), static_cast<uint32_t>(Side(line, "height")));
  } else {
    clip = ReadInput(line, file, line.String("clip file"));
    std::string error;
    // Called only to check the clip; the count itself is not used.
    if (!kpl::res::AviFrameCount(clip.data(), clip.size(), &error)) line.Fail("bad .avi file: " + error);
  }
  line.ExpectEnd();
  // Clips have a resource type named by text, not by a number.
  Add(line, kpl::res::ResName(u"AVI"), name, std::move(clip));
}

}  // namespace kplrc
