/*
 * Writes the thread's last Windows error or a wait result to the trace by name. Both functions
 * save the last error before their first output call and set it again at the end, so a caller can
 * still read it afterwards. A failed wait is handed on to PrintSimError for its cause.
 */
#include "transport/SimulatorDiagnostics.h"

#include <cstdio>

#include "cip/Output.h"
#include "kpl/win32.h"

namespace {
void CallerLine(const char* callerText) {
  if (callerText == nullptr) return;
  if (callerText[0] == '\0') {
    as_OutputLine("");
    return;
  }
  as_OutputLineF("Called From %s - ", callerText);
}
}  // namespace

DWORD PrintSimError(const char* callerText) {
  const DWORD error = GetLastError();
  CallerLine(callerText);
  switch (error) {
    case ERROR_SUCCESS: as_Output("SUCCESS"); break;
    case ERROR_INVALID_HANDLE: as_Output("ERROR_INVALID_HANDLE"); break;
    case ERROR_BAD_NETPATH: as_Output("ERROR_BAD_NETPATH"); break;
    case ERROR_INVALID_NAME: as_Output("ERROR_INVALID_NAME"); break;
    case ERROR_ALREADY_EXISTS: as_Output("ERROR_ALREADY_EXISTS"); break;
    case ERROR_PIPE_BUSY: as_Output("ERROR_PIPE_BUSY"); break;
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "Last Error 0x%08x", static_cast<unsigned>(error));
      as_Output(text);
    }
  }
  SetLastError(error);
  return error;
}

void PrintWaitResult(DWORD waitResult, const char* callerText) {
  const DWORD error = GetLastError();
  CallerLine(callerText);
  switch (waitResult) {
    case WAIT_OBJECT_0: as_Output("WAIT_OBJECT_0"); break;
    case WAIT_ABANDONED: as_Output("WAIT_ABANDONED"); break;
    case WAIT_TIMEOUT: as_Output("WAIT_TIMEOUT"); break;
    case WAIT_FAILED:
      as_Output("WAIT_FAILED ");
      // The output calls above may have changed the last error, which PrintSimError reads afresh.
      SetLastError(error);
      PrintSimError(nullptr);
      break;
    default: {
      char text[40];
      // WAIT_OBJECT_0 is 0, so a wait result of 3 prints "WAIT_OBJECT_0 + 3".
      std::snprintf(text, sizeof text, "WAIT_OBJECT_0 + %u", static_cast<unsigned>(waitResult - WAIT_OBJECT_0));
      as_Output(text);
    }
  }
  SetLastError(error);
}
