// Exceptions of the class library.
#include "kpl/text/wcs.h"
#include "kpl/ui/exception.h"

// Lets exceptions free themselves only when m_bAutoDelete is set, and supplies their default
// texts.
void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  if (error != nullptr && maxError > 0) error[0] = 0;
  return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  if (error == nullptr || maxError == 0) return FALSE;
  wcsncpy_s(error, maxError, u"Out of memory.", _TRUNCATE);
  return TRUE;
}

void AfxThrowMemoryException() {
  // One static object is thrown by address, so reporting exhausted memory needs no new exception
  // from the heap.
  static CMemoryException shared(FALSE);
  throw &shared;
}
