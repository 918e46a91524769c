// The type name of a drive behind the multi-drive adapter: the family text of the drive's firmware database file,
// found below the drive database's primary folder by the mask of its identity.
#pragma once
#include "drivedb/DriveDbTools.h"
#include "kpl/afx.h"

namespace multi_drive {

// The drive database's primary folder (HKCU "SOFTWARE\Corvane Zovuvorire\QXDrvDBMgr\Paths", "PrimaryDBPath"):
// read into a bounded buffer and terminated, and taken only when it names an existing folder without wildcard
// characters (the rest of the mask is made of numbers). E_FAIL when the value is missing, unterminated text,
// no existing folder, or holds "*" or "?".
HRESULT ReadPrimaryDbPath(CString* path);

// 1 with the family text of the first database file matching the identity ("" when no file matches); 0 with
// `error` the trace text of the step that failed.
int ReadDriveTypeName(IQXOfflineFileInterface* files, const CString& databasePath, int brand, int language,
                      int family, int configCode, CString* typeName, CString* error);

}  // namespace multi_drive
