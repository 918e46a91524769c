// Window classes: the system classes (built in, found by name everywhere) and the classes modules register.
#include <algorithm>
#include <map>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/ui/dialog_api.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Class names compare without regard to ASCII letter case.
std::u16string Folded(std::u16string_view name) {
  // Letters a to z become upper case and other characters stay, so "Button" and "BUTTON" give the
  // same key.
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

// The precedence is kept so that a later registration of the same name can tell whether it may
// replace this entry.
struct SystemEntry {
  std::shared_ptr<WindowClass> cls;
  ClassPrecedence precedence;
};

// Under TableLock().
struct Classes {
  std::map<std::u16string, SystemEntry> system;             // by folded name
  std::vector<std::shared_ptr<WindowClass>> registered;     // modules' classes
  // One counter serves system and registered classes alike, so a number drawn for one kind is not
  // drawn again for the other.
  ATOM nextAtom = 0xC000;
};

// Created on first use and never destroyed, so the tables stay usable during static initialisation
// and shutdown.
Classes& TheClasses() {
  static Classes* classes = new Classes;
  return *classes;
}

// The dialog class's atom, as Windows numbers it ("#32770").
constexpr ATOM kDialogAtom = 0x8002;

// The caller holds TableLock() and passes a name already folded. Without exactInstance, the
// earliest remaining registration of that name wins.
std::shared_ptr<WindowClass> FindRegisteredLocked(std::u16string_view folded, HINSTANCE instance, bool exactInstance) {
  for (const auto& cls : TheClasses().registered)
    if (Folded(cls->name) == folded && (!exactInstance || cls->instance == instance)) return cls;
  return nullptr;
}

}  // namespace

// A Basic entry gives way to a later registration of either precedence. A Full entry stays: a
// second Full is journaled, and a later Basic is dropped silently.
void RegisterSystemClass(const SystemClass& spec, ClassPrecedence precedence) {
  if (spec.name == nullptr || spec.proc == nullptr) return;
  auto cls = std::make_shared<WindowClass>();
  cls->name = spec.name;
  cls->proc = spec.proc;
  cls->style = spec.style;
  cls->windowExtraBytes = std::max(0, spec.windowExtraBytes);
  cls->system = true;
  // Carried out of the locked block so that Journal is called after the table lock is released.
  bool duplicate = false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    Classes& classes = TheClasses();
    const std::u16string key = Folded(cls->name);
    cls->atom = key == u"#32770" ? kDialogAtom : classes.nextAtom++;
    auto it = classes.system.find(key);
    if (it == classes.system.end() || it->second.precedence == ClassPrecedence::Basic) {
      // The replacement inherits the old atom, so atoms already handed out still find the class.
      // If the Basic entry got 0xC000, the new one draws 0xC001 but ends up with 0xC000.
      if (it != classes.system.end()) cls->atom = it->second.cls->atom;
      classes.system[key] = SystemEntry{cls, precedence};
    } else if (precedence == ClassPrecedence::Full) {
      duplicate = true;
    }
  }
  if (duplicate) Journal("window", "RegisterSystemClass", cls->name + u" registered twice; the second is ignored");
}

// A value that fits in 16 bits is an atom; a larger one is a string pointer. Looking up an atom
// takes TableLock(), so the caller must not already hold that mutex. Null or an unknown atom gives
// an empty name.
std::u16string ClassNameFromArgument(LPCWSTR name) {
  if (name == nullptr) return {};
  if ((reinterpret_cast<uintptr_t>(name) >> 16) != 0) return std::u16string(name);
  const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  std::lock_guard<std::mutex> guard(TableLock());
  for (const auto& entry : TheClasses().system)
    if (entry.second.cls->atom == atom) return entry.second.cls->name;
  for (const auto& cls : TheClasses().registered)
    if (cls->atom == atom) return cls->name;
  return {};
}

bool IsSystemClassName(std::u16string_view className, const char16_t* systemName) {
  return Folded(className) == Folded(systemName);
}

std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
  // Resolved before locking, because ClassNameFromArgument may lock the same mutex.
  const std::u16string folded = Folded(ClassNameFromArgument(name));
  if (folded.empty()) return nullptr;
  std::lock_guard<std::mutex> guard(TableLock());
  // The module's own classes, then global ones, then the system's, then another module's of that name.
  if (auto cls = FindRegisteredLocked(folded, instance, true)) return cls;
  for (const auto& cls : TheClasses().registered)
    if (Folded(cls->name) == folded && (cls->style & CS_GLOBALCLASS) != 0) return cls;
  auto it = TheClasses().system.find(folded);
  if (it != TheClasses().system.end()) return it->second.cls;
  return FindRegisteredLocked(folded, instance, false);
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The class name must be non-empty text; an atom, recognised by its zero upper bits, is refused.
  if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
      (reinterpret_cast<uintptr_t>(wc->lpszClassName) >> 16) == 0 || wc->lpszClassName[0] == 0 ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->classExtraBytes = wc->cbClsExtra;
  cls->windowExtraBytes = wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  // hIconSm is read only when cbSize says the caller's structure is long enough to contain it.
  cls->iconSmall = wc->cbSize >= sizeof(WNDCLASSEXW) ? wc->hIconSm : nullptr;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  if (wc->lpszMenuName != nullptr && (reinterpret_cast<uintptr_t>(wc->lpszMenuName) >> 16) != 0)
    cls->menuName = wc->lpszMenuName;
  std::lock_guard<std::mutex> guard(TableLock());
  Classes& classes = TheClasses();
  // Names are unique per module: another instance or a system class may have the same one. The
  // lock stays held through push_back, so two threads cannot both register it.
  if (FindRegisteredLocked(Folded(cls->name), cls->instance, true) != nullptr) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  cls->atom = classes.nextAtom++;
  classes.registered.push_back(cls);
  return cls->atom;
}

extern "C" ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance, wc->hIcon,        wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

extern "C" BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  const std::u16string name = ClassNameFromArgument(className);
  std::lock_guard<std::mutex> guard(TableLock());
  auto& registered = TheClasses().registered;
  const std::u16string folded = Folded(name);
  // Only modules' classes are searched, so a system class cannot be removed; its name fails as not
  // existing unless this module registered one like it.
  auto it = std::find_if(registered.begin(), registered.end(), [&](const auto& cls) {
    return Folded(cls->name) == folded && cls->instance == instance;
  });
  if (name.empty() || it == registered.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if ((*it)->liveWindows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  registered.erase(it);
  return TRUE;
}

extern "C" BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc) {
  std::shared_ptr<WindowClass> cls = FindClass(className, instance);
  if (cls == nullptr || wc == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  wc->cbClsExtra = cls->classExtraBytes;
  wc->cbWndExtra = cls->windowExtraBytes;
  wc->hInstance = cls->instance;
  wc->hIcon = cls->icon;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  wc->lpszMenuName = nullptr;
  // The caller gets its own argument back, atom or pointer, so no pointer into the table is handed
  // out.
  wc->lpszClassName = className;
  if (wc->cbSize >= sizeof(WNDCLASSEXW)) wc->hIconSm = cls->iconSmall;
  return TRUE;
}

extern "C" int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  std::u16string name;
  if (!WithWindow(hwnd, [&](WindowRecord& r) { name = r.cls->name; })) return 0;
  if (buffer == nullptr || size <= 0) return 0;
  // One place is kept for the terminator: "Button" with size 4 becomes "But" and returns 3, and
  // size 1 gives an empty string and 0.
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}
