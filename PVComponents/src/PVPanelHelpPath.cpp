// The help file path that a "HelpFile" value of a panel's extended info names: a file below the program files
// folder, never outside it.
#include "PVComponents/FilePath.h"
#include "PVComponents/PVPanel.h"

namespace {

// A path component of dots only (blanks aside), two or more: the file system reads it as the parent folder
// (trailing dots and blanks of a name are dropped there).
bool IsParentComponent(CString component) {
  component.Trim();
  if (component.GetLength() < 2) return false;
  for (int i = 0; i < component.GetLength(); ++i)
    if (component[i] != u'.' && component[i] != u' ') return false;
  return true;
}

// True when the value would lead out of the folder it is appended to: a parent component, a colon (a drive
// letter, a device or a stream name), or a leading slash (an absolute path in the other spelling).
bool LeavesFolder(const CString& value) {
  if (value.Find(u':') >= 0 || (!value.IsEmpty() && value[0] == u'/')) return true;
  int start = 0;
  const int length = value.GetLength();
  for (int i = 0; i <= length; ++i) {
    if (i == length || value[i] == u'\\' || value[i] == u'/') {
      if (IsParentComponent(value.Mid(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

CString PanelHelpFilePath(const CString& helpFileValue, LCID locale) {
  CString value = helpFileValue;
  value.TrimLeft(u'\\');
  if (LeavesFolder(value)) return CString();
  CString folder;
  if (FAILED(GetShellFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, &folder))) return CString();
  return folder + u"\\" + value + GetLocaleLanguageAbbreviation(locale) + u".chm";
}
