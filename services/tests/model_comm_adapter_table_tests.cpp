// The communication adapter table: every row of both tables through the model's look-ups, with the host
// drive's family where a column depends on it.
#include <gtest/gtest.h>

#include <array>

#include "model/DriveInterface.h"

namespace {

// Checks the model's adapter look-ups against a table of expected answers, with no server
// involved. UseAdapter writes a family and configuration code into a default-constructed model,
// and the tests then call each look-up and compare its result and out-parameters with the row. The
// host drive's family is set directly where an answer depends on it. Further cases cover code
// pairs that have no row, and a model whose connected and online configuration codes differ.
struct AdapterRow {
  int family, config;
  int addressType;
  std::array<int, 3> defaultPort;  // host families 20, 144, 145
  // A 0 here is the value the look-up returns, as the family 160 rows expect, and not a sign of
  // failure.
  int keyingId;                    // host family 20 (144 and 145 always give 28)
  int datalinkEnable;              // 0: the look-up fails
  int nodeConfigured;              // 0: the look-up fails; -1: succeeds with no parameter
  int nodeActual;                  // 0: fails
  // Only the first of four consecutive parameter numbers is kept: {3, 7, 11} stands for 3-6, 7-10
  // and 11-14.
  std::array<int, 3> ip;           // first of IP, mask, gateway; 0: status 2
  std::array<int, 3> active;       // first of the active values; 0: status 2
  bool activeItems;
};

// Rows with address type 1 fill the node address columns and leave the IP columns at 0; rows with
// address type 2 do the reverse.
constexpr AdapterRow kRows[] = {
    {0, 3, 1, {2, 2, 2}, 31, 23, -1, 2, {0, 0, 0}, {0, 0, 0}, false},
    {0, 9, 2, {2, 2, 2}, 31, 33, 0, 0, {3, 7, 11}, {15, 19, 23}, false},
    {0, 26, 1, {5, 6, 4}, 30, 14, 3, 4, {0, 0, 0}, {0, 0, 0}, false},
    {0, 28, 1, {5, 6, 4}, 30, 14, 3, 4, {0, 0, 0}, {0, 0, 0}, false},
    {0, 32, 2, {5, 6, 4}, 30, 24, 0, 0, {4, 8, 12}, {37, 41, 45}, true},
    {0, 43, 2, {5, 6, 4}, 30, 26, 0, 0, {4, 8, 12}, {37, 41, 45}, true},
    {0, 132, 2, {1, 1, 1}, 29, 0, 0, 0, {3, 7, 11}, {34, 38, 42}, true},
    {0, 133, 2, {5, 5, 5}, 29, 0, 0, 0, {3, 7, 11}, {34, 38, 42}, true},
    {0, 139, 1, {1, 1, 1}, 29, 0, 2, 3, {0, 0, 0}, {0, 0, 0}, false},
    {0, 140, 1, {5, 5, 5}, 29, 0, 2, 3, {0, 0, 0}, {0, 0, 0}, false},
    {160, 128, 2, {13, 13, 13}, 0, 0, 0, 0, {38, 42, 46}, {49, 53, 57}, true},
    {160, 225, 2, {5, 5, 5}, 0, 0, 0, 0, {7, 11, 15}, {55, 59, 63}, true},
    {160, 228, 1, {5, 5, 5}, 0, 0, 5, 6, {0, 0, 0}, {0, 0, 0}, false},
};

void UseAdapter(CDriveInterface& model, int family, int config) {
  model.m_nConnectedCommModuleFamilyCode = family;
  model.m_nConnectedCommModuleConfigCode = config;
  // The datalink look-up goes by the online code, so both codes must match for a row to describe a
  // single adapter.
  model.m_nOnlineConnectedCommModuleConfigCode = config;
}

TEST(CommAdapterTableTest, EveryRowAnswersItsColumns) {
  constexpr int kHostFamilies[] = {20, 144, 145};
  for (const AdapterRow& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.family << "/" << row.config);
    CDriveInterface model;
    UseAdapter(model, row.family, row.config);

    int type = 0;
    EXPECT_EQ(model.GetAddressType(&type), 1);
    EXPECT_EQ(type, row.addressType);
    for (int i = 0; i < 3; ++i) {
      // The index picks the host family and its port column together: for adapter 0/26 the ports
      // are 5, 6 and 4 for families 20, 144 and 145.
      model.m_nDeviceFamilyCode = kHostFamilies[i];
      // No row expects -7, so a look-up that reports success without writing the port fails the
      // check.
      int port = -7;
      EXPECT_EQ(model.GetDefaultCommModulePort(&port), 1);
      EXPECT_EQ(port, row.defaultPort[i]) << "host family " << kHostFamilies[i];
      EXPECT_EQ(model.GetCommModuleKeyingId(), i == 0 ? row.keyingId : 28) << "host family " << kHostFamilies[i];
    }

    // The loop leaves host family 145 in the model for the look-ups from here on.
    int parameter = 0;
    EXPECT_EQ(model.GetDatalinkEnableParameter(&parameter), row.datalinkEnable != 0 ? 1 : 0);
    if (row.datalinkEnable != 0) { EXPECT_EQ(parameter, row.datalinkEnable); }

    parameter = 0;
    int hasParameter = 1;
    // A column value of -1 still counts as success, but clears hasParameter; a failing look-up
    // must leave it at 1.
    EXPECT_EQ(model.GetNodeAddressParameter(&parameter, &hasParameter), row.nodeConfigured != 0 ? 1 : 0);
    EXPECT_EQ(hasParameter, row.nodeConfigured == -1 ? 0 : 1);
    if (row.nodeConfigured > 0) { EXPECT_EQ(parameter, row.nodeConfigured); }
    parameter = 0;
    EXPECT_EQ(model.GetActualNodeAddressParameter(&parameter), row.nodeActual != 0 ? 1 : 0);
    EXPECT_EQ(parameter, row.nodeActual);

    for (int kind = 1; kind <= 3; ++kind) {
      // Starting from -1 shows that a failing look-up writes zeros to all four segments.
      int seg[4] = {-1, -1, -1, -1};
      int status = 0;
      const int first = row.ip[kind - 1];
      EXPECT_EQ(model.GetIPAddressParameters(kind, &seg[0], &seg[1], &seg[2], &seg[3], &status), first ? 1 : 0);
      EXPECT_EQ(status, first ? 0 : 2);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(seg[i], first ? first + i : 0) << "kind " << kind;

      int items = -1;
      status = 0;
      const int active = row.active[kind - 1];
      EXPECT_EQ(model.GetActiveIPAddressItems(kind, &seg[0], &seg[1], &seg[2], &seg[3], &items, &status),
                active ? 1 : 0);
      EXPECT_EQ(status, active ? 0 : 2);
      // Having active addresses does not imply items: adapter 0/9 answers 15, 19 and 23 but
      // reports 0 items.
      EXPECT_EQ(items, active && row.activeItems ? 1 : 0);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(seg[i], active ? active + i : 0) << "active kind " << kind;
    }
    // An address kind outside 1-3 is status 3 where the adapter has IP settings at all.
    int seg[4] = {};
    int status = 0, items = 0;
    // Kind 4 lies just above the valid range; the active look-up below is tried with 0, just under
    // it.
    EXPECT_EQ(model.GetIPAddressParameters(4, &seg[0], &seg[1], &seg[2], &seg[3], &status), 0);
    EXPECT_EQ(status, row.ip[0] ? 3 : 2);
    status = 0;
    EXPECT_EQ(model.GetActiveIPAddressItems(0, &seg[0], &seg[1], &seg[2], &seg[3], &items, &status), 0);
    EXPECT_EQ(status, row.active[0] ? 3 : 2);
  }
}

