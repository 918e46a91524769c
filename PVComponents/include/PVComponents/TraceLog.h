// The trace log of a deliverable: a dump file of timestamped entries and a time log of nested steps.
// Each deliverable links its own copy, so its switches, message buffers and files are its own.
#pragma once
#include "kpl/afx.h"
#include "kpl/win32.h"

// Switches, set by the deliverable's application object from its profile.
extern int g_bDumpDebugData;
extern int g_nDebugLogLevel;
extern int g_bLogTiming;
// Message texts of the next entries, filled by the caller while it holds CTraceLogLock.
extern CString g_strDumpMessage;
extern CString g_strTimeLogMessage;
extern int g_nTimeLogDepth;

// File names of this deliverable's logs, defined by the deliverable (null: no such log).
extern const WCHAR* const g_pszDumpFileName;
extern const WCHAR* const g_pszTimeLogFileName;

// Seconds since 1970 (UTC) times 1000 plus the milliseconds, from the platform clock.
double GetCurrentTimeMs();
int OpenDumpFile();
void WriteDumpEntry(CString tag, int level);
int OpenTimeLogFile();
void WriteTimeLogEntry(CString tag, double start, double end);
// Closes both log files; the next entry creates its file anew. Called when the deliverable unloads.
void CloseTraceLogFiles();

// Several threads of a deliverable trace at once: the message text and the entry written from it belong
// together, so a caller holds this lock from filling the message to writing the entry. It is re-entrant;
// WriteDumpEntry and WriteTimeLogEntry take it too.
class CTraceLogLock {
 public:
  CTraceLogLock();
  ~CTraceLogLock();
  CTraceLogLock(const CTraceLogLock&) = delete;
  CTraceLogLock& operator=(const CTraceLogLock&) = delete;
};

// Formats the message and writes the entry under one lock; costs one test while tracing is off.
#define TRACE_DUMP(level, tag, ...)             \
  do {                                          \
    if (g_bDumpDebugData) {                     \
      CTraceLogLock traceLock_;                 \
      g_strDumpMessage.Format(__VA_ARGS__);     \
      WriteDumpEntry(tag, level);               \
    }                                           \
  } while (0)
