// Attribute template files and their parser: names, type and flag texts, the two passes over one read of the
// file, diagnostics, chains, structure types, class-only sets, literal blocks and the limits of the format.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AttributeTestSupport.h"
#include "attributes/AdfSyntax.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"

namespace {

// Moving on by one character lets matches overlap: "aa" is found twice in "aaa". The diagnostic
// tests rely on the count to show that a message comes from one pass and is not repeated by the
// other.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The first descriptor is part of the chain, so an attribute with no NEXT gives one element and a
// null start gives none. The walk stops at 1000 fields, which keeps a chain that loops back on
// itself from hanging the test; the size check that follows then reports it.
std::vector<const OaFieldDescriptor*> Chain(const OaFieldDescriptor* first) {
  std::vector<const OaFieldDescriptor*> fields;
  for (const OaFieldDescriptor* field = first; field != nullptr && fields.size() < 1000; field = field->next)
    fields.push_back(field);
  return fields;
}

// The two kinds of file share one function, and the flag picks the prefix: CIP for a class, CIPCL
// for a class-only set.
TEST(TemplateSyntax, FileNames) {
  struct Case {
    WORD classOrSet, revision;
    bool classObject;
    const char* name;
  };
  // The revision part appears for 1 to 99 and is dropped for 0 and 100, where two digits cannot
  // carry it: class 5 at revision 100 gives plain "CIP005". Class numbers are padded to three
  // digits and set numbers are not, so 2 becomes "CIP002" as a class but "CIPCL2" as a set.
  const Case cases[] = {
      {1, 1, true, "CIP001r01v01"},    {1000, 3, true, "CIP1000r03v01"}, {1278, 2, true, "CIP1278r02v01"},
      {245, 12, true, "CIP245r12v01"}, {2, 0, true, "CIP002"},           {5, 100, true, "CIP005"},
      {2, 1, false, "CIPCL2r01v01"},   {9, 1, false, "CIPCL9r01v01"},   {65535, 99, true, "CIP65535r99v01"},
      {12, 0, false, "CIPCL12"},       {0, 10, true, "CIP000r10v01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ap_TemplateFileName(c.classOrSet, c.revision, c.classObject), c.name) << c.classOrSet;
}

TEST(TemplateSyntax, TypeListsToCodes) {
  // A type code is the OR of its words, in whatever order they stand. BITS16|HEX|ARRAY is 0x0002 +
  // 0x0040 + 0x0100 = 0x0142, and SIGNED|BITS32|DEC is 0x0200 + 0x0003 + 0x0010 = 0x0213. STR,
  // LREAL and PTR bring size and base with them. Words are matched by case, and an unknown one
  // adds 0 without spoiling its neighbours, as BITS8|Undefined shows.
  const std::pair<const char*, AdfTypeCode> cases[] = {
      {"BITS16|HEX|ARRAY", 0x0142}, {"SIGNED|BITS32|DEC", 0x0213}, {"STR", 0x0151},   {"STRING", 0x0151},
      {"LREAL", 0x0064},            {"DOUBLE", 0x0064},            {"PTR", 0x0843},   {"ACADDR", 0x0843},
      {"FORMAL", 0x2041},           {"EPATH", 0x01F1},             {"BITS1", 0x0007}, {"BITSI64|SIGN", 0x020E},
      {"Undefined", 0},             {"BITS8|Undefined", 0x0001},   {"bits8", 0},      {"", 0},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(ap_ParseTypeList(text), code) << text;
}

TEST(TemplateSyntax, FlagTextsToMasksAndBack) {
  // Two-letter keys are single low bits; G carries a number in bits 24 to 28 and C one in bits 29
  // to 31. GA|NS|G5|C2 is 0x1 + 0x4 + (5 << 24) + (2 << 29) = 0x45000005. Numbers too large for
  // their bits (G32, C8) and a G without digits add nothing, so they cannot spill into other
  // flags.
  const std::pair<const char*, AdfOpsMask> cases[] = {
      {"GA|NS|G5|C2", 0x45000005}, {"G31", 0x1F000000}, {"C7", 0xE0000000}, {"G32", 0},
      {"C8", 0},                   {"G", 0},            {"GX", 0},          {"XX|NS", 0x4},
      {"UN|ST|OG", 0x30800},       {"G0|C0", 0},        {"G05", 0x05000000},
  };
  for (const auto& [text, mask] : cases) EXPECT_EQ(ap_ParseFlagList(text), mask) << text;

  // Formatting writes the keys in bit order from GA at bit 0 to ST at bit 17, then G and C, and
  // leaves out a G or C of zero. The text G0|C0 therefore does not come back from its mask: it
  // parses to 0, and 0 formats as an empty text.
  const std::pair<AdfOpsMask, const char*> texts[] = {
      {0x45000005, "GA|NS|G5|C2"},
      {0, ""},
      {0x3FFFF, "GA|SO|NS|CS|PS|HR|RR|HP|RP|FT|PA|UN|GS|DY|SV|OS|OG|ST"},
      {0xFFFC0000 & ~0xE0000000u, "G31"},  // bits 18-23 have no key
      {0xE0000800, "UN|C7"},
  };
  for (const auto& [mask, text] : texts) EXPECT_EQ(ap_FormatOpsMask(mask), text) << std::hex << mask;
}

TEST(TemplateSyntax, TypeDisplayNames) {
  struct Case {
    AdfTypeCode type;
    const char *size, *base, *flags;
  };
  // Names are looked up for the whole flag combination, not bit by bit. 0x0151 reads ARRAY/STRING
  // because its base is ASCII, while 0x01F1 with the same array bit reads ARRAY. 0x030E, signed
  // and array together, has no name and gives an empty text. A size or base without a name reads
  // "n/a" instead.
  const Case cases[] = {
      {0x0142, "BITS16", "HEX", "ARRAY"},        {0x0151, "BITS8", "ASCII", "ARRAY/STRING"},
      {0x0213, "BITS32", "DECIMAL", "SIGNED"},   {0x0500, "n/a", "n/a", "STRUCTURE/ARRAY"},
      {0x0843, "BITS32", "HEX", "POINTER"},      {0x2041, "BITS8", "HEX", "ASFORMAL"},
      {0x01F1, "BITS8", "EPATH", "ARRAY"},       {0x00C1, "BITS8", "HEX", ""},
      {0x0007, "n/a", "n/a", ""},                {0x030E, "BITSI64", "n/a", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ap_TypeSizeName(c.type), c.size) << std::hex << c.type;
    EXPECT_STREQ(ap_TypeBaseName(c.type), c.base) << std::hex << c.type;
    EXPECT_STREQ(ap_TypeFlagName(c.type), c.flags) << std::hex << c.type;
  }
}

using TemplateParser = AttributeLibraryTest;

// The text holds a header fault, a plain attribute, a two-field chain and a class attribute, so
// that both tables, a chained descriptor and the name texts have to find room in the same block.
TEST_F(TemplateParser, TwoPassesFillOneBlockAndPrintDiagnosticsOnce) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        ".UNKNOWNKEY = 1\n"
                                        "First BITS16|DEC 1 END 1 NS\n"
                                        "\"Second Name\" BITS8|HEX 4 NEXT 2\n"
                                        "Part BITS32 1 ENDSTRUCT\n"
                                        ".ENDIA\n"
                                        "Revision BITS16 1 END 1\n"
                                        ".ENDCA\n");
  // Taken after the file is written, so the difference covers the load alone: what the parser and
  // the row table take from the counted memory.
  const AsMemoryCounters before = as_GetMemoryCounters();
  ASSERT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone);
  const AsMemoryCounters after = as_GetMemoryCounters();
  EXPECT_EQ(after.allocations - before.allocations, 1u) << "one block per template";

  const ApTemplateRow* row = ap_GetTemplateRow(ap_FindTemplateRow(100, 1));
  ASSERT_NE(row, nullptr);
  // The row's size must be the exact amount allocated, since the bounds check below measures the
  // block by it.
  EXPECT_EQ(after.amount - before.amount, row->size);
  EXPECT_STREQ(row->name, "CIP Class Object 100");
  const BYTE* begin = reinterpret_cast<const BYTE*>(row->block);
  // Half-open range over the block: a pointer to the byte just past it counts as outside.
  auto inside = [&](const void* p) { return p >= begin && p < begin + row->size; };
  const OaAttributeEntry* instances = row->block->instanceTable;
  ASSERT_TRUE(inside(instances));
  ASSERT_TRUE(inside(row->block->classTable));
  EXPECT_EQ(oa_CountTableEntries(instances), 2);
  // The first descriptor lies within the table entry and further ones hang on its next pointer, so
  // walking from the entry's own field reaches both kinds. Part is reached this way through Second
  // Name, which is why the table counts two entries and not three.
  for (const OaAttributeEntry* entry = instances; !oa_IsTableEnd(entry->attribute); ++entry)
    for (const OaFieldDescriptor* field : Chain(&entry->field)) {
      EXPECT_TRUE(inside(field));
      if (field->name != nullptr) {
        EXPECT_TRUE(inside(field->name));
      }
    }
  EXPECT_STREQ(instances[1].field.name, "Second Name") << "quotes are removed when the template is loaded";
  EXPECT_EQ(instances[0].opsMask, kOpsNotSettable);

  EXPECT_EQ(Count(trace_.text(), "WARNING - at line 4; Unknown Keyword"), 1u) << trace_.text();
  EXPECT_EQ(Count(trace_.text(), "WARNING - at line 4; Unknown First Field Keyword"), 1u);
  EXPECT_TRUE(trace_.Contains("\r\nCIP100r01v01.ADF\r\nPreProcessing File CIP100r01v01.ADF for Memory Usage"));
  // Three header lines and the seven written here make the ten.
  EXPECT_TRUE(trace_.Contains("\r\n10 Lines Processed\r\nAllocating Memory\r\nLoading Attributes Into Memory"));
}

TEST_F(TemplateParser, SecondRequestFindsTheRowAndReadsNothing) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  // Static because the hook is a lambda without captures, and such a lambda can reach only
  // variables of static storage. The list outlives the test body, so it is cleared before use in
  // case the test is run again in the same process.
  static std::vector<WORD> registered;
  registered.clear();
  ap_SetRegistrationHook([](WORD classId) { registered.push_back(classId); });
  const OaClassTemplate* first = ap_GetClassTemplate(100, 0);
  ASSERT_NE(first, nullptr);
  // Revision 0 was turned into revision 1 before the row was made, so both requests must end at
  // the same row and return the same pointer.
  EXPECT_EQ(ap_GetClassTemplate(100, 1), first);
  EXPECT_EQ(ap_LoadClassTemplate(100, 0), kLoadExists);
  EXPECT_EQ(Count(trace_.text(), "PreProcessing File"), 1u);
  EXPECT_EQ(registered, std::vector<WORD>{100}) << "the hook runs once, after the load";

