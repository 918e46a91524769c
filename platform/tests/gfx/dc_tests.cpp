/*
 * Checks the life and state of device contexts, first for the screen and memory, then for windows.
 * A context from GetDC ends with ReleaseDC and one from CreateCompatibleDC with DeleteDC; the
 * wrong call is refused and leaves the context usable. Colours, mode and selected objects belong
 * to one context and are gone once it ends. The wrapper classes are tested for ending their
 * context when they leave scope. The window tests add painting and dialog units, and each destroys
 * the window it made.
 */
#include "support.h"

namespace {

TEST(DeviceContexts, ScreenContextsAreReleasedOnceAndMemoryContextsDeletedOnce) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1280);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1024);
  EXPECT_FALSE(DeleteDC(screen));  // not a memory context: kept
  HDC memory = CreateCompatibleDC(screen);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, memory), 0);  // not from GetDC: kept
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // The dead handle is used on purpose from here on: a second release answers 0, a capability 0
  // and a compatible context null.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 0);
  EXPECT_EQ(CreateCompatibleDC(screen), nullptr);  // like a released context: nothing
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));
}

TEST(DeviceContexts, ANewContextHasTheSystemFontWhoseMetricsAreTheDialogBaseUnits) {
  HDC dc = GetDC(nullptr);
  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
  EXPECT_EQ(metrics.tmHeight, 16);
  EXPECT_EQ(metrics.tmAveCharWidth, 8);
  EXPECT_EQ(metrics.tmWeight, FW_BOLD);
  SIZE units = kpl::gfx::DialogBaseUnits(nullptr);
  EXPECT_EQ(units.cx, metrics.tmAveCharWidth);
  EXPECT_EQ(units.cy, metrics.tmHeight);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  ReleaseDC(nullptr, dc);
}

