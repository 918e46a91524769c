/*
 * Turns the platform's journal of modal runs into answers to what was shown since a given moment.
 * A caller takes a mark before a run and hands it back afterwards. Each query then copies the
 * journal, finds the first entry after the mark, skips entries of the page's own thread and parses
 * the rest from their text. Nothing is kept here between calls, so the mark must be taken before
 * the run starts.
 */
#include "CompareAnswers.h"

#include <cstdlib>

#include "kpl/base/utf.h"
#include "kpl/test/faults.h"
#include "kpl/ui/msgbox.h"

namespace host::drivehost {

JournalMark MarkJournal() { return JournalMark{kpl::test::journal().size(), kpl::test::journalDropped()}; }

bool ReadAnsweredDialog(const std::string& text, AnsweredDialog& dialog) {
  constexpr std::string_view kStart = "dialog ", kEnd = "\" -> ";
  if (text.rfind(kStart, 0) != 0) return false;
  size_t at = kStart.size();
  const size_t digits = text.find_first_not_of("0123456789", at);
  // At most nine digits, so the number fits 32 bits.
  if (digits == std::string::npos || digits == at || digits - at > 9 || text.compare(digits, 2, " \"") != 0)
    return false;
  // The last match is taken, so a caption that itself contains the separator stays whole.
  const size_t end = text.rfind(kEnd);
  // An empty caption gives end == digits + 2; anything less means one quote served as both opening
  // and closing.
  if (end == std::string::npos || end < digits + 2) return false;
  at = end + kEnd.size();
  const size_t resultEnd = text.find_first_not_of("-0123456789", at);
  // A number that runs to the end of the text gives npos here and is refused too: something must
  // follow the result.
  if (resultEnd == at || resultEnd - at > 18) return false;
  // The output is written only once every check has passed, so a refused text leaves it untouched.
  dialog.templateId = static_cast<UINT>(std::strtoul(text.substr(kStart.size(), digits - kStart.size()).c_str(), nullptr, 10));
  dialog.caption = text.substr(digits + 2, end - digits - 2);
  dialog.result = static_cast<INT_PTR>(std::strtoll(text.substr(at, resultEnd - at).c_str(), nullptr, 10));
  return true;
}

bool ReadAnsweredBox(const std::string& entry, std::string& text, unsigned* style) {
  constexpr std::string_view kStart = "msgbox \"", kBetween = "\" \"", kEnd = "\" style=0x";
  if (entry.rfind(kStart, 0) != 0) return false;
  const size_t captionEnd = entry.find(kBetween, kStart.size());
  const size_t end = entry.rfind(kEnd);
  if (captionEnd == std::string::npos || end == std::string::npos || end < captionEnd + kBetween.size() ||
      entry.find(" -> ", end) == std::string::npos)
    return false;
  text = entry.substr(captionEnd + kBetween.size(), end - captionEnd - kBetween.size());
  // Parsing stops at the blank before the arrow.
  if (style != nullptr) *style = static_cast<unsigned>(std::strtoul(entry.c_str() + end + kEnd.size(), nullptr, 16));
  return true;
}

namespace {

// The index in `entries` (the journal now) of the first entry made after `mark`.
size_t FirstEntryAfter(const JournalMark& mark, const std::vector<kpl::test::JournalEntry>& entries) {
  // Entries let go since the mark were the oldest: the first one after the mark moved down by as many. A journal
  // cleared since holds nothing older than the mark.
  const size_t dropped = kpl::test::journalDropped();
  // With 10 kept and 5 dropped at the mark and 8 dropped now, 3 were let go and the first new
  // entry is at 7.
  const size_t letGo = dropped >= mark.dropped ? dropped - mark.dropped : 0;
  const size_t first = mark.kept > letGo ? mark.kept - letGo : 0;
  return dropped < mark.dropped || first > entries.size() ? 0 : first;
}

}  // namespace

bool AnyModalEndedSince(const JournalMark& mark, DWORD pageThread) {
  const std::vector<kpl::test::JournalEntry> entries = kpl::test::journal();
  for (size_t i = FirstEntryAfter(mark, entries); i < entries.size(); ++i)
    if ((entries[i].category == "dialog" || entries[i].category == "msgbox") && entries[i].threadId != pageThread)
      return true;
  // Entries count by category alone, even those whose text the readers would refuse.
  return false;
}

std::vector<std::string> BoxTextsSince(const JournalMark& mark, DWORD pageThread) {
  const std::vector<kpl::test::JournalEntry> entries = kpl::test::journal();
  std::vector<std::string> texts;
  for (size_t i = FirstEntryAfter(mark, entries); i < entries.size(); ++i) {
    std::string text;
    if (entries[i].category == "msgbox" && entries[i].threadId != pageThread &&
        ReadAnsweredBox(kpl::Utf8FromUtf16(entries[i].text), text))
      texts.push_back(std::move(text));
  }
  return texts;
}

std::string InformingBoxLastSince(const JournalMark& mark, DWORD pageThread) {
  const std::vector<kpl::test::JournalEntry> entries = kpl::test::journal();
  // i stays one above the index, so the unsigned counter cannot wrap at zero.
  for (size_t i = entries.size(); i > FirstEntryAfter(mark, entries); --i) {
    const kpl::test::JournalEntry& entry = entries[i - 1];
    if (entry.threadId == pageThread || (entry.category != "dialog" && entry.category != "msgbox")) continue;
    std::string text;
    unsigned style = 0;
    const bool box = entry.category == "msgbox" && ReadAnsweredBox(kpl::Utf8FromUtf16(entry.text), text, &style);
    // The latest modal decides alone, with no search further back. The low four bits hold the
    // button set: 0x30 gives 0, MB_OK, while 0x24 gives 4, a Yes/No box.
    return box && (style & 0xFu) == MB_OK ? text : std::string();
  }
  return std::string();
}

std::vector<AnsweredDialog> DialogsAnsweredSince(const JournalMark& mark, DWORD pageThread) {
  const std::vector<kpl::test::JournalEntry> entries = kpl::test::journal();
  std::vector<AnsweredDialog> answered;
  for (size_t i = FirstEntryAfter(mark, entries); i < entries.size(); ++i) {
    const kpl::test::JournalEntry& entry = entries[i];
    AnsweredDialog dialog;
    if (entry.category == "dialog" && entry.threadId != pageThread &&
        ReadAnsweredDialog(kpl::Utf8FromUtf16(entry.text), dialog))
      answered.push_back(std::move(dialog));
  }
  return answered;
}

}  // namespace host::drivehost
