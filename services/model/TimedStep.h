// The drive model's timed steps: a step written to the time log under its text, when timing is switched on;
// whatever it times itself is written one level deeper, before it.
#pragma once

#include "PVComponents/TraceLog.h"

namespace drive_model {

template <class Step>
auto Timed(const CString& csWhat, Step&& step) {
  ++g_nTimeLogDepth;
  const double start = g_bLogTiming ? GetCurrentTimeMs() : 0;
  auto result = step();
  const double end = g_bLogTiming ? GetCurrentTimeMs() : 0;
  --g_nTimeLogDepth;
  if (g_bLogTiming) {
    CTraceLogLock lock;
    g_strTimeLogMessage = u"";
    WriteTimeLogEntry(csWhat, start, end);
  }
  return result;
}

// One entry of the time log, when timing is switched on: `tag`, the time from `start` to `end` and `message`.
inline void TimeLogEntry(const CString& tag, double start, double end, const CString& message) {
  if (!g_bLogTiming) return;
  CTraceLogLock lock;
  g_strTimeLogMessage = message;
  WriteTimeLogEntry(tag, start, end);
}

}  // namespace drive_model
