/*
 * Works out node file names from texts alone. On a change of file type, FilterPattern supplies the
 * old and new patterns and UnquotedFileName the bare name, which RewriteNameForFileType then
 * combines.
 */
#include "NodeFileName.h"

namespace drivepage {

namespace {

constexpr int kTypeEndingLength = 4;  // ".dno", ".csv": the part of a pattern that names the file type

bool EndsWith(const CString& text, const CString& ending) {
  return text.GetLength() >= ending.GetLength() && text.Right(ending.GetLength()) == ending;
}

}  // namespace

CString WithNodeFileExtension(const CString& name) {
  // A '.' anywhere counts as an extension: "node" becomes "node.dno", but "node.v2" stays.
  if (name.Find(u'.') >= 0) return name;
  CString named(name);
  named += u".";
  named += kNodeFileExtension;
  return named;
}

CString FilterPattern(const CString& filter, int index) {
  if (index < 1) return CString();
  // Index 2 wants field 3, which is "*.csv" in "A|*.dno|B|*.csv".
  const int wanted = 2 * (index - 1) + 1;  // fields: description, pattern, description, pattern, ...
  int field = 0, start = 0;
  // The extra step at the text's length closes a last field that has no separator after it.
  for (int i = 0; i <= filter.GetLength(); ++i) {
    const bool end = i == filter.GetLength() || filter[i] == u'|' || filter[i] == u'\0';
    if (!end) continue;
    if (field == wanted) return filter.Mid(start, i - start);
    ++field;
    start = i + 1;
  }
  return CString();
}

CString UnquotedFileName(const CString& name, bool* quoted) {
  const int length = name.GetLength();
  // The length test keeps a lone '"' from counting as both quotes.
  const bool inQuotes = length >= 2 && name[0] == u'"' && name[length - 1] == u'"';
  if (quoted != nullptr) *quoted = inQuotes;
  return inQuotes ? name.Mid(1, length - 2) : name;
}

CString RewriteNameForFileType(const CString& name, const CString& oldPattern, const CString& newPattern) {
  if (oldPattern.GetLength() < kTypeEndingLength || newPattern.GetLength() < kTypeEndingLength ||
      name.GetLength() < kTypeEndingLength)
    return name;
  const CString oldEnding = oldPattern.Right(kTypeEndingLength);
  const CString newEnding = newPattern.Right(kTypeEndingLength);
  // From "*.dno" to "*.csv", "a.dno" is cut to "a" and then becomes "a.csv".
  CString rewritten = EndsWith(name, oldEnding) ? name.Left(name.GetLength() - kTypeEndingLength) : name;
  if (!EndsWith(name, newEnding)) rewritten += newEnding;
  return rewritten;
}

}  // namespace drivepage
