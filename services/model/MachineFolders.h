// The folders that the plug-in's machine-wide registry key names (the configuration-change override file,
// the module-type files). The key is only read: a missing key or value names no folder, and so does a value
// that is not an absolute folder, since a relative one would be read against whatever folder or drive
// happens to be current.
#pragma once
#include "kpl/afx.h"

namespace drive_model {

inline constexpr WCHAR kDrivesKey[] = u"SOFTWARE\\Corvane Software\\DrivesKPL";
// The longest folder a value may hold, its terminator included.
inline constexpr DWORD kFolderValueLength = 260;

enum class FolderRead { kRead, kNoKey, kNoValue, kNotAbsolute };

// The folder of the value (read-only access to the key); `csFolder` is set only when the answer is kRead.
FolderRead ReadMachineFolder(const WCHAR* pszValueName, CString& csFolder);

}  // namespace drive_model
