// The open-driver table: growth, names and their matching, closing, and the name tables.
#include <gtest/gtest.h>

#include <string>

#include "TraceCapture.h"
#include "messaging/ResultCodes.h"
#include "transport/EditionState.h"
#include "transport/OpenDrivers.h"

namespace {

// Every test starts from an empty table grown once, so with room for 16 entries, and under edition
// code 1, whose server name completes driver names given without one. The table and the edition
// are process-wide, so both are put back after each test.
class OpenDriverTable : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentEdition(kEditionClassicCode);
    ResetDriverTable();
    ASSERT_EQ(GrowDriverTable(), S_OK);
  }
  void TearDown() override {
    FreeDriverTable();
    SetCurrentEdition(0);
  }
  static constexpr DWORD kEditionClassicCode = 1;
  static constexpr DWORD kEditionEnterpriseCode = 2;
  TraceCapture trace_;
};

// SetUp's single growth gives 16 places, so the add with i = 16 is the first that finds the table
// full and has to take it from 16 to 32.
TEST_F(OpenDriverTable, TheSeventeenthDriverGrowsTheTableAndKeepsWhatWasHandedOut) {
  DriverInfo& table = *GetDriverInfo();
  EXPECT_EQ(table.capacity, 16u);
  for (DWORD i = 0; i < 17; ++i)
    ASSERT_EQ(AddDriverEntry(("AB_ETH-" + std::to_string(i)).c_str(), 0x100 + i, true), S_OK) << i;
  EXPECT_EQ(table.capacity, 32u);
  EXPECT_EQ(table.numberOfOpenDrivers, 17u);
  EXPECT_EQ(table.OpenDriverId, 17u);
  // Reading all entries back after the growth shows an id or name lost on the way: entry 16 must
  // still hold id 0x110 and AB_ETH-16.
  for (DWORD i = 0; i < 17; ++i) {
    EXPECT_EQ(table.entries[i]->driverId, 0x100 + i);
    EXPECT_EQ(MatchDriverEntry(*table.entries[i], nullptr, ("AB_ETH-" + std::to_string(i)).c_str()), S_OK);
  }
  // TearDown frees the table again, so freeing has to accept a table that is already empty.
  FreeDriverTable();
  EXPECT_EQ(table.entries, nullptr);
  EXPECT_EQ(table.capacity, 0u);
}

// A bare name is completed twice: when it is added, with the server stored in the entry, and when
// it is matched, with the server of the edition current at that moment.
TEST_F(OpenDriverTable, NamesWithoutServerStandForTheEditionsServer) {
  ASSERT_EQ(AddDriverEntry("AB_ETH-1", 7, false), S_OK);
  const TzDRIVERNAMES& entry = *GetDriverInfo()->entries[0];
  EXPECT_STREQ(entry.ServerName, "Netwick API");
  EXPECT_STREQ(entry.driverName, "AB_ETH-1");
  struct Case {
    const char* server;
    const char* name;
    HRESULT match;
  };
  // With a null server the name may carry its own part before the '!'. With a server given, the
  // name is compared whole with driverName.
  const Case cases[] = {
      {nullptr, "AB_ETH-1", S_OK},
      {nullptr, "Netwick API!AB_ETH-1", S_OK},
      {nullptr, "ab_eth-1", E_FAIL},  // names compare exactly
      {"Netwick API", "AB_ETH-1", S_OK},
      {"Netwick API", "Netwick API!AB_ETH-1", E_FAIL},  // a name with its own server part never matches a server
      {"Other", "AB_ETH-1", E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchDriverEntry(entry, c.server, c.name), c.match) << c.name;
  // The entry keeps the server it got when added, but the bare name is now completed with another
  // one, so the call that matched in the first row fails.
  SetCurrentEdition(kEditionEnterpriseCode);
  EXPECT_EQ(MatchDriverEntry(entry, nullptr, "AB_ETH-1"), E_FAIL) << "Enterprise's server is another";
}

// The fields hold 64 and 160 characters including the terminator: 63 and 159 are the longest parts
// accepted, and one more is refused instead of being cut.
TEST_F(OpenDriverTable, PartsTooLongForTheirFieldsAreRefused) {
  struct Case {
    std::string name;
    HRESULT result;
    const char* line;
  };
  const Case cases[] = {
      {std::string(63, 'S') + "!drv", S_OK, nullptr},
      {std::string(64, 'S') + "!drv", TzE_COMM_TARGETFAILED, "ERROR: TzDRIVERNAMES[].ServerName[] too small!"},
      {"srv!" + std::string(159, 'D'), S_OK, nullptr},
      {"srv!" + std::string(160, 'D'), TzE_COMM_TARGETFAILED, "ERROR: TzDRIVERNAMES[].driverName[] too small!"},
  };
  // Counts the accepted rows only, so after the fourth row the table must hold 2 entries.
  DWORD added = 0;
  for (const Case& c : cases) {
    // Without clearing, a line traced by an earlier row could satisfy this row's check.
    trace_.Clear();
    EXPECT_EQ(AddDriverEntry(c.name.c_str(), 1, false), c.result) << c.name.size();
    if (c.result == S_OK) ++added;
    EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, added) << "a refused name adds no entry";
    if (c.line != nullptr) { EXPECT_TRUE(trace_.Contains(c.line)) << trace_.text(); }
  }
  EXPECT_EQ(MatchDriverEntry(*GetDriverInfo()->entries[0], nullptr, ""), E_FAIL)
      << "no entry with an emptied part is left for empty names to match";
}

