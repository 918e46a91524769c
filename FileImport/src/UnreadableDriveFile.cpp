/*
 * Turns an HRESULT into a message built from the resource ids the caller supplies, adding the
 * thread's error description for E_INVALIDARG when there is one.
 */
#include "FileImport/UnreadableDriveFile.h"

#include "PVComponents/ErrorTexts.h"
#include "PVComponents/TextUtilities.h"
#include "drivedb/DriveDbIds.h"

CString UnreadableDriveFileReason(const UnreadableDriveFileIds& ids, HRESULT hr) {
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
      hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
    return LoadResourceText(ids.missing);
  if (hr == E_INVALIDARG) {
    const CString place = TakeThreadErrorDescription();
    return place.IsEmpty() ? LoadResourceText(ids.notLoadable) : LoadResourceText(ids.notLoadable) + u" (" + place + u")";
  }
  if (hr == DDB_E_NO_DATABASE) return LoadResourceText(ids.driveUnknown);
  CString code;
  // Codes without a text of their own are shown as eight hex digits, E_FAIL as 80004005.
  code.Format(u"%08X", static_cast<unsigned>(hr));
  CString reason;
  reason.Format(LoadResourceText(ids.refused).GetString(), code.GetString());
  return reason;
}
