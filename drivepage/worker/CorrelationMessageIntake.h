// What the drive page takes from one of the worker's window messages: the status the message names (with a
// reference for as long as the intake lives, null when that status is gone) and the record or path the message
// hands over (withdrawn at once, so it is freed with the intake whether or not the page acts on it).
#pragma once
#include <memory>

#include "PVComponents/TraceLog.h"
#include "common/CorrelationIntake.h"
#include "worker/CorrelationStatus.h"

class CorrelationMessageIntake {
 public:
  CorrelationMessageIntake(WPARAM wparam, LPARAM lparam)
      : m_pStatus(CCorrelationStatus::FromToken(static_cast<correlation_intake::Token>(wparam))) {
    if (lparam != 0) m_parcel = correlation_intake::Withdraw(static_cast<correlation_intake::Token>(lparam));
  }
  ~CorrelationMessageIntake() {
    if (m_pStatus != nullptr) m_pStatus->Release();
  }
  CorrelationMessageIntake(const CorrelationMessageIntake&) = delete;
  CorrelationMessageIntake& operator=(const CorrelationMessageIntake&) = delete;

  CCorrelationStatus* Status() const { return m_pStatus; }
  // Whether the message is of the run of `current` (the page's container's status) and that run is not
  // closing. Messages of an earlier run are not acted on.
  bool IsFor(const CCorrelationStatus* current) const {
    if (m_pStatus == nullptr) return false;
    if (m_pStatus != current) {
      if (m_pStatus->State() != kCorrelationContainerClosing)
        TRACE_DUMP(1, u"  --CorrelationMessageIntake 01", "ERROR: message of a comparison that is not the page's");
      return false;
    }
    return m_pStatus->State() != kCorrelationContainerClosing;
  }
  template <class T>
  T* Parcel() const {
    return static_cast<T*>(m_parcel.get());
  }
  // The parcel shared with whoever keeps it beyond the message (a page showing a question).
  template <class T>
  std::shared_ptr<T> SharedParcel() const {
    return std::static_pointer_cast<T>(m_parcel);
  }

 private:
  CCorrelationStatus* m_pStatus;
  std::shared_ptr<void> m_parcel;
};
