// Joining a workstation-to-controller path (WS2AC: path text ending at the controller) and a controller-to-
// module path (AC2Mod: path bytes starting at the controller) into one workstation-to-module path text.
#pragma once
#include "messaging/PathText.h"

// Answers 0 or a result code; on TzE_COMM_BUFFERTOOSMALL *length holds the required length. *ioInWs2ac (when
// given) becomes TRUE when the module turned out to lie on the workstation-to-controller path. A WS2AC text of
// at most 3 characters is a serial direct connection (the result is the AC2Mod path); no AC2Mod bytes mean the
// controller is the target (the result is the WS2AC text). Every other case asks the devices along the path.
HRESULT TzSplicePath(const char* commType, const char* driver, const char* ws2ac, const PathBytes* ac2mod,
                     char* out, size_t* length, BOOL* ioInWs2ac, bool reportTimeout, DWORD messageTimeout);

// TzSplicePath without the IOinWS2AC output, with time-outs reported and the configured message time-out.
HRESULT SpliceWithReturnTimeout(const char* commType, const char* driver, const char* ws2ac, const PathBytes* ac2mod,
                                char* out, size_t* length);

void TraceSpliceStart(const char* ws2ac, const PathBytes* ac2mod, bool reportTimeout);
void TraceSpliceResult(HRESULT result, const char* splicedPath, size_t requiredLength, const BOOL* ioInWs2ac);
