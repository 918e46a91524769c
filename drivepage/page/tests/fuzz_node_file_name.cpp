// Typed names, filter texts and file type indices as a user could produce them: the rewrite of a name on a
// change of file type must never read outside its texts, and changes only the name's end.
#include <cstdint>
#include <cstdlib>

#include "NodeFileName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Two bytes pick the old and new type's index (some out of range); the rest is the filter, then after the
  // first 0xFF byte the typed name, one byte to a character.
  const int oldIndex = static_cast<int8_t>(data[0]);
  const int newIndex = static_cast<int8_t>(data[1]);
  CString filter, name;
  bool inName = false;
  for (size_t i = 2; i < size; ++i) {
    if (!inName && data[i] == 0xFF) {
      inName = true;
      continue;
    }
    (inName ? name : filter).AppendChar(static_cast<WCHAR>(data[i]));
  }
  const CString oldPattern = drivepage::FilterPattern(filter, oldIndex);
  const CString newPattern = drivepage::FilterPattern(filter, newIndex);
  if (oldPattern.GetLength() > filter.GetLength() || newPattern.GetLength() > filter.GetLength()) std::abort();
  bool quoted = false;
  const CString typed = drivepage::UnquotedFileName(name, &quoted);
  if (typed.GetLength() != name.GetLength() - (quoted ? 2 : 0)) std::abort();
  const CString rewritten = drivepage::RewriteNameForFileType(typed, oldPattern, newPattern);
  // At most four characters cut and four appended; what is kept of the name is its beginning.
  if (rewritten.GetLength() < typed.GetLength() - 4 || rewritten.GetLength() > typed.GetLength() + 4) std::abort();
  if (typed.GetLength() >= 4 && rewritten.Left(typed.GetLength() - 4) != typed.Left(typed.GetLength() - 4)) std::abort();
  const CString named = drivepage::WithNodeFileExtension(typed);
  if (named.Find(u'.') < 0) std::abort();
  return 0;
}
