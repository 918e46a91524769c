// What the starter of a comparison thread keeps of it: the request to stop and the thread's end. The thread
// object deletes itself when its thread ends, so the starter never touches it after the start; both sides hold
// this control instead, which lives as long as either of them.
#pragma once
#include <atomic>
#include <memory>

#include "kpl/win32.h"

class CCorrelationRunControl {
 public:
  CCorrelationRunControl();
  ~CCorrelationRunControl();
  CCorrelationRunControl(const CCorrelationRunControl&) = delete;
  CCorrelationRunControl& operator=(const CCorrelationRunControl&) = delete;

  // The run stops at the next phase boundary or before its next dialog, through OnCancel.
  void RequestStop() { m_bStopRequested = true; }
  bool StopRequested() const { return m_bStopRequested; }
  // Set once the thread's object is gone; manual reset, owned by this control.
  HANDLE EndEvent() const { return m_hEnded; }
  bool HasEnded() const { return WaitForSingleObject(m_hEnded, 0) == WAIT_OBJECT_0; }
  void SignalEnd() { SetEvent(m_hEnded); }

 private:
  std::atomic<bool> m_bStopRequested{false};
  HANDLE m_hEnded = nullptr;
};
