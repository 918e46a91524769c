/*
 * Checks the list, map and array classes, with the weight on what stays valid while a collection
 * changes. Lists and maps are walked by a position that the step function advances as it hands out
 * the current entry, so a loop may remove that entry once the step is done. Positions are null at
 * the end, and both lists and arrays throw std::out_of_range when asked for an element they do not
 * have.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kpl/afx.h"

namespace {

std::vector<int> Items(CList<int, int>& list) {
  std::vector<int> items;
  // The loop header has no step because GetNext returns the current element and moves p on, to
  // null after the last one.
  for (POSITION p = list.GetHeadPosition(); p != nullptr;) items.push_back(list.GetNext(p));
  return items;
}

TEST(Lists, PositionsStayValidWhileOtherElementsComeAndGo) {
  CList<int, int> list(10);
  list.AddTail(2);
  // Kept through all the changes below. The list grows to 1, 2, 3, 4, shrinks to 1, 3, and ends as
  // 1, 20, 3, 30, 5.
  POSITION three = list.AddTail(3);
  list.AddTail(4);
  list.AddHead(1);
  list.RemoveAt(list.Find(2));
  list.RemoveTail();
  list.InsertBefore(three, 20);
  list.InsertAfter(three, 30);
  list.AddTail(5);
  EXPECT_EQ(list.GetAt(three), 3);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 20, 3, 30, 5}));
  EXPECT_EQ(list.FindIndex(2), three);
  EXPECT_EQ(list.FindIndex(5), nullptr);
  EXPECT_EQ(list.Find(3, three), nullptr);  // the search starts after the given position
  POSITION back = list.GetTailPosition();
  EXPECT_EQ(list.GetPrev(back), 5);
  EXPECT_EQ(list.GetPrev(back), 30);
  EXPECT_EQ(list.GetCount(), 5);
}

TEST(Lists, RemovingTheCurrentElementWithTheNextPositionSaved) {
  CList<int, int> list;
  for (int i = 1; i <= 6; ++i) list.AddTail(i);
  for (POSITION p = list.GetHeadPosition(); p != nullptr;) {
    // Saved before GetNext moves p. By the time the even element is removed, p already stands on
    // its successor.
    POSITION current = p;
    if (list.GetNext(p) % 2 == 0) list.RemoveAt(current);
  }
  EXPECT_EQ(Items(list), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(list.RemoveHead(), 1);
  EXPECT_EQ(list.RemoveTail(), 5);
  EXPECT_EQ(list.RemoveHead(), 3);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  EXPECT_THROW(list.RemoveHead(), std::out_of_range);
}

struct Job {
  int id;
};

TEST(Lists, TypedPointerListHandsBackItsType) {
  CTypedPtrList<CPtrList, Job*> queue(10);
  Job a{1}, b{2};
  queue.AddTail(&a);
  queue.AddTail(&b);
  POSITION p = queue.GetHeadPosition();
  EXPECT_EQ(queue.GetNext(p)->id, 1);
  EXPECT_EQ(queue.GetAt(p)->id, 2);
  EXPECT_EQ(queue.Find(&b), queue.GetTailPosition());
  Job* first = queue.RemoveHead();
  EXPECT_EQ(first, &a);
  // Drops the list's entries only; the jobs are locals of this test and were never allocated.
  queue.RemoveAll();
  EXPECT_EQ(queue.GetCount(), 0);
}

TEST(Maps, IterationVisitsEachEntryOnceAndSurvivesRemovingTheEntryJustVisited) {
  CMapStringToPtr map;
  int values[3] = {};
  map.SetAt(u"b", &values[1]);
  map[u"a"] = &values[0];
  map.SetAt(u"c", &values[2]);
  // Setting a key again replaces its value, so the count stays at 3.
  map.SetAt(u"b", &values[1]);
  EXPECT_EQ(map.GetCount(), 3);
  void* found = nullptr;
  EXPECT_TRUE(map.Lookup(u"c", found));
  EXPECT_EQ(found, &values[2]);
  EXPECT_FALSE(map.Lookup(u"d", found));
  std::vector<CString> seen;
  for (POSITION p = map.GetStartPosition(); p != nullptr;) {
    CString key;
    void* value = nullptr;
    map.GetNextAssoc(p, key, value);
    seen.push_back(key);
    // Allowed because GetNextAssoc has already moved p past this entry.
    map.RemoveKey(key);
  }
  // The keys were inserted as b, a, c, so the walk goes in key order, not in order of insertion.
  EXPECT_EQ(seen, (std::vector<CString>{u"a", u"b", u"c"}));
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_FALSE(map.RemoveKey(u"a"));
}

TEST(Arrays, GrowOnDemandAndRefuseIndexesOutOfRange) {
  CUIntArray sinks;
  // Writing index 3 of an empty array makes four elements, with zeros in front.
  sinks.SetAtGrow(3, 7);
  ASSERT_EQ(sinks.GetSize(), 4);
  EXPECT_EQ(sinks[0], 0u);
  EXPECT_EQ(sinks[3], 7u);
  // 0, 0, 0, 7 becomes 0, 9, 9, 0, 0, 7, and removing the first leaves five elements.
  sinks.InsertAt(1, 9, 2);
  sinks.RemoveAt(0);
  ASSERT_EQ(sinks.GetSize(), 5);
  EXPECT_EQ(sinks.GetAt(0), 9u);
  EXPECT_THROW(sinks.GetAt(5), std::out_of_range);
  // Index 4 exists, but two elements from there run past the end, so the whole range is refused.
  EXPECT_THROW(sinks.RemoveAt(4, 2), std::out_of_range);
  CStringArray names;
  EXPECT_EQ(names.Add(u"x"), 0);
  EXPECT_EQ(names.Add(CString(u"y")), 1);
  EXPECT_EQ(names[1], CString(u"y"));
}

}  // namespace
