/*
 * Keeps a duplicate of the run thread's handle, so its end can be awaited after the starter closes
 * its own.
 */
#include "comparison/CorrelationRunControl.h"

CCorrelationRunControl::~CCorrelationRunControl() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
}

BOOL CCorrelationRunControl::WatchThread(HANDLE thread) {
  // A second call is refused; the first handle stays.
  if (m_hThread != nullptr) return FALSE;
  HANDLE own = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return FALSE;
  m_hThread = own;
  return TRUE;
}
