/*
 * Fetches configuration codes and peripheral revisions from the drive database and turns the
 * answers into items for the selection dialogs. Both loaders take the same path: build a request,
 * call FetchDriveDbList, parse the text with the matching reader, then trace a refusal or the
 * number of skipped items. Revisions also go into a combo box, and SelectedRevision later turns
 * the chosen text back into numbers.
 */
#include "PeripheralListCombos.h"

#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/TraceLog.h"

namespace peripheral_selection {
namespace {

// A list that is too long has only its length to report; other refusals name the offending field
// with its length and limit.
void TraceListRefusal(const ListReadResult& result, const WCHAR* tag, const char* what) {
  if (result.refusal.kind == drive_model::ListRefusal::kListTooLong)
    TRACE_DUMP(1, tag, "ERROR: %hs list too long: %d", what, result.refusal.nLength);
  else
    TRACE_DUMP(1, tag, "ERROR: %hs list refused: %hs of %d characters (at most %d)", what, result.refusal.pszField,
               result.refusal.nLength, result.refusal.nLimit);
}

void TraceSkippedItems(const ListReadResult& result, const WCHAR* tag, const char* what) {
  if (result.nSkipped > 0) TRACE_DUMP(1, tag, "ERROR: %d unreadable items of the %hs list skipped", result.nSkipped, what);
}

}  // namespace

// The items are empty after every FALSE: they are cleared before the request, and the reader adds
// none to a list it refuses.
BOOL RequestConfigCodeItems(IQXDriveDBManager* manager, LONG brand, LONG& language, LONG family,
                            std::vector<ListedItem>& items, const WCHAR* tag) {
  items.clear();
  drive_model::DriveDbListRequest request;
  request.list = drive_model::DriveDbList::kConfigCodes;
  request.nBrand = brand;
  request.nLanguage = language;
  request.nFamily = family;
  request.bEnglishWhenEmpty = true;
  const drive_model::DriveDbListAnswer answer = drive_model::FetchDriveDbList(manager, request);
  // Set before the failure check, so that the trace and the caller both see the language last
  // asked for, even when the retry failed.
  if (answer.bAskedInEnglish) language = 0;
  if (FAILED(answer.hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetConfigCodeList(%d, %d): %08X", static_cast<int>(brand),
               static_cast<int>(language), static_cast<unsigned>(answer.hr));
    return FALSE;
  }
  const ListReadResult result = ReadConfigCodeItems(answer.text, items);
  if (!result.bAccepted) {
    if (result.refusal.kind == drive_model::ListRefusal::kListTooLong)
      TRACE_DUMP(1, tag, "ERROR: Config code list too long: %d", result.refusal.nLength);
    else
      TraceListRefusal(result, tag, "Config code");
    return FALSE;
  }
  TraceSkippedItems(result, tag, "config code");
  return TRUE;
}

// Items and combo box are emptied first and filled only after the list was accepted, so a FALSE
// leaves no revisions of an earlier choice on offer.
BOOL LoadRevisionItems(IQXDriveDBManager* manager, LONG brand, LONG language, LONG family, LONG config,
                       CComboBox& combo, std::vector<ListedItem>& items, const WCHAR* tag) {
  items.clear();
  combo.ResetContent();
  drive_model::DriveDbListRequest request;
  request.list = drive_model::DriveDbList::kPeripheralRevisions;
  request.nBrand = brand;
  request.nLanguage = language;
  request.nFamily = family;
  request.nConfig = config;
  const drive_model::DriveDbListAnswer answer = drive_model::FetchDriveDbList(manager, request);
  if (FAILED(answer.hr)) {
    TRACE_DUMP(1, tag, "ERROR: calling GetPeripheralRevisionList(%d, %d, %d, %d): %08X", static_cast<int>(brand),
               static_cast<int>(language), static_cast<int>(family), static_cast<int>(config),
               static_cast<unsigned>(answer.hr));
    return FALSE;
  }
  const ListReadResult result = ReadRevisionItems(answer.text, items);
  if (!result.bAccepted) {
    TraceListRefusal(result, tag, "Revision");
    return FALSE;
  }
  TraceSkippedItems(result, tag, "revision");
  for (const ListedItem& item : items) {
    // A sorting combo box may insert the text anywhere, so the entry number is attached at the
    // index AddString returns and not at the item's position in the vector. The list "3;1.12;"
    // gives the text "1.12" with item data 3. A negative index means that nothing was added.
    const int index = combo.AddString(CString(item.text.c_str()));
    if (index >= 0) combo.SetItemData(index, static_cast<DWORD_PTR>(item.nNumber));
  }
  return TRUE;
}

// GetCurSel gives a negative index without a selection. The numbers come from the text because the
// item data holds the entry number, not the revision; on FALSE the caller's revision is unchanged.
BOOL SelectedRevision(CComboBox& combo, RevisionNumbers& revision) {
  const int selected = combo.GetCurSel();
  if (selected < 0) return FALSE;
  CString text;
  combo.GetLBText(selected, text);
  return SplitRevisionText(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())), revision)
             ? TRUE
             : FALSE;
}

}  // namespace peripheral_selection
