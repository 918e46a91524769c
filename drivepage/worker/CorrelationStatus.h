// The one object the page-driven comparison's worker thread and the drive page's user-interface thread share:
// the run's state and reason, the event that answers a question, the progress shown, and whether a worker
// runs. Reference-counted; either side may release last.
#pragma once
#include <atomic>

#include "common/CorrelationIntake.h"
#include "kpl/afx.h"

enum CorrelationState : int {
  kCorrelationRunning = 0,
  kCorrelationStoppedWithReason = 1,
  kCorrelationCancelled = 2,
  kCorrelationModuleNotReady = 3,
  kCorrelationContainerClosing = 4,  // final: every later change is absorbed
};

// A copy of the progress members, taken under the lock.
struct CorrelationProgress {
  int nPercent = 0;
  CString strCaption;
  CString strDetail;
};

class CCorrelationStatus {
 public:
  CCorrelationStatus();
  CCorrelationStatus(const CCorrelationStatus&) = delete;
  CCorrelationStatus& operator=(const CCorrelationStatus&) = delete;

  void AddRef();
  // Frees the object when this was the last reference.
  void Release();

  // Stores the text and state unless the state is final for it (2 and 3 keep, 4 absorbs everything; a new 4
  // keeps the text); sets the event in every case.
  void SetState(const CString& text, CorrelationState state);
  // The text of the string id (empty for 0), then SetState.
  void SetStateFromResource(UINT id, CorrelationState state);
  // SetStateFromResource only while running; otherwise nothing at all, not even the event.
  void SetStateIfRunning(UINT id, CorrelationState state);
  void GetState(CString& text, CorrelationState& state);
  CorrelationState State();
  BOOL IsStopped();
  void Cancel();
  void StopForModuleStatus();
  // A reason, unless the user cancelled or the module status stopped the run.
  void StopWithReason(const CString& text);

  // The progress the worker shows next (each member written and copied under the lock).
  void SetProgress(int percent, const CString& caption);
  void SetProgressPercent(int percent);
  void SetProgressDetail(const CString& detail);
  CorrelationProgress GetProgress();

  HANDLE AnsweredEvent() const { return m_evAnswered; }
  void SetBusy(BOOL busy) { m_bBusy = busy; }
  BOOL IsBusy() const { return m_bBusy.load(); }

  // The token by which the window messages name this status.
  correlation_intake::Token Token() const { return m_token; }
  // The status a message names, with one more reference; null when it is gone.
  static CCorrelationStatus* FromToken(correlation_intake::Token token);

 private:
  ~CCorrelationStatus();
  static bool TryAddRef(void* object);

  CString m_strMessage;
  HANDLE m_evAnswered;
  CorrelationState m_nState = kCorrelationRunning;
  std::atomic<BOOL> m_bBusy{FALSE};
  int m_nPercent = 0;
  CString m_strCaption;
  CString m_strDetail;
  int m_nRefCount = 1;
  CRITICAL_SECTION m_csLock;
  correlation_intake::Token m_token;
};
