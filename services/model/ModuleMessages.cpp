// Warnings, errors and notes about the module for the user: collected for the host's validation while a
// project is imported or converted, written to the host's output window otherwise.
#include "model/DriveInterface.h"

namespace {

// Whether `text` already stands in `collected` as whole lines of its own.
bool HoldsLines(const CString& collected, const CString& text) {
  const std::u16string_view all(collected.GetString(), collected.GetLength());
  const std::u16string_view wanted(text.GetString(), text.GetLength());
  for (size_t at = all.find(wanted); at != std::u16string_view::npos; at = all.find(wanted, at + 1)) {
    const size_t end = at + wanted.size();
    const bool startsLine = at == 0 || all[at - 1] == u'\n';
    const bool endsLine = end == all.size() || all[end] == u'\n';
    if (startsLine && endsLine) return true;
  }
  return false;
}

void Collect(CString& collected, const CString& text) {
  if (HoldsLines(collected, text)) return;
  if (!collected.IsEmpty()) collected += u"\n";
  collected += text;
}

}  // namespace

void CDriveInterface::ReportMessage(int nKind, const CString& csText) {
  if (IsImportingOrConverting()) {
    if (nKind == 1) Collect(m_csImportWarnings, csText);
    if (nKind == 2) Collect(m_csImportErrors, csText);
    return;
  }
  UINT format = 0;
  const char16_t* english = nullptr;
  switch (nKind) {
    case 1:
      format = 183;
      english = u"Warning (%s): %s";
      break;
    case 2:
      format = 182;
      english = u"Error (%s): %s";
      break;
    case 3:
      format = 184;
      english = u"%s: %s";
      break;
    default:
      return;
  }
  CString name = u"...";
  CComBSTR userName;
  if (m_pNotRefcountedIModule != nullptr && SUCCEEDED(m_pNotRefcountedIModule->get_UserName(&userName)))
    name = userName.m_str != nullptr ? userName.m_str : u"";
  CString line;
  line.Format(LoadModelString(format, english), name, csText);
  WriteOutputMessage(line);
}

void CDriveInterface::WriteOutputMessage(const CString& csText) {
  if (!m_bViewOpen || m_pOutputWndWriter == nullptr) return;
  m_pOutputWndWriter->Show(true);
  m_pOutputWndWriter->Write(csText);
}
