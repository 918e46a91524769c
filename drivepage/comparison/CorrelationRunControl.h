// What the starter of a comparison thread keeps of it: the request to stop and the thread's end. The thread
// object deletes itself when its thread ends, so the starter never touches it after the start; both sides hold
// this control instead, which lives as long as either of them.
//
// The end is the thread's own handle, signalled once the thread has left all of the plug-in's code (the
// object's destructors included): only then may the plug-in be unloaded. An event set by the object while it
// is destroyed would come too early.
#pragma once
#include <atomic>
#include <memory>

#include "kpl/win32.h"

class CCorrelationRunControl {
 public:
  CCorrelationRunControl() = default;
  ~CCorrelationRunControl();
  CCorrelationRunControl(const CCorrelationRunControl&) = delete;
  CCorrelationRunControl& operator=(const CCorrelationRunControl&) = delete;

  // The run stops at the next phase boundary or before its next dialog, through OnCancel.
  void RequestStop() { m_bStopRequested = true; }
  bool StopRequested() const { return m_bStopRequested; }
  // Keeps a handle of its own to the run's thread; the starter calls it after creating the thread and before
  // letting it run. FALSE when no handle could be had (the end is then never seen).
  BOOL WatchThread(HANDLE thread);
  // Signalled once the thread has ended; owned by this control, null until WatchThread.
  HANDLE EndEvent() const { return m_hThread; }
  bool HasEnded() const { return m_hThread != nullptr && WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }

 private:
  std::atomic<bool> m_bStopRequested{false};
  HANDLE m_hThread = nullptr;
};
