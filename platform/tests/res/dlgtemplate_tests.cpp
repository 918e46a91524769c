// Dialog templates: what kplrc writes must read back at the offsets code uses, byte for byte like the
// DLGTEMPLATE and DLGTEMPLATEEX layouts; malformed templates are refused.
#include "support.h"

namespace {

using restest::Assembler;
using restest::Bytes;
using restest::U16At;
using restest::U32At;

// How code reads a template itself: size at fixed offsets, then menu, class and title skipped to the font.
struct CodeView {
  // Signed 16-bit, as stored in the template.
  int16_t cx = 0, cy = 0;
  // Follows DS_SETFONT alone. Without that style pointSize stays 0 and face stays empty.
  bool hasFont = false;
  uint16_t pointSize = 0;
  std::u16string face;
};

// Reads the template without the library's parser, so a mistake shared by writer and parser still
// shows. It has no length to check against and must be given complete, well-formed templates only.
CodeView ReadLikeCode(const uint8_t* t) {
  CodeView v;
  // The word at offset 2 is the signature of an extended template. In a standard one it is the
  // upper half of the style.
  const bool extended = U16At(t, 2) == 0xFFFF;
  // The extended header puts version, signature, help id and extended style before the style, 2 +
  // 2 + 4 + 4 = 12 bytes.
  const uint32_t style = U32At(t, extended ? 12 : 0);
  v.cx = static_cast<int16_t>(U16At(t, extended ? 22 : 14));
  v.cy = static_cast<int16_t>(U16At(t, extended ? 24 : 16));
  // Without DS_SETFONT there are no font fields, and the bytes after the title belong to the
  // items.
  if (!(style & DS_SETFONT)) return v;
  // The variable fields start right after the fixed header, which is 26 bytes when extended and 18
  // when standard.
  size_t p = extended ? 26 : 18;
  for (int field = 0; field < 2; ++field) {  // menu, class
    // The word 0xFFFF announces a number in the next word, 4 bytes together. Otherwise the field
    // is text up to a null, and an absent field is just that null.
    if (U16At(t, p) == 0xFFFF) {
      p += 4;
    } else {
      while (U16At(t, p) != 0) p += 2;
      p += 2;
    }
  }
  while (U16At(t, p) != 0) p += 2;  // title
  p += 2;
  v.hasFont = true;
  v.pointSize = U16At(t, p);
  // The extended form has weight (2 bytes), italic (1) and charset (1) after the point size, so
  // the face name starts 6 bytes on instead of 2.
  p += extended ? 6 : 2;
  // At most 31 characters are taken, which with a terminator fill a face name of 32.
  while (U16At(t, p) != 0 && v.face.size() < 31) {
    v.face += static_cast<char16_t>(U16At(t, p));
    p += 2;
  }
  return v;
}

// One dialog in two forms: the source text for the compiler and the bytes it must produce. The
// last fields are what ReadLikeCode should find in those bytes.
struct TemplateCase {
  const char* name;
  const char* source;
  // Must equal the number in the first line of source, because the test looks the resource up by
  // it.
  uint16_t id;
  Bytes expected;
  int16_t cx, cy;
  uint16_t pointSize;  // 0: no font
};

// Covers standard and extended templates, each with and without a font. The expected bytes are put
// together field by field with Assembler, so they depend on neither the compiler nor the library's
// builder. Tests also pick cases by index, so their order matters.
std::vector<TemplateCase> Cases() {
  std::vector<TemplateCase> cases;
  // Header, empty menu and class and "About" take 18 + 2 + 2 + 12 = 34 bytes. The font adds 2 +
  // 26, which makes 62, and the first item starts at 64 after padding. The id 65535 is the largest
  // that the 16-bit field holds.
  cases.push_back({"standard with font",
                   "dialog 101 0 0 186 95\n"
                   "  style DS_SETFONT|DS_MODALFRAME|WS_POPUP|WS_CAPTION|WS_SYSMENU\n"
                   "  caption \"About\"\n"
                   "  font 8 \"MS Shell Dlg\"\n"
                   "  control STATIC 65535 \"Version\" 7 7 100 8 style SS_LEFT|WS_CHILD|WS_VISIBLE\n"
                   "  control BUTTON 1 \"OK\" 129 74 50 14 style BS_DEFPUSHBUTTON|WS_TABSTOP|WS_CHILD|WS_VISIBLE\n"
                   "end\n",
                   101,
                   Assembler()
                       .u32(0x80C800C0).u32(0).u16(2).i16(0).i16(0).i16(186).i16(95)
                       .u16(0).u16(0).text(u"About")
                       .u16(8).text(u"MS Shell Dlg")
                       .pad4().u32(0x50000000).u32(0).i16(7).i16(7).i16(100).i16(8).u16(0xFFFF)
                       .u16(0xFFFF).u16(0x0082).text(u"Version").u16(0)
                       .pad4().u32(0x50010001).u32(0).i16(129).i16(74).i16(50).i16(14).u16(1)
                       .u16(0xFFFF).u16(0x0080).text(u"OK").u16(0)
                       .bytes(),
                   186, 95, 8});
  // Leaving out DS_SETFONT clears bit 0x40 of the style and removes the point size and face. The
  // title ends at 34, so the item starts at 36.
  cases.push_back({"standard without font",
                   "dialog 101 0 0 186 95\n"
                   "  style DS_MODALFRAME|WS_POPUP|WS_CAPTION|WS_SYSMENU\n"
                   "  caption \"About\"\n"
                   "  control BUTTON 1 \"OK\" 129 74 50 14 style 0x50010001\n"
                   "end\n",
                   101,
                   Assembler()
                       .u32(0x80C80080).u32(0).u16(1).i16(0).i16(0).i16(186).i16(95)
                       .u16(0).u16(0).text(u"About")
                       .pad4().u32(0x50010001).u32(0).i16(129).i16(74).i16(50).i16(14).u16(1)
                       .u16(0xFFFF).u16(0x0080).text(u"OK").u16(0)
                       .bytes(),
                   186, 95, 0});
  // Items differ from the standard form: the help id comes first, the extended style precedes the
  // style, and the id has 32 bits. The class is given by name here, so it is stored as text
  // instead of 0xFFFF and a number. The empty title is a single null.
  cases.push_back({"extended with font",
                   "dialogex 102 10 20 200 120\n"
                   "  style DS_SETFONT|DS_CONTROL|WS_CHILD\n"
                   "  exstyle WS_EX_CONTROLPARENT\n"
                   "  helpid 7001\n"
                   "  caption \"Drive\"\n"
                   "  font 8 \"MS Shell Dlg\" weight 400 charset 1\n"
                   "  control \"SysTreeView32\" 1000 \"\" 5 5 100 60 style WS_CHILD|WS_VISIBLE|WS_BORDER|TVS_HASLINES"
                   " helpid 9\n"
                   "end\n",
                   102,
                   Assembler()
                       .u16(1).u16(0xFFFF).u32(7001).u32(0x10000).u32(0x40000440).u16(1)
                       .i16(10).i16(20).i16(200).i16(120)
                       .u16(0).u16(0).text(u"Drive")
                       .u16(8).u16(400).u8(0).u8(1).text(u"MS Shell Dlg")
                       .pad4().u32(9).u32(0).u32(0x50800002).i16(5).i16(5).i16(100).i16(60).u32(1000)
                       .text(u"SysTreeView32").u16(0).u16(0)
                       .bytes(),
                   200, 120, 8});
  // The title is the number 32514, stored behind 0xFFFF like a class number. The creation data is
  // preceded by its size, and 2 counts the two data bytes without the size word. Without a caption
  // the title is still written, as one null.
  cases.push_back({"extended without font",
                   "dialogex 103 0 0 60 40\n"
                   "  style WS_POPUP\n"
                   "  control STATIC 1002 32514 10 10 21 20 style 0x50000003 data \"0102\"\n"
                   "end\n",
                   103,
                   Assembler()
                       .u16(1).u16(0xFFFF).u32(0).u32(0).u32(0x80000000).u16(1).i16(0).i16(0).i16(60).i16(40)
                       .u16(0).u16(0).text(u"")
                       .pad4().u32(0).u32(0).u32(0x50000003).i16(10).i16(10).i16(21).i16(20).u32(1002)
                       .u16(0xFFFF).u16(0x0082).u16(0xFFFF).u16(32514).u16(2).u8(1).u8(2)
                       .bytes(),
                   60, 40, 0});
  return cases;
}

class CompiledTemplates : public restest::TestModule {};

TEST_F(CompiledTemplates, ReadBackAtTheOffsetsCodeUsesByteForByte) {
  for (const TemplateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each round attaches the compiled source of its own case, and the lookup then goes through
    // the ordinary resource calls.
    AttachSource(c.source);
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(c.id), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module_, found);
    ASSERT_NE(loaded, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    // The items are padded relative to the start of the template, so they are aligned in memory
    // only if the start is.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 4, 0u);
    // The sizes must agree before the next line reads c.expected.size() bytes from the resource.
    ASSERT_EQ(SizeofResource(module_, found), c.expected.size());
    EXPECT_EQ(Bytes(bytes, bytes + c.expected.size()), c.expected);

    const CodeView view = ReadLikeCode(bytes);
    EXPECT_EQ(view.cx, c.cx);
    EXPECT_EQ(view.cy, c.cy);
    // A point size of 0 in the case stands for no font.
    EXPECT_EQ(view.hasFont, c.pointSize != 0);
    EXPECT_EQ(view.pointSize, c.pointSize);
    EXPECT_EQ(view.face, c.pointSize != 0 ? u"MS Shell Dlg" : u"");
  }
}

// Parsing the expected bytes and building them again must give the same bytes, padding included,
// so the model keeps everything the format can say in these cases.
TEST(DialogTemplates, ParseAndBuildAreInverse) {
  for (const TemplateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto parsed = kpl::res::ParseDialogTemplate(c.expected.data(), c.expected.size(), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(kpl::res::BuildDialogTemplate(*parsed, &error), c.expected) << error;
  }
  // Index 3 is the extended template without a font. Each call of Cases() makes a temporary vector
  // that lives until the end of the statement, long enough for the parse.
  auto ex = kpl::res::ParseDialogTemplate(Cases()[3].expected.data(), Cases()[3].expected.size());
  ASSERT_TRUE(ex && ex->items.size() == 1);
  // The title must come back as a number, not as text.
  EXPECT_EQ(ex->items[0].title, kpl::res::SzOrOrd::Ordinal(32514));
  EXPECT_EQ(ex->items[0].creationData, (Bytes{1, 2}));
}

// A message box template built in memory the classic way: header 18 bytes, empty menu and class, the
// caption, no font; items at 4-byte boundaries with class and title arrays and one zero word of creation data.
TEST(DialogTemplates, InMemoryMessageBoxTemplateHasTheClassicSize) {
  using kpl::res::SzOrOrd;
  kpl::res::DialogTemplate box;
  // Bit 0x40, DS_SETFONT, is not set, which matches the model having no font.
  box.style = 0x90C80880;
  box.cx = 185;
  box.cy = 62;
  box.title = u"Confirm";
  // Position, size and creation data keep their defaults, since only the class and title affect
  // the length worked out below.
  auto item = [](uint32_t style, uint32_t id, uint16_t cls, SzOrOrd title) {
    kpl::res::DialogItem i;
    i.style = style;
    i.id = id;
    i.windowClass = SzOrOrd::Ordinal(cls);
    i.title = std::move(title);
    return i;
  };
  box.items = {item(0x50000000, 1001, 0x82, SzOrOrd::Text(u"Save the changes?")),
               item(0x50000003, 1002, 0x82, SzOrOrd::Ordinal(32514)),
               item(0x50010001, 6, 0x80, SzOrOrd::Text(u"&Yes")), item(0x50010000, 7, 0x80, SzOrOrd::Text(u"&No"))};
  const Bytes bytes = kpl::res::BuildDialogTemplate(box);

  // 24 is the 18-byte header, one null each for menu and class, and the null that ends the title.
  // With "Confirm" this gives 24 + 14 = 38.
  size_t expected = 24 + 2 * box.title.size();
  // A text takes two bytes for each character and for its null; a numeric title takes 4 bytes.
  const size_t titles[] = {2 * (17 + 1), 4, 2 * (4 + 1), 2 * (3 + 1)};
  // Rounds up to 4, then adds the fixed item fields (18), the class number (4), the title and the
  // creation data size (2). The running total goes 38, 100, 128, 162, 196. The third item ends at
  // 162, so the fourth starts at 164.
  for (size_t title : titles) expected = (expected + 3) / 4 * 4 + 18 + 4 + title + 2;
  EXPECT_EQ(bytes.size(), expected);
  EXPECT_EQ(U32At(bytes.data(), 0), 0x90C80880u);
  // The number of items is the 16-bit word at offset 8 of a standard header.
  EXPECT_EQ(U16At(bytes.data(), 8), 4);
  auto parsed = kpl::res::ParseDialogTemplate(bytes.data(), bytes.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, box);
  EXPECT_FALSE(parsed->font);
}

TEST(DialogTemplates, EveryTruncationIsRefused) {
  for (const TemplateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Stops one byte short of the full template, so even the loss of the last byte must be
    // noticed.
    for (size_t length = 0; length < c.expected.size(); ++length) {
      std::string error;
      // A copy of exactly `length` bytes, so that the sanitizer sees any read past them.
      const Bytes cut(c.expected.begin(), c.expected.begin() + static_cast<ptrdiff_t>(length));
      EXPECT_FALSE(kpl::res::ParseDialogTemplate(cut.data(), cut.size(), &error)) << length;
      // A refusal must also explain itself, whatever the length.
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(DialogTemplates, MalformedTemplatesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // The standard headers are written as style, extended style, item count and two 32-bit zeros
  // that cover x, y, cx and cy, 18 bytes in all. The cases break off inside a text, claim 65535
  // items with none present, or announce 40 bytes of creation data with only 4 following.
  const Case cases[] = {
      {"extended version 2", Assembler().u16(2).u16(0xFFFF).u32(0).u32(0).u32(0).u16(0).u32(0).u32(0).u16(0).u16(0).u16(0).bytes(),
       "version"},
      {"title without terminator", Assembler().u32(0).u32(0).u16(0).u32(0).u32(0).u16(0).u16(0).u16('a').u16('b').bytes(),
       "not terminated"},
      {"class text without terminator", Assembler().u32(0).u32(0).u16(0).u32(0).u32(0).u16(0).u16('x').bytes(),
       "not terminated"},
      {"font face without terminator",
       Assembler().u32(DS_SETFONT).u32(0).u16(0).u32(0).u32(0).u16(0).u16(0).u16(0).u16(8).u16('M').bytes(),
       "font"},
      {"more items than bytes", Assembler().u32(0).u32(0).u16(0xFFFF).u32(0).u32(0).u16(0).u16(0).u16(0).bytes(),
       "items"},
      {"item class not terminated",
       Assembler().u32(0).u32(0).u16(1).u32(0).u32(0).u16(0).u16(0).u16(0).pad4()
           .u32(0).u32(0).u32(0).u32(0).u16(1).u16('B').u16('U').u16('T').u16('T').u16('O').u16('N').bytes(),
       "not terminated"},
      {"creation data past the end",
       Assembler().u32(0).u32(0).u16(1).u32(0).u32(0).u16(0).u16(0).u16(0).pad4()
           .u32(0).u32(0).u32(0).u32(0).u16(1).u16(0).u16(0).u16(40).u32(0).bytes(),
       "creation data"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(kpl::res::ParseDialogTemplate(c.bytes.data(), c.bytes.size(), &error)) << c.name;
    // Checking the words ensures that the parser stopped at the intended fault and not at an
    // earlier one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // A null pointer is refused although the size says 100, and the error argument may be left out.
  EXPECT_FALSE(kpl::res::ParseDialogTemplate(nullptr, 100));
}

// The builder must refuse a model that the binary form cannot hold, instead of writing bytes that
// would read back differently. It answers with an empty result and a message.
TEST(DialogTemplates, ModelsThatCannotBeWrittenAreRefused) {
  using kpl::res::DialogTemplate;
  // One item with just an id, so the same model can be tried in both forms.
  auto withItem = [](bool extended, uint32_t id) {
    DialogTemplate d;
    d.extended = extended;
    d.items.resize(1);
    d.items[0].id = id;
    return d;
  };
  struct Case {
    const char* name;
    DialogTemplate model;
  };
  std::vector<Case> cases;
  DialogTemplate d;
  // The style is still 0, so a reader would take the font bytes for the start of the items.
  d.font = kpl::res::DialogFont{8, 0, 0, 0, u"Tahoma"};
  cases.push_back({"font without DS_SETFONT", d});
  // Starting again from an empty model keeps each case to a single fault.
  d = {};
  d.style = DS_SETFONT;
  cases.push_back({"DS_SETFONT without font", d});
  // DS_SETFONT is still set from the case before, which leaves the weight of 700 as the only
  // fault: the standard form has no field for it.
  d.font = kpl::res::DialogFont{8, 700, 0, 0, u"Tahoma"};
  cases.push_back({"weight in a standard template", d});
  d = {};
  d.helpId = 5;
  cases.push_back({"help id in a standard template", d});
  cases.push_back({"item id above 65535 in a standard template", withItem(false, 0x10000)});
  d = {};
  // The explicit length keeps the null inside the string. In the template the title would end at
  // it and "b" would be read as the next field.
  d.title = std::u16string(u"a\0b", 3);
  cases.push_back({"NUL in the title", d});
  d = {};
  // The first character equals the mark for a number, so a reader would take the following 'x' as
  // the class number.
  d.windowClass = kpl::res::SzOrOrd::Text(u"\xFFFFx");
  cases.push_back({"class text that reads as an ordinal", d});
  d = withItem(true, 1);
  // The size field is a 16-bit word, and 0x10000 is one more than it can hold.
  d.items[0].creationData.resize(0x10000);
  cases.push_back({"creation data above 65535 bytes", d});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(kpl::res::BuildDialogTemplate(c.model, &error).empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // The same id that was refused in a standard template is accepted here, so the limit depends on
  // the form and not on the id alone.
  EXPECT_FALSE(kpl::res::BuildDialogTemplate(withItem(true, 0x10000)).empty());  // extended ids are 32-bit
}

}  // namespace
