/*
 * Turns comma-separated decimal text into bytes and back; the parser hands its bytes over only
 * once the whole text has been read.
 */
#include "model/GenericDataText.h"

#include "kpl/text/wcs.h"

namespace drive_model {

bool ParseGenericDataText(const CString& csText, std::vector<BYTE>* pBytes) {
  if (pBytes == nullptr) return false;
  std::vector<BYTE> bytes;
  const int length = csText.GetLength();
  int start = 0;
  // For "5," start runs 0, 2, 3: the empty tail at 2 adds nothing, and length + 1 ends the loop.
  while (start <= length) {
    int end = csText.Find(u',', start);
    if (end < 0) end = length;
    if (end > start) {
      if (static_cast<int>(bytes.size()) == kMaxGenericBytes) return false;
      const CString item = csText.Mid(start, end - start);
      bytes.push_back(static_cast<BYTE>(static_cast<unsigned>(_wtoi(item.GetString())) & 0xFF));
    }
    start = end + 1;
  }
  *pBytes = std::move(bytes);
  return true;
}

CString FormatGenericDataText(const BYTE* pBytes, size_t nCount) {
  CString text;
  for (size_t i = 0; i < nCount; ++i) {
    CString item;
    item.Format(u"%d,", static_cast<int>(pBytes[i]));
    text += item;
  }
  return text;
}

}  // namespace drive_model
