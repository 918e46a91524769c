// Finding a control of a window by id, also inside its child dialogs.
#pragma once
#include "kpl/ui/window.h"

namespace kpl::test::detail {

// The child of `parent` with that id, else the first one found inside its child dialogs (windows with
// WS_EX_CONTROLPARENT); null when there is none.
HWND FindControl(HWND parent, int id);

}  // namespace kpl::test::detail
