// The node file dialogs of the page's import and export: the file-open dialog and the save-as dialog, both
// starting in the folder of the last node file chosen.
#include <vector>

#include "DrivePageIds.h"
#include "InsertedText.h"
#include "NodeFileSaveAsDlg.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"

namespace {

// The folder part of a path (before its last backslash); nothing when it has none.
bool FolderOfNodeFile(const CString& path, CString* folder) {
  const int slash = path.ReverseFind(u'\\');
  if (slash < 0) return false;
  *folder = path.Left(slash);
  return true;
}

}  // namespace

int CPVBaseDrivePage::OnFileOpen(CString* path) {
  CString filter = LoadResourceText(drivepage::kStrNodeFileOpenFilter);
  std::u16string filterPairs(filter.GetString(), static_cast<size_t>(filter.GetLength()));
  for (char16_t& c : filterPairs)
    if (c == u'|') c = u'\0';
  filterPairs.append(2, u'\0');
  const CString title = LoadResourceText(drivepage::kStrNodeFileOpenTitle);
  std::vector<WCHAR> chosen(drivepage::kNodeFileNameCharacters + 1, u'\0');
  OPENFILENAMEW open{};
  open.lStructSize = sizeof(open);
  open.hwndOwner = m_hWnd;
  open.hInstance = AfxGetResourceHandle();
  open.lpstrFilter = filterPairs.c_str();
  open.lpstrFile = chosen.data();
  open.nMaxFile = drivepage::kNodeFileNameCharacters;
  open.lpstrInitialDir = m_strNodeFileFolder.GetString();
  open.lpstrTitle = title.GetString();
  open.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!GetOpenFileNameW(&open)) return 0;
  const CString file(chosen.data());
  if (path != nullptr) *path = file;
  FolderOfNodeFile(file, &m_strNodeFileFolder);
  return 1;
}

int CPVBaseDrivePage::OnFileSaveAs(CString* path, CString* extension, int filterSelector) {
  CNodeFileSaveAsExtDlg dialog(path != nullptr ? path->GetString() : u"", this, filterSelector != 0 ? TRUE : FALSE);
  dialog.m_ofn.lpstrInitialDir = m_strNodeFileFolder.GetString();
  if (dialog.DoModal() != IDOK) return 0;
  const CString chosen = dialog.GetPathName();
  const CString chosenExtension = dialog.GetFileExt();
  if (path != nullptr) *path = chosen;
  if (extension != nullptr) *extension = chosenExtension;
  // Longer names than the export's own buffers hold are refused rather than cut, and the user is told so: a
  // refusal that looked like a cancel would leave them believing the file was written.
  if (chosen.GetLength() > drivepage::kNodeFileMaxPath || chosenExtension.GetLength() > drivepage::kNodeFileMaxExtension) {
    CString longestPath, longestExtension;
    longestPath.Format(u"%d", drivepage::kNodeFileMaxPath);
    longestExtension.Format(u"%d", drivepage::kNodeFileMaxExtension);
    ReportFileNotExported(chosen, drivepage::InsertTexts(LoadResourceText(drivepage::kStrExportNameTooLong),
                                                         {longestPath, longestExtension}));
    return 0;
  }
  FolderOfNodeFile(chosen, &m_strNodeFileFolder);
  return 1;
}
