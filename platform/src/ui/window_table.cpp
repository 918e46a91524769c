// The table of window records and the accessors the other files of the window manager share.
#include "ui/window_table.h"

#include <algorithm>
#include <set>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/test/driver.h"

namespace kpl::ui {
namespace {

struct Table {
  std::mutex lock;
  std::map<uint32_t, std::unique_ptr<WindowRecord>> windows;
  std::vector<HWND> topLevel;  // top first
  // The windows built from each dialog template, in the order of `windows`: a test looks for a template's
  // window at every turn of its pump, and a process may hold a window or more for each of thousands of modules.
  std::map<UINT, std::set<uint32_t>> byTemplate;
  // The windows of each thread, in the order of `windows`: a thread that ends forgets its own windows, and the
  // process may hold thousands of others (a hidden window for each drive module of a project).
  std::map<DWORD, std::set<uint32_t>> byThread;
};

Table& WindowTableTheTable() {
  static Table* table = new Table;  // never destroyed: threads may still look windows up at exit
  return *table;
}

template <class Key>
void ForgetIndexedLocked(std::map<Key, std::set<uint32_t>>& index, Key key, uint32_t id) {
  const auto it = index.find(key);
  if (it == index.end()) return;
  it->second.erase(id);
  if (it->second.empty()) index.erase(it);
}

template <class Key>
std::vector<HWND> IndexedWindowsLocked(const std::map<Key, std::set<uint32_t>>& index, Key key) {
  std::vector<HWND> found;
  if (const auto it = index.find(key); it != index.end())
    for (const uint32_t id : it->second) found.push_back(HwndFromId(id));
  return found;
}

}  // namespace

std::mutex& TableLock() { return WindowTableTheTable().lock; }

WindowRecord* Lookup(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto& windows = WindowTableTheTable().windows;
  auto it = windows.find(IdFromHwnd(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

std::vector<HWND> AllWindowsLocked() {
  std::vector<HWND> all;
  for (const auto& entry : WindowTableTheTable().windows) all.push_back(HwndFromId(entry.first));
  return all;
}

std::vector<HWND>& TopLevelLocked() { return WindowTableTheTable().topLevel; }

std::vector<HWND> WindowsOfTemplateLocked(UINT templateId) {
  return IndexedWindowsLocked(WindowTableTheTable().byTemplate, templateId);
}

std::vector<HWND> WindowsOfThreadLocked(DWORD threadId) {
  return IndexedWindowsLocked(WindowTableTheTable().byThread, threadId);
}

DWORD WindowThread(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  return record == nullptr ? 0 : record->threadId;
}

WNDPROC WindowProcOf(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  return record == nullptr ? nullptr : record->proc;
}

namespace {
thread_local uint64_t t_windowCalls = 0;
}  // namespace

uint64_t WindowCallsOnThisThread() { return t_windowCalls; }

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ++t_windowCalls;
  WNDPROC proc = WindowProcOf(hwnd);
  if (proc == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return proc(hwnd, message, wParam, lParam);
}

bool IsSelfOrDescendantLocked(HWND ancestor, HWND hwnd) {
  for (WindowRecord* record = Lookup(hwnd); record != nullptr;) {
    if (HwndFromId(record->id) == ancestor) return true;
    if ((record->style & WS_CHILD) == 0) return false;
    record = Lookup(record->parent);
  }
  return false;
}

bool ScreenOriginLocked(HWND hwnd, POINT* origin) {
  POINT total{0, 0};
  for (WindowRecord* r = Lookup(hwnd); r != nullptr;) {
    total.x += r->rect.left;
    total.y += r->rect.top;
    if ((r->style & WS_CHILD) == 0) {
      *origin = total;
      return true;
    }
    r = Lookup(r->parent);
  }
  return false;
}

void RestyleLocked(WindowRecord& record, DWORD style) {
  const DWORD before = record.style;
  record.style = style;
  HWND self = HwndFromId(record.id);
  const bool becomesChild = (before & WS_CHILD) == 0 && (style & WS_CHILD) != 0;
  const bool becomesTopLevel = (before & WS_CHILD) != 0 && (style & WS_CHILD) == 0;
  if (becomesChild && Lookup(record.owner) != nullptr) {
    // A top-level window made a child becomes its owner's child (the class library's panels are made so).
    POINT origin{0, 0};
    ScreenOriginLocked(record.owner, &origin);
    OffsetRect(&record.rect, -origin.x, -origin.y);
    std::erase(WindowTableTheTable().topLevel, self);
    record.parent = record.owner;
    SetOwnerLocked(record, nullptr);
    Lookup(record.parent)->children.push_back(self);
  } else if (becomesChild) {
    record.style &= ~WS_CHILD;  // without a window to belong to it stays top-level
  } else if (becomesTopLevel) {
    POINT origin{0, 0};
    record.style = before;
    ScreenOriginLocked(self, &origin);
    record.style = style;
    record.rect = RECT{origin.x, origin.y, origin.x + record.rect.right - record.rect.left,
                       origin.y + record.rect.bottom - record.rect.top};
    if (WindowRecord* parent = Lookup(record.parent)) std::erase(parent->children, self);
    HWND top = record.parent;
    while (WindowRecord* r = Lookup(top)) {
      if ((r->style & WS_CHILD) == 0) break;
      top = r->parent;
    }
    SetOwnerLocked(record, top);
    record.parent = nullptr;
    WindowTableTheTable().topLevel.insert(WindowTableTheTable().topLevel.begin(), self);
  }
}

namespace {
void CollectLocked(HWND hwnd, std::vector<HWND>& out) {
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) return;
  out.push_back(hwnd);
  for (HWND child : record->children) CollectLocked(child, out);
}
}  // namespace

std::vector<HWND> SelfAndDescendants(HWND hwnd) {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> guard(TableLock());
  CollectLocked(hwnd, out);
  return out;
}

void SetTemplateOrigin(HWND hwnd, UINT templateId, const std::string& deliverable) {
  WithWindow(hwnd, [&](WindowRecord& r) {
    Table& t = WindowTableTheTable();
    if (r.templateId != 0) ForgetIndexedLocked(t.byTemplate, r.templateId, r.id);
    r.templateId = templateId;
    if (templateId != 0) t.byTemplate[templateId].insert(r.id);
    r.deliverable = deliverable;
  });
}

ControlState* GetControlState(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  return record == nullptr ? nullptr : record->control.get();
}

void SetControlState(HWND hwnd, std::unique_ptr<ControlState> state) {
  std::unique_ptr<ControlState> old;  // deleted without the lock
  std::lock_guard<std::mutex> guard(TableLock());
  WindowRecord* record = Lookup(hwnd);
  if (record == nullptr) return;
  old = std::move(record->control);
  record->control = std::move(state);
}

int CheckState(HWND hwnd) {
  int state = 0;
  WithWindow(hwnd, [&](WindowRecord& r) { state = r.checked; });
  return state;
}

void SetCheckState(HWND hwnd, int state) {
  WithWindow(hwnd, [&](WindowRecord& r) { r.checked = state; });
}

// Under the lock: unlinks the record from its parent (or the top-level list) and from the table, and hands it
// over so that its control state is deleted without the lock.
std::unique_ptr<WindowRecord> UnlinkLocked(HWND hwnd) {
  Table& t = WindowTableTheTable();
  auto it = t.windows.find(IdFromHwnd(hwnd));
  if (it == t.windows.end()) return nullptr;
  std::unique_ptr<WindowRecord> record = std::move(it->second);
  t.windows.erase(it);
  if (record->templateId != 0) ForgetIndexedLocked(t.byTemplate, record->templateId, IdFromHwnd(hwnd));
  ForgetIndexedLocked(t.byThread, record->threadId, IdFromHwnd(hwnd));
  if (WindowRecord* parent = (record->style & WS_CHILD) != 0 ? Lookup(record->parent) : nullptr)
    std::erase(parent->children, hwnd);
  std::erase(t.topLevel, hwnd);
  if (record->cls != nullptr) --record->cls->liveWindows;
  SetOwnerLocked(*record, nullptr);
  SetLibraryOwnerLocked(*record, nullptr);
  // The windows it owned forget it: only those, never a walk over the whole table.
  CountDestroyVisitsLocked(1 + record->owned.size() + record->libraryOwned.size());
  for (HWND owned : record->owned)
    if (WindowRecord* r = Lookup(owned)) r->owner = nullptr;
  for (HWND owned : record->libraryOwned)
    if (WindowRecord* r = Lookup(owned)) r->libraryOwner = nullptr;
  return record;
}

namespace {
// The owner field `field` of `record` made `owner`, with `list` the owners' lists of owned windows.
void ReownLocked(WindowRecord& record, HWND WindowRecord::*field, std::set<HWND> WindowRecord::*list, HWND owner) {
  const HWND self = HwndFromId(record.id);
  if (WindowRecord* old = Lookup(record.*field)) (old->*list).erase(self);
  record.*field = owner;
  if (WindowRecord* now = Lookup(owner)) (now->*list).insert(self);
}

uint64_t g_destroyVisits = 0;  // under the table lock
}  // namespace

void SetOwnerLocked(WindowRecord& record, HWND owner) {
  ReownLocked(record, &WindowRecord::owner, &WindowRecord::owned, owner);
}

void SetLibraryOwnerLocked(WindowRecord& record, HWND owner) {
  ReownLocked(record, &WindowRecord::libraryOwner, &WindowRecord::libraryOwned, owner);
}

void CountDestroyVisitsLocked(size_t records) { g_destroyVisits += records; }

uint32_t NextWindowIdLocked() {
  static uint32_t next = 0x00010010;
  uint32_t id = next;
  next += 2;
  return id;
}

void InsertLocked(std::unique_ptr<WindowRecord> record) {
  Table& t = WindowTableTheTable();
  HWND hwnd = HwndFromId(record->id);
  if ((record->style & WS_CHILD) != 0) {
    if (WindowRecord* parent = Lookup(record->parent)) parent->children.push_back(hwnd);
  } else {
    t.topLevel.insert(t.topLevel.begin(), hwnd);
  }
  if (record->cls != nullptr) ++record->cls->liveWindows;
  t.byThread[record->threadId].insert(record->id);
  t.windows.emplace(record->id, std::move(record));
}

}  // namespace kpl::ui

uint64_t kpl::test::windowRecordsVisitedByDestroy() {
  std::lock_guard<std::mutex> guard(kpl::ui::TableLock());
  return kpl::ui::g_destroyVisits;
}

extern "C" BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> guard(kpl::ui::TableLock());
  return kpl::ui::Lookup(hwnd) != nullptr ? TRUE : FALSE;
}

extern "C" DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  DWORD thread = kpl::ui::WindowThread(hwnd);
  if (thread != 0 && processId != nullptr) *processId = GetCurrentProcessId();
  return thread;
}