  trace_.Clear();
  // The null answer and kLoadFailed are the whole report of an absent file. Callers may probe for
  // optional templates without filling the trace.
  EXPECT_EQ(ap_GetClassTemplate(101, 0), nullptr);
  EXPECT_EQ(ap_LoadClassTemplate(101, 0), kLoadFailed);
  EXPECT_EQ(trace_.text(), "") << "a missing template is no diagnostic";
}

// The dividing line between the two severities: a warning drops or replaces the faulty part and
// the load goes on, a fatal ends it with kLoadFailed and no row.
TEST_F(TemplateParser, WarningsLoadAndFatalsDoNot) {
  struct Case {
    const char* what;
    std::string text;
    WORD result;
    const char* message;
  };
  // A valid remainder put after a faulty header or typedef. It lets the load finish, so the result
  // shows how the fault itself was judged.
  const std::string body = "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n";
  const Case cases[] = {
      {"unknown header keyword", TemplateHeader() + ".FOO = 1\n" + body, kLoadDone,
       "WARNING - at line 4; Unknown First Field Keyword"},
      {"prefix without name", ".PREFIX = OA_X_\n.BASEPREFIX = OA\n" + body, kLoadFailed,
       "FATAL - at line 3; Missing Class Name"},
      {"name without prefix", ".NAME = X\n.BASEPREFIX = OA\n" + body, kLoadDone,
       "WARNING - at line 3; Missing #define Prefix"},
      {"neither name nor prefix", ".BASEPREFIX = OA\n" + body, kLoadDone, "WARNING - at line 2; Unknown Keyword!"},
      {"no baseline prefix", ".NAME = X\n.PREFIX = OA_X_\n" + body, kLoadDone,
       "WARNING - at line 3; Missing Baseline Prefix, OA assumed"},
      {"no .ENDCA", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n", kLoadDone,
       "WARNING - at line 5; CLASS Attributes Must End File"},
      {"NEXT at the end", TemplateHeader() + "A BITS8 1 NEXT 1\n", kLoadFailed,
       "FATAL - at line 4; Premature End of File"},
      {"typedef without name", TemplateHeader() + ".TDPREFIX = OA_T_\nM BITS8 1 ENDSTRUCT\n.ENDTYPEDEF\n" + body,
       kLoadFailed, "FATAL - at line 5; Missing Typedef Name"},
      {"typedef without prefix", TemplateHeader() + ".TDNAME = T\nM BITS8 1 ENDSTRUCT\n.ENDTYPEDEF\n" + body,
       kLoadFailed, "FATAL - at line 5; Missing Typedef Prefix"},
      {"two fields in the header", TemplateHeader() + "A B\n" + body, kLoadDone,
       "WARNING - at line 4; Expecting Keyword (NIP)"},
      {"two fields in a section", TemplateHeader() + "A BITS8 1 END 1\nA B\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 5; Expecting Keyword (IP)"},
      {"no equals sign", TemplateHeader() + ".NUMBER : 5\n" + body, kLoadDone,
       "WARNING - at line 4; Expecting '=' for Second Keyword"},
      {"setting without value", TemplateHeader() + ".NUMBER\n" + body, kLoadDone,
       "WARNING - at line 4; Expecting More Fields"},
      {"unknown end word", TemplateHeader() + "A BITS8 1 STOP 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Unknown ADF Keyword"},
      {"type begins with a digit", TemplateHeader() + "A 8 1 END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Expecting Ascii, 0 assumed"},
      {"count is no number", TemplateHeader() + "A BITS8 X END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Expecting Value, 0 assumed"},
      {"count does not convert", TemplateHeader() + "A BITS8 12Z END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Bad Digit in Hex Value, 0 assumed"},
      {"count above 16 bits", TemplateHeader() + "A BITS8 70000 END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Bad Digit in Hex Value, 0 assumed"},
      {"flags begin with a digit", TemplateHeader() + "A BITS8 1 END 1 4\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Expecting Ascii, 0 assumed"},
      {"notify is no number", TemplateHeader() + "A BITS8 1 END 1 NS X\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Expecting Digit, 0 assumed"},
      {"missing quote", TemplateHeader() + "\"A BITS8 1 END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Missing Ending Quote"},
      {"unknown typedef", TemplateHeader() + "A OA_NONE_T 1 END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Undefined Typedef Address"},
      {"class set before .ENDIA", TemplateHeader() + "A BITS8 1 END 1\n.CLASS1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 5; 'CLASS' keyword before '.ENDIA'"},
      {"class set in a typedef",
       TemplateHeader() + ".TDNAME = T\n.TDPREFIX = P_\nM BITS8 1 ENDSTRUCT\n.CLASS1\n.ENDTYPEDEF\n" + body, kLoadDone,
       "WARNING - at line 7; 'CLASS' keyword not Valid in Typedef"},
      {"missing class set file", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.CLASS4\n.ENDCA\n", kLoadFailed,
       "FATAL - at line 6; Missing 'Class Only' Input File"},
      {"END inside a typedef", TemplateHeader() + ".TDNAME = T\n.TDPREFIX = P_\nM BITS8 1 END\n.ENDTYPEDEF\n" + body,
       kLoadDone, "WARNING - at line 6; Unknown ADF Keyword"},
      {"four fields at the top", TemplateHeader() + "A BITS8 1 END\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; Expecting More Fields"},
      {"unknown section keyword", TemplateHeader() + "A BITS8 1 END 1\n.ENDTYPEDEF\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 5; Unknown CIA Keyword One"},
      {"duplicate GAP", TemplateHeader() + "A BITS8 1 END 1\nB BITS8 1 END 1\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 5; Duplicate GAP 1; the First Attribute Keeps It"},
      {"more than seven fields", TemplateHeader() + "A BITS8 1 END 1 NS 0 extra\n.ENDIA\n.ENDCA\n", kLoadDone,
       "WARNING - at line 4; More Than 7 Fields; Extra Fields Ignored"},
      {"field of 42 characters", TemplateHeader() + std::string(42, 'N') + " BITS8 1 END 1\n.ENDIA\n.ENDCA\n",
       kLoadDone, "WARNING - at line 4; Field Longer Than 41 Characters; Truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the row left by the previous case would answer the request with kLoadExists,
    // and the new text would not be read.
    ap_ClearTemplateTable();
    trace_.Clear();
    WriteTemplate("CIP100r01v01.ADF", c.text);
    // Read after the table was cleared, so that freeing the previous case's block is not mistaken
    // for memory given back by this load.
    const AsMemoryCounters before = as_GetMemoryCounters();
    EXPECT_EQ(ap_LoadClassTemplate(100, 1), c.result);
    // The leading line break proves that the message starts a line of its own and is not the tail
    // of another one.
    EXPECT_TRUE(trace_.Contains(std::string("\r\n") + c.message)) << trace_.text();
    EXPECT_EQ(Count(trace_.text(), c.message), 1u) << "written in the first pass only";
    if (c.result != kLoadDone) {
      EXPECT_EQ(as_GetMemoryCounters().amount, before.amount) << "a failed load leaves no memory behind";
      EXPECT_EQ(ap_CountTemplateRows(), 0u);
    }
  }
}

// One file covers the number counter, the optional fields after the gap and the odd forms of a
// name. The counter gives 3, passes over 4 for .SKIP, gives 5, is set to 20 and runs on to 21 and
// 22. It starts again at 1 for the class part, where .SKIP takes 2.
TEST_F(TemplateParser, AttributeNumbersFieldsAndNames) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        ".NUMBER = 3\n"
                                        "Three BITS8 1 END 1\n"
                                        ".SKIP\n"
                                        ".COMMENT a comment line uses no number\n"
                                        "Five BITS16 7 END 2 GA|NS|G5|C2 0x10\n"
                                        ".NUMBER = 20\n"
                                        "Twenty BITS32 1 END 0 UN 123456789012\n"
                                        "\"\"Unnamed BITS8 1 END 0\n"
                                        " Indented BITS8 1 END 0\n"
                                        ".ENDIA\n"
                                        "ClassOne BITS8 1 END 1\n"
                                        ".SKIP\n"
                                        "ClassThree BITS8 1 END 2\n"
                                        ".ENDCA\n");
  const OaClassTemplate* loaded = ap_GetClassTemplate(100, 1);
  ASSERT_NE(loaded, nullptr);
  const OaAttributeEntry* table = loaded->instanceTable;
  ASSERT_EQ(oa_CountTableEntries(table), 5);
  struct Expected {
    SHORT attribute, gap;
    const char* name;
    AdfTypeCode type;
    WORD count;
    AdfOpsMask ops;
    ULONGLONG notify;
  };
  // Fields left out at the end of a line read as zero: Three has no flags and no notify value. The
  // notify value of Five is written in hex, and that of Twenty needs more than 32 bits. A name
  // that opens with an empty pair of quotes loads as a null pointer, while its type and count are
  // still read from their own fields.
  const Expected expected[] = {
      {3, 1, "Three", 0x0001, 1, 0, 0},
      {5, 2, "Five", 0x0002, 7, 0x45000005, 0x10},
      {20, 0, "Twenty", 0x0003, 1, kOpsUnused, 123456789012ull},
      {21, 0, nullptr, 0x0001, 1, 0, 0},
      {22, 0, "", 0x0000 | kAdfStructure, 0, 0, 0},  // indented: the name field is empty, the rest shifts
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].attribute, expected[i].attribute);
    // For the indented line the loop checks the number alone; its name is checked after the loop.
    if (i == 4) continue;
    EXPECT_EQ(table[i].gap, expected[i].gap);
    // Null and empty are different answers here: row 21 has no name at all, row 22 has an empty
    // one.
    if (expected[i].name == nullptr) {
      EXPECT_EQ(table[i].field.name, nullptr);
    } else {
      EXPECT_STREQ(table[i].field.name, expected[i].name);
    }
    EXPECT_EQ(table[i].field.type, expected[i].type);
    EXPECT_EQ(table[i].field.count, expected[i].count);
    EXPECT_EQ(table[i].opsMask, expected[i].ops);
    EXPECT_EQ(table[i].notify, expected[i].notify);
  }
  EXPECT_STREQ(table[4].field.name, "") << "a line indented by a blank begins with an empty field";
  const OaAttributeEntry* classes = loaded->classTable;
  ASSERT_EQ(oa_CountTableEntries(classes), 2);
  EXPECT_EQ(classes[0].attribute, 1);
  EXPECT_EQ(classes[1].attribute, 3);
  // Started at null so that the empty text can only have come from the call. ap_NextField reports
  // the descriptor it is given and returns the one after it, which is null for an attribute of a
  // single field.
  const char* name = nullptr;
  WORD count = 0;
  AdfTypeCode type = 0;
  EXPECT_EQ(ap_NextField(&table[3].field, &name, &count, &type), nullptr);
  EXPECT_STREQ(name, "") << "an absent name reads as empty";
}

