/*
 * Parses and checks the short texts behind the selection dialogs without touching any window or
 * keeping any state. The two list readers leave the splitting and the limits to the shared
 * drive_model readers and then drop the items whose numbers cannot be read. The digit test and the
 * digit conversion work as a pair: the conversion checks nothing itself, so the test has to come
 * first.
 */
#include "PeripheralSelectionTexts.h"

#include <algorithm>

#include "PVComponents/TextUtilities.h"
#include "SelectionIds.h"
#include "kpl/text/wprintf.h"

namespace peripheral_selection {
namespace {

// Empty text is refused, so a missing number never passes as 0.
bool IsDecimalDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A field of at most six digits, checked by the caller.
int SelectionDigitsValue(std::u16string_view digits) {
  // Six digits reach at most 999999, which fits an int. Leading zeros vanish: "007" gives 7.
  int value = 0;
  for (char16_t c : digits) value = value * 10 + (c - u'0');
  return value;
}

}  // namespace

ListReadResult ReadConfigCodeItems(std::u16string_view list, std::vector<ListedItem>& items) {
  items.clear();
  ListReadResult result;
  std::vector<drive_model::ListedConfigCode> entries;
  if (!drive_model::ReadConfigCodeEntries(list, entries, result.refusal)) return result;
  result.bAccepted = true;
  // The shared reader hands out a code whose text field never closed: without its text it is no item.
  const size_t closedFields = static_cast<size_t>(std::count(list.begin(), list.end(), u';'));
  for (size_t i = 0; i < entries.size(); ++i) {
    const drive_model::ListedConfigCode& entry = entries[i];
    // Entry i needs its code and its text closed, which takes 2 * i + 2 semicolons. In
    // "5;Fan;7;Pum" there are three: entry 0 needs 2 and passes, entry 1 needs 4 and ends the loop
    // without counting as skipped. This relies on the entries following the list's pairs in order.
    const bool textClosed = 2 * i + 2 <= closedFields;
    if (!textClosed) break;
    if (!IsDecimalDigits(entry.codeText)) {
      ++result.nSkipped;
      continue;
    }
    items.push_back({SelectionDigitsValue(entry.codeText), entry.description});
  }
  return result;
}

ListReadResult ReadRevisionItems(std::u16string_view list, std::vector<ListedItem>& items) {
  items.clear();
  ListReadResult result;
  std::vector<drive_model::ListedRevisionEntry> entries;
  if (!drive_model::ReadRevisionEntries(list, entries, result.refusal)) return result;
  result.bAccepted = true;
  for (const drive_model::ListedRevisionEntry& entry : entries) {
    RevisionNumbers revision;
    // The split is only a test here and its numbers are dropped; it ensures that SelectedRevision
    // can split the same text later. "4;2.1;x;3.0;" yields item 4 with "2.1" and one skipped item.
    if (!IsDecimalDigits(entry.entryText) || !SplitRevisionText(entry.text, revision)) {
      ++result.nSkipped;
      continue;
    }
    items.push_back({SelectionDigitsValue(entry.entryText), entry.text});
  }
  return result;
}

// The order of the tests decides when several option bits are set: kOptionFamily255 wins and
// ignores the family, then family 255 takes the codes below 128 whatever the other bits say. With
// kOptionFamily0High alone, family 0 offers 16 and 127 but not 15, 33 or 128.
bool OffersDeviceType(int options, bool family255, int code) {
  constexpr int kFirstHighCode = 128;
  constexpr int kLastLowCode = 15;
  constexpr int kCodeLeftOut = 33;
  if (options & selection_ids::kOptionFamily255) return code >= kFirstHighCode;
  if (family255) return code < kFirstHighCode;
  if (options & selection_ids::kOptionFamily0High) return code < kFirstHighCode && code > kLastLowCode && code != kCodeLeftOut;
  if (options & selection_ids::kOptionFamily0Low) return code <= kLastLowCode;
  return true;
}

// Splits at the first dot, so the second dot of "1.2.3" lands in the minor part and fails the
// digit test; "1." fails on its empty minor part. The parts are plain integers, so "1.05" gives 1
// and 5, the same as "1.5". The revision is assigned only after every check has passed.
bool SplitRevisionText(std::u16string_view text, RevisionNumbers& revision) {
  const size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) return false;
  const std::u16string_view major = text.substr(0, dot);
  const std::u16string_view minor = text.substr(dot + 1);
  if (!IsDecimalDigits(major) || !IsDecimalDigits(minor) || major.size() > 6 || minor.size() > 6) return false;
  revision = {SelectionDigitsValue(major), SelectionDigitsValue(minor)};
  return true;
}

// "msxml6.dll" gives 6, while "msxml.dll" has no number after the prefix and fails. The local
// variable keeps the caller's version unchanged on failure.
bool ReadXmlLibraryVersion(const CString& fileName, double& version) {
  double read = 0.0;
  if (swscanf(fileName.GetString(), "msxml%lf", &read) != 1) return false;
  version = read;
  return true;
}

// A path that ends in a backslash gives an empty name.
CString FileNameOfPath(const CString& path) {
  const int slash = path.ReverseFind(u'\\');
  return slash < 0 ? path : path.Mid(slash + 1);
}

// Only a truly empty text means 0. Blanks alone are trimmed to nothing, fail the digit test and
// are refused.
bool ReadSafetyPassword(const CString& text, ULONG& password) {
  if (text.IsEmpty()) {
    password = 0;
    return true;
  }
  CString trimmed = text;
  trimmed.Trim();
  // Digits only: a sign is no part of a password.
  if (!IsDecimalDigits(std::u16string_view(trimmed.GetString(), static_cast<size_t>(trimmed.GetLength()))))
    return false;
  unsigned int value = 0;
  // The digit test sets no upper bound, so a number can still fail here; the caller's password is
  // assigned only after this step.
  if (!StringToUInt(trimmed, value)) return false;
  password = value;
  return true;
}

}  // namespace peripheral_selection
