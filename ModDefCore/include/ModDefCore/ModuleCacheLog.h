// The trace of the module property cache and its COM adapters: errors at level 0, under one source name.
#pragma once
#include "kpl/kpllog.h"

inline void LogModuleCacheError(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"IModuleCache", function, line);
}