// Both arrays are filled to the last character, so a read that looked for a terminator would run
// on into the next field.
TEST_F(OpenDriverTable, FieldsWithoutTerminatorAreReadWithinTheirSize) {
  TzDRIVERNAMES entry{};
  std::fill(std::begin(entry.ServerName), std::end(entry.ServerName), 'S');
  std::fill(std::begin(entry.driverName), std::end(entry.driverName), 'D');
  entry.driverId = 9;  // the field after the names: not part of them
  EXPECT_EQ(MatchDriverEntry(entry, std::string(64, 'S').c_str(), std::string(160, 'D').c_str()), S_OK);
  // One character fewer must fail, so a matching beginning is not enough.
  EXPECT_EQ(MatchDriverEntry(entry, std::string(63, 'S').c_str(), std::string(160, 'D').c_str()), E_FAIL);
}

TEST_F(OpenDriverTable, ClosingDriversAddedByNameClosesNothing) {
  ASSERT_EQ(AddDriverEntry("AB_ETH-1", 7, false), S_OK);
  // The start value 99 shows that the 0 below was written by the call.
  DWORD failures = 99;
  EXPECT_EQ(CloseOpenDrivers(&failures), S_OK);
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 1u);
}

// No fixture starts the layer here. The null arguments get the same answer, so the missing layer
// decides the result before they do.
TEST(DriverNames, LibraryInitialisationNeedsTheLayer) {
  EXPECT_EQ(InitializeDtl(1, false, false), TzE_NOTINITIALIZED);
  EXPECT_EQ(InitializeDtl(1, true, true), TzE_NOTINITIALIZED);
  EXPECT_EQ(DumpDtsa(nullptr), TzE_NOTINITIALIZED);
  EXPECT_EQ(DumpTarget(nullptr, 0, true), TzE_NOTINITIALIZED);
  EXPECT_EQ(DumpOpenDrivers(), TzE_NOTINITIALIZED);
}

TEST(DriverNames, NetworkAndConnectionStateNames) {
  struct Network {
    WORD type;
    DWORD driverId;
    const char* name;
  };
  // The driver id refines some types: type 2 is DF1 with id 163 but DHP with id 1, and type 16 is
  // ENET with 22 or 28 but OTHER with 1.
  const Network networks[] = {{0, 163, "ERROR"}, {2, 163, "DF1"},  {2, 1, "DHP"},    {16, 28, "ENET"},
                              {16, 22, "ENET"},  {16, 1, "OTHER"}, {64, 225, "CNET"}, {64, 1, "OTHER"},
                              {512, 0, "DF1"},   {7, 0, "OTHER"}};
  for (const Network& n : networks) EXPECT_STREQ(GetNetworkName(n.type, n.driverId), n.name) << n.type << '/' << n.driverId;
  EXPECT_STREQ(GetConnectionStateName(1), "connection successfully opened");
  EXPECT_STREQ(GetConnectionStateName(5), "connection successfully closed");
  EXPECT_STREQ(GetConnectionStateName(12), "NAK - Not Enough Memory received");
  // 0 and 13 lie just outside the named states tested above, 1 to 12, and must give the fallback
  // text instead of reading past the names.
  EXPECT_STREQ(GetConnectionStateName(0), "unknown - see dtl.h");
  EXPECT_STREQ(GetConnectionStateName(13), "unknown - see dtl.h");
}

}  // namespace
