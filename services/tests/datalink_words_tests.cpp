// The reader of datalink and static-assembly list texts: fields between commas read as _wtoi reads them, never
// more numbers than the layout has words, and the words a short list does not reach left as they were.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "model/DatalinkWords.h"

namespace {

TEST(DatalinkWords, FillTheLayoutFromTheFront) {
  struct Case {
    const char16_t* text;
    int wordCount;
    std::vector<int> words;  // after filling a layout of that many words that all held -1
    int filled;
  } cases[] = {
      {u"300,301,", 2, {300, 301}, 2},
      {u"300,301", 2, {300, 301}, 2},
      {u"1,2,3,", 16, {1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 3},
      {u"1,2,3,4,", 2, {1, 2}, 2},
      {u"", 2, {-1, -1}, 0},
      {u",5,", 2, {0, 5}, 2},
      {u"abc,7x,", 2, {0, 7}, 2},
      {u" 12,-4,", 2, {12, -4}, 2},
      {u"99999999999,", 2, {INT_MAX, -1}, 1},
      {u",,,,", 21, std::vector<int>(4, 0), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    std::vector<int> words(static_cast<size_t>(c.wordCount), -1);
    EXPECT_EQ(drive_model::FillListWords(c.text, words.data(), c.wordCount), c.filled);
    if (c.words.size() < words.size()) words.resize(c.words.size());
    EXPECT_EQ(words, c.words);
  }
  EXPECT_EQ(drive_model::FillListWords(u"1,", nullptr, 2), 0);
  int word = 9;
  EXPECT_EQ(drive_model::FillListWords(u"1,", &word, 0), 0);
  EXPECT_EQ(word, 9);
}

}  // namespace
