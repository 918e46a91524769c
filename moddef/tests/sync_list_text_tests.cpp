// The readers of the synchronisation's list texts: the parameter lists keep 16 numbers and count the rest, the
// adapter port lists give the instance of each whole pair.
#include <gtest/gtest.h>

#include <vector>

#include "sync/SyncListText.h"

namespace {

TEST(SyncListTextTest, AParameterListKeepsSixteenNumbersAndCountsTheRest) {
  struct Case {
    const char16_t* text;
    std::vector<int> numbers;
    int dropped;
  };
  const Case cases[] = {
      {u"", {}, 0},
      {u"50,51,", {50, 51}, 0},
      {u"7", {7}, 0},
      {u",,3,,", {3}, 0},
      {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0},
      {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    std::vector<int> numbers{99};
    int dropped = -1;
    sync_lists::ReadParameterListText(CString(c.text), numbers, &dropped);
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(dropped, c.dropped);
  }
}

TEST(SyncListTextTest, AnAdapterPortListGivesTheInstanceOfEachPair) {
  struct Case {
    const char16_t* text;
    BOOL pairs;
    std::vector<int> instances;
  };
  const Case cases[] = {
      {u"", TRUE, {}},
      {u"5,1010,", TRUE, {1010}},
      {u"5,1010,7,0,9,1012,", TRUE, {1010, 0, 1012}},
      {u"5,1010,7", FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    std::vector<int> instances{99};
    EXPECT_EQ(sync_lists::ReadAdapterPortInstances(CString(c.text), instances), c.pairs);
    EXPECT_EQ(instances, c.instances);
  }
  // Ports 1 to 14 give at most 14 pairs; a longer text still gives no more than 16 instances.
  CString many;
  for (int port = 1; port <= 20; ++port) many.AppendFormat(u"%d,%d,", port, 1000 + port);
  std::vector<int> instances;
  EXPECT_TRUE(sync_lists::ReadAdapterPortInstances(many, instances));
  EXPECT_EQ(instances.size(), 16u);
}

}  // namespace
