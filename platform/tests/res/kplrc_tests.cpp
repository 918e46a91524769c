// kplrc: what it compiles reads back through the resource layouts, and bad input is reported with its file and
// line.
#include "support.h"

namespace {

using kpl::res::ResName;
using restest::Assembler;
using restest::Bytes;
using restest::RunKplrc;
using restest::TempDir;

// Gives the entry when the type and name exist in exactly one language, and null both when there
// is none and when there are several, so the callers' null checks also catch a duplicate. The
// pointer belongs to the bundle, which must outlive it.
const kpl::res::ResourceEntry* Only(const kpl::res::Bundle& bundle, const ResName& type, const ResName& name) {
  auto all = bundle.Languages(type, name);
  return all.size() == 1 ? all[0] : nullptr;
}

// Compiles every source alone and checks three things: exit code 1, the place at the very start of
// the output, and a part of the message. The whole wording is left free, so messages can be
// improved without touching the table.
TEST(Kplrc, ReportsBadInputWithFileAndLine) {
  struct Case {
    const char* source;
    // Kept as text because it is pasted straight into the expected prefix.
    const char* where;    // "line:"
    const char* message;  // part of the message
  };
  const Case cases[] = {
      {"string 1 \"a\"\nstring 1 \"b\"\n", "2", "string 1 already defined at "},
      {"string 70000 \"a\"\n", "1", "out of range"},
      {"string 1 \"open\n", "1", "not closed"},
      {"string 1 \"\\q\"\n", "1", "unknown escape"},
      {"string 1 \"\\u00\"\n", "1", "four hexadecimal digits"},
      {"string 1 \"\\u0000\"\n", "1", "NUL"},
      {"string 1 \"\xC3\x28\"\n", "1", "not valid UTF-8"},
      {"string 1 \"a\" extra\n", "1", "unexpected 'extra'"},
      {"\n\nfrob 1\n", "3", "unknown statement 'frob'"},
      {"language 0x10000\n", "1", "out of range"},
      {"string 0x1g \"a\"\n", "1", "bad number"},
      {"dialog 5 0 0 10 10\n", "1", "not closed with 'end'"},
      {"dialog 5 0 0 10 10\n  style WS_CHLD\nend\n", "2", "unknown style name 'WS_CHLD'"},
      {"dialog 5 0 0 10 10\n  style DS_SETFONT\nend\n", "2", "DS_SETFONT without a font"},
      {"dialog 5 0 0 10 10\n  helpid 3\nend\n", "2", "needs a dialogex"},
      {"dialog 5 0 0 10 10\n  font 8 \"Tahoma\" weight 700\nend\n", "2", "weight needs a dialogex"},
      {"dialog 5 0 0 40000 10\nend\n", "1", "width 40000 out of range"},
      {"dialog 5 0 0 10 10\n  control BUTTON 70000 \"x\" 0 0 1 1\nend\n", "2", "control id 70000"},
      {"dialog 5 0 0 10 10\n  control KNOB 1 \"x\" 0 0 1 1\nend\n", "2", "unknown control class 'KNOB'"},
      {"dialog 5 0 0 10 10\n  control BUTTON 1 \"x\" 0 0 1 1 data \"abc\"\nend\n", "2", "even number"},
      {"dialog 5 0 0 10 10\n  control BUTTON 1 \"x\" 0 0 1 1 exstyle WS_EX_NOPE\nend\n", "2", "WS_EX_NOPE"},
      {"dialog 5 0 0 10 10\n  colour 3\nend\n", "2", "unknown dialog line 'colour'"},
      {"dialog 5 0 0 10 10\nend\ndialog 5 0 0 10 10\nend\n", "3", "dialog 5 already defined at "},
      {"menu 3\n  popup \"x\"\n  end\nend\n", "2", "empty pop-up"},
      {"menu 3\n  item 0 \"x\"\nend\n", "2", "command id 0 out of range"},
      {"menu 3\n  item 5 \"x\" blinking\nend\n", "2", "unknown menu flag 'blinking'"},
      {"menu 3\nend\n", "1", "empty menu"},
      {"toolbar 200 16 15\n  button 1\nend\n", "1", "without a bitmap line"},
      {"bitmap 3 \"missing.bmp\"\n", "1", "cannot read 'missing.bmp'"},
      {"bitmap 3 \"not.bmp\"\n", "1", "not a .bmp file"},
      {"bitmap 3 solid 0 4 0\n", "1", "width 0 out of range"},
      {"icon 3 \"not.bmp\"\n", "1", "not a .ico file"},
      {"avi 3 \"not.bmp\"\n", "1", "bad .avi file"},
      {"version\n  block \"0409\"\n  end\nend\n", "2", "8 hexadecimal digits"},
      {"version\n  fileversion 4.x.2.0\nend\n", "2", "bad file version"},
      {"version\n  fileversion 4.70000.2.0\nend\n", "2", "out of range"},
      {"version\n  block \"040904b0\"\n    value \"A\" \"1\"\n    value \"A\" \"2\"\n  end\nend\n", "4",
       "second value"},
      {"registry 101\n", "1", "expected file name"},
      {"typelib 0 \"x.tlb\"\n", "1", "out of range"},
  };
  TempDir dir;
  // One text file serves the bitmap, icon and AVI cases as an existing file of the wrong format.
  // The file missing.bmp is deliberately not written, so that case fails on reading instead.
  restest::WriteFile(dir / "not.bmp", std::string("plain text, not an image"));
  for (const Case& c : cases) {
    // The same source file is overwritten for each case, so the expected prefix differs just in
    // its line number.
    restest::WriteFile(dir / "test.kplrc", std::string(c.source));
    const auto run = RunKplrc({"bundle", "-o", dir / "out.dll", dir / "test.kplrc"}, dir);
    EXPECT_EQ(run.exitCode, 1) << c.source;
    // The `/` binds tighter than `+`, so the full path is built first and the line and the word
    // "error" are appended to it.
    const std::string prefix = dir / "test.kplrc" + ":" + c.where + ": error: ";
    // Calling rfind with position 0 tests for a prefix: the result is 0 only if the output starts
    // with it. An unrelated message printed earlier would therefore fail the case.
    EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << c.source << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.source << "\n" << run.errors;
  }
}

// Fixes the meaning of the exit codes: 0 for success, 1 for errors in the sources and 2 for a bad
// command line. Scripts that call the tool can tell the last two apart.
TEST(Kplrc, KeepsTheOldOutputOnErrorsAndChecksItsArguments) {
  TempDir dir;
  restest::WriteFile(dir / "good.kplrc", std::string("string 1 \"one\"\n"));
  restest::WriteFile(dir / "bad.kplrc", std::string("string 1 \"one\"\nstring 1 \"again\"\n"));
  ASSERT_EQ(RunKplrc({"bundle", "-o", dir / "out.dll", dir / "good.kplrc"}, dir).exitCode, 0);
  const std::string before = restest::ReadFile(dir / "out.dll");
  EXPECT_EQ(RunKplrc({"bundle", "-o", dir / "out.dll", dir / "bad.kplrc"}, dir).exitCode, 1);
  EXPECT_EQ(restest::ReadFile(dir / "out.dll"), before);
  // Three bad command lines in turn: no output file, an unknown command and an unknown option. The
  // source itself is good in each, so the 2 can come only from the arguments.
  EXPECT_EQ(RunKplrc({"bundle", dir / "good.kplrc"}, dir).exitCode, 2);
  EXPECT_EQ(RunKplrc({"compile", "-o", dir / "x", dir / "good.kplrc"}, dir).exitCode, 2);
  EXPECT_EQ(RunKplrc({"bundle", "-o", dir / "x", "--fast", dir / "good.kplrc"}, dir).exitCode, 2);
  // A string defined in two files of one bundle is a conflict too.
  const auto twice = RunKplrc({"bundle", "-o", dir / "x", dir / "good.kplrc", dir / "good.kplrc"}, dir);
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.errors.find("already defined"), std::string::npos);
}

