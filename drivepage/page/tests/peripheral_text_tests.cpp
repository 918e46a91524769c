// The texts of the peripheral operations: the node file dialogs' names (the ".dno" of a name without a dot, the
// pattern of a file type, the quotes taken from a name, the rewrite of a typed name when the file type changes)
// and the deletion's question.
#include <gtest/gtest.h>

#include <string>

#include "DeleteQuestionText.h"
#include "NodeFileName.h"

namespace {

// A name for the failure messages (the test texts are ASCII).
std::string NodeNameText(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

TEST(PeripheralTextTest, ANameWithoutAnyDotGetsTheNodeFileExtension) {
  struct Case {
    const char16_t* name;
    const char16_t* expected;
  };
  for (const Case& c : {Case{u"Project_Drive1", u"Project_Drive1.dno"}, Case{u"", u".dno"},
                        Case{u"Project.v2_Drive1", u"Project.v2_Drive1"}, Case{u"Drive1.csv", u"Drive1.csv"}}) {
    EXPECT_EQ(drivepage::WithNodeFileExtension(c.name), CString(c.expected)) << NodeNameText(c.name);
  }
}

TEST(PeripheralTextTest, ThePatternIsTheSecondFieldOfTheChosenPair) {
  const CString filter(u"Node files (*.dno)|*.dno|Lists (*.csv)|*.csv|Empty||");
  struct Case {
    int index;
    const char16_t* expected;
  };
  for (const Case& c : {Case{1, u"*.dno"}, Case{2, u"*.csv"}, Case{3, u""}, Case{4, u""}, Case{0, u""}, Case{-5, u""},
                        Case{1000000, u""}}) {
    EXPECT_EQ(drivepage::FilterPattern(filter, c.index), CString(c.expected)) << c.index;
  }
  // Zeros separate the fields as well as '|' does.
  CString zeros(u"A|*.dno|B|*.hdr");
  for (int i = 0; i < zeros.GetLength(); ++i)
    if (zeros[i] == u'|') zeros.SetAt(i, u'\0');
  EXPECT_EQ(drivepage::FilterPattern(zeros, 2), CString(u"*.hdr"));
}

TEST(PeripheralTextTest, QuotesAroundANameAreTakenAway) {
  struct Case {
    const char16_t* name;
    const char16_t* expected;
    bool quoted;
  };
  for (const Case& c : {Case{u"\"Drive1.dno\"", u"Drive1.dno", true}, Case{u"\"\"", u"", true},
                        Case{u"\"", u"\"", false}, Case{u"Drive1\"", u"Drive1\"", false}, Case{u"", u"", false}}) {
    bool quoted = !c.quoted;
    EXPECT_EQ(drivepage::UnquotedFileName(c.name, &quoted), CString(c.expected)) << NodeNameText(c.name);
    EXPECT_EQ(quoted, c.quoted) << NodeNameText(c.name);
  }
}

// The old type's ending is cut, the new one's appended unless the name already ends with it; too short a pattern
// or name leaves the name alone rather than cutting or comparing outside it.
TEST(PeripheralTextTest, AChangeOfTypeRewritesTheEndingOfTheTypedName) {
  struct Case {
    const char16_t* name;
    const char16_t* oldPattern;
    const char16_t* newPattern;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"Project_Drive1.dno", u"*.dno", u"*.csv", u"Project_Drive1.csv"},
      {u"Project_Drive1", u"*.dno", u"*.csv", u"Project_Drive1.csv"},
      {u"Project_Drive1.csv", u"*.dno", u"*.csv", u"Project_Drive1.csv"},
      {u"Drive1.DNO", u"*.dno", u"*.hdr", u"Drive1.DNO.hdr"},  // the ending compares as written
      {u"Drive1.dno", u"*.dno", u"*.dno", u"Drive1"},           // two types of one ending: cut, not appended
      {u"Drive1.dno", u"*.*", u"*.csv", u"Drive1.dno"},         // a pattern of three characters
      {u"Drive1.dno", u"*.dno", u"*.*", u"Drive1.dno"},
      {u"Drive1.dno", u"", u"*.csv", u"Drive1.dno"},
      {u"dno", u"*.dno", u"*.csv", u"dno"},                     // a name shorter than the ending
      {u"", u"*.dno", u"*.csv", u""},
      {u".dno", u"*.dno", u"*.csv", u".csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drivepage::RewriteNameForFileType(c.name, c.oldPattern, c.newPattern), CString(c.expected))
        << NodeNameText(c.name) << " " << NodeNameText(c.oldPattern) << " -> "
        << NodeNameText(c.newPattern);
  }
}

// The question takes the name and the port in the order of its placeholders.
TEST(PeripheralTextTest, TheDeleteQuestionFollowsTheOrderOfItsPlaceholders) {
  struct Case {
    const char16_t* format;
    const char16_t* expected;
  };
  for (const Case& c : {Case{u"Delete %s at port %d?", u"Delete Adapter at port 5?"},
                        Case{u"Port %d: delete %s?", u"Port 5: delete Adapter?"},
                        Case{u"Delete the device?", u"Delete the device?"}}) {
    EXPECT_EQ(drivepage::FormatDeleteQuestion(c.format, u"Adapter", 5), CString(c.expected)) << NodeNameText(c.format);
  }
}

}  // namespace