TEST(CommAdapterTableTest, AdaptersOutsideTheTable) {
  struct Case {
    int family, config;
    int addressTypeResult;
  } cases[] = {
      {0, 0, 0},      // no adapter recorded
      {160, 65, 0},   // a family of the table, a code it does not list
      {7, 3, 1},      // another family: the caller's value stands
      {-1, -1, 1},    // nothing known yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << "/" << c.config);
    CDriveInterface model;
    UseAdapter(model, c.family, c.config);
    // Of the host families tried, only 20 lets the adapter decide the keying id.
    model.m_nDeviceFamilyCode = 20;
    int type = 0;
    EXPECT_EQ(model.GetAddressType(&type), c.addressTypeResult);
    EXPECT_EQ(type, 0);
    // The look-up succeeds without a row and must leave the caller's 9 in place.
    int port = 9;
    EXPECT_EQ(model.GetDefaultCommModulePort(&port), 1);
    EXPECT_EQ(port, 9);
    int parameter = 0, hasParameter = 1, status = 0, items = 0;
    EXPECT_EQ(model.GetDatalinkEnableParameter(&parameter), 0);
    EXPECT_EQ(model.GetNodeAddressParameter(&parameter, &hasParameter), 0);
    EXPECT_EQ(model.GetActualNodeAddressParameter(&parameter), 0);
    int seg[4] = {};
    EXPECT_EQ(model.GetIPAddressParameters(1, &seg[0], &seg[1], &seg[2], &seg[3], &status), 0);
    EXPECT_EQ(status, 2);
    // Reset so that the 2 expected below has to come from the second look-up.
    status = 0;
    EXPECT_EQ(model.GetActiveIPAddressItems(1, &seg[0], &seg[1], &seg[2], &seg[3], &items, &status), 0);
    EXPECT_EQ(status, 2);
    model.m_nDeviceFamilyCode = 145;
    EXPECT_EQ(model.GetCommModuleKeyingId(), 28);
    model.m_nDeviceFamilyCode = 20;
    // The 7/3 case gets 31, the same as row 0/3, although family 7 has no row.
    EXPECT_EQ(model.GetCommModuleKeyingId(), c.config == 3 ? 31 : 0);  // keyed by the configuration code alone
  }
}

TEST(CommAdapterTableTest, DatalinkEnablesBelongToTheAdapterFoundOnline) {
  CDriveInterface model;
  model.m_nConnectedCommModuleFamilyCode = 0;
  model.m_nConnectedCommModuleConfigCode = 32;
  // Code 32 would answer 24 and code 9 answers 33, so the result tells which of the two was used.
  model.m_nOnlineConnectedCommModuleConfigCode = 9;
  int parameter = 0;
  EXPECT_EQ(model.GetDatalinkEnableParameter(&parameter), 1);
  EXPECT_EQ(parameter, 33);
  model.m_nConnectedCommModuleFamilyCode = 160;  // the working tree's family with the online code
  // The pair looked up is now 160/9, which has no row.
  EXPECT_EQ(model.GetDatalinkEnableParameter(&parameter), 0);
}

}  // namespace
