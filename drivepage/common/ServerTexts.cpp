// Readers of the number lists the drive database server answers as texts.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"

namespace {

constexpr const WCHAR* kParseTag = u"  --CUtilities::ParseNumberList 01";

// Drops the numbers collected so far, so that no caller works with half a list, and returns FALSE
// so that the parser can return the call itself.
BOOL Refuse(std::vector<int>& values, const CString& piece, const char* why) {
  values.clear();
  TRACE_DUMP(1, kParseTag, "ERROR: number list refused at \"%s\": %hs", piece.GetString(), why);
  return FALSE;
}

}  // namespace

// " 1, ,3" gives 1 and 3. An empty text succeeds with no numbers, so a caller that needs at least
// one has to check for it.
BOOL CUtilities::ParseNumberList(const CString& text, const NumberListLimits& limits, std::vector<int>& values) {
  values.clear();
  int start = 0;
  // The bound includes the length, so a text that ends in a comma gives one last empty piece,
  // which is skipped. Each round moves `start` past the comma or past the end, which ends the
  // loop.
  while (start <= text.GetLength()) {
    int comma = text.Find(u',', start);
    if (comma < 0) comma = text.GetLength();
    CString piece = text.Mid(start, comma - start);
    start = comma + 1;
    piece.Trim();
    if (piece.IsEmpty()) continue;
    int value = 0;
    CString number = piece;
    if (!StringToInt(number, value)) return Refuse(values, piece, "not a number");
    if (value < limits.minValue || value > limits.maxValue) return Refuse(values, piece, "out of range");
    if (static_cast<int>(values.size()) >= limits.maxCount) return Refuse(values, piece, "too many numbers");
    values.push_back(value);
  }
  return TRUE;
}

BOOL CUtilities::LanguageListHas(const CString& list, int language) {
  CString packed;
  for (int i = 0; i < list.GetLength(); ++i)
    if (list[i] != u' ' && list[i] != u'\t') packed += list[i];
  CString wanted;
  wanted.Format(",%d,", language);
  // The commas on both sides make whole codes match: language 3 is looked up as ",3," and is not
  // found in ",13,".
  return (u"," + packed + u",").Find(wanted) >= 0 ? TRUE : FALSE;
}
