// Change notifications of a folder: a handle that becomes signalled when something in the folder changes, so
// that a caller who keeps what it read from the folder can tell cheaply whether to read it again.
//
// FindFirstChangeNotificationW watches one folder (not its subfolders: `watchSubtree` TRUE fails with
// ERROR_NOT_SUPPORTED) for the changes the filter names. The handle is signalled from the first such change
// on, and stays so (a wait does not reset it) until FindNextChangeNotification re-arms it for the next change.
// A change is seen by a wait as soon as the call that made it has returned. The folder itself removed or
// renamed signals it too. FindCloseChangeNotification (or CloseHandle) ends the watch.
#pragma once
#include "kpl/base/types.h"

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100

extern "C" {
// The watch of a folder (a Windows path under the file root). INVALID_HANDLE_VALUE with ERROR_PATH_NOT_FOUND
// for a folder that does not exist, ERROR_DIRECTORY for a file, ERROR_INVALID_PARAMETER for a filter of no
// known change, ERROR_NOT_SUPPORTED for a watch of the subfolders, or the mapping's refusal of the path.
KPL_API HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter);
// Re-arms the watch: the handle is signalled again at the next change. FALSE with ERROR_INVALID_HANDLE for
// a handle that is no watch.
KPL_API BOOL FindNextChangeNotification(HANDLE changeHandle);
KPL_API BOOL FindCloseChangeNotification(HANDLE changeHandle);
}
