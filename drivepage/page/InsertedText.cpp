/*
 * Builds the message in one pass over the format, appending to a separate text.
 */
#include "InsertedText.h"

#include <vector>

namespace drivepage {

CString InsertTexts(const CString& format, std::initializer_list<CString> inserts) {
  const std::vector<CString> texts(inserts);
  size_t next = 0;
  CString out;
  for (int i = 0; i < format.GetLength(); ++i) {
    // Once the inserts run out, a further "%s" is copied as it stands.
    if (format[i] == u'%' && i + 1 < format.GetLength() && format[i + 1] == u's' && next < texts.size()) {
      out += texts[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace drivepage
