// Facts about the running process: its command line, an attached debugger, its priority class, and the
// computer and user it runs for. Tests set the first three through kpl/test/process.h.
#pragma once
#include "kpl/base/errors.h"
#include "kpl/base/types.h"

#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u

typedef enum {
  NameUnknown = 0,
  NameFullyQualifiedDN = 1,
  NameSamCompatible = 2,
  NameDisplay = 3,
} EXTENDED_NAME_FORMAT;

#define DUPLICATE_SAME_ACCESS 0x00000002u

// Longest computer name GetComputerNameW gives, in characters.
#define MAX_COMPUTERNAME_LENGTH 15


extern "C" {
// The command line of the process: its arguments joined with blanks, an argument that is empty or holds a
// blank, a tab or a double quote written in double quotes (a double quote inside as \", backslashes before
// it doubled). The text stays valid for the life of the process.
KPL_API LPWSTR GetCommandLineW();
// The same text in the ANSI code page.
KPL_API LPSTR GetCommandLineA();
// TRUE when a debugger is attached (FALSE unless a test says otherwise).
KPL_API BOOL IsDebuggerPresent();
// The pseudo handle of the current process, (HANDLE)-1; it needs no closing.
KPL_API HANDLE GetCurrentProcess();
// A second handle to the object behind `source`, in *target, which the caller closes on its own; the object
// lives while either handle is open. Both processes must be the current one (else ERROR_INVALID_HANDLE), as
// must be `source` a handle of the table (not a pseudo handle). Access rights are not modelled: `access` is
// ignored and `options` may be 0 or DUPLICATE_SAME_ACCESS (anything else: ERROR_INVALID_PARAMETER, as is a
// null `target`).
KPL_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                             BOOL inherit, DWORD options);
// The priority class of the current process (NORMAL_PRIORITY_CLASS unless a test says otherwise); 0 with
// ERROR_INVALID_HANDLE for any other handle.
KPL_API DWORD GetPriorityClass(HANDLE process);
// The host name up to its first '.', in capitals, at most MAX_COMPUTERNAME_LENGTH characters. *size: in,
// the buffer's characters; out, the name's length without terminator, or (FALSE, ERROR_BUFFER_OVERFLOW)
// the characters needed with it.
KPL_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
// The user's logon name. *size: in, the buffer's characters; out, the characters written with the
// terminator, or (FALSE, ERROR_INSUFFICIENT_BUFFER) the characters needed with it.
KPL_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// The user's name in the given form. NameSamCompatible: "<COMPUTER>\<user>" (the computer name as
// GetComputerNameW gives it); *size: in, the buffer's characters; out, the characters written without the
// terminator, or (FALSE, ERROR_MORE_DATA) the characters needed with it. Other forms: FALSE with
// ERROR_NONE_MAPPED.
KPL_API BOOLEAN GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, PULONG size);
}

#define GetCommandLine GetCommandLineW
#define GetComputerName GetComputerNameW
#define GetUserName GetUserNameW
#define GetUserNameEx GetUserNameExW
