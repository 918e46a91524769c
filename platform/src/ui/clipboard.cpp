// The clipboard of the process: text in CF_UNICODETEXT and CF_TEXT (converted through CP_ACP on demand).
#include "kpl/ui/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/text/codepage.h"
#include "ui/global_memory.h"

namespace kpl::ui {
namespace {

// Keeps one process-wide set of memory blocks keyed by format, with an open state tied to a
// thread. GetClipboardData, SetClipboardData and EmptyClipboard need an earlier OpenClipboard on
// the same thread, which CloseClipboard ends; SetClipboardText and the format query work without
// it. Either text format can stand for the other: the query reports both when one is held, and
// GetClipboardData makes the missing one and stores it. The public functions hold the one lock for
// their whole run, so the helpers must be called with it held.
struct Clipboard {
  std::mutex lock;
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  std::map<UINT, HGLOBAL> data;  // blocks the clipboard owns
};

Clipboard& TheClipboard() {
  // Allocated once and not deleted, so a call made during static destruction still finds a live
  // lock and map.
  static auto* clipboard = new Clipboard;
  return *clipboard;
}

void EmptyLocked(Clipboard& c) {
  // The handles are removed before the entries, because the map is the only list here of the
  // blocks to give up.
  for (const auto& entry : c.data) handles::Remove(entry.second);
  c.data.clear();
}

bool OpenedByCaller(const Clipboard& c) { return c.open && c.openThread == GetCurrentThreadId(); }

// The text of a block: UTF-16 up to its NUL (or its end).
std::u16string WideTextOf(HGLOBAL memory) {
  auto block = FindGlobalBlock(memory);
  if (block == nullptr) return {};
  // The division drops an odd last byte: a block of 7 bytes gives 3 units.
  std::u16string text(block->bytes.size() / 2, u'\0');
  std::memcpy(text.data(), block->bytes.data(), text.size() * 2);
  // c_str() adds a NUL after the text, so the search stops even when the block holds none.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::string NarrowTextOf(HGLOBAL memory) {
  auto block = FindGlobalBlock(memory);
  if (block == nullptr) return {};
  std::string text(block->bytes.begin(), block->bytes.end());
  text.resize(std::strlen(text.c_str()));
  return text;
}

HGLOBAL WideBlock(std::u16string_view text) {
  std::u16string terminated(text);
  // The NUL is stored too: "hi" makes 3 units, 6 bytes, and an empty text still makes a block of 2
  // bytes.
  terminated.push_back(0);
  return NewGlobalBlock(terminated.data(), terminated.size() * 2);
}

}  // namespace

void SetClipboardText(std::u16string_view text) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  EmptyLocked(c);
  // The old contents are already gone here, so if no block can be made the clipboard stays empty.
  if (HGLOBAL block = WideBlock(text)) c.data[CF_UNICODETEXT] = block;
}

}  // namespace kpl::ui

using namespace kpl::ui;
using kpl::handles::Remove;

extern "C" BOOL OpenClipboard(HWND owner) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  // The thread that has it open may open it again. The newer owner window then replaces the older,
  // and a single CloseClipboard ends it, since nothing is counted.
  if (c.open && c.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.openThread = GetCurrentThreadId();
  c.openWindow = owner;
  return TRUE;
}

extern "C" BOOL CloseClipboard() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  c.open = false;
  c.openWindow = nullptr;
  return TRUE;
}

extern "C" BOOL EmptyClipboard() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  EmptyLocked(c);
  return TRUE;
}

extern "C" HWND GetOpenClipboardWindow() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  // Null has two meanings: the clipboard is closed, or it was opened with a null owner.
  return c.open ? c.openWindow : nullptr;
}

extern "C" BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (format == CF_TEXT || format == CF_UNICODETEXT)
    return c.data.count(CF_TEXT) != 0 || c.data.count(CF_UNICODETEXT) != 0 ? TRUE : FALSE;
  return c.data.count(format) != 0 ? TRUE : FALSE;
}

extern "C" HANDLE GetClipboardData(UINT format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto it = c.data.find(format);
  // The map keeps the handle it returns, so a later empty or replacement removes the block the
  // caller was given.
  if (it != c.data.end()) return it->second;
  // The other text format, converted once and kept.
  HGLOBAL made = nullptr;
  if (format == CF_UNICODETEXT && c.data.count(CF_TEXT) != 0) {
    made = WideBlock(kpl::text::WideFromAnsi(NarrowTextOf(c.data[CF_TEXT])));
  } else if (format == CF_TEXT && c.data.count(CF_UNICODETEXT) != 0) {
    std::string narrow = kpl::text::AnsiFromWide(WideTextOf(c.data[CF_UNICODETEXT]));
    // The extra byte is the NUL that c_str() guarantees after the text.
    made = NewGlobalBlock(narrow.c_str(), narrow.size() + 1);
  }
  if (made == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  c.data[format] = made;
  return made;
}

extern "C" HANDLE SetClipboardData(UINT format, HANDLE memory) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  // Checked before anything is replaced, so a bad handle leaves the contents as they were.
  if (FindGlobalBlock(memory) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A new text replaces both text forms.
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    for (UINT other : {CF_TEXT, CF_UNICODETEXT}) {
      auto it = c.data.find(other);
      // A block equal to the new one is spared, for example when a handle from GetClipboardData is
      // set again; removing it would take away the memory about to be stored.
      if (it != c.data.end() && it->second != memory) {
        Remove(it->second);
        c.data.erase(it);
      }
    }
  } else if (auto it = c.data.find(format); it != c.data.end() && it->second != memory) {
    Remove(it->second);
  }
  // From here the clipboard owns the block and removes it when it is emptied or the format is
  // replaced.
  c.data[format] = memory;
  return memory;
}
