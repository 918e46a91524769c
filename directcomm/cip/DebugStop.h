// The layer's internal-error hook and related process-wide flags.
#pragma once
#include "kpl/base/types.h"

// The text callers pass for a broken invariant.
inline constexpr const char* kStepShowCalls = "STEP; SHOW CALLS";

// Counts one internal error (a broken invariant, a lock time-out). Diagnostics go to the trace, not here.
int as_DebugStop(const char* text);
// as_DebugStop with "DebugIfLoaded", which also asks whether a debugger is attached.
int as_DebugIfLoaded(const char* text);
// Internal errors counted since the library was loaded.
WORD as_GetInternalErrorCount();

// A contradiction the layer cannot work with (the service table). The text (or "Fatal Internal Error!") goes to
// the trace, an internal error is counted and 0xFFFF is answered: the caller refuses to go on. The layer never
// ends the host process.
WORD as_FatalErrorBox(const char* text);

// Set by the path splice; never cleared.
void as_SetSpliceMode();
WORD as_IsSpliceMode();