TEST(DeviceContexts, ColoursAndModeAreKeptPerContextAndAnswerThePreviousValue) {
  HDC a = GetDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  // Each setter answers the value it replaces, so the first call shows the default black and the
  // second the red just set.
  EXPECT_EQ(SetTextColor(a, RGB(255, 0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(a, RGB(0, 255, 0)), RGB(255, 0, 0));
  EXPECT_EQ(SetBkColor(a, GetSysColor(COLOR_BTNFACE)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkMode(a, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(a, 7), 0);  // no such mode: unchanged
  EXPECT_EQ(GetBkMode(a), TRANSPARENT);
  EXPECT_EQ(GetBkColor(a), RGB(240, 240, 240));
  EXPECT_EQ(GetTextColor(b), RGB(0, 0, 0));  // the other context is untouched

  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  HGDIOBJ stockBrush = SelectObject(a, brush);
  EXPECT_EQ(stockBrush, GetStockObject(WHITE_BRUSH));
  // A brush that is selected cannot be deleted. The same call succeeds after the release below.
  EXPECT_FALSE(DeleteObject(brush));
  ReleaseDC(nullptr, a);  // releasing deselects
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(SetTextColor(a, 0), CLR_INVALID);
  EXPECT_EQ(GetBkMode(a), 0);
  EXPECT_EQ(SelectObject(b, nullptr), nullptr);
  DeleteDC(b);
}

TEST(DeviceContexts, InjectedFailuresMakeNoContext) {
  struct Case { const char* api; HDC (*make)(); } cases[] = {
      {"GetDC", [] { return GetDC(nullptr); }},
      {"CreateCompatibleDC", [] { return CreateCompatibleDC(nullptr); }},
  };
  for (const Case& c : cases) {
    // The count of 1 spends the fault on the first call, so the second must succeed. Clearing the
    // last error beforehand keeps an older code from passing for the injected one.
    kpl::test::faults().failNext(c.api, 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(0);
    EXPECT_EQ(c.make(), nullptr) << c.api;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HDC made = c.make();
    EXPECT_NE(made, nullptr) << c.api;
    // The table does not say which kind of context was made. ReleaseDC answers 0 for a memory
    // context, which then goes to DeleteDC.
    if (!ReleaseDC(nullptr, made)) DeleteDC(made);
  }
}

TEST(DeviceContexts, TheWrapperSelectsThroughTemporaryWrappersAndDeletesItsMemoryContext) {
  HDC made = nullptr;
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // The raw handle is kept so that its deletion can be checked after the wrapper has left its
    // scope.
    made = dc.GetSafeHdc();
    CFont font;
    font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    CFont* previous = dc.SelectObject(&font);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->GetSafeHandle(), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(dc.GetTextExtent(CString(u"Wix")), CSize(9 + 4 + 7, 13));
    // DT_CALCRECT measures instead of drawing: the width shrinks from 100 to the text's 9 + 4 + 7
    // = 20, and the height 13 is returned.
    CRect rect(0, 0, 100, 0);
    EXPECT_EQ(dc.DrawText(CString(u"Wix"), rect, DT_CALCRECT), 13);
    EXPECT_EQ(rect.Width(), 20);
    // The font is declared after dc and so destroyed before it; left selected, it could not be
    // deleted at that point.
    dc.SelectObject(previous);  // the font can be deleted by its owner now
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
  }
  EXPECT_FALSE(DeleteDC(made));  // the wrapper deleted it
  EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
}

}  // namespace

namespace {

// Makes a visible window of 200 by 100 that the caller must destroy. The static initialiser
// registers the class only on the first call, because registering the same name twice fails.
HWND MakeTopWindow() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"KplGfxTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"KplGfxTestWindow", u"w", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                         nullptr, nullptr);
}

TEST(WindowContexts, ClientContextsNeedAWindowAndPaintingValidatesIt) {
  HWND window = MakeTopWindow();
  ASSERT_NE(window, nullptr);
  {
    CClientDC client(CWnd::FromHandle(window));
    ASSERT_NE(client.GetSafeHdc(), nullptr);
    EXPECT_EQ(client.GetDeviceCaps(LOGPIXELSY), 96);
  }
  InvalidateRect(window, nullptr, TRUE);
  {
    // The paint context takes over the invalidated area, here the whole window, and marks it as
    // painted. That is why no update rectangle remains while it is still open.
    CPaintDC paint(CWnd::FromHandle(window));
    ASSERT_NE(paint.GetSafeHdc(), nullptr);
    EXPECT_EQ(CRect(paint.m_ps.rcPaint), CRect(0, 0, 200, 100));
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));  // painted
  }
  DestroyWindow(window);
  SetLastError(0);
  EXPECT_EQ(GetDC(window), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  PAINTSTRUCT paint{};
  EXPECT_EQ(BeginPaint(window, &paint), nullptr);
  EXPECT_FALSE(EndPaint(window, &paint));
}

TEST(WindowContexts, DialogRectanglesUseTheBaseUnitsOfTheDialogsFont) {
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
  HWND dialog = MakeTopWindow();
  // A horizontal unit is a quarter of the average width and a vertical one an eighth of the
  // height. With 8 x 16, 104 becomes 104 * 8 / 4 = 208 and 58 becomes 58 * 16 / 8 = 116.
  RECT rect{4, 8, 104, 58};
  ASSERT_TRUE(MapDialogRect(dialog, &rect));  // no font: the system font's 8 x 16
  EXPECT_EQ(CRect(rect), CRect(8, 16, 208, 116));
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  rect = RECT{4, 8, 104, 58};
  // With this font 104 * 6 / 4 = 156, and 58 * 11 / 8 = 79.75 is rounded to 80.
  ASSERT_TRUE(MapDialogRect(dialog, &rect));  // 6 x 11
  EXPECT_EQ(CRect(rect), CRect(6, 11, 156, 80));
  DestroyWindow(dialog);
  // WM_SETFONT does not hand the font over to the window, so the test deletes it, after the window
  // that used it.
  DeleteObject(font);
  EXPECT_FALSE(MapDialogRect(dialog, &rect));
}

}  // namespace