// The gap stands on the first line of a chain only; the lines that continue it end at NEXT or
// ENDSTRUCT. A .SKIP or an empty line between them neither breaks the chain nor moves the
// attribute counter.
TEST_F(TemplateParser, NextChainsKeepFileOrder) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        "Outer BITS16 1 NEXT 1\n"
                                        ".COMMENT comments and skips inside a chain are passed over\n"
                                        ".SKIP\n"
                                        "Middle BITS8|HEX|ARRAY 4 NEXT\n"
                                        "\n"
                                        "Last BITS32 2 ENDSTRUCT\n"
                                        "After BITS8 1 END 2\n"
                                        ".ENDIA\n.ENDCA\n");
  // Nothing was loaded beforehand: asking for the table makes the library read the template.
  const OaAttributeEntry* table = oa_GetAttributeTable(100, 1, 1);
  ASSERT_EQ(oa_CountTableEntries(table), 2);
  const std::vector<const OaFieldDescriptor*> chain = Chain(&table[0].field);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_STREQ(chain[0]->name, "Outer");
  EXPECT_STREQ(chain[1]->name, "Middle");
  EXPECT_EQ(chain[1]->type, 0x0141);
  EXPECT_STREQ(chain[2]->name, "Last");
  // The .SKIP inside the chain would have made this 3 had it been counted.
  EXPECT_EQ(table[1].attribute, 2) << "field lines use no attribute numbers";
}

