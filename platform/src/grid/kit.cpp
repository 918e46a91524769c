// The grid kit's life and its window class.
#include <atomic>

#include "grid/kit.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/grid/core.h"
#include "ui/control_state.h"

namespace kpl::grid {
namespace {

// 0: never started, 1: running, 2: terminated.
std::atomic<int> g_kitState{0};

// The grid window's own procedure; a CGXGridWnd that subclasses the window does the grid's work.
LRESULT CALLBACK GridWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const ui::SystemClassRegistrar kGridClass({GX_GRID_WINDOW_CLASS, &GridWindowProc, CS_DBLCLKS, 0},
                                          ui::ClassPrecedence::Full);

}  // namespace

void CheckKitAlive(const char* api) {
  if (g_kitState.load() == 2) Journal("grid", api, u"the grid kit was terminated");
}

}  // namespace kpl::grid

void GXInit() { kpl::grid::g_kitState.store(1); }

void GXForceTerminate() { kpl::grid::g_kitState.store(2); }
