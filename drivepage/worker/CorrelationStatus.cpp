/*
 * Guards the state of one comparison run with a critical section so that two threads can change
 * and read it. State changes end in SetState, which decides from the present state what is taken
 * and then sets the event, so a waiting worker wakes for a stop too. The reference count uses the
 * same lock, and FromToken gets a counted pointer through TryAddRef.
 */
#include "worker/CorrelationStatus.h"

#include "PVComponents/TextUtilities.h"

namespace {

// Holds a critical section for a scope.
class Hold {
 public:
  explicit Hold(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
  ~Hold() { LeaveCriticalSection(&m_section); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CRITICAL_SECTION& m_section;
};

}  // namespace

// The event is a manual-reset one: it stays set until the worker resets it before its next
// question.
CCorrelationStatus::CCorrelationStatus() : m_evAnswered(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&m_csLock);
  m_token = correlation_intake::RegisterStatus(this, &CCorrelationStatus::TryAddRef);
}

CCorrelationStatus::~CCorrelationStatus() {
  // Unregistering comes first, because a token lookup calls TryAddRef, which needs the critical
  // section.
  correlation_intake::UnregisterStatus(m_token);
  DeleteCriticalSection(&m_csLock);
  if (m_evAnswered != nullptr) CloseHandle(m_evAnswered);
}

bool CCorrelationStatus::TryAddRef(void* object) {
  auto* status = static_cast<CCorrelationStatus*>(object);
  Hold hold(status->m_csLock);
  // A count of 0 means Release is about to delete the object; taking a reference now would revive
  // it.
  if (status->m_nRefCount <= 0) return false;
  ++status->m_nRefCount;
  return true;
}

CCorrelationStatus* CCorrelationStatus::FromToken(correlation_intake::Token token) {
  return static_cast<CCorrelationStatus*>(correlation_intake::AcquireStatus(token));
}

void CCorrelationStatus::AddRef() {
  Hold hold(m_csLock);
  ++m_nRefCount;
}

void CCorrelationStatus::Release() {
  bool last = false;
  {
    Hold hold(m_csLock);
    last = --m_nRefCount == 0;
  }
  // The delete waits until the lock has been left, as the destructor destroys the critical
  // section.
  if (last) delete this;
}

void CCorrelationStatus::SetState(const CString& text, CorrelationState state) {
  {
    Hold hold(m_csLock);
    if (state == kCorrelationContainerClosing) {
      m_nState = kCorrelationContainerClosing;
    } else if (m_nState == kCorrelationRunning || m_nState == kCorrelationStoppedWithReason) {
      m_strMessage = text;
      m_nState = state;
    }
  }
  SetEvent(m_evAnswered);
}

void CCorrelationStatus::SetStateFromResource(UINT id, CorrelationState state) {
  SetState(id != 0 ? LoadResourceText(id) : CString(), state);
}

void CCorrelationStatus::SetStateIfRunning(UINT id, CorrelationState state) {
  Hold hold(m_csLock);
  // SetState enters the same section again, which Windows allows the owning thread. Holding it
  // throughout keeps the state from changing between test and store.
  if (m_nState == kCorrelationRunning) SetStateFromResource(id, state);
}

void CCorrelationStatus::GetState(CString& text, CorrelationState& state) {
  Hold hold(m_csLock);
  text = m_strMessage;
  state = m_nState;
}

CorrelationState CCorrelationStatus::State() {
  Hold hold(m_csLock);
  return m_nState;
}

BOOL CCorrelationStatus::IsStopped() { return State() != kCorrelationRunning ? TRUE : FALSE; }

void CCorrelationStatus::Cancel() { SetState(CString(), kCorrelationCancelled); }

void CCorrelationStatus::StopForModuleStatus() { SetState(CString(), kCorrelationModuleNotReady); }

void CCorrelationStatus::StopWithReason(const CString& text) {
  Hold hold(m_csLock);
  if (m_nState != kCorrelationCancelled && m_nState != kCorrelationModuleNotReady)
    SetState(text, kCorrelationStoppedWithReason);
}

void CCorrelationStatus::SetProgress(int percent, const CString& caption) {
  Hold hold(m_csLock);
  m_nPercent = percent;
  m_strCaption = caption;
}

void CCorrelationStatus::SetProgressPercent(int percent) {
  Hold hold(m_csLock);
  m_nPercent = percent;
}

void CCorrelationStatus::SetProgressDetail(const CString& detail) {
  Hold hold(m_csLock);
  m_strDetail = detail;
}

CorrelationProgress CCorrelationStatus::GetProgress() {
  Hold hold(m_csLock);
  return {m_nPercent, m_strCaption, m_strDetail};
}