// A definition is used under its prefix and name joined, here OA_T_ and PAIR as OA_T_PAIR. The
// attribute's own descriptor becomes a structure with the count of the attribute line, and its
// next pointer leads into the members of the definition.
TEST_F(TemplateParser, StructureTypesLeadIntoTheirMembers) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        ".TDNAME = PAIR\n.TDPREFIX = OA_T_\n"
                                        "Low BITS16 1 NEXT\n"
                                        "Skipped STRUCTURE 1 NEXT\n"
                                        "High BITS16 1 ENDSTRUCT\n"
                                        ".ENDTYPEDEF\n"
                                        "Pairs OA_T_PAIR 3 END 1\n"
                                        ".ENDIA\n.ENDCA\n");
  const OaAttributeEntry* table = oa_GetAttributeTable(100, 1, 1);
  ASSERT_EQ(oa_CountTableEntries(table), 1);
  const std::vector<const OaFieldDescriptor*> chain = Chain(&table[0].field);
  // One descriptor for Pairs and one each for Low and High. The link from Low has to pass over the
  // skipped member to High.
  ASSERT_EQ(chain.size(), 3u) << "a member of type STRUCTURE makes no descriptor";
  EXPECT_EQ(chain[0]->type, kAdfStructure);
  EXPECT_EQ(chain[0]->count, 3);
  EXPECT_STREQ(chain[1]->name, "Low");
  EXPECT_STREQ(chain[2]->name, "High");
  EXPECT_EQ(table[0].attribute, 1) << "the header's number is untouched by the definition";
}

// A .CLASSn line makes the class take its class attributes from the set's file. The set gets a row
// of its own, and every class that names it points to the same table.
TEST_F(TemplateParser, ClassOnlySetIsReadOnceAndShared) {
  WriteTemplate("CIPCL2r01v01.ADF", TemplateHeader("Set") +
                                        "Ignored BITS8 1 END 1\n"
                                        ".ENDIA\n"
                                        "SetOne BITS16 1 END 1\n"
                                        "SetTwo BITS32 1 END 2\n"
                                        ".ENDCA\n");
  // The .CLASS2 line closes the class part: NeverRead after it must not show up, which the count
  // of two class entries below checks.
  const std::string classPart = "Own BITS8 1 END 1\n.ENDIA\n.CLASS2\nNeverRead BITS8 1 END 1\n.ENDCA\n";
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader("A") + classPart);
  WriteTemplate("CIP101r01v01.ADF", TemplateHeader("B") + classPart);

  const OaClassTemplate* first = ap_GetClassTemplate(100, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(oa_CountTableEntries(first->classTable), 2);
  EXPECT_STREQ(first->classTable[0].field.name, "SetOne");
  EXPECT_EQ(first->classTable[1].attribute, 2);
  // Sets share the row table with classes, so their numbers are moved up by kClassOnlySetBase. Set
  // 2 cannot be taken for class 2.
  const ApTemplateRow* setRow = ap_GetTemplateRow(ap_FindTemplateRow(kClassOnlySetBase + 2, 1));
  ASSERT_NE(setRow, nullptr);
  EXPECT_STREQ(setRow->name, "CIP Class Only Attributes #2");
  // The class's table pointer leads into the set row's block, not into a copy. The set's block
  // therefore has to live as long as the classes that refer to it.
  EXPECT_EQ(setRow->block->classTable, first->classTable);
  // The instance attributes in the set's file are passed over, so the row has no instance table at
  // all, not an empty one.
  EXPECT_EQ(setRow->block->instanceTable, nullptr);

  // With the file gone the second class can succeed only by finding the set's row.
  std::filesystem::remove(Posix("Templates/CIPCL2r01v01.ADF"));
  const OaClassTemplate* second = ap_GetClassTemplate(101, 1);
  ASSERT_NE(second, nullptr) << trace_.text();
  EXPECT_EQ(second->classTable, first->classTable) << "the second class shares the first's class table";
  EXPECT_EQ(oa_CountTableEntries(second->instanceTable), 1);
}

// The table is filled with rows that have no block, under class numbers from 2000 up, so class 100
// is not among them and its load gets as far as adding the row.
TEST_F(TemplateParser, TheThreeHundredFirstTemplateIsRefused) {
  for (WORD i = 0; i < kMaxTemplateRows; ++i) {
    // Names have to differ, because a name already used for one class is refused for another.
    const std::string name = "Row " + std::to_string(i);
    ASSERT_EQ(ap_AddTemplateRow(name.c_str(), static_cast<WORD>(2000 + i), 1, nullptr), kRowAdded);
  }
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  const AsMemoryCounters before = as_GetMemoryCounters();
  // The text itself is valid; the load fails at its last step, when the finished block finds no
  // row, and passes on the table's own result instead of kLoadFailed.
  EXPECT_EQ(ap_LoadClassTemplate(100, 1), kRowTableFull);
  EXPECT_TRUE(trace_.Contains("\r\nFATAL: Internal Registry Table Too Small!"));
  EXPECT_EQ(as_GetMemoryCounters().amount, before.amount) << "the block is freed again";

  ap_ClearTemplateTable();
  // A row is a duplicate when name, class and revision agree. The same name may serve a second
  // revision of its class but not a second class.
  EXPECT_EQ(ap_AddTemplateRow("Same", 7, 1, nullptr), kRowAdded);
  EXPECT_EQ(ap_AddTemplateRow("Same", 7, 1, nullptr), kRowDuplicate);
  EXPECT_EQ(ap_AddTemplateRow("Same", 8, 1, nullptr), kRowNameOfOtherClass);
  EXPECT_EQ(ap_AddTemplateRow("Same", 7, 2, nullptr), kRowAdded);
  // The two refused calls used up no index, so revision 2 lies at index 1, behind revision 1 at
  // index 0.
  EXPECT_EQ(ap_FindTemplateRow(7, 0), 1u) << "revision 0 takes the highest revision";
}

// The row of a class and revision is the first row added with them, and revision 0 takes the first row of the
// class's highest revision, however the rows were added: every look-up answers what a scan of the rows in
// their order answers, over a full table of classes added out of order, with several revisions and several
// names per class and revision, and again after the table was emptied.
TEST_F(TemplateParser, RowLookupsAnswerWhatAScanOfTheRowsAnswers) {
  // The plain model the look-up is compared with. The row count stands for "not found". With a
  // revision given, the first match is returned at once; with 0, a later row replaces the choice
  // only if its revision is strictly greater, so the first of equal revisions stays.
  const auto scan = [](WORD classId, WORD revision) {
    size_t found = ap_CountTemplateRows();
    for (size_t i = 0; i < ap_CountTemplateRows(); ++i) {
      const ApTemplateRow* row = ap_GetTemplateRow(i);
      if (row->classId != classId || (revision != 0 && row->revision != revision)) continue;
      if (revision != 0) return i;
      if (found == ap_CountTemplateRows() || row->revision > ap_GetTemplateRow(found)->revision) found = i;
    }
    return found;
  };
  // The second round shows that nothing kept for faster look-ups outlives the clearing. It starts
  // from another seed, so rows of the first round would give wrong answers instead of matching by
  // chance.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first table" : "after the table was emptied");
    ap_ClearTemplateTable();
    unsigned state = 12345 + round;
    // A small generator of its own keeps the sequence the same on every run and platform. The
    // result is taken from the upper bits because the low bits of such a generator repeat after a
    // short period.
    const auto next = [&state](unsigned range) {
      state = state * 1103515245u + 12345u;
      return static_cast<WORD>((state >> 16) % range);
    };
    for (size_t i = 0; i < kMaxTemplateRows; ++i) {
      const std::string name = "Row " + std::to_string(i);
      // Forty classes spread over the whole range of class numbers, four revisions each.
      const auto classId = static_cast<WORD>(1 + next(40) * 1637);
      // The highest class number is 1 + 39 * 1637 = 63844, which still fits a WORD. The names are
      // distinct, so rows that repeat a class and revision are added and not refused as
      // duplicates.
      ASSERT_EQ(ap_AddTemplateRow(name.c_str(), classId, static_cast<WORD>(1 + next(4)), nullptr), kRowAdded);
    }
    for (WORD c = 0; c < 40; ++c) {
      const auto classId = static_cast<WORD>(1 + c * 1637);
      // Covers 0 for the highest revision, the revisions 1 to 4 that were handed out and 5, which
      // no row has.
      for (WORD revision = 0; revision <= 5; ++revision)
        EXPECT_EQ(ap_FindTemplateRow(classId, revision), scan(classId, revision)) << classId << " r" << revision;
    }
    // The class numbers are 1, 1638, 3275 and so on, so 2 lies between two of them: a look-up that
    // settles for the nearest neighbour would show here.
    EXPECT_EQ(ap_FindTemplateRow(2, 0), kMaxTemplateRows) << "a class without rows";
  }
  ap_ClearTemplateTable();
  EXPECT_EQ(ap_FindTemplateRow(1, 0), 0u) << "an empty table answers its row count";
}

