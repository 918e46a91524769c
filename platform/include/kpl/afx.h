// Umbrella header of the class-library subset: CString, CObject and run-time classes, exceptions,
// collections, module state, the application object, drawing objects, device contexts and metrics.
#pragma once
#include "kpl/win32.h"
#include "kpl/text/cstring.h"
#include "kpl/ui/app.h"
#include "kpl/ui/collections.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/module_state.h"
#include "kpl/ui/object.h"
#if __has_include("kpl/gfx/gfx.h")
#include "kpl/gfx/gfx.h"
#include "kpl/gfx/afxgdi.h"
#endif
