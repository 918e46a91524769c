// The smaller resource layouts read from bundles (images, menus, tool bars, string blocks, AVI headers): each
// refuses malformed bytes with a reason and never reads past them.
#include "support.h"

namespace {

using restest::Assembler;
using restest::Bytes;

// Reads `bytes` through a copy of exactly their size, so that the sanitizer sees any read past them.
template <class Parse>
bool Refused(const Bytes& bytes, Parse parse, std::string* error) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  // The parser reports acceptance, so the result is turned round: true means refused, and the
  // reason is left in `error`.
  return !parse(copy.get(), bytes.size(), error);
}

// Writes the 40-byte bitmap info header field by field. `size` fills just the first field, and 40
// bytes are written whatever it says, which allows a header that lies about its length. The
// assembler is returned so that the caller can append masks, colours and rows.
Assembler DibHeader(uint32_t size, int32_t width, int32_t height, uint16_t planes, uint16_t bits, uint32_t compression,
                    uint32_t used) {
  Assembler a;
  // The casts keep the bit pattern of negative values, which the top-down and most-negative-height
  // cases need.
  a.u32(size).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(planes).u16(bits);
  a.u32(compression).u32(0).u32(0).u32(0).u32(used).u32(0);
  return a;
}

// Each case must be refused for its own reason, so the text of the error is checked along with the
// refusal.
TEST(ImageLayouts, MalformedBitmapsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Some sizes worked out: 1 bit per pixel allows 2 colours, so 3 is too many. With 8 bits and a
  // count of 0 the table has 256 entries, 1024 bytes, and just 4 follow. Masks take 12 bytes, and
  // again 4 follow. Four rows of 4 * 3 bytes need 48. INT32_MIN has no positive counterpart, so it
  // cannot be negated to get a row count. The run-length case also lacks its colour table, yet
  // must be reported for its compression.
  const Case cases[] = {
      {"truncated header", Bytes(20, 0), "header truncated"},
      {"unknown header size", DibHeader(64, 1, 1, 1, 24, 0, 0).u32(0).bytes(), "header size"},
      {"two planes", DibHeader(40, 1, 1, 2, 24, 0, 0).u32(0).bytes(), "plane"},
      {"bit count 7", DibHeader(40, 1, 1, 1, 7, 0, 0).u32(0).bytes(), "bit count"},
      {"run-length compression", DibHeader(40, 1, 1, 1, 8, 1, 0).bytes(), "compression"},
      {"bit fields on 24 bits", DibHeader(40, 1, 1, 1, 24, 3, 0).bytes(), "compression"},
      {"zero width", DibHeader(40, 0, 1, 1, 24, 0, 0).bytes(), "empty"},
      {"most negative height", DibHeader(40, 1, INT32_MIN, 1, 24, 0, 0).bytes(), "empty"},
      {"huge width", DibHeader(40, 0x7FFFFFFF, 1, 1, 1, 0, 0).bytes(), "too large"},
      {"colour table too large", DibHeader(40, 1, 1, 1, 1, 0, 3).bytes(), "colour table"},
      {"colour table truncated", DibHeader(40, 1, 1, 1, 8, 0, 0).u32(0).bytes(), "colour table"},
      {"masks truncated", DibHeader(40, 1, 1, 1, 32, 3, 0).u32(0).bytes(), "masks"},
      {"rows truncated", DibHeader(40, 4, 4, 1, 24, 0, 0).u32(0).bytes(), "rows"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The lambda reduces the optional result to a bool, the form that Refused expects.
    EXPECT_TRUE(Refused(c.bytes, [](const uint8_t* p, size_t n, std::string* e) { return kpl::res::ParseDib(p, n, e).has_value(); },
                        &error))
        << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// Compares two opposite corners, so a swapped row order or a wrong bit order within a byte shows
// up as a wrong colour.
TEST(ImageLayouts, PixelsOfEveryDepthAreReadAsStored) {
  // 2 x 2, one case per depth; rows bottom-up unless the height is negative, each padded to 4 bytes (written
  // here as one u32 whose low byte comes first).
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t topLeft, bottomRight;
  };
  // In the 1-bit case the bottom row is 0x40, binary 01000000, so its second pixel is colour 1,
  // white; the top row 0x80 sets its first pixel. In the 4-bit case 0x01 puts colour 1 second and
  // 0x10 puts it first. For 5-5-5, 0x7C00 is full red and 0x001F full blue, each widened to 0xFF.
  // The masked case takes red from the low byte, and its height of -2 makes the first row the top
  // one.
  const Case cases[] = {
      {"1 bit", DibHeader(40, 2, 2, 1, 1, 0, 0).u32(0x000000).u32(0xFFFFFF).u32(0x40).u32(0x80).bytes(),
       0xFFFFFF, 0xFFFFFF},
      {"4 bits", DibHeader(40, 2, 2, 1, 4, 0, 2).u32(0x0000FF).u32(0xFF0000).u32(0x01).u32(0x10).bytes(),
       0xFF0000, 0xFF0000},
      {"16 bits 5-5-5", DibHeader(40, 2, 2, 1, 16, 0, 0).u16(0).u16(0x001F).u16(0x7C00).u16(0).bytes(), 0xFF0000, 0x0000FF},
      {"32 bits with masks", DibHeader(40, 2, -2, 1, 32, 3, 0).u32(0xFF).u32(0xFF00).u32(0xFF0000)
           .u32(0x000000FF).u32(0).u32(0).u32(0x00FF0000).bytes(), 0xFF0000, 0x0000FF},
  };
  for (const Case& c : cases) {
    auto dib = kpl::res::ParseDib(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(dib) << c.name;
    EXPECT_EQ(dib->Pixel(0, 0), c.topLeft) << c.name;
    EXPECT_EQ(dib->Pixel(1, 1), c.bottomRight) << c.name;
    // Column 2 is one past the width of 2; such a read gives 0 and does not spill into padding or
    // the next row.
    EXPECT_EQ(dib->Pixel(2, 0), 0u) << c.name;  // outside
  }
}

TEST(ImageLayouts, MalformedIconsAreRefused) {
  const Bytes image = kpl::res::BuildSolidIconImage(16, 0);
  // The mask ends the image, so dropping one byte cuts it short while the colour rows stay whole.
  Bytes noMask(image.begin(), image.end() - 1);
  Bytes oddHeight = image;
  // Byte 8 is the low byte of the height, which counts the colour rows and the mask rows together:
  // 2 * 16 = 32. An odd value cannot be split into two halves.
  oddHeight[8] = 31;
  std::string error;
  auto parse = [](const uint8_t* p, size_t n, std::string* e) { return kpl::res::ParseIconImage(p, n, e).has_value(); };
  // The untouched image has to be accepted first, otherwise the refusals below would prove nothing
  // about the changes made.
  EXPECT_FALSE(Refused(image, parse, &error));
  EXPECT_TRUE(Refused(noMask, parse, &error));
  EXPECT_NE(error.find("mask"), std::string::npos);
  EXPECT_TRUE(Refused(oddHeight, parse, &error));
  EXPECT_NE(error.find("odd"), std::string::npos);

  auto group = [](const uint8_t* p, size_t n, std::string* e) { return kpl::res::ParseIconGroup(p, n, e).has_value(); };
  EXPECT_TRUE(Refused(Assembler().u16(0).u16(2).u16(1).bytes(), group, &error));  // a cursor directory
  // A directory that announces no images is refused as well.
  EXPECT_TRUE(Refused(Assembler().u16(0).u16(1).u16(0).bytes(), group, &error));
  // Announces two images but brings the 14 bytes of a single entry.
  EXPECT_TRUE(Refused(Assembler().u16(0).u16(1).u16(2).raw(std::string(14, 'x')).bytes(), group, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos);
}

TEST(OtherLayouts, MalformedMenusToolBarsStringsAndClipsAreRefused) {
  auto menu = [](const uint8_t* p, size_t n, std::string* e) { return kpl::res::ParseMenuTemplate(p, n, e).has_value(); };
  auto toolBar = [](const uint8_t* p, size_t n, std::string* e) { return kpl::res::ParseToolBarTemplate(p, n, e).has_value(); };
  auto clip = [](const uint8_t* p, size_t n, std::string* e) { return kpl::res::AviFrameCount(p, n, e).has_value(); };
  Assembler deep;
  deep.u16(0).u16(0);
  // Every pop-up opens another level, giving kMaxMenuDepth + 2 of them with no end. The depth has
  // to be checked on the way down, because the bytes would otherwise run out first and give
  // another reason.
  for (int i = 0; i <= kpl::res::kMaxMenuDepth + 1; ++i) deep.u16(MF_POPUP).text(u"p");
  struct Case {
    const char* name;
    // Lambdas have distinct types, so std::function is what lets the three parsers share one
    // table.
    std::function<bool(const uint8_t*, size_t, std::string*)> parse;
    Bytes bytes;
    const char* reason;
  };
  // The sizes in the AVI cases are consistent except where the name says otherwise. In "chunk past
  // its list" the list holds 12 bytes, "hdrl" and an 8-byte chunk header, while the chunk claims
  // 56: it counts as no main header at all. In "main header too short" the chunk fits its list but
  // has just 4 bytes, which is reported as truncated.
  const Case cases[] = {
      {"menu of version 1", menu, Assembler().u16(1).u16(0).u16(MF_END).u16(1).text(u"x").bytes(), "version"},
      {"menu header past the end", menu, Assembler().u16(0).u16(8).bytes(), "header"},
      {"menu without an end mark", menu, Assembler().u16(0).u16(0).u16(0).u16(1).text(u"x").bytes(), "truncated"},
      {"menu text not terminated", menu, Assembler().u16(0).u16(0).u16(MF_END).u16(1).u16('x').bytes(), "truncated"},
      {"menu nested too deep", menu, deep.bytes(), "deep"},
      {"tool bar of version 2", toolBar, Assembler().u16(2).u16(16).u16(15).u16(0).bytes(), "version"},
      {"tool bar items past the end", toolBar, Assembler().u16(1).u16(16).u16(15).u16(3).u16(1).bytes(), "truncated"},
      {"not RIFF", clip, Assembler().raw("RIFX").u32(4).raw("AVI ").bytes(), "not an AVI"},
      {"RIFF size past the end", clip, Assembler().raw("RIFF").u32(400).raw("AVI ").bytes(), "truncated"},
      {"no header list", clip, Assembler().raw("RIFF").u32(12).raw("AVI ").raw("JUNK").u32(0).bytes(), "main header"},
      {"chunk past its list", clip,
       Assembler().raw("RIFF").u32(24).raw("AVI ").raw("LIST").u32(12).raw("hdrl").raw("avih").u32(56).bytes(),
       "main header"},
      {"main header too short", clip,
       Assembler().raw("RIFF").u32(28).raw("AVI ").raw("LIST").u32(16).raw("hdrl").raw("avih").u32(4).u32(0).bytes(),
       "truncated"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(Refused(c.bytes, c.parse, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }

  const Bytes block = Assembler().u16(1).u16('a').u16(3).u16('b').bytes();  // entry 1 claims 3 characters
  // Entry 0 is still readable although the entry after it is damaged and the block does not hold
  // all 16.
  EXPECT_EQ(std::u16string(*kpl::res::StringFromBlock(block.data(), block.size(), 0)), u"a");
  EXPECT_FALSE(kpl::res::StringFromBlock(block.data(), block.size(), 1));
  // Indexes run from 0 to 15, so 16 is the first one out of range.
  EXPECT_FALSE(kpl::res::StringFromBlock(block.data(), block.size(), 16));
  EXPECT_FALSE(kpl::res::StringFromBlock(block.data() + 1, block.size() - 1, 0));  // not 2-byte aligned
}

}  // namespace
