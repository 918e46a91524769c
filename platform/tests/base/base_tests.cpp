/*
 * Checks the base layer: last error and thread ids per thread, error code mapping, injected
 * faults, the bounds of the journal, UTF conversion and the handle table. The fault and journal
 * tests read the same journal, so each clears it before it counts entries. Where a second thread
 * takes part, it is joined before its results are read.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kpl/kpltest.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "base/handles.h"

namespace {

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Starts at 1, so that 0 can only come from the new thread. That thread's own SetLastError must
  // not reach this one.
  DWORD seenOnOther = 1;
  std::thread([&] { seenOnOther = GetLastError(); SetLastError(ERROR_ACCESS_DENIED); }).join();
  EXPECT_EQ(seenOnOther, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(LastError, ErrnoMapsToWindowsCodes) {
  struct Case { int err; DWORD code; } cases[] = {
      {0, ERROR_SUCCESS}, {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_ALREADY_EXISTS}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}};
  for (const Case& c : cases) EXPECT_EQ(kpl::Win32ErrorFromErrno(c.err), c.code) << c.err;
}

// ERROR_ACCESS_DENIED is 5 and becomes 0x80070005, but 0 stays S_OK instead of becoming
// 0x80070000. S_FALSE is 1: the sign bit alone decides failure. Severity 1, facility 4 and code
// 0x200 give 0x80040200.
TEST(Hresult, Win32CodesBecomeFacility7) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(MAKE_HRESULT(1, FACILITY_ITF, 0x200), CONNECT_E_NOCONNECTION);
}

TEST(ThreadIds, DifferPerThreadAndStayStable) {
  DWORD mine = GetCurrentThreadId();
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, mine);
  EXPECT_EQ(GetCurrentThreadId(), mine);
}

// Two faults are armed for one name. Asking for another name uses none up, the third request finds
// nothing, and only the two that were handed out reach the journal.
TEST(Faults, FailTheNextCallsOnceEachAndJournalThem) {
  kpl::test::clearJournal();
  kpl::test::faults().failNext("SomeCall", 2, E_ACCESSDENIED, ERROR_ACCESS_DENIED);
  EXPECT_EQ(kpl::test::faults().pending("SomeCall"), 2);
  EXPECT_FALSE(kpl::TakeFault("OtherCall").has_value());
  // Cleared so that the code read below must have been set by TakeFault.
  SetLastError(0);
  auto first = kpl::TakeFault("SomeCall");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->hr, E_ACCESSDENIED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(kpl::TakeFault("SomeCall").has_value());
  EXPECT_FALSE(kpl::TakeFault("SomeCall").has_value());
  auto entries = kpl::test::journal();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].category, "fault");
  EXPECT_EQ(entries[0].api, "SomeCall");
  EXPECT_EQ(entries[0].threadId, GetCurrentThreadId());
}

TEST(Journal, KeepsTheNewestEntriesAndCountsTheOthers) {
  kpl::test::clearJournal();
  // A loop of refusals as a long-running process meets them: the journal stays bounded.
  const size_t written = 25000;
  for (size_t i = 0; i < written; ++i) kpl::Journal("refusal", "Load", kpl::Utf16FromUtf8(std::to_string(i)));
  const auto entries = kpl::test::journal();
  ASSERT_FALSE(entries.empty());
  // Shows that the bound was reached; otherwise the checks on dropped entries would prove nothing.
  ASSERT_LT(entries.size(), written);
  EXPECT_EQ(entries.size() + kpl::test::journalDropped(), written);
  EXPECT_EQ(entries.back().text, kpl::Utf16FromUtf8(std::to_string(written - 1)));
  // The texts are running numbers, so the oldest kept one tells how many went: with 10000 kept, it
  // would be "15000".
  EXPECT_EQ(entries.front().text, kpl::Utf16FromUtf8(std::to_string(written - entries.size())));
  kpl::test::clearJournal();
  EXPECT_EQ(kpl::test::journalDropped(), 0u);
  EXPECT_TRUE(kpl::test::journal().empty());
}

// Uncut, 10000 texts of 50000 two-byte units would take 1,000,000,000 bytes, against an upper
// limit of 16 << 20 = 16,777,216.
TEST(Journal, StaysWithinItsByteBoundWhateverTheTextsHold) {
  kpl::test::clearJournal();
  // Entries whose texts are as long as outside input makes them: neither their number nor their length may
  // make the journal grow without bound.
  const std::u16string longText(50000, u'x');
  const size_t written = 10000;
  for (size_t i = 0; i < written; ++i) kpl::Journal("refusal", "Load", longText);
  const auto entries = kpl::test::journal();
  ASSERT_FALSE(entries.empty());
  size_t bytes = 0;
  for (const auto& entry : entries) {
    EXPECT_LT(entry.text.size(), longText.size());
    bytes += entry.text.size() * sizeof(char16_t) + entry.api.size() + entry.category.size();
  }
  EXPECT_LE(bytes, kpl::test::journalBytes());
  EXPECT_LE(kpl::test::journalBytes(), size_t{16} << 20);
  EXPECT_EQ(entries.size() + kpl::test::journalDropped(), written);
  // Characters cut from entries that were dropped later count as well, hence the factor `written`.
  // All texts are equally long, so one kept entry gives the cut for each: a kept length of 1000
  // would mean 49000 cut.
  EXPECT_EQ(kpl::test::journalCutCharacters(), written * (longText.size() - entries.back().text.size()));
  kpl::test::clearJournal();
  EXPECT_EQ(kpl::test::journalBytes(), 0u);
  EXPECT_EQ(kpl::test::journalCutCharacters(), 0u);
}

TEST(Utf, RoundTripsAndReplacesMalformedInput) {
  std::u16string text = u"Stra\u00dfe \u20ac \U0001F600";
  EXPECT_EQ(kpl::Utf16FromUtf8(kpl::Utf8FromUtf16(text)), text);
  EXPECT_EQ(kpl::Utf8FromUtf16(u"\u00e9"), "\xC3\xA9");
  std::u16string out;
  EXPECT_FALSE(kpl::Utf16FromUtf8Strict("\xC3", out));          // truncated sequence
  EXPECT_FALSE(kpl::Utf16FromUtf8Strict("\xC0\xAF", out));      // overlong
  // The literal is split because "\xFF" directly followed by b would be read as one longer hex
  // escape.
  EXPECT_EQ(kpl::Utf16FromUtf8("a\xFF" "b"), u"a\uFFFD" u"b");
  std::string narrow;
  // A lone high surrogate has no UTF-8 form, so the strict conversion refuses it.
  EXPECT_FALSE(kpl::Utf8FromUtf16Strict(std::u16string(1, char16_t(0xD800)), narrow));
}

// Runs of ASCII around other characters, malformed units included, convert as each character would alone.
TEST(Utf, AsciiRunsAroundOtherCharactersConvertWhole) {
  // The rows put ASCII before, between and after sequences of two, three and four bytes, and are
  // checked in both directions.
  struct Case {
    std::string narrow;
    std::u16string wide;
  } cases[] = {{"", u""},
               {"plain ASCII text", u"plain ASCII text"},
               {"abc\xC3\xA9" "def", u"abc\u00e9def"},
               {"\xE2\x82\xAC" "x\xF0\x9F\x98\x80" "yz", u"\u20acx\U0001F600yz"},
               {"\x7F\x01tail", u"\x7F\x01tail"}};
  for (const Case& c : cases) {
    EXPECT_EQ(kpl::Utf16FromUtf8(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(kpl::Utf8FromUtf16(c.wide), c.narrow) << c.narrow;
  }
  std::u16string out = u"stale";
  EXPECT_FALSE(kpl::Utf16FromUtf8Strict("abc\xC3", out));  // a sequence cut short after a run
  // The broken sequence costs one U+FFFD and does not swallow the "d" after it.
  EXPECT_EQ(kpl::Utf16FromUtf8("abc\xC3" "def"), u"abc\uFFFDdef");
  // A lone low surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(kpl::Utf8FromUtf16(u"ab" + std::u16string(1, char16_t(0xDC00)) + u"cd"), "ab\xEF\xBF\xBD" "cd");
}

}  // namespace

namespace {
// Reports its destruction through a flag of the test, which must outlive the probe.
struct Probe : kpl::KernelObject {
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { *destroyed_ = true; }
  const char* Kind() const override { return "probe"; }
  bool* destroyed_;
};

TEST(Handles, CloseReleasesTheObjectOnceAndRefusesUnknownHandles) {
  bool destroyed = false;
  // The test keeps no reference of its own, so closing the handle has to destroy the probe at
  // once.
  HANDLE h = kpl::handles::Insert(std::make_shared<Probe>(&destroyed));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_LT(kpl::IdFromHandle(h), 0x80000000u);  // travels in an int
  EXPECT_EQ(kpl::handles::Get<Probe>(h)->Kind(), std::string("probe"));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(destroyed);
  // Cleared so that the error below comes from the second close.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(kpl::handles::Lookup(nullptr), nullptr);
}
}  // namespace
