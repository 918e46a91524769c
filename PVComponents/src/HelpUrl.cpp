#include "PVComponents/TextUtilities.h"
#include "kpl/afx.h"

namespace {
// Neutral until a deployment sets its own page in the profile.
constexpr const WCHAR* kDefaultHelpUrl = u"https://www.example.com/controller-software/";
}  // namespace

BOOL OpenHelpUrl(const CString& address) {
  CString target = address;
  if (target.IsEmpty()) {
    CWinApp* app = AfxGetApp();
    target = app != nullptr ? app->GetProfileString(u"Settings", u"HelpUrl", kDefaultHelpUrl) : CString(kDefaultHelpUrl);
    if (target.IsEmpty()) target = kDefaultHelpUrl;
  }
  // Owned by the application's main window once the host has one; none is known at this level yet.
  HINSTANCE result = ShellExecuteW(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32 ? TRUE : FALSE;
}