// Lines within a literal block are passed over, apart from those that begin with a dot, which are
// still checked as keywords. That is why plain text in a block is silent while .NOTAKEYWORD draws
// a warning.
TEST_F(TemplateParser, LiteralBlocks) {
  struct Case {
    const char* lines;
    std::vector<const char*> messages;
  };
  // An empty list means no warning at all. In the second case the repeated opening is reported and
  // still counts as a level, because the second .ENDLITERALADF gives no further warning.
  const Case cases[] = {
      {".ADFLITERAL\nnot parsed: A B\n.CIALITERAL\n.ENDLITERALCIA\n.ENDLITERALADF\n", {}},
      {".ADFLITERAL\n.ADFLITERAL\n.ENDLITERALADF\n.ENDLITERALADF\n", {"ADF Literal Already In Progress"}},
      {".DEFLITERAL\n.STRLITERAL\n.ENDLITERALDEF\n.ENDLITERALDEF\n", {"Wrong END Literal; Keyword Ignored!"}},
      {".ENDLITERALSTR\n", {"STR Literal NOT In Progress"}},
      {".STRLITERAL\n.NOTAKEYWORD\n.ENDLITERALSTR\n", {"Unknown Keyword"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ap_ClearTemplateTable();
    trace_.Clear();
    WriteTemplate("CIP100r01v01.ADF", TemplateHeader() + c.lines + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
    ASSERT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone) << trace_.text();
    EXPECT_EQ(oa_CountAttributes(100, 1, 1), 1) << "the lines after a block are parsed";
    // Comparing the number of warnings with the number of listed messages also catches a warning
    // that the case does not name.
    EXPECT_EQ(Count(trace_.text(), "WARNING"), c.messages.size()) << trace_.text();
    for (const char* message : c.messages) EXPECT_TRUE(trace_.Contains(message)) << message;
  }

  std::string nested;
  // The kinds alternate, so that no opening stands directly within one of its own kind, and 21
  // openings are enough to pass the nesting limit.
  for (int i = 0; i < 21; ++i) nested += i % 2 == 0 ? ".ADFLITERAL\n" : ".CIALITERAL\n";
  ap_ClearTemplateTable();
  trace_.Clear();
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() + nested + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  // None of the blocks is closed, so the attribute lines after them are literal text. The load
  // still succeeds, with warnings about the open block and the class part that was not reached.
  EXPECT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone);
  EXPECT_TRUE(trace_.Contains("Too Many Nested Literals; Keyword Ignored!"));
  EXPECT_TRUE(trace_.Contains("ADF Literal Still In Progress")) << "the file ended inside the blocks";
  EXPECT_TRUE(trace_.Contains("CLASS Attributes Must End File"));
}

TEST_F(TemplateParser, NextNestingBeyondItsLimitIsFatal) {
  // Gives the asked number of NEXT lines, F0 onward, and one closing ENDSTRUCT line. The gap
  // stands on the first line only, as the format wants it.
  auto chainOf = [](int lines) {
    std::string text = TemplateHeader() + "F0 BITS8 1 NEXT 1\n";
    for (int i = 1; i < lines; ++i) text += "F" + std::to_string(i) + " BITS8 1 NEXT\n";
    return text + "Last BITS8 1 ENDSTRUCT\n.ENDIA\n.ENDCA\n";
  };
  WriteTemplate("CIP100r01v01.ADF", chainOf(kMaxNextDepth));
  ASSERT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone) << trace_.text();
  const OaAttributeEntry* table = oa_GetAttributeTable(100, 1, 1);
  // The NEXT lines and the closing Last line. The total has to stay below the 1000 fields at which
  // Chain stops.
  EXPECT_EQ(Chain(&table[0].field).size(), static_cast<size_t>(kMaxNextDepth) + 1);

  ap_ClearTemplateTable();
  trace_.Clear();
  WriteTemplate("CIP100r01v01.ADF", chainOf(kMaxNextDepth + 1));
  EXPECT_EQ(ap_LoadClassTemplate(100, 1), kLoadFailed);
  EXPECT_TRUE(trace_.Contains("FATAL - at line 204; Exceeded called limit in ap_ProcessNEXT()!")) << trace_.text();
}

TEST_F(TemplateParser, BothPassesRunOverTheTextReadOnce) {
  // The text is parsed where it is held: no file is opened between the passes.
  ApTemplateText text;
  // A folder that does not exist: a pass that went back to the file would fail here.
  text.directory = "C:\\NoSuchFolder\\";
  text.name = "CIP100r01v01";
  text.extension = ".ADF";
  text.bytes = TemplateHeader() + "A BITS8 1 NEXT 1\nB BITS16 2 ENDSTRUCT\n.ENDIA\n.ENDCA\n";
  ApClassOnlySet set;
  OaClassTemplate* block = nullptr;
  size_t size = 0;
  ASSERT_EQ(ap_ParseTemplateText(text, set, &block, &size, nullptr), 0);
  ASSERT_NE(block, nullptr);
  // The exact size follows from the text: one attribute, no class attribute, one chained field,
  // and 4 bytes for the names "A" and "B" with their terminating zeros.
  EXPECT_EQ(size, ap_TemplateBlockSize({1, 0, 1, 4}));
  EXPECT_STREQ(block->instanceTable[0].field.next->name, "B");
  // The parser was called directly and no row took the block over, so the test owns it and frees
  // it with the size it was given.
  as_Free(block, static_cast<DWORD>(size));

  // A file that cannot be opened is a fatal diagnostic.
  WriteTemplate("CIP100r01v01.ADF", text.bytes);
  // One failure is planted, for the next open. The last load in this test then finds it used up
  // and succeeds, which also shows that the failed try left no row to stand in its way.
  kpl::test::faults().failNext("CreateFileW", 1, E_ACCESSDENIED, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ap_LoadClassTemplate(100, 1), kLoadFailed);
  EXPECT_TRUE(trace_.Contains("\r\nFATAL - at line 0; Cannot Open File C:\\Templates\\CIP100r01v01.ADF"))
      << trace_.text();
  EXPECT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone);
}

