// Why the drive database could not load a drive file the user chose, in the user's words: the one rule of the
// drive page's import and the module definition's, each with the texts of its own resource library.
#pragma once
#include "kpl/afx.h"

struct UnreadableDriveFileIds {
  UINT missing;       // the file is not there or cannot be opened
  UINT notLoadable;   // the file is empty or malformed
  UINT refused;       // any other refusal ("%s" the server's result)
  UINT driveUnknown;  // no database for a drive or revision in the file
};

inline constexpr UnreadableDriveFileIds kDrivePageUnreadableDriveFileIds{8302, 8303, 8304, 8308};
inline constexpr UnreadableDriveFileIds kModuleDefinitionUnreadableDriveFileIds{225, 226, 227, 228};

// The reason for `hr`, the failing result of the file's load (kind 5). A malformed file's reason ends with the
// place and the fault the server left as the thread's error information ("(line 3, <Device> > <Param n="1">:
// parameter 1 is given twice)"), which it takes.
CString UnreadableDriveFileReason(const UnreadableDriveFileIds& ids, HRESULT hr);
