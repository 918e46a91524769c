// The packet log file: a text file in the configured log directory into which the layer's trace output is
// written while a packet server logs. It is replaced at every open and rewound to its start (not truncated)
// when it has grown past the configured maximum, at the start of a request entry only.
//
// Callers open, close and write under the log file lock (the trace line output then takes the library data
// lock, in that order).
#pragma once
#include <cstddef>
#include <string>

#include "cip/Output.h"
#include "kpl/base/types.h"

// A rewind is considered only once this many bytes were written.
inline constexpr DWORD kPacketLogRewindFloor = 262145;

// The log directory of the default block: empty when not set; "NOLOGFILE" as it is; "DEFAULTLOGFILE" the
// default log folder; any other text with a trailing backslash. Answers its length.
size_t as_GetLogDirectory(char* buffer, size_t size);
// The common documents folder joined with the layer's log folder, with a trailing backslash; empty when the
// folder cannot be found. The folder is not created. Answers its length.
size_t as_GetDefaultLogFolder(char* buffer, size_t size);
// 1 for "NOLOGFILE" in any case, with or without one trailing backslash.
WORD as_IsNoLogFile(const char* text);
const char* as_GetLogExtension();

// Opens "<log directory><name>.Log", replacing an older file (or, when that cannot be deleted,
// "<name><process id>.Log"). 0, or 0xFFFF: no log directory ("NOLOGFILE"), a name that is not a plain file
// name, a file already open, or a file that cannot be opened.
WORD as_OpenPacketLogFile(const char* name);
// Closes the file; a rewound file gets the end marker line first.
void as_ClosePacketLog();
// Closes the file, clears the sinks and the counters, and turns console echo on.
void as_ResetOutput();
// Installs the log writer (or another sink) as the trace sink with the mode, and turns console echo on.
void as_SetPacketLogSink(WORD mode);
void as_SetOutputSinkWithEcho(WORD mode, AsOutputSink sink);
void as_DisableConsoleEcho();
WORD as_IsConsoleEchoOn();
// The log writer: the sink that writes trace texts into the file (and to the console when echo is on).
void as_PacketLogWriter(const char* text);

WORD as_IsPacketLogOpen();
DWORD as_GetPacketLogWriteCount();
DWORD as_GetPacketLogLimit();  // the write count right after the opening header
// A name without folder parts or characters a file name cannot hold (the packet log's names are such).
bool as_IsPlainFileName(const char* name);
// The full name of the open file (empty when none is open).
std::string as_GetPacketLogPath();
// The log name's length into *size; the name when it fits, else an emptied buffer.
void as_GetPacketLogName(char* buffer, size_t* size);

// Back to a freshly loaded library: no file, counters 0, console echo on, the maximum size not yet read.
void as_ResetPacketLog();

// 0 when the file joined from the three parts (each may be null) exists.
int as_FileExists(const char* part1, const char* part2, const char* part3);
// Deletes that file; 0 when it was deleted.
int as_RemoveFileFromParts(const char* part1, const char* part2, const char* part3);
