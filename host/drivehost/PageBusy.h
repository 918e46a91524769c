// Whether the drive page still shows its busy animation: a comparison or transfer of the page runs (either engine),
// until the page's poll has seen its end.
#pragma once
#include <string_view>

#include "kpl/afx.h"

namespace host::drivehost {

inline bool PageShowsBusy(HWND page) {
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char16_t name[32] = {};
    if (GetClassNameW(child, name, 32) > 0 && std::u16string_view(name) == u"SysAnimate32" && IsWindowVisible(child))
      return true;
  }
  return false;
}

}  // namespace host::drivehost
