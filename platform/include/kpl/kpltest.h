// Test control of the platform: journal, injected failures, clock. For tests and drivehost only.
#pragma once
#include "kpl/win32.h"
#include "kpl/test/faults.h"
#if __has_include("kpl/test/clock.h")
#include "kpl/test/clock.h"
#endif
#if __has_include("kpl/test/registry.h")
#include "kpl/test/registry.h"
#endif
#if __has_include("kpl/test/files.h")
#include "kpl/test/files.h"
#endif
#if __has_include("kpl/res/testing.h")
#include "kpl/res/testing.h"
#endif
#if __has_include("kpl/test/process.h")
#include "kpl/test/process.h"
#endif
#if __has_include("kpl/test/com.h")
#include "kpl/test/com.h"
#endif
#if __has_include("kpl/test/grid_view.h")
#include "kpl/test/grid_view.h"
#endif
#if __has_include("kpl/test/driver.h")
#include "kpl/test/driver.h"
#endif
#if __has_include("kpl/test/tree_view.h")
#include "kpl/test/draw.h"
#include "kpl/test/tree_view.h"
#endif
#if __has_include("kpl/test/ui_script.h")
#include "kpl/test/ui_script.h"
#endif
