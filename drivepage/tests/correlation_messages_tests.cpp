/*
 * Runs the correlation message table through the formatter and checks that the rows load, take the
 * argument kinds they declare and can be looked up by id. The fixture attaches the resource bundle
 * and then empties the journal before a test, so the format entries counted afterwards come from
 * that test alone. FormatSample turns a row's declared kinds into a matching call, and the tests
 * search the result for the inserted values or for the mark %? of a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/CorrelationMessages.h"
#include "kpl/kpltest.h"

namespace {

class CorrelationMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed attach is fatal, so the test body is not run without its texts.
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("drivepage_testsENU.dll")));
    kpl::test::clearJournal();
  }
  void TearDown() override { kpl::test::detachBundle(GetModuleHandleW(nullptr)); }

  static size_t FormatEntries() {
    const std::vector<kpl::test::JournalEntry> journal = kpl::test::journal();
    return static_cast<size_t>(std::count_if(journal.begin(), journal.end(),
                                             [](const kpl::test::JournalEntry& e) { return e.category == "format"; }));
  }
};

// Formats a row's sample values: 7 for numbers, a text with a percent sign for texts.
CString FormatSample(const CorrelationMessage& row) {
  // The percent sign checks that an inserted text is not itself read as a format.
  const CString text = u"Sample %s text";
  switch (row.args.size()) {
    case 1:
      return row.args[0] == MessageArgKind::Number ? FormatCorrelationMessage(row.id, 7)
                                                   : FormatCorrelationMessage(row.id, text);
    case 2:
      if (row.args[0] == MessageArgKind::Number && row.args[1] == MessageArgKind::Number)
        return FormatCorrelationMessage(row.id, 7, 7);
      if (row.args[0] == MessageArgKind::Number) return FormatCorrelationMessage(row.id, 7, text);
      if (row.args[1] == MessageArgKind::Number) return FormatCorrelationMessage(row.id, text, 7);
      return FormatCorrelationMessage(row.id, text, text);
    case 3:
      if (row.args[0] == MessageArgKind::Text && row.args[1] == MessageArgKind::Number)  // device, port, attribute
        return FormatCorrelationMessage(row.id, text, 7, 7);
      if (row.args[0] == MessageArgKind::Text) return FormatCorrelationMessage(row.id, text, text, text);
      return FormatCorrelationMessage(row.id, 7, text, text);
    case 4:  // the shape of the peripheral differences: type, port, port, type
      return FormatCorrelationMessage(row.id, text, 7, 7, text);
    case 5:  // type, port, revision, port, revision
      return FormatCorrelationMessage(row.id, text, 7, text, 7, text);
    default:
      // This text holds neither a 7 nor the sample text, so a row of a new shape fails the checks
      // on its values.
      return CString(u"unhandled row shape");
  }
}

TEST_F(CorrelationMessages, EveryRowFormatsItsSampleValues) {
  ASSERT_FALSE(CorrelationMessageTable().empty());
  for (const CorrelationMessage& row : CorrelationMessageTable()) {
    SCOPED_TRACE(row.id);
    EXPECT_FALSE(LoadResourceText(row.id).IsEmpty());
    const CString formatted = FormatSample(row);
    // Find gives -1 when nothing is found, so a result below zero means no argument was left
    // unformatted.
    EXPECT_LT(formatted.Find(u"%?"), 0);
    if (row.args.front() == MessageArgKind::Number) { EXPECT_GE(formatted.Find(u"7"), 0); }
    if (std::count(row.args.begin(), row.args.end(), MessageArgKind::Text) > 0)
      EXPECT_GE(formatted.Find(u"Sample %s text"), 0);
  }
  EXPECT_EQ(FormatEntries(), 0u);
}

TEST_F(CorrelationMessages, ATextWhereANumberIsExpectedShowsAsUnformattedAndIsJournaled) {
  const CString formatted = FormatCorrelationMessage(32132, CString(u"five"));
  EXPECT_GE(formatted.Find(u"%?"), 0);
  EXPECT_LT(formatted.Find(u"five"), 0);
  EXPECT_EQ(FormatEntries(), 1u);
}

TEST_F(CorrelationMessages, RowsAreAscendingAndFound) {
  // Starting at 0 also rules out a row with id 0, and the strict comparison rules out duplicates.
  UINT previous = 0;
  for (const CorrelationMessage& row : CorrelationMessageTable()) {
    EXPECT_GT(row.id, previous);
    previous = row.id;
    // Addresses are compared: the lookup has to return the table's own row, not a copy.
    EXPECT_EQ(FindCorrelationMessage(row.id), &row);
  }
  EXPECT_EQ(FindCorrelationMessage(1), nullptr);
}

}  // namespace