// Compiles one source in both modes and decodes the generated C++ text back to bytes, so the two
// outputs can be compared exactly.
TEST(Kplrc, EmbeddingHoldsTheSameImageAsTheBundleAndListsItsInputs) {
  TempDir dir;
  // The registry statement names a second file, which gives the dependency list something to
  // report beyond the source itself.
  restest::WriteFile(dir / "module.kplrc", std::string("registry 101 \"m.rgs\"\nstring 3 \"three\"\n"));
  restest::WriteFile(dir / "m.rgs", std::string("HKCR { }"));
  ASSERT_EQ(RunKplrc({"bundle", "-o", dir / "m.dll", dir / "module.kplrc"}, dir).exitCode, 0);
  ASSERT_EQ(RunKplrc({"embed", "-o", dir / "m.cpp", "-d", dir / "m.d", dir / "module.kplrc"}, dir).exitCode, 0);
  const std::string source = restest::ReadFile(dir / "m.cpp");
  EXPECT_NE(source.find("KplModuleResources[]"), std::string::npos);
  EXPECT_NE(source.find("KplModuleResourcesSize"), std::string::npos);
  std::string bytes;
  // Collects the bytes by searching for "0x" and reading the two digits after it. A step of 4
  // passes over one literal: for "0x4D" at position 10 the digits are at 12 and the search resumes
  // at 14. This relies on the generated text using two digits per byte and having no other "0x" in
  // it.
  for (size_t at = source.find("0x"); at != std::string::npos; at = source.find("0x", at + 4))
    bytes += static_cast<char>(std::stoi(source.substr(at + 2, 2), nullptr, 16));
  EXPECT_EQ(bytes, restest::ReadFile(dir / "m.dll"));
  const std::string depfile = restest::ReadFile(dir / "m.d");
  // The dependency file must open with the generated file and a colon, the form of a make rule;
  // the inputs follow it.
  EXPECT_EQ(depfile.rfind(dir / "m.cpp:", 0), 0u) << depfile;
  EXPECT_NE(depfile.find(dir / "module.kplrc"), std::string::npos);
  // The file named inside the source counts as an input too, otherwise a change to it would not
  // cause a rebuild.
  EXPECT_NE(depfile.find(dir / "m.rgs"), std::string::npos);
}

