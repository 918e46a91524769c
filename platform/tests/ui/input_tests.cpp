// Keyboard state, the characters keys type, the virtual cursor, the clipboard and global memory.
#include "window_support.h"

namespace {

// Releases all keys after each test, since the keyboard state is not tied to a window and a key
// left down would reach the next test.
class Input : public uitest::WindowTest {
 protected:
  void TearDown() override {
    BYTE none[256] = {};
    SetKeyboardState(none);
    WindowTest::TearDown();
  }
};

TEST_F(Input, KeysTakenFromTheQueueChangeTheKeyStateAndTypeCharacters) {
  HWND hwnd = Own(uitest::MakeWindow());
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  // Posting only queues the keys. Shift is down when A is taken from the queue and up again before
  // B, hence "Ab".
  PostMessageW(hwnd, WM_KEYDOWN, VK_SHIFT, 0);
  PostMessageW(hwnd, WM_KEYDOWN, 'A', 0);
  PostMessageW(hwnd, WM_KEYUP, VK_SHIFT, 0);
  PostMessageW(hwnd, WM_KEYDOWN, 'B', 0);
  PostMessageW(hwnd, WM_KEYDOWN, VK_F1, 0);  // no character; F1 asks for help
  uitest::PumpPending();
  std::u16string typed;
  for (const auto& r : uitest::Recorder::Instance().Of(WM_CHAR)) typed += static_cast<char16_t>(r.wParam);
  EXPECT_EQ(typed, u"Ab");
  EXPECT_EQ(uitest::Recorder::Instance().Of(WM_HELP).size(), 1u);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  // B was pressed but never released, so it still counts as down.
  EXPECT_NE(GetAsyncKeyState('B') & 0x8000, 0);

  BYTE state[256] = {};
  // In the state array the high bit of a byte means down; GetKeyState reports the same fact as
  // 0x8000.
  state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
  WCHAR out[2];
  EXPECT_EQ(ToUnicode('V', 0, state, out, 2, 0), 1);
  EXPECT_EQ(out[0], 0x16);  // Ctrl+V
  state[VK_CONTROL] = 0;
  // The low bit is the toggle: Caps Lock is on without being held, which makes the Q below a
  // capital.
  state[VK_CAPITAL] = 0x01;
  EXPECT_EQ(ToUnicode('q', 0, state, out, 2, 0), 0);  // not a virtual key
  EXPECT_EQ(ToUnicode('Q', 0, state, out, 2, 0), 1);
  EXPECT_EQ(out[0], u'Q');
  EXPECT_EQ(ToUnicode(VK_HOME, 0, state, out, 2, 0), 0);
}

TEST_F(Input, CursorPositionShapeAndWaitCount) {
  EXPECT_TRUE(SetCursorPos(5000, -3));
  POINT p;
  GetCursorPos(&p);
  // The position is clamped to the virtual screen: 5000 becomes 1279, the last column of 1280, and
  // -3 becomes 0.
  EXPECT_EQ(CPoint(p), CPoint(1279, 0));
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  // The same handle each time, which lets the checks below compare cursors by handle.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  {
    CWaitCursor busy;
    EXPECT_EQ(kpl::ui::WaitCursorCount(), 1);
    EXPECT_EQ(GetCursor(), wait);
    {
      CWaitCursor nested;
      EXPECT_EQ(kpl::ui::WaitCursorCount(), 2);
    }
    // Ending the inner wait must not bring the arrow back; that happens when the count returns to
    // 0.
    EXPECT_EQ(GetCursor(), wait);
  }
  EXPECT_EQ(kpl::ui::WaitCursorCount(), 0);
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(Input, ClipboardTextTravelsInBothTextFormats) {
  HWND owner = Own(uitest::MakeWindow());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  ASSERT_TRUE(OpenClipboard(owner));
  EXPECT_EQ(GetOpenClipboardWindow(), owner);
  EXPECT_TRUE(EmptyClipboard());
  const char text[] = "caf\xE9";  // 1252
  // The size includes the terminator, 5 bytes in all, since the text is read back as a terminated
  // string.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  memcpy(GlobalLock(block), text, sizeof text);
  GlobalUnlock(block);
  // On success the clipboard owns the block, so the test does not free it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  bool otherThreadOpened = true;
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard is held by this thread, so an open from another one must fail. The join comes
  // before the flag is read.
  std::thread([&] { otherThreadOpened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherThreadOpened);
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"caf\u00E9");
  GlobalUnlock(wide);
  CloseClipboard();
  kpl::ui::SetClipboardText(u"pasted");
  OpenClipboard(nullptr);
  // The opposite direction: text set as wide is read in the narrow format.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "pasted");
  CloseClipboard();
}

TEST_F(Input, GlobalBlocksKeepTheirBytesUntilFreed) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 2048);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 2048u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  EXPECT_EQ(bytes[2047], 0);
  EXPECT_EQ(GlobalLock(block), bytes);
  // Two locks are held. The first unlock leaves one and returns true; the second returns false,
  // and NO_ERROR shows that this means unlocked, not failed.
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(GlobalFree(block), nullptr);
  // GlobalFree returns null on success and the handle on failure, so a second free is reported as
  // refused.
  EXPECT_EQ(GlobalFree(block), block);
  kpl::test::faults().failNext("GlobalAlloc", 1, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 16), nullptr);
}

}  // namespace
