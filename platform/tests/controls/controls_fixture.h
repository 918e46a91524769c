// A parent window that records what its controls tell it, for the control tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kpl/afx.h"
#include "kpl/kpltest.h"
#include "kpl/ui/controls.h"
#include "kpl/ui/controls_afx.h"

// Rectangles compare by their four edges.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace controlstest {

// One WM_COMMAND or WM_NOTIFY the parent received.
struct Notice {
  // Tells how the remaining fields were read, since the two messages carry their id and code in
  // different places.
  UINT message;  // WM_COMMAND or WM_NOTIFY
  int id;
  UINT code;
  // Both stay 0 for commands and for notifications of other kinds, and the comparison below
  // includes them.
  int a = 0, b = 0;  // NMUPDOWN iPos/iDelta, NMIPADDRESS iField/iValue
  bool operator==(const Notice&) const = default;
};

inline Notice Command(int id, UINT code) { return Notice{WM_COMMAND, id, code}; }
inline Notice Notify(int id, UINT code, int a, int b) { return Notice{WM_NOTIFY, id, code, a, b}; }

// Notification codes of the common controls are small negative numbers kept in an unsigned UINT,
// so the cast prints a short negative number instead of one near four billion.
inline std::ostream& operator<<(std::ostream& out, const Notice& n) {
  return out << (n.message == WM_COMMAND ? "command" : "notify") << "(" << n.id << ", " << static_cast<int>(n.code)
             << ", " << n.a << ", " << n.b << ")";
}

// Gives each test a fresh parent window and a clock that it moves itself. A test makes controls
// with Make, drives them by messages, and compares Take() with the notices it expects. The window
// procedure is static and has no fixture object at hand, so the notices and the answer live in
// function statics that SetUp must reset.
class ControlsTest : public ::testing::Test {
 protected:
  // Answers of the parent: return true with a result to answer a message instead of recording only.
  using Answer = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

  void SetUp() override {
    // A function static registers the class once per process. Registering the same name again for
    // the next test would fail, so later tests reuse the first result.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &ParentProc;
      wc.lpszClassName = u"KplControlsTestParent";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    Notices().clear();
    // Must be empty before the parent is created, because ParentProc consults it for messages sent
    // during creation too.
    TheAnswer() = nullptr;
    kpl::test::Clock::useManual(1'700'000'000'000);
    // Beeps() counts journal entries, so beeps of an earlier test must not remain.
    kpl::test::clearJournal();
    parent_ = CreateWindowExW(0, u"KplControlsTestParent", u"parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    // An answer may hold references to locals of the finished test, so it must not outlive it.
    TheAnswer() = nullptr;
    kpl::test::Clock::useReal();
  }

  // The rectangle gives edges, not a size: the default {10, 10, 110, 34} makes a window 100 wide
  // and 24 high. The id travels in the menu parameter, as Win32 wants for child windows, and comes
  // back in the notices. A failed creation is reported but null is still returned.
  HWND Make(const char16_t* cls, DWORD style, int id, const char16_t* text = u"", RECT at = {10, 10, 110, 34}) {
    HWND made = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top, at.right - at.left,
                                at.bottom - at.top, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                nullptr, nullptr);
    EXPECT_NE(made, nullptr) << "class " << std::string(cls, cls + std::u16string(cls).size());
    return made;
  }

  static std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
  }
  static Answer& TheAnswer() {
    static Answer answer;
    return answer;
  }
  // The notices so far, and forgets them.
  static std::vector<Notice> Take() {
    // Swapping leaves the shared list empty, so the next Take() returns just what came after this
    // one.
    std::vector<Notice> taken;
    taken.swap(Notices());
    return taken;
  }
  static int Beeps() {
    int beeps = 0;
    for (const auto& entry : kpl::test::journal())
      if (entry.api == "MessageBeep") ++beeps;
    return beeps;
  }
  static std::u16string Text(HWND hwnd) {
    // Texts longer than 511 characters come back cut, as one place is kept for the terminator.
    WCHAR buffer[512] = {};
    GetWindowTextW(hwnd, buffer, 512);
    return buffer;
  }
  static void Type(HWND hwnd, std::u16string_view chars) {
    // SendMessageW returns after the control has handled the character, so the effects can be
    // checked at once. No key-down messages are sent.
    for (char16_t c : chars) SendMessageW(hwnd, WM_CHAR, c, 1);
  }
  static void Click(HWND hwnd, int x, int y) {
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  HWND parent_ = nullptr;

 private:
  static LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) Notices().push_back(Command(LOWORD(wParam), HIWORD(wParam)));
    if (message == WM_NOTIFY) {
      // NMHDR is the first member of the larger notification records, so the code can be read
      // first and then decides which record lParam really points to.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      Notice notice{WM_NOTIFY, static_cast<int>(header->idFrom), header->code};
      if (header->code == UDN_DELTAPOS) {
        notice.a = reinterpret_cast<const NMUPDOWN*>(lParam)->iPos;
        notice.b = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
      } else if (header->code == IPN_FIELDCHANGED) {
        notice.a = reinterpret_cast<const NMIPADDRESS*>(lParam)->iField;
        notice.b = reinterpret_cast<const NMIPADDRESS*>(lParam)->iValue;
      }
      // The notice is stored before the answer runs, so it keeps the value the control proposed
      // even when the answer overwrites the record.
      if (header->code != TTN_GETDISPINFOW) Notices().push_back(notice);
    }
    LRESULT result = 0;
    // An answer that returns false may still have changed the record behind lParam; the message
    // then goes on to the default procedure.
    if (TheAnswer() && TheAnswer()(message, wParam, lParam, result)) return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

}  // namespace controlstest
