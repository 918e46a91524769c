/*
 * Checks the table that maps a CIP class and service code to a name and an internal code, together
 * with the class names and the text made from a request path. The table is shared by the whole
 * process, so the fixture rebuilds it around each of its tests, and an error flag raised by one
 * test can't reach the next. The table tests read the built rows back through the lookups, then
 * add contradicting rows and follow the memory counters. The class name tests use plain TEST
 * because they don't touch the service table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "HexText.h"
#include "TraceCapture.h"
#include "cip/ClassNames.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/RequestPath.h"
#include "cip/ServiceTable.h"

namespace {

// Each test starts from a freshly built table and leaves one behind for the other tests.
class ServiceTableTest : public ::testing::Test {
 protected:
  // The free comes first because the table may still hold rows or an error flag from earlier in
  // the process, and a build with the flag set returns 0xFFFF instead of 0.
  void SetUp() override {
    as_FreeServiceTable();
    ASSERT_EQ(as_BuildServiceTable(), 0);
  }
  void TearDown() override {
    as_FreeServiceTable();
    as_BuildServiceTable();
  }
};

TEST_F(ServiceTableTest, BuiltInTableIsConsistentAndComplete) {
  const AsServiceTableState state = as_GetServiceTableState();
  EXPECT_FALSE(state.error);
  EXPECT_EQ(state.rows, 346);
  std::set<WORD> internalCodes;
  // The pair of external code and class must be unique, while an internal code may repeat: 453
  // serves code 0x4F of both class 104 and class 791.
  std::set<std::pair<WORD, WORD>> codeAndClass;
  for (WORD i = 0; i < state.rows; ++i) {
    const char* name = nullptr;
    const AsServiceEntry* row = as_GetServiceEntry(i, &name);
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(name);
    EXPECT_TRUE(codeAndClass.insert({row->externalCode, row->classId}).second) << "code and class twice";
    internalCodes.insert(row->internalCode);
    // Codes below the class-specific range are kept once, under the common class, and are their
    // own internal code, as 0x0E is.
    if (row->externalCode < kFirstClassSpecificService) {
      EXPECT_EQ(row->classId, kCommonServiceClass);
      EXPECT_EQ(row->internalCode, row->externalCode);
    }
    // Every row is found again by its code and class, and its internal code leads back to its code.
    EXPECT_EQ(as_GetInternalServiceCode(TRUE, row->classId, row->externalCode), row->internalCode);
    EXPECT_EQ(as_GetExternalServiceCode(row->internalCode), row->externalCode);
    EXPECT_STREQ(as_GetServiceName(row->classId, row->externalCode), name);
  }
  // An index equal to the row count is one past the end and gives null. The name pointer may be
  // null when only the row is wanted.
  EXPECT_EQ(as_GetServiceEntry(state.rows, nullptr), nullptr);
  // The state counts distinct internal codes, not rows, so codes shared between classes make it
  // smaller than 346.
  EXPECT_EQ(state.internalCodes, internalCodes.size());
}

// A common code such as 0x0E gets its name under each class tried, even the unregistered 0xFFFF. A
// class-specific code needs its exact class: 0x5A is one service in class 142 and another in 817,
// and 0x7F of class 0 is unknown in class 1.
TEST_F(ServiceTableTest, NamesByClassAndCode) {
  struct Case {
    WORD classId;
    WORD code;
    const char* name;
  };
  const Case cases[] = {
      {0x6A, 0x4C, "Read"},
      {0x6B, 0x4B, "Get Instances List"},
      {0x6B, 0x4C, "<Unknown Service>"},
      {0x01, 0x4C, "<Unknown Service>"},
      {0x00, 0x0E, "Get Attributes Single"},
      {0x01, 0x0E, "Get Attributes Single"},
      {0x6B, 0x0E, "Get Attributes Single"},
      {0xFFFF, 0x0E, "Get Attributes Single"},
      {0x01, 0x00, "<Unknown Service>"},
      {142, 0x5A, "Single Scan"},
      {817, 0x5A, "Alarm Disable"},
      {791, 0x4F, "Attach"},
      {813, 0x4F, "Attach"},
      {817, 0x61, "Alarm Sandox Write"},
      {0, 0x4C, "Issue Password"},
      {0, 0x6A, "Place holder Service Code 6a"},
      {0, 0x6C, "Place holder Service Code 6C"},
      {0, 0x7F, "Place holder Service Code 7F"},
      {1, 0x7F, "<Unknown Service>"},
      {0, 0x80, "<Unknown Service>"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(as_GetServiceName(c.classId, c.code), c.name) << c.classId << " " << c.code;
}

TEST_F(ServiceTableTest, InternalCodesBothWays) {
  EXPECT_EQ(as_GetInternalServiceCode(TRUE, 104, 0x4F), 453);
  EXPECT_EQ(as_GetInternalServiceCode(TRUE, 791, 0x4F), 453);  // one internal code, two classes
  EXPECT_EQ(as_GetExternalServiceCode(453), 0x4F);
  EXPECT_EQ(as_GetInternalServiceCode(FALSE, 106, 0x4C), 0);   // class-specific codes not allowed
  // Class 999 has no row for 0x0E, yet the common code is found, even with class-specific codes
  // turned off.
  EXPECT_EQ(as_GetInternalServiceCode(FALSE, 999, 0x0E), 0x0E);
  EXPECT_EQ(as_GetInternalServiceCode(TRUE, 1, 0x4C), 0);
  EXPECT_EQ(as_GetInternalServiceCode(TRUE, 0, 0x7F), 1977);
  EXPECT_EQ(as_GetExternalServiceCode(1977), 0x7F);
  EXPECT_EQ(as_GetExternalServiceCode(9999), 0);

  // 0xCC is service 0x4C with the reply bit 0x80 set. The lookup strips the bit, so class 106
  // gives internal code 346 and service 0x4C.
  const BYTE reply[] = {0xCC, 0x00, 0x00, 0x00};
  BYTE service = 0;
  EXPECT_EQ(as_GetPacketInternalService(106, reply, sizeof reply, &service), 346);
  EXPECT_EQ(service, 0x4C);
  // With no bytes to read, the service output is set to 0 rather than keeping the 0x4C of the call
  // before.
  EXPECT_EQ(as_GetPacketInternalService(106, reply, 0, &service), 0);
  EXPECT_EQ(service, 0);
}

TEST_F(ServiceTableTest, AContradictionIsAnErrorResultNotAnExit) {
  struct Case {
    WORD code;
    WORD classId;
    WORD internalCode;
    const char* title;
    const char* detail;
  };
  // The first row repeats the pair 0x4C and 106, so it fails although its internal code is new.
  // The second has a new pair but claims 346, which belongs to 0x4C: classes may share an internal
  // code only for the same external code.
  const Case cases[] = {
      {0x4C, 106, 9000, "Duplicate CIP Service (External) Entry",
       "External Service 4c hex  [76 decimal]\r\nwith CIP Class Number 6a hex  [106 decimal]"},
      {0x4D, 999, 346, "Duplicate CIP Service (Internal) Entry",
       "Internal Service 15a hex  [346 decimal]\r\nalready assigned to External Service 4c hex  [76 decimal]"},
  };
  for (const Case& c : cases) {
    // The error flag stays set until the table is freed, so without this the second case would
    // fail because of the first one.
    as_FreeServiceTable();
    ASSERT_EQ(as_BuildServiceTable(), 0);
    TraceCapture trace;
    const WORD errors = as_GetInternalErrorCount();
    EXPECT_EQ(as_AddServiceEntry(c.code, "Added", c.classId, c.internalCode), 0xFFFF);
    EXPECT_TRUE(trace.Contains(c.title)) << trace.text();
    EXPECT_TRUE(trace.Contains(c.detail)) << trace.text();
    EXPECT_TRUE(as_GetServiceTableState().error);
    EXPECT_GT(as_GetInternalErrorCount(), errors);
    // With the flag set nothing more is added, and the build reports the failure.
    EXPECT_EQ(as_AddServiceEntry(0x7F, "New", 5, 5000), 0xFFFF);
    EXPECT_EQ(as_GetServiceTableState().rows, 346);
    EXPECT_EQ(as_BuildServiceTable(), 0xFFFF);
  }
}

TEST_F(ServiceTableTest, FreeingReturnsItsMemoryAndALookupRebuilds) {
  as_FreeServiceTable();
  // The baseline is taken after the free and needn't be zero, since the counter may include memory
  // that isn't the table's.
  const DWORD amount = as_GetMemoryCounters().amount;
  EXPECT_EQ(as_GetServiceTableState().rows, 0);
  EXPECT_STREQ(as_GetServiceName(0x6A, 0x4C), "Read");  // builds the table on the caller's thread
  EXPECT_EQ(as_GetServiceTableState().rows, 346);
  EXPECT_GT(as_GetMemoryCounters().amount, amount);
  as_FreeServiceTable();
  EXPECT_EQ(as_GetMemoryCounters().amount, amount);
  const AsServiceTableState state = as_GetServiceTableState();
  EXPECT_EQ(state.rows, 0);
  EXPECT_EQ(state.names, 0);
  EXPECT_EQ(state.internalCodes, 0);
  EXPECT_FALSE(state.error);
}

TEST(ClassNames, BuiltInNamesAndNumbers) {
  EXPECT_STREQ(as_GetClassName(106), "DataTable");
  EXPECT_STREQ(as_GetClassName(126), "I/OConnection");
  EXPECT_STREQ(as_GetClassName(255), "Test");
  EXPECT_EQ(as_FormatClassNumber(60000), "Class(60000)");
  EXPECT_EQ(as_ClassNameOrNumber(2), "MessageRouter");
}

// The leading byte counts 16-bit words: 04 is followed by eight bytes. The whole input must be
// consumed. The caller owns the returned chain and releases it with as_FreeIOI.
AsIOI* ParsePath(const std::string& hex) {
  const std::vector<BYTE> bytes = HexBytes(hex);
  AsIOI* chain = as_NewIOI(nullptr);
  EXPECT_EQ(as_ParseIOI(chain, bytes.data(), bytes.size(), kIoiByteSize), bytes.size());
  return chain;
}

TEST(ClassNames, RequestPathText) {
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"04 20 6b 24 01 20 6c 24 05", "Symbol->UserTemplate"},
      {"02 20 02 24 01", "MessageRouter"},
      {"05 91 05 4d 6f 74 6f 72 00 20 6b", "Symbol"},  // a level with a class shows the class
      {"07 91 05 4d 6f 74 6f 72 00 91 03 61 62 63 00", "TAG:Motor->TAG:abc"},
      {"02 24 01 30 03", ""},  // no class, no symbol
  };
  for (const Case& c : cases) {
    AsIOI* chain = ParsePath(c.path);
    char text[100] = "";
    EXPECT_EQ(as_FormatIOIPath(chain, text, sizeof text), std::strlen(c.text)) << c.path;
    EXPECT_STREQ(text, c.text) << c.path;
    as_FreeIOI(chain);
  }
  // Appends to what is there and stays within the buffer.
  AsIOI* chain = ParsePath("04 20 6b 24 01 20 6c 24 05");
  // Twelve bytes hold eleven characters and the terminator: "In:" takes 3, "Symbol" 6 and "->" 2.
  // The result is the length of the whole text, not of the part appended.
  char text[12] = "In:";
  EXPECT_EQ(as_FormatIOIPath(chain, text, sizeof text), 11u);
  EXPECT_STREQ(text, "In:Symbol->");
  as_FreeIOI(chain);
}

}  // namespace
