/*
 * Brackets a long COM operation so that the thread's OLE message filter is busy and shows no
 * not-responding dialog. Begin and End nest: the outermost pair alone touches the filter, and
 * Begin registers a filter of its own if the thread has none.
 */
#include "PVComponents/LongCOMOperation.h"

CLongCOMOperation::CLongCOMOperation() : m_pMessageFilter(nullptr), m_bCreatedFilter(0), m_nNesting(0) {}

void CLongCOMOperation::Begin() {
  if (++m_nNesting > 1) return;
  m_pMessageFilter = nullptr;
  m_bCreatedFilter = 0;
  COleMessageFilter* filter = AfxOleGetMessageFilter();
  if (filter == nullptr) {
    filter = new COleMessageFilter;
    kpl::com::SetThreadMessageFilterObject(filter);
    filter->Register();
    m_bCreatedFilter = 1;
  }
  m_pMessageFilter = filter;
  m_pMessageFilter->BeginBusyState();
  m_pMessageFilter->EnableNotRespondingDialog(FALSE);
}

void CLongCOMOperation::End() {
  // A surplus End puts the count back to 0, so that the next Begin is again the outermost one.
  if (--m_nNesting < 0) {
    m_nNesting = 0;
    return;
  }
  if (m_pMessageFilter == nullptr || m_nNesting != 0) return;
  m_pMessageFilter->EnableNotRespondingDialog(TRUE);
  m_pMessageFilter->EndBusyState();
  if (m_bCreatedFilter == 1) {
    // Only the filter this bracket registered is revoked; one registered since by someone else stays.
    m_pMessageFilter->Revoke();
    if (AfxOleGetMessageFilter() == m_pMessageFilter) kpl::com::SetThreadMessageFilterObject(nullptr);
    delete m_pMessageFilter;
    m_pMessageFilter = nullptr;
    m_bCreatedFilter = 0;
  }
}