// A string's number gives its place: the block is number / 16 + 1 and the index is number % 16.
// For 61703 that is 3856 + 1 = 3857 and index 7, since 3856 * 16 = 61696.
TEST(Kplrc, StringsAreGroupedInBlocksOfSixteen) {
  TempDir dir;
  auto bundle = restest::CompileAndRead(dir,
                                        "language 0x0409\n"
                                        "string 15 \"last of block one\"\n"
                                        "string 16 \"first of block two\"\n"
                                        "string 61703 \"help\"\n");
  ASSERT_NE(bundle, nullptr);
  struct Case {
    uint16_t block;
    unsigned index;
    std::u16string text;
  };
  // The numbers 15 and 16 sit on either side of a block border. The second case asks for string 0,
  // which was not defined but shares a block with 15: it reads as an empty text, not as a failure.
  const Case cases[] = {{1, 15, u"last of block one"}, {1, 0, u""}, {2, 0, u"first of block two"},
                        {3857, 7, u"help"}};
  for (const Case& c : cases) {
    const auto* entry = Only(*bundle, ResName(6), ResName(c.block));
    ASSERT_NE(entry, nullptr) << c.block;
    // The language statement at the top of the source applies to the strings that follow it.
    EXPECT_EQ(entry->language, 0x0409);
    auto text = kpl::res::StringFromBlock(entry->data, entry->size, c.index);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(*text), c.text);
  }
  // Three blocks hold the three strings. Blocks with no strings, such as those between 2 and 3857,
  // get no entry.
  EXPECT_EQ(bundle->Entries().size(), 3u);
}

// Checks the menu in both directions: the compiled bytes against a hand-written layout, then the
// parsed tree, then the bytes rebuilt from that tree.
TEST(Kplrc, MenusKeepTheirTree) {
  TempDir dir;
  auto bundle = restest::CompileAndRead(dir,
                                        "menu 202\n"
                                        "  popup \"&Edit\"\n"
                                        "    item 32022 \"&Copy\"\n"
                                        "    separator\n"
                                        "    popup \"&Wizards\" grayed\n"
                                        "      item 45031 \"First\" checked\n"
                                        "    end\n"
                                        "  end\n"
                                        "  item 100 \"&Help\" help\n"
                                        "end\n");
  ASSERT_NE(bundle, nullptr);
  const auto* entry = Only(*bundle, ResName(4), ResName(202));
  ASSERT_NE(entry, nullptr);
  // A pop-up has flags and text but no id, and its items follow it directly. MF_END marks the last
  // item of a level, so it appears three times: on "First", on "&Wizards", which closes "&Edit",
  // and on "&Help", which closes the menu. "&Edit" itself lacks it because "&Help" follows at the
  // same level. A separator is stored as zero flags, zero id and an empty text.
  const Bytes expected = Assembler()
                             .u16(0).u16(0)
                             .u16(MF_POPUP).text(u"&Edit")
                             .u16(0).u16(32022).text(u"&Copy")
                             .u16(0).u16(0).text(u"")
                             .u16(MF_POPUP | MF_GRAYED | MF_END).text(u"&Wizards")
                             .u16(MF_CHECKED | MF_END).u16(45031).text(u"First")
                             .u16(MF_HELP | MF_END).u16(100).text(u"&Help")
                             .bytes();
  EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), expected);
  auto menu = kpl::res::ParseMenuTemplate(entry->data, entry->size);
  ASSERT_TRUE(menu);
  // Two items at the top level; the nested ones are reached through `children`.
  ASSERT_EQ(menu->size(), 2u);
  const auto& edit = (*menu)[0];
  ASSERT_EQ(edit.children.size(), 3u);
  EXPECT_TRUE(edit.children[1].IsSeparator());
  EXPECT_EQ(edit.children[2].children[0].id, 45031);
  // Building from the parsed tree must restore the end marks, which depend on an item's position
  // among its siblings.
  EXPECT_EQ(kpl::res::BuildMenuTemplate(*menu), expected);
}

