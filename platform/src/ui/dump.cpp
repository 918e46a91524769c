// The window tree as stable text (kpl::test::dumpWindow): one line per window, indented by depth.
#include <cstdio>
#include <string>

#include "kpl/test/driver.h"
#include "ui/focus.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Writes a window and its descendants as text, parents before children in the order of the child
// list. dumpWindow finds the focus, takes the table lock and lets DumpLocked recurse with one
// shared output string. Optional parts such as id, hidden or focus appear only when they apply.
std::u16string Hex(DWORD value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
  return std::u16string(buffer, buffer + 10);
}

// Escaping line breaks keeps each window on one line, and escaping quotes and backslashes keeps
// the end of the text findable.
std::u16string Quoted(const std::u16string& text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default: out += c;
    }
  }
  return out + u"\"";
}

// Under the lock.
void DumpLocked(HWND hwnd, int depth, HWND focus, std::u16string& out) {
  // An unknown handle adds nothing, so dumpWindow returns an empty text for it.
  WindowRecord* r = Lookup(hwnd);
  if (r == nullptr) return;
  std::u16string line(static_cast<size_t>(depth) * 2, u' ');
  line += r->cls->name;
  if ((r->style & WS_CHILD) != 0) line += u" id=" + Number(static_cast<long long>(static_cast<int>(r->controlId)));
  line += u" " + Quoted(r->text);
  line += u" style=" + Hex(r->style);
  if (r->exStyle != 0) line += u" ex=" + Hex(r->exStyle);
  // Position, then size: a rect of 10, 20, 110, 45 prints as (10,20 100x25).
  line += u" (" + Number(r->rect.left) + u"," + Number(r->rect.top) + u" " + Number(r->rect.right - r->rect.left) +
          u"x" + Number(r->rect.bottom - r->rect.top) + u")";
  if ((r->style & WS_VISIBLE) == 0) line += u" hidden";
  if ((r->style & WS_DISABLED) != 0) line += u" disabled";
  if (r->checked != 0) line += u" checked=" + Number(r->checked);
  if (hwnd == focus) line += u" focus";
  if (r->templateId != 0) line += u" template=" + Number(r->templateId);
  // Runs while the table lock is held, before the line break, so the control's text joins this
  // line.
  if (r->control != nullptr) r->control->DumpState(line);
  out += line + u"\n";
  for (HWND child : r->children) DumpLocked(child, depth + 1, focus, out);
}

}  // namespace
}  // namespace kpl::ui

namespace kpl::test {

std::u16string dumpWindow(HWND hwnd) {
  using namespace kpl::ui;
  const DWORD thread = WindowThread(hwnd);
  const HWND focus = thread == 0 ? nullptr : FocusOfThread(thread);
  std::u16string out;
  std::lock_guard<std::mutex> guard(TableLock());
  DumpLocked(hwnd, 0, focus, out);
  return out;
}

}  // namespace kpl::test
