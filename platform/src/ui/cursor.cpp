// The virtual cursor: its position (moved by the UI driver and SetCursorPos), its shape, and the wait-cursor
// count.
#include <algorithm>
#include <map>
#include <mutex>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/res/resource.h"
#include "kpl/ui/input.h"
#include "kpl/ui/window.h"

namespace kpl::ui {
namespace {

// The handle behind a system cursor; it stays in the handle table for the life of the process.
class CursorObject : public KernelObject {
 public:
  // Keeps the virtual cursor's position, shape and wait count in one locked state for the process.
  // LoadCursorW hands out handles for a fixed set of system ids, made on first use and then
  // reused, and SetCursor swaps the shape. DoWaitCursor counts nested waits: the first saves the
  // shape and shows the wait cursor, the last puts the saved shape back. SystemCursorLocked must
  // be called with the state's lock held.
  explicit CursorObject(WORD id) : id_(id) {}
  const char* Kind() const override { return "cursor"; }
  WORD id() const { return id_; }

 private:
  WORD id_;
};

struct CursorState {
  std::mutex lock;
  std::map<WORD, HCURSOR> system;
  HCURSOR current = nullptr;
  POINT position{KPL_SCREEN_WIDTH / 2, KPL_SCREEN_HEIGHT / 2};
  int waitCount = 0;
  // Meaningful only while waitCount is above zero.
  HCURSOR beforeWait = nullptr;
};

CursorState& TheCursor() {
  static auto* state = new CursorState;
  return *state;
}

bool IsSystemCursorId(WORD id) {
  switch (id) {
    case 32512: case 32513: case 32514: case 32515: case 32516: case 32640: case 32641: case 32642: case 32643:
    case 32644: case 32645: case 32646: case 32648: case 32649: case 32650: case 32651:
      return true;
    default:
      return false;
  }
}

HCURSOR SystemCursorLocked(CursorState& s, WORD id) {
  auto it = s.system.find(id);
  // The same id gives the same handle each time, so handles can be compared to tell shapes apart.
  if (it != s.system.end()) return it->second;
  auto handle = reinterpret_cast<HCURSOR>(handles::Insert(std::make_shared<CursorObject>(id)));
  s.system[id] = handle;
  return handle;
}

}  // namespace

void DoWaitCursor(int delta) {
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  const int before = s.waitCount;
  // Any positive or negative delta counts as one step, and the floor of zero ignores a surplus
  // end. The calls 1, 1, -1, -1 give counts of 1, 2, 1, 0.
  s.waitCount = delta == 0 ? s.waitCount : std::max(0, s.waitCount + (delta > 0 ? 1 : -1));
  // Only the step from 0 saves the shape; a nested begin would save the wait cursor itself and the
  // old shape would be lost.
  if (before == 0 && s.waitCount > 0) {
    s.beforeWait = s.current;
    s.current = SystemCursorLocked(s, 32514);
  } else if (s.waitCount > 0 && delta == 0) {
    s.current = SystemCursorLocked(s, 32514);  // restore after a box changed it
  } else if (before > 0 && s.waitCount == 0) {
    // The shape from before the wait returns, even if SetCursor chose another one during it.
    s.current = s.beforeWait;
  }
}

int WaitCursorCount() {
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.waitCount;
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  // The cast above keeps only the low 16 bits, so IS_INTRESOURCE is needed to turn away a string
  // pointer whose low bits happen to equal a system id.
  if (instance != nullptr || !IS_INTRESOURCE(name) || !IsSystemCursorId(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  return SystemCursorLocked(s, id);
}

extern "C" HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  HCURSOR old = s.current;
  // The handle is stored as given, null included, and GetCursor then returns it.
  s.current = cursor;
  return old;
}

extern "C" HCURSOR GetCursor() {
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.current;
}

extern "C" BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  *point = s.position;
  return TRUE;
}

extern "C" BOOL SetCursorPos(int x, int y) {
  CursorState& s = TheCursor();
  std::lock_guard<std::mutex> guard(s.lock);
  // The position stays on the screen: an x of -5 becomes 0, and an x of KPL_SCREEN_WIDTH becomes
  // the last column, one less.
  s.position = POINT{std::clamp(x, 0, KPL_SCREEN_WIDTH - 1), std::clamp(y, 0, KPL_SCREEN_HEIGHT - 1)};
  return TRUE;
}
