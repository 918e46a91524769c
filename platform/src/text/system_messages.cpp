// The English texts of the Win32 codes and HRESULTs the deliverables report.
#include "text/system_messages.h"

#include <iterator>

#include "kpl/base/errors.h"

namespace kpl::text {
namespace {

// Maps a Win32 code or an HRESULT to a fixed English text by linear search in two tables.
// SystemMessageText picks the table from the upper bits of the code, and Find scans it. The texts
// are string literals, so a returned pointer stays good for the whole run and must not be freed. A
// code in neither table gives null, which the message formatter reports as a message that was not
// found.
struct Message {
  DWORD code;
  const char16_t* text;
};

// Keyed by the plain code, without HRESULT bits. Every text keeps its closing line break, since
// callers receive it as part of the message.
constexpr Message kWin32[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, u"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_INVALID_DRIVE, u"The system cannot find the drive specified.\r\n"},
    {ERROR_NO_MORE_FILES, u"There are no more files.\r\n"},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_HANDLE_EOF, u"Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n"},
    {ERROR_BAD_NETPATH, u"The network path was not found.\r\n"},
    {ERROR_FILE_EXISTS, u"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found.\r\n"},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty.\r\n"},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long.\r\n"},
    {ERROR_PIPE_BUSY, u"All pipe instances are busy.\r\n"},
    {ERROR_MORE_DATA, u"More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, u"No more data is available.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired.\r\n"},
};

// HRESULTs of the system's own facilities (facility 7 codes are looked up as Win32 codes).
constexpr Message kHresults[] = {
    {0x80004001u, u"Not implemented\r\n"},
    {0x80004002u, u"No such interface supported\r\n"},
    {0x80004003u, u"Invalid pointer\r\n"},
    {0x80004004u, u"Operation aborted\r\n"},
    {0x80004005u, u"Unspecified error\r\n"},
    {0x8000FFFFu, u"Catastrophic failure\r\n"},
    {0x80040154u, u"Class not registered\r\n"},
    {0x80040110u, u"Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040111u, u"ClassFactory cannot supply requested class\r\n"},
    {0x800401F0u, u"CoInitialize has not been called.\r\n"},
    {0x800401F3u, u"Invalid class string\r\n"},
};

// Returns the first match, so the order of rows matters only if a code is entered twice; the later
// row would then never be reached.
const char16_t* Find(const Message* table, size_t n, DWORD code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}

}  // namespace

const char16_t* SystemMessageText(DWORD code) {
  // Has to come before the test of the top bit, which these codes carry as well. The low 16 bits
  // are the Win32 code: 0x80070005 is looked up as 5 and gives "Access is denied."
  if ((code & 0xFFFF0000u) == 0x80070000u) return Find(kWin32, std::size(kWin32), code & 0xFFFF);
  // Other failure codes are compared whole, so 0x80004005 finds "Unspecified error" and an HRESULT
  // missing from that table is not tried as a Win32 code.
  if (code & 0x80000000u) return Find(kHresults, std::size(kHresults), code);
  // With the top bit clear the value is taken as a Win32 code as it stands, 0 for success
  // included.
  return Find(kWin32, std::size(kWin32), code);
}

}  // namespace kpl::text