TEST_F(TemplateParser, LongLinesAndLargeFiles) {
  // A line of more than 255 characters is read as two lines: the rest becomes a line of its own.
  const std::string comment = ".COMMENT " + std::string(246, 'c');  // 255 characters
  // There is no line break after the comment. Its 255 characters fill one line, so the attribute
  // text becomes the next line and is parsed; were the line read whole, the attribute would be
  // lost in the comment.
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() + comment + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  ASSERT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone);
  EXPECT_EQ(oa_CountAttributes(100, 1, 1), 1);
  // Three header lines, the comment, the split-off attribute, .ENDIA and .ENDCA.
  EXPECT_TRUE(trace_.Contains("7 Lines Processed"));

  ap_ClearTemplateTable();
  trace_.Clear();
  WriteTemplate("CIP100r01v01.ADF", std::string(kMaxTemplateFileBytes + 1, '\n'));
  EXPECT_EQ(ap_LoadClassTemplate(100, 1), kLoadFailed);
  EXPECT_TRUE(trace_.Contains("FATAL - at line 0; File C:\\Templates\\CIP100r01v01.ADF Exceeds 1048576 Bytes"));
}

// Which result a text gives is left open. What must hold is that the load returns, that a failed
// one gives back its memory, and that the table comes to an end after no more than one attribute.
TEST_F(TemplateParser, BinaryAndHostileTextsFailCleanly) {
  // The first text is built with its length, as it begins with zero bytes and would otherwise be
  // empty. The last two use the largest count, gap and notify values and the highest positive
  // 16-bit attribute number.
  const std::string texts[] = {
      std::string("\0\0\0\xff\xfe", 5),
      TemplateHeader() + "A BITS8 1 NEXT 1\n.ENDIA\n",                 // the chain takes .ENDIA
      TemplateHeader() + ".ENDIA\n.CLASS1\n",                          // no set file
      TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\nB BITS8 1 NEXT 1\n", // chain cut by the end
      TemplateHeader() + "A OA_X_Y 65535 END 65535 G31|C7 0xFFFFFFFFFFFFFFFF\n.ENDIA\n.ENDCA\n",
      TemplateHeader() + ".NUMBER = 0x7FFF\nA BITS8 1 END 1\n.ENDIA\n.ENDCA\n",
  };
  for (const std::string& text : texts) {
    ap_ClearTemplateTable();
    WriteTemplate("CIP100r01v01.ADF", text);
    const AsMemoryCounters before = as_GetMemoryCounters();
    const WORD result = ap_LoadClassTemplate(100, 1);
    if (result != kLoadDone) {
      EXPECT_EQ(as_GetMemoryCounters().amount, before.amount);
    }
    const OaAttributeEntry* table = oa_GetAttributeTable(100, 1, 1);
    // None of the texts has more than one attribute before .ENDIA, so a longer count would mean
    // the walk ran past the end of its table.
    EXPECT_LE(oa_CountTableEntries(table), 1);
  }
}

// A layer start looks for the default folder once: within the scope the first answer stands (the templates
// installed meanwhile are seen by the next scope), nested scopes share it, and outside any scope each ask looks.
TEST_F(TemplateParser, TheDefaultFolderIsLookedForOncePerScope) {
  // With no folder set and none configured, the search falls through to the one beside the host
  // executable, which this test is about.
  ap_SetTemplateDirectory("");
  as_ResetDefaultConfiguration();
  kpl::dl::SetHostExecutable(u"C:\\Host\\Host.exe");
  {
    const ApDefaultDirectoryScope start;
    EXPECT_EQ(ap_DefaultTemplateDirectory(), "");
    // Installed while the scope is open, so that a fresh look would succeed and a kept answer
    // shows itself by staying empty.
    InstallProjectTemplates("Host/comm");
    {
      const ApDefaultDirectoryScope nested;
      EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "the start's first answer stands";
    }
    // The nested scope has ended by now, and its end must not drop the answer the outer one holds.
    EXPECT_EQ(ap_GetTemplateDirectory(), "") << "and the verification pass takes it";
  }
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "C:\\Host\\comm\\") << "outside the scope each ask looks";
  const ApDefaultDirectoryScope next;
  EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\Host\\comm\\") << "the next scope looks again";
}

// Without the templates installed the default folder's identity template is missing at every start; the
// missing answer stands only while nothing changed in a folder on the way to it. Each row: what exists first
// below the row's folder, the change, and whether the template is found after it.
TEST_F(TemplateParser, AMissingDefaultFolderIsFoundOnceAFolderOnItsWayChanges) {
  ap_SetTemplateDirectory("");
  as_ResetDefaultConfiguration();
  namespace fs = std::filesystem;
  const auto identity = [](const std::string& folder) { return folder + "/CIP001r01v01.ADF"; };
  // create_directories accepts folders that are there already, so the same step serves for a first
  // installation and for a folder that exists and is empty.
  const auto place = [&](const std::string& folder) {
    fs::create_directories(folder);
    fs::copy_file(std::string(BRENLOW_TEMPLATE_DIR) + "/CIP001r01v01.ADF", identity(folder));
  };
  // Both steps get the file system path of the row's own folder and work there directly, not
  // through the library, as an installer running beside it would.
  struct Row {
    const char* name;
    std::function<void(const std::string& site)> before, change;
    bool found;
  };
  // The rows change different levels of the path: the template folder itself, the folder above it,
  // and the one that holds the whole site. In the last row the folder does change, but a new look
  // still finds no identity template. The answer is spelled as the host path gives it, even where
  // the folders on disk were made in other cases.
  const Row rows[] = {
      {"installed whole", [](const std::string&) {}, [&](const std::string& site) { place(site + "/Host/comm"); },
       true},
      {"written into the existing folder", [](const std::string& site) { fs::create_directories(site + "/Host/comm"); },
       [&](const std::string& site) { place(site + "/Host/comm"); }, true},
      {"a folder renamed into place", [&](const std::string& site) { place(site + "/Host/staged"); },
       [](const std::string& site) { fs::rename(site + "/Host/staged", site + "/Host/comm"); }, true},
      {"named in other cases", [](const std::string&) {},
       [&](const std::string& site) { place(site + "/HOST/Comm"); }, true},
      {"a folder above replaced",
       [&](const std::string& site) {
         // The finished tree is prepared under another name, so the change is two renames and
         // nothing is written inside the folders on the way.
         fs::create_directories(site + "/Host");
         place(site + ".ready/Host/comm");
       },
       [](const std::string& site) {
         fs::rename(site, site + ".old");
         fs::rename(site + ".ready", site);
       },
       true},
      {"a change beside the way", [](const std::string&) {},
       [&](const std::string& site) { place(site + ".other/Host/comm"); }, false},
      {"the wrong file made", [](const std::string& site) { fs::create_directories(site + "/Host/comm"); },
       [](const std::string& site) { std::ofstream(site + "/Host/comm/CIP002R01V01.ADF") << ".CLASS\n"; }, false},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A folder of its own for each row keeps an answer remembered for one row from serving
    // another.
    const std::string site = "Site" + std::to_string(++number);
    const std::string folder = "C:\\" + site + "\\Host\\comm\\";
    row.before(Posix(site));
    kpl::dl::SetHostExecutable(kpl::Utf16FromUtf8("C:\\" + site + "\\Host\\Host.exe"));
    EXPECT_EQ(ap_DefaultTemplateDirectory(), "");
    // The second ask lets the absence be answered from what is kept. Without it the change could
    // be seen merely because nothing had been kept yet.
    EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "looked for again, unchanged";
    row.change(Posix(site));
    EXPECT_EQ(ap_DefaultTemplateDirectory(), row.found ? folder : "");
    EXPECT_EQ(ap_DefaultTemplateDirectory(), row.found ? folder : "") << "and again";
  }
  // A found template is looked for at each start: its removal is seen at once.
  fs::remove(identity(Posix("Site1/Host/comm")));
  // Site1 is the folder of the first row, where the template was installed and found.
  kpl::dl::SetHostExecutable(u"C:\\Site1\\Host\\Host.exe");
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "");
}

