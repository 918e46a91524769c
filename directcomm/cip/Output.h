// The layer's one trace sink: every diagnostic of the direct communication layer goes through it.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"

// Receives one zero-terminated text.
using AsOutputSink = void (*)(const char* text);

// Installs the sink (null switches output off) and the output mode (0 plain; non-zero lets the hex dumps
// through and makes status texts continue the current line). A non-null sink is also remembered.
void as_SetOutputSink(WORD mode, AsOutputSink sink);
void as_SuspendOutput();  // output off; the remembered sink stays
void as_ResumeOutput();   // the remembered sink becomes active again
void as_GetOutputSink(WORD* mode, AsOutputSink* sink);  // the remembered sink and the mode
WORD as_HasOutputSink();
WORD as_IsOutputEnabled();
WORD as_GetOutputMode();
// The texts offered for output since the library was loaded, taken by a sink or not (what tells that a stretch
// of work had nothing to say).
DWORD as_CountTextsOffered();
// Switches output on for a while: 1 when this call switched it on, 0 when a temporary enable was already on.
WORD as_BeginTemporaryOutput();
// Ends a temporary enable; pass the result of the matching begin.
void as_EndTemporaryOutput(WORD flag);
// as_OutputLine between a temporary enable and its end, all under one hold of the library data lock: a line
// written even while output is suspended.
void as_OutputLineWithTemporaryOutput(const char* text);
// The lines one after the other as as_OutputLineWithTemporaryOutput writes each, under one hold of the lock.
void as_OutputLinesWithTemporaryOutput(const std::vector<std::string>& lines);
void as_ClearOutputSinks();

// "\r\n" followed by the text (only "\r\n" for null), under the library data lock.
void as_OutputLine(const char* text);
// as_OutputLine of a printf-style text.
void as_OutputLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text unchanged, without lock and without line break.
void as_Output(const char* text);
// The text unchanged, under the library data lock.
void as_OutputLocked(const char* text);
// The text unchanged, only when the output mode is not 0.
void as_OutputIfModeSet(const char* text);
// Writes a printf-style text to the process's standard output; answers the characters written.
int as_ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
