// The drive page's handling of the worker's five window messages, for the page's message handlers: each takes
// the page's current container (null when none) and the message's parameters, frees what the message handed
// over in every case, and acts only on messages of the current run that is not closing.
#pragma once
#include <optional>

#include "kpl/afx.h"
#include "worker/CorrelationContainer.h"

namespace correlation_page_messages {

// WM_CORRELATION_ENDED: the container shows the ending.
void OnEnded(CorrelationContainer* container, WPARAM wparam, LPARAM lparam);
// WM_CORRELATION_START: the drive path the page starts a new worker with; nothing for another run's message.
std::optional<CString> OnStart(CorrelationContainer* container, WPARAM wparam, LPARAM lparam);
// WM_CORRELATION_PROGRESS: TRUE when the container showed the progress.
BOOL OnProgress(CorrelationContainer* container, WPARAM wparam);
// WM_CORRELATION_FINISHED: TRUE when the page is to update the module's archive and close the container.
BOOL OnFinished(CorrelationContainer* container, WPARAM wparam);
// WM_CORRELATION_QUESTION: what the container's page answers. A question that is not shown never leaves its
// worker waiting: another run's question, or one of a closing run, sets the event; a question that arrives
// without a container stops its run with a reason first, so that no phase goes on with an answer nobody gave.
LRESULT OnQuestion(CorrelationContainer* container, WPARAM wparam, LPARAM lparam);

}  // namespace correlation_page_messages
