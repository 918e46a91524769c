// The trace of the module definition director: errors at level 0, under one source name.
#pragma once
#include "kpl/kpllog.h"

inline void LogModDefDlgError(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"ModDefDlg", function, line);
}
