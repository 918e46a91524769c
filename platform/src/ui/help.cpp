// Help: HTML Help (journaled, opening nothing) and the application object's help commands.
#include "kpl/ui/help.h"

#include <cstdio>

#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/fs/files.h"
#include "kpl/res/resource.h"
#include "kpl/ui/input.h"
#include "kpl/ui/msgbox.h"
#include "kpl/ui/wnd.h"
#include "ui/dialog_build.h"


namespace {

// What HtmlHelpW answers: a handle standing for the help viewer's window (not a window of the table).
const HWND kHelpViewer = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFE0001));

std::u16string HelpEntry(LPCWSTR file, UINT command, DWORD_PTR data) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " command=0x%X data=%llu", command, static_cast<unsigned long long>(data));
  return (file == nullptr ? std::u16string() : std::u16string(file)) + kpl::Utf16FromUtf8(numbers);
}

// The window help is shown for: the thread's active window, else the main window.
HWND HelpOwner() {
  if (HWND active = GetActiveWindow()) return active;
  CWnd* main = AfxGetMainWnd();
  return main == nullptr ? nullptr : main->m_hWnd;
}

// The viewer opens only a help file that is there. "Help.chm::/topic.htm" and "Help.chm>window" name the
// file before the separator.
bool HelpFileExists(LPCWSTR file) {
  if (file == nullptr || *file == 0) return false;
  std::u16string name(file);
  const size_t topic = name.find(u"::");
  if (topic != std::u16string::npos) name.resize(topic);
  const size_t window = name.find(u'>');
  if (window != std::u16string::npos) name.resize(window);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

extern "C" HWND HtmlHelpW(HWND, LPCWSTR file, UINT command, DWORD_PTR data) {
  if (kpl::TakeFault("HtmlHelpW")) return nullptr;
  kpl::Journal("help", "HtmlHelpW", HelpEntry(file, command, data));
  return HelpFileExists(file) ? kHelpViewer : nullptr;
}

void CWinApp::OnHelp() {
  HWND target = kpl::ui::t_commandWindow != nullptr ? kpl::ui::t_commandWindow : HelpOwner();
  if (target != nullptr && ::SendMessageW(target, WM_COMMANDHELP, 0, 0) != 0) return;
  WinHelpInternal(0, HELP_FINDER);
}

void CWinApp::WinHelpInternal(DWORD_PTR data, UINT command) {
  if (m_eHelpType == afxHTMLHelp) HtmlHelp(data, command == HELP_CONTEXT ? HH_HELP_CONTEXT : HH_HELP_FINDER);
  else WinHelp(data, command);
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
  kpl::Journal("help", "WinHelp", HelpEntry(m_pszHelpFilePath, command, data));
}

void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
  if (::HtmlHelpW(HelpOwner(), m_pszHelpFilePath, command, data) == nullptr)
    AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP, MB_OK);
}

int CWinApp::DoMessageBox(LPCWSTR prompt, UINT type, UINT) {
  return ::MessageBoxW(HelpOwner(), prompt, m_pszAppName, type);
}

void CWinApp::DoWaitCursor(int delta) { kpl::ui::DoWaitCursor(delta); }
