// Umbrella header of the class-library subset: CString, CObject and run-time classes, exceptions,
// collections, module state and the application object, windows, messages and message maps, dialogs, drawing
// objects, device contexts and metrics, controls.
#pragma once
#include "kpl/win32.h"
#include "kpl/text/cstring.h"
#include "kpl/ui/app.h"
#include "kpl/ui/collections.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/module_state.h"
#include "kpl/ui/object.h"
#include "kpl/ui/clipboard.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/dialog.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/filedlg.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/help.h"
#include "kpl/ui/input.h"
#include "kpl/ui/menu.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/msgbox.h"
#include "kpl/ui/msgmap.h"
#include "kpl/ui/window.h"
#include "kpl/ui/wnd.h"
#if __has_include("kpl/gfx/gfx.h")
#include "kpl/gfx/gfx.h"
#include "kpl/gfx/afxgdi.h"
#include "kpl/gfx/afximage.h"
#endif
#if __has_include("kpl/ui/controls_afx.h")
#include "kpl/ui/controls.h"
#include "kpl/ui/controls_afx.h"
#endif
#if __has_include("kpl/grid/grid.h")
#include "kpl/grid/grid.h"
#endif
#if __has_include("kpl/controls/treectrl.h")
#include "kpl/ui/animate.h"
#include "kpl/controls/imagelist.h"
#include "kpl/controls/toolbar.h"
#include "kpl/controls/treectrl.h"
#endif
