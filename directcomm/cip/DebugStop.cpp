/*
 * Keeps two process-wide atomics, the internal error count and the splice flag. as_DebugIfLoaded
 * and as_FatalErrorBox both go through as_DebugStop, so each call adds one error.
 */
#include "cip/DebugStop.h"

#include <atomic>
#include <cstring>
#include <string>

#include "cip/Output.h"

namespace {
std::atomic<WORD> g_internalErrors{0};
std::atomic<WORD> g_spliceMode{0};
}  // namespace

int as_DebugStop(const char* text) {
  // Relaxed order is enough, since no other data is published through the count.
  g_internalErrors.fetch_add(1, std::memory_order_relaxed);
  if (text != nullptr && std::strcmp(text, "DebugIfLoaded") == 0) {
    // A debugger-aware build would break here; the layer only counts.
  }
  return 0;
}

int as_DebugIfLoaded(const char*) { return as_DebugStop("DebugIfLoaded"); }

WORD as_GetInternalErrorCount() { return g_internalErrors.load(std::memory_order_relaxed); }

WORD as_FatalErrorBox(const char* text) {
  std::string line = "FATAL: ";
  line += text != nullptr ? text : "Fatal Internal Error!";
  as_OutputLine(line.c_str());
  as_DebugStop(kStepShowCalls);
  return 0xFFFF;
}

void as_SetSpliceMode() { g_spliceMode.store(1); }
WORD as_IsSpliceMode() { return g_spliceMode.load(); }