// One toolbar statement yields two resources under the same number: the button list as type 241
// and the picture strip as type 2.
TEST(Kplrc, ToolBarsComeWithTheirBitmap) {
  TempDir dir;
  auto bundle = restest::CompileAndRead(dir,
                                        "toolbar 200 16 15\n"
                                        "  bitmap solid 48 15 0xC0C0C0\n"
                                        "  button 32001\n"
                                        "  separator\n"
                                        "  button 32024\n"
                                        "  button 32051\n"
                                        "end\n");
  ASSERT_NE(bundle, nullptr);
  const auto* bar = Only(*bundle, ResName(241), ResName(200));
  ASSERT_NE(bar, nullptr);
  // The layout is version 1, button size 16 x 15, the item count and then the command ids. The
  // count of 4 includes the separator, which is stored as id 0. The strip is 48 pixels wide, 3 *
  // 16, because the separator takes up no picture.
  EXPECT_EQ(Bytes(bar->data, bar->data + bar->size),
            Assembler().u16(1).u16(16).u16(15).u16(4).u16(32001).u16(0).u16(32024).u16(32051).bytes());
  const auto* bitmap = Only(*bundle, ResName(2), ResName(200));
  ASSERT_NE(bitmap, nullptr);
  auto dib = kpl::res::ParseDib(bitmap->data, bitmap->size);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->width, 48);
  // The far corner of the strip, the last pixel inside 48 x 15.
  EXPECT_EQ(dib->Pixel(47, 14), 0xC0C0C0u);
}

// A .bmp file written field by field: 8 bits per pixel, a 2-colour table, 3 x 2 pixels, and `gap` bytes
// between the table and the rows.
std::string BmpFile(size_t gap) {
  // Rows are stored bottom first, and each row of 3 one-byte pixels is padded to 4 bytes.
  Assembler rows;
  rows.u8(1).u8(0).u8(1).u8(0);  // bottom row: colour 1, 0, 1 (+ padding)
  rows.u8(0).u8(0).u8(1).u8(0);  // top row: colour 0, 0, 1
  // File header, info header and two 4-byte colours come before the rows: 62 bytes without a gap
  // and 68 with a gap of 6. The file header carries this offset, and it is the sole record of the
  // gap.
  const size_t bitsAt = 14 + 40 + 8 + gap;
  Assembler file;
  file.raw("BM").u32(static_cast<uint32_t>(bitsAt + rows.size())).u32(0).u32(static_cast<uint32_t>(bitsAt));
  // The info header: 40 bytes long, 3 x 2 pixels, 1 plane, 8 bits, no compression, 8 bytes of rows
  // and 2 colours in use. Without that last count an 8-bit image would need 256 table entries.
  file.u32(40).u32(3).u32(2).u16(1).u16(8).u32(0).u32(8).u32(0).u32(0).u32(2).u32(0);
  file.u32(0x000000FF).u32(0x0000FF00);  // blue, green
  // The filler 0xEE is not an index into the 2-colour table, so a reader that took the rows to
  // start right after the table would not get the expected pixels.
  for (size_t i = 0; i < gap; ++i) file.u8(0xEE);
  for (uint8_t b : rows.bytes()) file.u8(b);
  return std::string(file.bytes().begin(), file.bytes().end());
}

