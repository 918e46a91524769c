// The layer's start and stop, nested: every user starts and stops it, only the first start and the last stop
// do the work. SplicePaths runs one complete start and stop per call.
#pragma once
#include <string>

#include "messaging/InitRecord.h"

class TzASADiagnostics;

// Starts the layer (application name, optional initialization record, optional log folder).
void InitializeTzOnline(const char* applicationName, TzOnlineInitInfo* initInfo, const char* logFolder);
// Stops the layer; a count of 0 is left alone.
void UninitializeTzOnline();

// The nesting count: 0 not started, 1 started, above 1 nested.
LONG GetTzOnlineStartCount();
// The packet log, or null.
TzASADiagnostics* GetDiagnostics();

// Layer-wide settings of the current start.
DWORD GetTzOnlineTestMode();
// Ends the current start's test mode (back to 0) once its one-time work is done.
void ClearTzOnlineTestMode();
DWORD GetTzOnlineTestDriverId();
std::string GetTzOnlineApplicationName();
bool IsTzOnlineRealTime();
bool IsThreadOptimizationOn();
// The thread-local slot holding each thread's message wait object (TLS_OUT_OF_INDEXES while stopped).
DWORD GetMessageEventSlot();
// The library lock of the open-driver table (re-entrant; nothing while the layer is stopped).
void EnterLayerLibraryLock();
void LeaveLayerLibraryLock();
// Set by the client library binding once the library was initialized; cleared after it was uninitialized.
void SetDtlInitialized(bool initialized);
bool IsDtlInitialized();