// With the templates installed the default folder is answered by the listing the last pass kept of it, while
// its watch says nothing in it changed (a failure planted in the look at the file stays pending); a change sends
// the look to the folder again.
TEST_F(TemplateParser, AFoundDefaultFolderIsAnsweredByItsKeptListingUntilItChanges) {
  ap_SetTemplateDirectory("");
  as_ResetDefaultConfiguration();
  kpl::dl::SetHostExecutable(u"C:\\Host\\Host.exe");
  InstallProjectTemplates("Host/comm");
  // Opens a pass, which lists the folder, and reads the listing's generation before the pin ends.
  // 0 means that no listing was made.
  const auto listedByAPass = [] {
    const ApTemplateDirectoryPin pass;
    return ap_PinnedListingGeneration();
  };
  // The answer with a failure planted in the file's look, and whether that look was made.
  const auto answerWithAFailedLook = [] {
    // Tells a kept answer from a fresh one. If the planted failure is still pending afterwards,
    // the file's attributes were not asked for; if it was used up, they were. Failures are cleared
    // before and after, so that none is left over for another call.
    kpl::test::faults().clear();
    kpl::test::faults().failNext("GetFileAttributesW", 1, E_FAIL, ERROR_ACCESS_DENIED);
    const std::string folder = ap_DefaultTemplateDirectory();
    const bool looked = kpl::test::faults().pending("GetFileAttributesW") == 0;
    kpl::test::faults().clear();
    return std::make_pair(folder, looked);
  };
  ASSERT_NE(listedByAPass(), 0u);
  EXPECT_EQ(answerWithAFailedLook(), std::make_pair(std::string("C:\\Host\\comm\\"), false))
      << "answered by the kept listing";
  EXPECT_EQ(answerWithAFailedLook(), std::make_pair(std::string("C:\\Host\\comm\\"), false)) << "and again";
  // Renaming the identity template away must be noticed although the kept listing still has its
  // name.
  std::filesystem::rename(Posix("Host/comm/CIP001r01v01.ADF"), Posix("Host/comm/CIP001r01v01.old"));
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "the identity template renamed away";
  EXPECT_EQ(listedByAPass(), 0u) << "the next pass has no folder to list";
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "");
  std::filesystem::rename(Posix("Host/comm/CIP001r01v01.old"), Posix("Host/comm/cip001R01V01.adf"));
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "C:\\Host\\comm\\") << "back under a name in other cases";
  ASSERT_NE(listedByAPass(), 0u);
  // Another template is removed, not the identity one: a change to whatever file ends the
  // listing's validity. Only the second value is checked, as the planted failure distorts the
  // answer itself.
  std::filesystem::remove(Posix("Host/comm/CIP002r01v01.ADF"));
  EXPECT_EQ(answerWithAFailedLook().second, true) << "a change in the folder sends the look to the file";
}

// The same drive path names another folder under another file root: neither a kept listing nor a kept absence
// answers for the root it was not made under.
TEST_F(TemplateParser, AKeptAnswerHoldsOnlyUnderTheRootItWasFoundUnder) {
  // Both roots are asked for the same C:\Host\comm, so a memory keyed by the path alone would mix
  // them up.
  ap_SetTemplateDirectory("");
  as_ResetDefaultConfiguration();
  kpl::dl::SetHostExecutable(u"C:\\Host\\Host.exe");
  InstallProjectTemplates("Host/comm");
  {
    const ApTemplateDirectoryPin pass;
    ASSERT_NE(ap_PinnedListingGeneration(), 0u) << "the listing is kept";
  }
  ASSERT_EQ(ap_DefaultTemplateDirectory(), "C:\\Host\\comm\\");
  {
    // Puts an empty root in place until the end of the block, after which the first root applies
    // again.
    const kpl::test::ScopedFileRoot empty;
    EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "nothing is installed under the other root";
    EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "and its absence is kept";
  }
  // Checks the opposite direction: the absence kept under the other root must not hide the folder
  // that is installed here.
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "C:\\Host\\comm\\") << "the first root again";
}