// An .ico file with two 32-bit images (16 and 32 pixels).
std::string IcoFile() {
  // The two images differ in colour as well as in size, so a test can tell which one was picked.
  const Bytes small = kpl::res::BuildSolidIconImage(16, 0x112233);
  const Bytes large = kpl::res::BuildSolidIconImage(32, 0x445566);
  Assembler file;
  file.u16(0).u16(1).u16(2);
  // Offset of the first image: a 6-byte header and two 16-byte directory entries, 38 in all.
  uint32_t at = 6 + 2 * 16;
  for (const Bytes* image : {&small, &large}) {
    const uint8_t side = image == &small ? 16 : 32;
    file.u8(side).u8(side).u8(0).u8(0).u16(1).u16(32).u32(static_cast<uint32_t>(image->size())).u32(at);
    // Advanced after the entry is written, so the next entry points just behind this image.
    at += static_cast<uint32_t>(image->size());
  }
  // The images must follow in the order of the directory, because the offsets above were added up
  // in that order.
  for (const Bytes* image : {&small, &large})
    for (uint8_t b : *image) file.u8(b);
  return std::string(file.bytes().begin(), file.bytes().end());
}

// These tests go through a loaded module and the resource calls, where the tests above read the
// bundle directly.
class KplrcImages : public restest::TestModule {};

// Covers the route from image files through the compiler to the loaders, next to the images that
// the source itself describes with `solid` and `frames`.
TEST_F(KplrcImages, BitmapsIconsAndClipsReadBack) {
  // The files have to exist before AttachSource, since the source it compiles refers to them by
  // name.
  restest::WriteFile(dir_ / "packed.bmp", BmpFile(0));
  restest::WriteFile(dir_ / "gap.bmp", BmpFile(6));
  restest::WriteFile(dir_ / "two.ico", IcoFile());
  restest::WriteFile(dir_ / "clip.avi", kpl::res::BuildAviHeader(30, 80, 50));
  AttachSource(
      "bitmap 7003 \"packed.bmp\"\n"
      "bitmap 7007 \"gap.bmp\"\n"
      "icon 206 \"two.ico\"\n"
      "icon 207 solid 32 0xABCDEF\n"
      "avi 200 frames 12 32 32\n"
      "avi 201 \"clip.avi\"\n");
  // Both bitmaps must give the same pixels: the gap between table and rows may not survive as a
  // shift of the image.
  for (LPCWSTR name : {MAKEINTRESOURCEW(7003), MAKEINTRESOURCEW(7007)}) {
    auto dib = kpl::res::LoadBitmapBits(module_, name);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Pixel(0, 0), 0x0000FFu);  // top row: blue, blue, green
    EXPECT_EQ(dib->Pixel(2, 0), 0x00FF00u);
    EXPECT_EQ(dib->Pixel(1, 1), 0x0000FFu);  // bottom row: green, blue, green
    EXPECT_EQ(dib->Pixel(0, 1), 0x00FF00u);
  }
  auto small = kpl::res::LoadIconBits(module_, MAKEINTRESOURCEW(206), 16);
  auto large = kpl::res::LoadIconBits(module_, MAKEINTRESOURCEW(206), 32);
  // No image has 24 pixels, so this request shows which neighbour is preferred.
  auto between = kpl::res::LoadIconBits(module_, MAKEINTRESOURCEW(206), 24);
  ASSERT_TRUE(small && large && between);
  EXPECT_EQ(small->color.Pixel(0, 0), 0x112233u);
  EXPECT_EQ(large->color.Pixel(0, 0), 0x445566u);
  EXPECT_EQ(between->color.width, 32);  // the smallest larger image
  auto solid = kpl::res::LoadIconBits(module_, MAKEINTRESOURCEW(207));
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->color.Pixel(31, 31), 0xABCDEFu);

  // The count of 12 comes from the statement in the source and the count of 30 from the header in
  // clip.avi.
  for (auto [id, frames] : {std::pair<WORD, uint32_t>{200, 12}, {201, 30}}) {
    // The type is the name "AVI" and not a number, so it is passed as text.
    HRSRC clip = FindResourceW(module_, MAKEINTRESOURCEW(id), u"AVI");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(kpl::res::AviFrameCount(LockResource(LoadResource(module_, clip)), SizeofResource(module_, clip)),
              frames);
  }
}

}  // namespace
