/*
 * Pins the numeric value, name and order of the layer's result codes, and checks which HRESULT a
 * library request status turns into. The first test walks the code table beside a literal copy of
 * it and then looks each value up again to get its name. The second runs pairs of status and
 * conversion mode through the mapping. The tests share no state and need no setup, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "messaging/ResultCodes.h"

namespace {

// The table and the literal list are compared index by index, so a new code must be entered here
// at the same position as in the table.
TEST(ResultCodes, ConstantsHaveTheirFixedValues) {
  struct Expected {
    const char* name;
    uint32_t value;
  };
  // The values as the layer's callers and traces know them.
  const Expected expected[] = {
      {"TzS_REPLY_PENDING", 0x00042501}, {"TzE_BUFFER_TOO_SMALL", 0x80042000},
      {"TzE_COMM_CIPERROR", 0x80042501}, {"TzE_COMM_UNSUPPORTED", 0x80042502},
      {"TzE_NOMESSAGE", 0x80042504}, {"TzE_COMM_BADPATH", 0x80042507},
      {"TzE_COMM_NOCONNECTIONID", 0x80042508}, {"TzE_COMM_DTLERROR", 0x80042509},
      {"TzE_COMM_NOTCONNECTED", 0x8004250A}, {"TzE_BADREPLY", 0x8004250B},
      {"TzE_COMM_ALREADYCONNECTED", 0x8004250C}, {"TzE_COMM_TIMEOUT", 0x8004250D},
      {"TzE_LOG_OPENFAILED", 0x8004250E}, {"TzE_LOG_ALREADYON", 0x8004250F},
      {"TzE_LOG_ALREADYOFF", 0x80042510}, {"TzE_LOG_TABLEFULL", 0x80042511},
      {"TzE_LOG_NOENTRY", 0x80042512}, {"TzE_LOG_NOTACTIVE", 0x80042513},
      {"TzE_NOOBJECTPATH", 0x80042515}, {"TzE_NODATARECORD", 0x80042516},
      {"TzE_COMM_BUFFERTOOSMALL", 0x80042517}, {"TzE_BADVALUE", 0x80042518},
      {"TzE_NOTDETERMINED", 0x8004251A}, {"TzE_COMM_NOTSTARTED", 0x8004251F},
      {"TzE_COMM_ALREADYSTARTED", 0x80042520}, {"TzE_CONVERSION", 0x80042521},
      {"TzE_MSGSTATE", 0x80042522}, {"TzE_NOTEMPLATE", 0x80042526},
      {"TzE_DATATOOLARGE", 0x80042527}, {"TzE_DATASIZE", 0x80042528},
      {"TzE_MSGINUSE", 0x8004252A}, {"TzE_REQUESTSTATUS550", 0x8004252C},
      {"TzE_COMM_ADDRESSTOSELF", 0x8004252D}, {"TzE_DTL_ALREADYINIT", 0x8004252E},
      {"TzE_COMM_SERVER138", 0x80042530}, {"TzE_NOTINITIALIZED", 0x80042533},
      {"TzE_DTL_INITFAILED", 0x80042534}, {"TzE_COMM_SERVERERROR", 0x80042535},
      {"TzE_COMM_OPENFAILED", 0x80042536}, {"TzE_COMM_CLOSEFAILED", 0x80042537},
      {"TzE_COMM_TARGETFAILED", 0x80042538}, {"TzE_COMM_NODRIVER", 0x80042539},
      {"TzE_FRAGMENTATION", 0x80042544}, {"TzE_COMM_CANCELLED", 0x80042547},
      {"TzE_COMM_SERVER1540", 0x80042548}, {"TzE_COMM_SERVER1541", 0x80042549},
      {"TzE_COMM_SENDFAILED", 0x8004254D}, {"TzE_COMM_NETWICK_EXCEPTION_HANDLED", 0x8004254E},
      {"TzE_INTEGRITY", 0x8004254F}, {"TzE_COMM_SERVERBUSY", 0x80042550},
      {"TzE_UNEXPECTED", 0x800426FF}, {"TzE_REQUESTSTATUS12", 0x80042986},
  };
  // Must hold before the loop, which indexes both lists with one counter.
  ASSERT_EQ(TzResultCodes().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(TzResultCodes()[i].name, expected[i].name);
    EXPECT_EQ(static_cast<uint32_t>(TzResultCodes()[i].code), expected[i].value) << expected[i].name;
    // The reverse lookup also requires the values to be distinct: if two codes shared one, the
    // lookup could return only one of the two names and the other row would fail.
    EXPECT_STREQ(TzResultCodeName(static_cast<HRESULT>(expected[i].value)), expected[i].name);
  }
  EXPECT_TRUE(SUCCEEDED(TzS_REPLY_PENDING));
  // 0x00042501 is 4 * 65536 + 9473 = 271617. The top bit is clear, so SUCCEEDED accepts it, and a
  // caller testing only for success can't tell a pending reply from a finished one.
  EXPECT_EQ(TzS_REPLY_PENDING, 271617);
  // A code outside the table yields null, so callers must test the name before printing it.
  EXPECT_EQ(TzResultCodeName(E_FAIL), nullptr);
}

// The mode matters for status 528: mode 0 gives TzE_CONVERSION, mode 1 TzE_DATATOOLARGE, and modes
// 2 and 255 fall back to E_FAIL.
TEST(MapRequestStatus, TranslatesLibraryStatusesByConversionMode) {
  struct Case {
    WORD status;
    int mode;
    HRESULT expected;
  };
  // Statuses don't map in simple ranges: 523 is too large, its neighbour 524 is a plain E_FAIL.
  // Statuses without a meaning of their own, such as 1 and 0xFFFF, end in E_FAIL as well.
  const Case cases[] = {
      {0, 0, S_OK},
      {2, 0, E_OUTOFMEMORY}, {551, 1, E_OUTOFMEMORY}, {769, 2, E_OUTOFMEMORY},
      {12, 0, TzE_REQUESTSTATUS12}, {15, 0, TzE_INTEGRITY},
      {34, 0, TzE_MSGSTATE}, {4100, 0, TzE_MSGSTATE},
      {513, 0, TzE_BADVALUE}, {514, 1, TzE_BADVALUE}, {515, 0, TzE_COMM_UNSUPPORTED},
      {516, 0, TzE_DATATOOLARGE}, {523, 2, TzE_DATATOOLARGE}, {524, 0, E_FAIL},
      {528, 0, TzE_CONVERSION}, {528, 1, TzE_DATATOOLARGE}, {528, 2, E_FAIL}, {528, 255, E_FAIL},
      {530, 1, E_FAIL}, {531, 1, TzE_DATATOOLARGE}, {537, 0, E_FAIL}, {547, 0, TzE_CONVERSION},
      {548, 0, TzE_DATASIZE}, {549, 1, TzE_DATASIZE}, {550, 0, TzE_REQUESTSTATUS550},
      {1, 0, E_FAIL}, {0xFFFF, 0, E_FAIL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapRequestStatus(c.status, c.mode), c.expected) << c.status << " mode " << c.mode;
}

}  // namespace