// Threads that look for the default folder at once share what is kept of it: the kept absence and the kept
// listing are read and replaced under their locks while the folder is installed and removed.
TEST_F(TemplateParser, ThreadsLookForTheDefaultFolderAtOnce) {
  // The library's data lock exists while the library runs (its start makes it); whether an earlier case of this
  // process left one must not decide what the threads share.
  const bool ownLock = !as_GetAsCsState().created;
  // Must succeed whether or not the lock was there already. ownLock was read before this call, and
  // it decides at the end whether this test closes the lock.
  ASSERT_EQ(as_CreateAsCs(), 0);
  ap_SetTemplateDirectory("");
  as_ResetDefaultConfiguration();
  kpl::dl::SetHostExecutable(u"C:\\Host\\Host.exe");
  // Both are shared with the threads. Wrong answers are counted there and checked by the main
  // thread after the join.
  std::atomic<bool> stop{false};
  std::atomic<int> wrongAnswers{0};
  const auto look = [&] {
    while (!stop) {
      const std::string folder = ap_DefaultTemplateDirectory();
      // While files come and go, both the empty answer and the full folder are right. Anything
      // else would be a text caught halfway through its replacement.
      if (!folder.empty() && folder != "C:\\Host\\comm\\") ++wrongAnswers;
      // The pin makes and drops a listing on each turn, so listings are replaced while other
      // threads read them.
      const ApTemplateDirectoryPin pass;
      ap_PinnedListingGeneration();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(look);
  for (int round = 0; round < 4; ++round) {
    InstallProjectTemplates("Host/comm");
    // Gives the threads time to look while the folder is there, and the second pause does the same
    // for its absence.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::filesystem::remove_all(Posix("Host"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  // The threads use variables of this function by reference and take the library's lock, so they
  // must have ended before either goes away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrongAnswers, 0);
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "removed at the end";
  InstallProjectTemplates("Host/comm");
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "C:\\Host\\comm\\") << "and seen when installed again";
  if (ownLock) as_CloseAsCs();
}

// Walks up the order of precedence: the folder beside the host executable, then the configured
// one, then the one set directly.
TEST_F(TemplateParser, TemplateFolderFromTheConfigurationOrBesideTheHostExecutable) {
  ap_SetTemplateDirectory("");
  as_ResetDefaultConfiguration();
  kpl::dl::SetHostExecutable(u"C:\\Host\\Host.exe");
  EXPECT_EQ(ap_HostExecutableFolder(), "C:\\Host\\");
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "") << "the folder must hold the identity template";
  InstallProjectTemplates("Host/comm");
  EXPECT_EQ(ap_DefaultTemplateDirectory(), "C:\\Host\\comm\\");
  EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\Host\\comm\\");
  EXPECT_NE(ap_GetClassTemplate(1, 0), nullptr);

  as_ResetDefaultConfiguration();
  as_SetAdfTemplatePath(nullptr, "C:\\Configured");
  // A closing backslash is added to a folder given without one, as file names are appended to the
  // text directly.
  EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\Configured\\") << "the configuration's folder comes first";
  ap_SetTemplateDirectory("C:\\Elsewhere");
  EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\Elsewhere\\");
  // The configuration is shared by the process and would otherwise lead later tests to this
  // folder.
  as_ResetDefaultConfiguration();
}

TEST_F(TemplateParser, APinnedTemplateFolderIsWorkedOutOnceUntilTheLastPinEnds) {
  ap_SetTemplateDirectory("C:\\First");
  {
    // The folder is fixed when the pin is made, not at the first question: the directory is
    // changed before anything is asked, and the old one still answers.
    ApTemplateDirectoryPin pass;
    ap_SetTemplateDirectory("C:\\Second");
    EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\First\\");
    {
      ApTemplateDirectoryPin nested;
      EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\First\\");
    }
    EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\First\\") << "the outer pin still holds";
  }
  EXPECT_EQ(ap_GetTemplateDirectory(), "C:\\Second\\");
  ap_SetTemplateDirectory("");
}

TEST_F(TemplateParser, APinnedFolderAnswersLikeTheFileSystemAndTheNextPinSeesNewFiles) {
  std::filesystem::create_directories(Posix("Templates/CIP007r01v01.ADF"));  // a folder is not a template
  WriteTemplate("CIP001r01v01.ADF", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  // The cases run once without a pin and once with one, and must give the same answers both ways.
  // A listing that took over each name as it stands would fail on the folder named like a template
  // and on the other spelling.
  const struct {
    const char* path;
    bool exists;
  } cases[] = {
      {"C:\\Templates\\CIP001r01v01.ADF", true},
      {"C:\\Templates\\cip001R01V01.adf", true},  // names are matched ignoring case
      {"C:\\Templates\\CIP007r01v01.ADF", false},
      {"C:\\Templates\\CIP002r01v01.ADF", false},
      {"C:\\Templates\\Sub\\CIP001r01v01.ADF", false},  // not in the pinned folder itself: probed
      {"C:\\Elsewhere\\CIP001r01v01.ADF", false},
  };
  auto expectCases = [&](const char* how) {
    for (const auto& c : cases) EXPECT_EQ(ap_TemplateFileExists(c.path), c.exists) << c.path << " " << how;
  };
  expectCases("probed");
  {
    ApTemplateDirectoryPin pass;
    expectCases("from the listing");
  }
  {
    ApTemplateDirectoryPin pass;
    // The absence is learned under one pin; the next pin must not inherit it once the file is
    // written.
    EXPECT_EQ(ap_GetClassTemplate(2, 1), nullptr);
  }
  WriteTemplate("CIP002r01v01.ADF", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  ApTemplateDirectoryPin nextPass;
  EXPECT_TRUE(ap_TemplateFileExists("C:\\Templates\\CIP002r01v01.ADF"));
  EXPECT_NE(ap_GetClassTemplate(2, 1), nullptr) << "a template added since the last pass is loaded";
}

// Pinning a folder that cannot be listed is no error; the questions under it are answered with
// "not there".
TEST_F(TemplateParser, APinnedFolderThatIsMissingHoldsNoTemplate) {
  ap_SetTemplateDirectory("C:\\Missing");
  ApTemplateDirectoryPin pass;
  EXPECT_FALSE(ap_TemplateFileExists("C:\\Missing\\CIP001r01v01.ADF"));
  EXPECT_EQ(ap_GetClassTemplate(1, 1), nullptr);
}

TEST_F(TemplateParser, RevisionZeroIsTheClassRevisionTablesRevision) {
  // With no look-up function set, the effective revision comes from the class revision table,
  // which is reset first so that the built-in values apply.
  ap_SetRevisionLookup(nullptr);
  as_ResetClassRevisionTable();
  EXPECT_EQ(ap_GetEffectiveRevision(244), 2) << "the port object's revision in the built-in table";
  EXPECT_EQ(ap_GetEffectiveRevision(1), 1) << "a class the table does not list";
  as_SetLayerClassRevision(1, 3);
  EXPECT_EQ(ap_GetEffectiveRevision(1), 3);
  WriteTemplate("CIP001r03v01.ADF", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  // Only the revision 3 file of class 1 was written by this test, so the request for revision 0
  // must have been turned into 3 before the file name was made.
  EXPECT_NE(ap_GetClassTemplate(1, 0), nullptr);
  // An index below the row count means found. The row is filed under revision 3, not under the 0
  // that was asked for.
  EXPECT_LT(ap_FindTemplateRow(1, 3), ap_CountTemplateRows());
  as_ResetClassRevisionTable();
}

// Class 101 repeats class 100 with tabs, form feeds, vertical tabs, blanks at line ends and a
// carriage return. A run inside quotes shrinks to one blank as well, and a line of a single tab
// within the chain is passed over.
TEST_F(TemplateParser, RunsOfWhiteSpaceAfterALinesFirstCharacterAreOneSeparator) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        "First BITS16|DEC 1 END 1 NS\n"
                                        "\"Second Name\" BITS8|HEX 4 NEXT 2\n"
                                        "Part BITS32 1 ENDSTRUCT\n.ENDIA\n.ENDCA\n");
  WriteTemplate("CIP101r01v01.ADF", TemplateHeader() +
                                        "First\tBITS16|DEC   1 END 1 NS \t\r\n"
                                        "\"Second \t  Name\"  BITS8|HEX 4\fNEXT 2\n"
                                        "\t\n"
                                        "Part\vBITS32 1 ENDSTRUCT   \n.ENDIA\n.ENDCA\n");
  const OaAttributeEntry* plain = oa_GetAttributeTable(100, 1, 1);
  const OaAttributeEntry* spaced = oa_GetAttributeTable(101, 1, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(spaced, nullptr);
  // Must hold before the loop, which takes its end from the plain table and uses the same index in
  // the other.
  ASSERT_EQ(oa_CountTableEntries(spaced), oa_CountTableEntries(plain));
  for (int i = 0; !oa_IsTableEnd(plain[i].attribute); ++i) {
    EXPECT_EQ(spaced[i].attribute, plain[i].attribute);
    EXPECT_EQ(spaced[i].opsMask, plain[i].opsMask);
    const auto plainFields = Chain(&plain[i].field), spacedFields = Chain(&spaced[i].field);
    ASSERT_EQ(spacedFields.size(), plainFields.size());
    for (size_t f = 0; f < plainFields.size(); ++f) {
      EXPECT_EQ(spacedFields[f]->type, plainFields[f]->type);
      EXPECT_EQ(spacedFields[f]->count, plainFields[f]->count);
      // EXPECT_STREQ treats a null pointer and an empty text as different, so both sides are
      // brought to the empty text first.
      EXPECT_STREQ(spacedFields[f]->name != nullptr ? spacedFields[f]->name : "",
                   plainFields[f]->name != nullptr ? plainFields[f]->name : "");
    }
  }
  EXPECT_FALSE(trace_.Contains("WARNING")) << trace_.text();
}

TEST_F(TemplateParser, VerboseFlagDumpsEveryLoadedTemplate) {
  WriteTemplate("CIP100r01v01.ADF",
                TemplateHeader() + ".ASANAME = \"Sample Class\"\nA BITS16|HEX 2 END 1 NS\n.ENDIA\n.ENDCA\n");
  // The flag value turns on the dump after a load; the trace is then checked for its text.
  ap_SetVerboseLookup([]() -> DWORD { return 0x10; });
  // Output is held back around the load. The dump has to get through all the same, while the usual
  // progress lines stay out of the trace.
  as_SuspendOutput();
  ASSERT_EQ(ap_LoadClassTemplate(100, 1), kLoadDone);
  as_ResumeOutput();
  EXPECT_TRUE(trace_.Contains("\r\nAttributes for ASA Class Object - Sample Class")) << trace_.text();
  // Pins the column layout: the name filled up to 35 characters, the count set to the right, the
  // size and base names, then 16 blanks before the flags.
  const std::string fieldLine = "\r\nA" + std::string(34, ' ') + "   2 BITS16  HEX     " + std::string(16, ' ') + "NS";
  EXPECT_TRUE(trace_.Contains(fieldLine)) << trace_.text();
  EXPECT_FALSE(trace_.Contains("PreProcessing")) << "only the dump is let through";
}

}  // namespace
