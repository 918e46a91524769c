// Arbitrary bytes as UTF-16 code units for the "HelpFile" value of a panel's extended info and for the relative
// help path the host hands the module definition plug-in: each help file path is empty, or lies below the
// program files folder with no component that leads back out of it.
#include <cstdint>
#include <cstdlib>

#include "ModDefCore/ModDefWinApp.h"
#include "PVComponents/FilePath.h"
#include "PVComponents/PVPanel.h"

namespace {

void CheckBelowFolder(const CString& path, const CString& folder) {
  if (path.IsEmpty()) return;
  if (path.Left(folder.GetLength()) != folder) std::abort();
  const CString rest = path.Mid(folder.GetLength());
  if (rest.Find(u':') >= 0) std::abort();
  int start = 0;
  for (int i = 0; i <= rest.GetLength(); ++i) {
    if (i == rest.GetLength() || rest[i] == u'\\' || rest[i] == u'/') {
      CString component = rest.Mid(start, i - start);
      component.Trim();
      component.Remove(u'.');
      component.Remove(u' ');
      if (i > start && component.IsEmpty() && rest.Mid(start, i - start).Find(u"..") >= 0) std::abort();
      start = i + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString value;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const WCHAR c = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    value += c;
  }
  static const CString folder = [] {
    CString path;
    GetShellFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, &path);
    return path + u"\\";
  }();
  CheckBelowFolder(PanelHelpFilePath(value, 1033), folder);
  CheckBelowFolder(CKplModDefWinApp::BuildHelpFilePath(value, 1031), folder);
  return 0;
}
