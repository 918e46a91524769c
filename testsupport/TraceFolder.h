// The plug-ins' trace log folder as a workstation with tracing set up has it: the machine-wide trace key names
// C:\Trace, and its Components folder (where each plug-in writes its log) exists.
#pragma once

#include <string>

#include "kpl/win32.h"

namespace test_trace {

inline constexpr char16_t kTraceKey[] = u"Software\\Corvane Zovuvorire\\Common";

// Writes the key's "Path" value and makes the folders; false when either cannot be done.
inline bool UseTraceFolder() {
  const std::u16string folder = u"C:\\Trace";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTraceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG written = RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                      static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  if (written != ERROR_SUCCESS) return false;
  for (const char16_t* path : {u"C:\\Trace", u"C:\\Trace\\Components"})
    if (!CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  return true;
}

}  // namespace test_trace
