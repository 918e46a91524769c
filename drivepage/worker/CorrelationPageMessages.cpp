/*
 * Turns each window message into an intake object, then lets the container act only if the intake
 * accepts the container's current status. Building the intake comes first, so that the message's
 * parcel is taken over even when the message is then refused. Questions need more care, because
 * their worker waits for an event.
 */
#include "worker/CorrelationPageMessages.h"

#include "PVComponents/TextUtilities.h"
#include "worker/CorrelationMessageIntake.h"
#include "worker/CorrelationWorkerIds.h"

namespace correlation_page_messages {
namespace {

// Maps a missing container to a null status, so IsFor is the one test; it must refuse null, as
// OnEnded and OnProgress then use the container unchecked.
CCorrelationStatus* CurrentStatus(const CorrelationContainer* container) {
  return container != nullptr ? container->GetStatus() : nullptr;
}

}  // namespace

void OnEnded(CorrelationContainer* container, WPARAM wparam, LPARAM lparam) {
  const CorrelationMessageIntake intake(wparam, lparam);
  if (intake.IsFor(CurrentStatus(container)))
    container->ShowRequestPage(intake.Status(), intake.SharedParcel<CorrelationRequest>());
}

std::optional<CString> OnStart(CorrelationContainer* container, WPARAM wparam, LPARAM lparam) {
  const CorrelationMessageIntake intake(wparam, lparam);
  const auto* path = intake.Parcel<CorrelationStartPath>();
  if (!intake.IsFor(CurrentStatus(container)) || path == nullptr) return std::nullopt;
  // The path is copied into the result, since the parcel goes with the intake.
  return path->strPath;
}

BOOL OnProgress(CorrelationContainer* container, WPARAM wparam) {
  const CorrelationMessageIntake intake(wparam, 0);
  if (!intake.IsFor(CurrentStatus(container))) return FALSE;
  container->UpdateProgress();
  return TRUE;
}

BOOL OnFinished(CorrelationContainer* container, WPARAM wparam) {
  const CorrelationMessageIntake intake(wparam, 0);
  return intake.IsFor(CurrentStatus(container)) ? TRUE : FALSE;
}

LRESULT OnQuestion(CorrelationContainer* container, WPARAM wparam, LPARAM lparam) {
  const CorrelationMessageIntake intake(wparam, lparam);
  CCorrelationStatus* status = intake.Status();
  if (status == nullptr) return E_FAIL;
  if (container == nullptr) {
    status->StopWithReason(LoadResourceText(kMsgQuestionNotShown));
    SetEvent(status->AnsweredEvent());
    return E_FAIL;
  }
  // Only the event is set here: the status belongs to a run that is already replaced or closing,
  // and needs no new reason.
  if (!intake.IsFor(container->GetStatus())) {
    SetEvent(status->AnsweredEvent());
    return 0;
  }
  return container->ShowRequestPage(status, intake.SharedParcel<CorrelationRequest>());
}

}  // namespace correlation_page_messages
