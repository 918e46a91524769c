/*
 * Checks where the revision of a class comes from (the built-in table, a command-line option, the
 * registry, a device or a layer) and which source wins when two compete. The tests feed these
 * sources through Options, SetValue and the as_ setters, then read back the revision through
 * getters and its source through a row or the text DumpedRow cuts from the dump. Later tests cover
 * the search for known class numbers and the table of class templates, which is emptied before its
 * rows are counted.
 */
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "cip/CountedMemory.h"

namespace {

using ClassRevisions = ConfigFixture;

// The parser gets an argument list like that of main, so the program name takes place 0. It is
// inserted before the pointers are taken, because an insert can move the strings.
void Options(std::vector<std::string> options) {
  options.insert(options.begin(), "program");
  std::vector<const char*> argv;
  for (const std::string& option : options) argv.push_back(option.c_str());
  as_ApplyClassRevisionOptions(static_cast<int>(argv.size()), argv.data());
}

// The source text the dump shows for a class.
std::string DumpedRow(TraceCapture& trace, WORD classId) {
  trace.Clear();
  as_DumpClassRevisionTable();
  char number[8];
  std::snprintf(number, sizeof number, "%5d", classId);
  const std::string& text = trace.text();
  // The class is printed right-aligned in five places after at least four blanks, so 142 is
  // searched as six blanks and 142, which the name CIP142Revision in the row cannot match.
  const size_t at = text.find(std::string("    ") + number);
  if (at == std::string::npos) return "";
  const size_t start = text.rfind("\r\n", at);
  return text.substr(start + 2, text.find("\r\n", at) - start - 2);
}

TEST_F(ClassRevisions, BuiltInRowsAndRevisions) {
  WORD classes[kClassRevisionRows];
  EXPECT_EQ(as_ListRevisionClasses(classes), 50);
  EXPECT_EQ(classes[0], 0xFFFF);
  EXPECT_EQ(classes[45], 936);
  EXPECT_EQ(classes[46], 0) << "four free rows";
  struct Case {
    WORD classId, revision, builtIn;
    BYTE exact;
  };
  // Class 999 has no row: its current revision reads 0, but its built-in revision reads 1. Row 0,
  // class 0xFFFF, does exist and gives 0 for both.
  const Case cases[] = {{67, 3, 3, 0}, {142, 13, 13, 0}, {176, 9, 9, 1}, {177, 22, 22, 1},
                        {936, 1, 1, 0}, {999, 0, 1, 0},  {0xFFFF, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(as_GetClassRevision(c.classId), c.revision) << c.classId;
    EXPECT_EQ(as_GetBuiltInClassRevision(c.classId, TRUE), c.builtIn) << c.classId;
    EXPECT_EQ(as_IsExactRevisionRequired(c.classId), c.exact) << c.classId;
  }
  EXPECT_EQ(as_GetBuiltInClassRevision(142, FALSE), 1);
  EXPECT_EQ(as_GetEnabledClassRevision(142, FALSE), 1);
  EXPECT_EQ(as_GetEnabledClassRevision(0, TRUE), 1);
  EXPECT_EQ(as_GetEnabledClassRevision(999, TRUE), 1);
  EXPECT_EQ(as_GetEnabledClassRevision(142, TRUE), 13);
  const char* name = nullptr;
  WORD classId = 1, source = 1;
  as_GetClassRevisionRow(0, &classId, nullptr, &source, nullptr, nullptr, nullptr, &name);
  EXPECT_STREQ(name, "CIP000Revision");
  as_GetClassRevisionRow(1, &classId, nullptr, nullptr, nullptr, nullptr, nullptr, &name);
  EXPECT_STREQ(name, "CIP067Revision");
  as_GetClassRevisionRow(50, &classId, nullptr, &source, nullptr, nullptr, nullptr, &name);
  EXPECT_EQ(classId, 0);
  EXPECT_EQ(name, nullptr);
}

TEST_F(ClassRevisions, OptionsAndTheirSources) {
  struct Case {
    std::vector<std::string> options;
    WORD classId, revision;
    const char* source;
    const char* message;
  };
  // Class 0 in an option addresses row 0, whose class is 0xFFFF. A revision of 0 or a missing one
  // keeps the table's 5, and 1 is too low, so class 999 still reads 0.
  const Case cases[] = {
      {{"#106_7"}, 106, 7, "  CLA   ", ""},
      {{"#106_0"}, 106, 5, " Table  ", ""},
      {{"#999_1"}, 999, 0, nullptr, "Object Revisions less than 2 are ignored!"},
      {{"#999_3"}, 999, 3, "  CLA   ", ""},
      {{"#0_4"}, 0xFFFF, 4, "  CLA   ", ""},
      {{"#106"}, 106, 5, " Table  ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    as_ResetClassRevisionTable();
    Options(c.options);
    EXPECT_EQ(as_GetClassRevision(c.classId), c.revision);
    // This clears the trace, so the message checked below has to come from the dump, not from
    // parsing the option.
    const std::string row = DumpedRow(trace(), c.classId);
    if (c.source != nullptr) {
      EXPECT_EQ(row.substr(10, 8), c.source) << row;
    }
    if (*c.message != '\0') {
      EXPECT_TRUE(trace().Contains(c.message));
    }
  }
  EXPECT_FALSE(trace().Contains("no more room"));
}

TEST_F(ClassRevisions, OutOfRangeOptionNumbersAreRefused) {
  // 70000 does not fit 16 bits and would become 4464 if cut; the second class number exceeds even
  // 64 bits.
  Options({"#106_70000", "#99999999999999999999_3"});
  EXPECT_TRUE(trace().Contains("Warning: Bad Class Revision Option #106_70000!"));
  EXPECT_TRUE(trace().Contains("Warning: Bad Class Revision Option #99999999999999999999_3!"));
  EXPECT_EQ(as_GetClassRevision(106), 5);
}

TEST_F(ClassRevisions, FullTableRefusesNewOptions) {
  Options({"#1001_2", "#1002_2", "#1003_2", "#1004_2", "#1005_2"});
  EXPECT_EQ(as_GetClassRevision(1004), 2);
  EXPECT_EQ(as_GetClassRevision(1005), 0);
  as_DumpClassRevisionTable();
  EXPECT_TRUE(trace().Contains("There is no more room for additional CLA entries!"));
}

TEST_F(ClassRevisions, RegistryRevisionsAndTheirSource) {
  SetValue("CIP142Revision", "14");
  SetValue("CIP106Revision", "junk");
  as_LoadClassRevisionsFromRegistry();
  EXPECT_EQ(as_GetClassRevision(142), 14);
  EXPECT_EQ(as_GetClassRevision(106), 5);
  WORD source = 0, registryRevision = 0;
  as_GetClassRevisionRow(18, nullptr, nullptr, &source, &registryRevision, nullptr, nullptr, nullptr);
  EXPECT_EQ(source, kRevisionFromRegistry);
  EXPECT_EQ(registryRevision, 14);
  EXPECT_EQ(DumpedRow(trace(), 142), "  14      Reg Key       142        CIP142Revision             14");
  Options({"#142_15"});
  EXPECT_EQ(as_GetClassRevision(142), 15);
  SetValue("CIP142Revision", "16");
  as_LoadClassRevisionsFromRegistry();
  as_GetClassRevisionRow(18, nullptr, nullptr, nullptr, &registryRevision, nullptr, nullptr, nullptr);
  EXPECT_EQ(registryRevision, 14) << "read once per process";
}

TEST_F(ClassRevisions, DeviceAndLayerRevisions) {
  Options({"#106_7"});
  // The return value names the source that holds the row after the call, so kRevisionFromOption
  // means the device's 9 was not taken. A class without a row, such as 999, returns the row count
  // instead.
  EXPECT_EQ(as_SetAutoClassRevision(106, 9), kRevisionFromOption);
  EXPECT_EQ(as_GetClassRevision(106), 7) << "a device revision does not replace an option";
  EXPECT_EQ(as_SetAutoClassRevision(107, 9), kRevisionFromDevice);
  EXPECT_EQ(as_GetClassRevision(107), 9);
  EXPECT_EQ(DumpedRow(trace(), 107).substr(10, 8), "  Auto  ");
  EXPECT_EQ(as_SetAutoClassRevision(999, 9), kClassRevisionRows);

  as_SetLayerClassRevision(2000, 4);
  EXPECT_EQ(as_GetClassRevision(2000), 4);
  EXPECT_EQ(as_GetClassRevision(0xFFFF), 3) << "row 0 records the layer's choice";
  EXPECT_EQ(as_SetAutoClassRevision(2000, 5), kRevisionFromLayer);
  as_SetLayerClassRevision(2001, 4);
  as_SetLayerClassRevision(2002, 4);
  as_SetLayerClassRevision(2003, 4);
  as_SetLayerClassRevision(2004, 4);
  EXPECT_TRUE(trace().Contains("Special Class Revision Table is Full!"));
  EXPECT_EQ(as_GetClassRevision(2004), 0);
}

TEST_F(ClassRevisions, DumpHeader) {
  as_DumpClassRevisionTable();
  // A star marks a class that needs an exact revision: 176 has it, 936 does not. Row 0 prints
  // 0xFFFF as 65535.
  EXPECT_TRUE(InOrder({"\r\nSpecial Class Revision Table", "\r\n* Exact Revision Match Required",
                       "\r\n+ Test Driver is Revision Safe", "\r\n\r\n Class    Set From",
                       "\r\nRevision              Class",
                       "\r\n   0       Table      65535        CIP000Revision             0",
                       "\r\n   9       Table        176 *      CIP176Revision             0",
                       "\r\n   1       Table        936        CIP936Revision             0"}));
  EXPECT_FALSE(trace().Contains("ignored"));
}

TEST(KnownClasses, NextKnownClass) {
  struct Case {
    WORD classId, next;
  };
  // A known number returns itself and a gap leads to the next higher one, as 3 to 5. Past 1279 the
  // result stays at 1279, so it can be below the argument.
  const Case cases[] = {{100, 101}, {101, 101}, {0, 0}, {1, 1}, {3, 5}, {1277, 1277}, {1278, 1279}, {1279, 1279},
                        {5000, 1279}, {900, 933}};
  for (const Case& c : cases) EXPECT_EQ(as_FindNextKnownClass(c.classId), c.next) << c.classId;
}

TEST(ClassTemplates, FindByClassAndRevision) {
  as_ClearClassTemplateTable();
  const DWORD amount = as_GetMemoryCounters().amount;
  // Each call returns the index of its new row. The table takes over the block from as_Alloc and
  // frees it when cleared, so the caller must not.
  EXPECT_EQ(as_AddClassTemplate("Program", 106, 3, as_Alloc(10), 10), 0);
  EXPECT_EQ(as_AddClassTemplate("Program", 106, 5, as_Alloc(12), 12), 1);
  EXPECT_EQ(as_AddClassTemplate("Task", 107, 7, nullptr, 0), 2);
  EXPECT_EQ(as_FindClassTemplate(106, 0), 1) << "revision 0: the highest";
  EXPECT_EQ(as_FindClassTemplate(106, 3), 0);
  EXPECT_EQ(as_FindClassTemplate(106, 4), 3) << "none: the row count";
  EXPECT_STREQ(as_GetClassTemplateName(107, 7), "Task");
  EXPECT_EQ(as_GetClassTemplateName(108, 0), nullptr);
  as_ClearClassTemplateTable();
  EXPECT_EQ(as_GetClassTemplateCount(), 0);
  EXPECT_EQ(as_GetMemoryCounters().amount, amount) << "the lists were freed";
  // Equal entries each take a row, so this loop fills the table. The next add returns 0xFFFF and
  // still frees the list it was given, as the unchanged amount shows.
  for (int i = 0; i < kClassTemplateRows; ++i) as_AddClassTemplate("x", 1, 1, nullptr, 0);
  EXPECT_EQ(as_AddClassTemplate("full", 1, 2, as_Alloc(4), 4), 0xFFFF);
  EXPECT_EQ(as_GetMemoryCounters().amount, amount);
  as_ClearClassTemplateTable();
}

}  // namespace
