// The window table: creation, the tree, state, geometry, longs, focus, painting, destruction, the dump.
#include <algorithm>

#include "window_support.h"

namespace {

using uitest::MakeWindow;
using uitest::Received;
using uitest::Recorder;

// Exercises the window functions from creation to destruction and compares return values, last
// errors and window relations with the messages the recording procedure stored. SetUp empties the
// recorder, journal and faults, so a test starts from nothing; within a test, Recorder::Take also
// serves to drop the messages of the preparation before the step under test. Top-level windows go
// through Own so that TearDown destroys them, while children go with their parent. Windows whose
// destruction is itself the subject stay out of Own and are destroyed in the test. Counts of
// visited records and the journal come from kpl::test.
class Windows : public uitest::WindowTest {};

// Keeps the order of arrival across all windows and drops parameters and thread, so a whole
// exchange compares as one list. With kinds {WM_DESTROY}, the input (a, WM_SIZE), (a, WM_DESTROY),
// (b, WM_DESTROY) gives (a, WM_DESTROY), (b, WM_DESTROY).
std::vector<std::pair<HWND, UINT>> Sequence(const std::vector<Received>& all, std::initializer_list<UINT> kinds) {
  std::vector<std::pair<HWND, UINT>> out;
  for (const Received& r : all)
    if (std::find(kinds.begin(), kinds.end(), r.message) != kinds.end()) out.emplace_back(r.hwnd, r.message);
  return out;
}

TEST_F(Windows, CreationSendsItsMessagesAndFailuresAreReported) {
  HWND top = Own(MakeWindow(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, u"Main"));
  EXPECT_TRUE(IsWindow(top));
  // The shift leaves bit 31: 0x7FFFFFFF gives 0, 0x80000000 gives 1. An id with that bit set would
  // turn negative in an int.
  EXPECT_EQ(kpl::IdFromHandle(top) >> 31, 0u);  // a 32-bit id that travels in an int
  auto seen = Sequence(Recorder::Instance().Take(), {WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW});
  EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{top, WM_NCCREATE}, {top, WM_CREATE}, {top, WM_SHOWWINDOW}}));
  WCHAR text[16] = {};
  EXPECT_EQ(GetWindowTextW(top, text, 16), 4);
  EXPECT_EQ(std::u16string(text), u"Main");
  EXPECT_TRUE(IsWindowVisible(top));

  // Each case breaks one precondition: an unknown class, a child without a parent, and a child
  // whose parent handle names no window.
  struct Case {
    const char16_t* cls;
    DWORD style;
    HWND parent;
    DWORD error;
  } cases[] = {
      {u"NoSuchClass", WS_OVERLAPPED, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {uitest::kRecordingClass, WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
      {uitest::kRecordingClass, WS_CHILD, reinterpret_cast<HWND>(0x7FFFFFF0), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    // Cleared first so that the code left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, c.cls, u"", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Class and arguments are valid here, so the null result and the error code can only come from
  // the injected fault. The failed call must still be journaled, and as the newest entry.
  kpl::test::faults().failNext("CreateWindowExW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(MakeWindow(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  auto journal = kpl::test::journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().api, "CreateWindowExW");
}

TEST_F(Windows, ClassesAreFoundByNameAndKeptWhileWindowsUseThem) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"KplTemporaryClass";
  const ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // Not given to Own, because the class can be unregistered only after this window is gone, in the
  // middle of the test.
  HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom), u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(byAtom, nullptr);
  WCHAR name[32];
  GetClassNameW(byAtom, name, 32);
  EXPECT_EQ(std::u16string(name), u"KplTemporaryClass");
  // The lower-case spelling must find the class too: a failed lookup would report another error
  // than ERROR_CLASS_HAS_WINDOWS.
  EXPECT_FALSE(UnregisterClassW(u"kpltemporaryclass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(byAtom);
  // Must succeed for the test's own sake as well: a class left registered would make the first
  // registration fail if the test ran again in this process.
  EXPECT_TRUE(UnregisterClassW(u"kpltemporaryclass", nullptr));
  // System classes answer everywhere, in any letter case; the dialog class also by its atom.
  HWND button = Own(CreateWindowExW(0, u"button", u"b", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  GetClassNameW(button, name, 32);
  // Lookup ignores case, but the name read back is the registered spelling, not the one passed to
  // the creation.
  EXPECT_EQ(std::u16string(name), u"BUTTON");
  HWND dialog = Own(CreateWindowExW(0, MAKEINTATOM(0x8002), u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  GetClassNameW(dialog, name, 32);
  // 0x8002 is 32770 in decimal, which is where the digits of the name come from.
  EXPECT_EQ(std::u16string(name), u"#32770");
}

TEST_F(Windows, TreeRelationsFollowParentsOwnersAndOrder) {
  // The tree is top with children first and second, and grandChild below second. The popup names
  // grandChild as its parent, and the owner is found by climbing grandChild, second, top.
  HWND top = Own(MakeWindow());
  HWND first = MakeWindow(top, WS_CHILD, 10);
  HWND second = MakeWindow(top, WS_CHILD, 20);
  HWND grandChild = MakeWindow(second, WS_CHILD, 30);
  HWND popup = Own(MakeWindow(grandChild, WS_POPUP));
  EXPECT_EQ(GetParent(first), top);
  EXPECT_EQ(GetParent(popup), top);  // owned by the top-level window of the given parent
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);  // children in creation (tab) order
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
  EXPECT_EQ(GetDlgItem(top, 20), second);
  EXPECT_EQ(GetDlgItem(top, 30), nullptr);  // only direct children
  EXPECT_EQ(GetDlgCtrlID(grandChild), 30);
  EXPECT_TRUE(IsChild(top, grandChild));
  // Ownership is not descent: the popup is reached from top only through the owner link, which
  // GA_ROOTOWNER follows and IsChild does not.
  EXPECT_FALSE(IsChild(top, popup));
  EXPECT_EQ(GetAncestor(grandChild, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);

  HWND other = Own(MakeWindow());
  // SetParent answers the previous parent. Only the link of second changes; grandChild keeps
  // pointing at second and so gets a new root without being touched.
  EXPECT_EQ(SetParent(second, other), top);
  EXPECT_EQ(GetParent(grandChild), second);
  EXPECT_EQ(GetAncestor(grandChild, GA_ROOT), other);
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), nullptr);
  // The chain is now other, second, grandChild, so this call would close a ring that walks up or
  // down the tree could never leave.
  EXPECT_EQ(SetParent(other, grandChild), nullptr);  // no window goes below itself
}

// The class library's owner of a child is its parent unless one was set; setting one never moves the child,
// and the Win32 owner relation (top-level windows only) is not touched by it.
TEST_F(Windows, ClassLibraryOwnerOfAChildIsKeptApartFromItsParent) {
  HWND top = Own(MakeWindow());
  HWND panel = MakeWindow(top, WS_CHILD, 10);
  HWND tree = MakeWindow(panel, WS_CHILD, 20);
  HWND popup = Own(MakeWindow(top, WS_POPUP));
  CWnd* treeWnd = CWnd::FromHandle(tree);
  // No owner has been set on either window yet: the child falls back to its direct parent, the
  // popup to its Win32 owner.
  EXPECT_EQ(treeWnd->GetOwner()->GetSafeHwnd(), panel);
  EXPECT_EQ(CWnd::FromHandle(popup)->GetOwner()->GetSafeHwnd(), top);

  treeWnd->SetOwner(CWnd::FromHandle(top));
  EXPECT_EQ(treeWnd->GetOwner()->GetSafeHwnd(), top);
  // The next three checks show what SetOwner left alone: the parent, the parent's child list and
  // the Win32 owner, which stays null for a child.
  EXPECT_EQ(GetParent(tree), panel);
  EXPECT_EQ(GetWindow(panel, GW_CHILD), tree);
  EXPECT_EQ(GetWindow(tree, GW_OWNER), nullptr);

  HWND helper = MakeWindow(top, WS_CHILD, 30);
  treeWnd->SetOwner(CWnd::FromHandle(helper));
  DestroyWindow(helper);  // an owner that goes leaves the parent answering again
  EXPECT_EQ(treeWnd->GetOwner()->GetSafeHwnd(), panel);
  // An owner is set again first, so that the null in the next call has something to clear.
  treeWnd->SetOwner(CWnd::FromHandle(top));
  treeWnd->SetOwner(nullptr);
  EXPECT_EQ(treeWnd->GetOwner()->GetSafeHwnd(), panel);

  HWND other = Own(MakeWindow());
  CWnd::FromHandle(popup)->SetOwner(CWnd::FromHandle(other));  // a top-level window's owner is the Win32 one
  EXPECT_EQ(GetWindow(popup, GW_OWNER), other);
  EXPECT_EQ(CWnd::FromHandle(popup)->GetOwner()->GetSafeHwnd(), other);
}

TEST_F(Windows, DestroyingSendsDestroyTopDownAndNcDestroyBottomUp) {
  HWND top = MakeWindow();
  HWND a = MakeWindow(top, WS_CHILD, 1);
  HWND b = MakeWindow(top, WS_CHILD, 2);
  HWND a1 = MakeWindow(a, WS_CHILD, 3);
  HWND owned = MakeWindow(top, WS_POPUP);
  // Focus, a timer and a posted message are spread over the tree so that destruction has one of
  // each to clean up. The Take below then drops what creation and focusing recorded.
  SetFocus(a1);
  ASSERT_TRUE(SetTimer(a1, 5, 100, nullptr));
  PostMessageW(b, WM_APP, 0, 0);
  Recorder::Instance().Take();
  EXPECT_TRUE(DestroyWindow(top));
  auto seen = Sequence(Recorder::Instance().Take(), {WM_DESTROY, WM_NCDESTROY});
  // After the owned popup the tree is walked twice. WM_DESTROY visits a parent before its
  // children: top, a, a1, b. WM_NCDESTROY visits children before their parent: a1, a, b, top. A
  // procedure can thus still reach its children in WM_DESTROY, and has none left in WM_NCDESTROY.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY}, {owned, WM_NCDESTROY},                       // owned windows go first
      {top, WM_DESTROY},   {a, WM_DESTROY},       {a1, WM_DESTROY},  {b, WM_DESTROY},
      {a1, WM_NCDESTROY},  {a, WM_NCDESTROY},     {b, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(seen, expected);
  for (HWND hwnd : {top, a, b, a1, owned}) EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(uitest::PumpPending(), 0);  // its posted messages and timers went with it
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Closing many drive models destroys one hidden window each: a destroy that looked at every window of the
// table would make closing N windows take N * N steps. Only the window, its children and what it owns count.
TEST_F(Windows, DestroyingAWindowLooksOnlyAtItsOwnTree) {
  // Far above the limits of 1 and 6 below, so a single pass over the whole table would fail the
  // test.
  constexpr int kBystanders = 300;
  for (int i = 0; i < kBystanders; ++i) Own(MakeWindow());
  HWND top = MakeWindow();
  HWND child = MakeWindow(top, WS_CHILD, 1);
  HWND popup = MakeWindow(top, WS_POPUP);
  // The helper lives under an unrelated top-level window, so it must survive when its library
  // owner is destroyed. Its parent enters owned_ first; TearDown destroys that one and then skips
  // the helper, since IsWindow is false by then.
  HWND helper = Own(MakeWindow(Own(MakeWindow()), WS_CHILD, 2));
  CWnd::FromHandle(helper)->SetOwner(CWnd::FromHandle(top));  // owned in the class library's sense
  HWND lone = MakeWindow();

  struct Case {
    const char* what;
    HWND hwnd;
    std::vector<HWND> gone;
    uint64_t mostVisits;  // the records it, its children and its owned windows make
  } cases[] = {
      {"a lone window", lone, {lone}, 1},
      {"a window with a child, a popup and a library-owned helper", top, {top, child, popup}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter is a running total, so only the difference belongs to this destroy.
    const uint64_t before = kpl::test::windowRecordsVisitedByDestroy();
    EXPECT_TRUE(DestroyWindow(c.hwnd));
    EXPECT_LE(kpl::test::windowRecordsVisitedByDestroy() - before, c.mostVisits);
    for (HWND hwnd : c.gone) EXPECT_FALSE(IsWindow(hwnd));
  }
  // What the destroyed window owned has forgotten it.
  EXPECT_TRUE(IsWindow(helper));
  EXPECT_EQ(CWnd::FromHandle(helper)->GetOwner()->GetSafeHwnd(), GetParent(helper));
}

TEST_F(Windows, OnlyTheOwningThreadDestroys) {
  HWND top = Own(MakeWindow());
  // Both start at values the test does not accept, so a worker that stored nothing would be
  // noticed. The error is read on the worker because the last error is kept per thread.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(top);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(top));
}

// A thread that ends forgets its own windows and looks at no other: a process holds a hidden window for each of
// thousands of drive modules, and a comparison's threads come and go.
TEST_F(Windows, WindowsOfAnEndingThreadAreRemoved) {
  constexpr int kBystanders = 300;
  for (int i = 0; i < kBystanders; ++i) Own(MakeWindow());
  HWND left = nullptr, leftChild = nullptr;
  // Read after the bystanders exist and before the thread starts, so the difference covers the
  // thread's windows only. The worker never destroys them itself; they go when it ends, which join
  // waits for.
  const uint64_t before = kpl::test::windowRecordsVisitedByDestroy();
  std::thread([&] {
    left = MakeWindow();
    leftChild = MakeWindow(left, WS_CHILD, 1);
  }).join();
  EXPECT_LE(kpl::test::windowRecordsVisitedByDestroy() - before, 6u);  // its two, each looked up and taken out
  EXPECT_FALSE(IsWindow(left));
  EXPECT_FALSE(IsWindow(leftChild));
  EXPECT_EQ(kpl::test::journal().back().api, "thread end");
}

TEST_F(Windows, StateChangesNotifyAndReadBack) {
  HWND top = Own(MakeWindow());
  HWND child = MakeWindow(top, WS_CHILD | WS_VISIBLE, 7);
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  // ShowWindow answers whether the window was visible before: false for this call, true for the
  // next one.
  EXPECT_FALSE(ShowWindow(top, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  Recorder::Instance().Take();
  EXPECT_FALSE(EnableWindow(child, FALSE));  // answers "was disabled"
  EXPECT_TRUE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  auto enables = Recorder::Instance().Of(WM_ENABLE);
  // Three calls, two changes: disabling an already disabled window sends nothing.
  ASSERT_EQ(enables.size(), 2u);  // one per change
  EXPECT_EQ(enables[0].wParam, 0u);
  EXPECT_EQ(enables[1].wParam, 1u);
  EXPECT_TRUE(SetWindowTextW(child, u"Changed"));
  EXPECT_EQ(GetWindowTextLengthW(child), 7);
  WCHAR cut[4];
  // The buffer size counts the terminator, so room for 4 holds "Cha" and a zero, and the answer is
  // the 3 characters copied.
  EXPECT_EQ(GetWindowTextW(child, cut, 4), 3);
  EXPECT_EQ(std::u16string(cut), u"Cha");
  // Another thread reads the text from the record.
  std::u16string fromWorker;
  // This thread waits in join and dispatches nothing, so a read that had to send a message to the
  // window's thread would hang here.
  std::thread([&] {
    WCHAR buffer[16];
    // Both arguments are evaluated before assign copies, so the buffer is filled by the time it is
    // read.
    fromWorker.assign(buffer, GetWindowTextW(child, buffer, 16));
  }).join();
  EXPECT_EQ(fromWorker, u"Changed");
}

TEST_F(Windows, WindowLongsReadAndReplaceFields) {
  HWND top = Own(MakeWindow());
  HWND child = MakeWindow(top, WS_CHILD, 5);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 5);
  EXPECT_EQ(SetWindowLongPtrW(child, GWLP_ID, 6), 5);
  // The id is one field for both views: GetDlgItem finds the child under the number just written.
  EXPECT_EQ(GetDlgItem(top, 6), child);
  EXPECT_EQ(SetWindowLongPtrW(child, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), 1234);
  SetWindowLongPtrW(child, GWL_STYLE, WS_CHILD | WS_DISABLED);
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));
  // The class's extra bytes: 16 of them.
  EXPECT_EQ(SetWindowLongPtrW(child, 8, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, 8), 77);
  // A value takes 8 bytes where LONG_PTR is 64 bits wide: offset 8 ends at 16 and just fits,
  // offset 9 would end at 17.
  EXPECT_EQ(GetWindowLongPtrW(child, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // A procedure put in front keeps the old one to call.
  static WNDPROC previous = nullptr;
  // The unary plus turns the lambda into a plain function pointer, which requires that it capture
  // nothing; hence the static variable. Being static it also outlives the test body, and the
  // procedure still needs it when TearDown destroys the window.
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP + 1) return 1000 + CallWindowProcW(previous, h, m, w, l);
        return CallWindowProcW(previous, h, m, w, l);
      })));
  EXPECT_EQ(previous, &uitest::RecordingProc);
  // The recording procedure doubles 4 to 8 and the one in front adds 1000.
  EXPECT_EQ(SendMessageW(child, WM_APP + 1, 4, 0), 1008);
}

TEST_F(Windows, GeometryIsInParentCoordinatesAndMovesNotify) {
  HWND top = Own(MakeWindow(nullptr, WS_OVERLAPPED, 0, u"", {100, 200, 500, 500}));
  HWND child = MakeWindow(top, WS_CHILD, 1, u"", {10, 20, 60, 50});
  RECT r;
  GetWindowRect(child, &r);
  // MakeWindow takes edges, so the child is 50 x 30 at (10,20) in its parent. Adding the parent's
  // origin (100,200) gives left 110, top 220, right 160, bottom 250.
  EXPECT_TRUE(EqualRect(&r, CRect(110, 220, 160, 250)));
  GetClientRect(child, &r);
  EXPECT_TRUE(EqualRect(&r, CRect(0, 0, 50, 30)));
  POINT p{115, 225};
  ScreenToClient(child, &p);
  EXPECT_EQ(CPoint(p), CPoint(5, 5));
  ClientToScreen(top, &p);
  // The point is (5,5) after the call above, and top adds its origin (100,200). No caption or
  // border is counted.
  EXPECT_EQ(CPoint(p), CPoint(105, 205));
  POINT q{0, 0};
  MapWindowPoints(child, top, &q, 1);
  EXPECT_EQ(CPoint(q), CPoint(10, 20));
  Recorder::Instance().Take();
  MoveWindow(child, 0, 0, 80, 40, TRUE);
  auto sizes = Recorder::Instance().Of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(80, 40));
  Recorder::Instance().Take();
  // With SWP_NOSIZE the two zeros are ignored rather than taken as a size, so the window moves
  // without a WM_SIZE.
  SetWindowPos(child, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(Recorder::Instance().Of(WM_SIZE).empty());
  EXPECT_EQ(Recorder::Instance().Of(WM_MOVE).size(), 1u);
  HWND second = MakeWindow(top, WS_CHILD, 2);
  // Child order doubles as z-order: HWND_TOP puts second at the head of the list, in front of the
  // child created earlier.
  SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), second);
}

TEST_F(Windows, FocusMovesWithMessagesAndLeavesDisabledWindows) {
  HWND top = Own(MakeWindow());
  HWND a = MakeWindow(top, WS_CHILD, 1);
  HWND b = MakeWindow(top, WS_CHILD, 2);
  EXPECT_EQ(SetFocus(a), nullptr);
  Recorder::Instance().Take();
  EXPECT_EQ(SetFocus(b), a);
  auto seen = Recorder::Instance().Take();
  // Exactly two messages: top is already active, so moving between its children brings no
  // activation messages. The loser hears first, and each wParam names the other window.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].hwnd, a);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(seen[0].wParam), b);
  EXPECT_EQ(seen[1].hwnd, b);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(seen[1].wParam), a);
  EXPECT_EQ(GetActiveWindow(), top);
  // Disabling the focused window leaves the thread without focus; it does not pass to the sibling
  // or the parent.
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  // Focus is per thread: another thread has none and cannot take this thread's windows.
  HWND otherFocus = reinterpret_cast<HWND>(1);
  // Starts as a non-null marker, like otherFocus, so that null proves the worker really stored an
  // answer.
  HWND taken = reinterpret_cast<HWND>(1);
  std::thread([&] {
    otherFocus = GetFocus();
    taken = SetFocus(a);
  }).join();
  EXPECT_EQ(otherFocus, nullptr);
  EXPECT_EQ(taken, nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Windows, PaintsAreMadeForPaintingWindowsOnlyAndOnce) {
  HWND painter = Own(MakeWindow(nullptr, WS_OVERLAPPED | WS_VISIBLE));
  HWND button = Own(CreateWindowExW(0, u"BUTTON", u"b", WS_VISIBLE, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr));
  uitest::PumpPending();
  auto paints = Recorder::Instance().Of(WM_PAINT);
  // The recording procedure only hands WM_PAINT to DefWindowProcW, so that call has to clear the
  // update region; otherwise the pump would find a new paint each time round.
  ASSERT_EQ(paints.size(), 1u);  // shown: one paint, no loop
  EXPECT_EQ(paints[0].hwnd, painter);
  Recorder::Instance().Take();
  InvalidateRect(button, nullptr, TRUE);  // system controls are never painted
  InvalidateRect(painter, nullptr, TRUE);
  InvalidateRect(painter, nullptr, TRUE);
  RECT update;
  // The two invalidations merge into one pending region, and FALSE only reads it, so exactly one
  // paint follows.
  EXPECT_TRUE(GetUpdateRect(painter, &update, FALSE));
  uitest::PumpPending();
  EXPECT_EQ(Recorder::Instance().Of(WM_PAINT).size(), 1u);
  Recorder::Instance().Take();
  InvalidateRect(painter, nullptr, TRUE);
  UpdateWindow(painter);  // sent at once
  EXPECT_EQ(Recorder::Instance().Of(WM_PAINT).size(), 1u);
  // The pump counts messages for any window of the thread, so this also covers the button, whose
  // own procedure the recorder does not see.
  EXPECT_EQ(uitest::PumpPending(), 0);
  // A hidden window keeps its paint until it is shown.
  ShowWindow(painter, SW_HIDE);
  InvalidateRect(painter, nullptr, TRUE);
  EXPECT_EQ(uitest::PumpPending(), 0);
  ShowWindow(painter, SW_SHOW);
  EXPECT_EQ(uitest::PumpPending(), 1);
}

TEST_F(Windows, DumpIsStableText) {
  auto build = [&] {
    HWND top = MakeWindow(nullptr, WS_OVERLAPPED | WS_VISIBLE, 0, u"Main \"window\"", {10, 10, 310, 210});
    HWND group = MakeWindow(top, WS_CHILD | WS_VISIBLE, 100, u"", {5, 5, 205, 105});
    HWND check = CreateWindowExW(0, u"BUTTON", u"Enable", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 80, 20,
                                 group, reinterpret_cast<HMENU>(101), nullptr, nullptr);
    CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"42", WS_CHILD | WS_DISABLED, 10, 40, 80, 20, group,
                    reinterpret_cast<HMENU>(102), nullptr, nullptr);
    // The click toggles the auto check box to checked, which the dump shows as checked=1; the
    // focus set next appears on the same line.
    SendMessageW(check, BM_CLICK, 0, 0);
    SetFocus(check);
    return top;
  };
  HWND first = build();
  const std::u16string text = kpl::test::dumpWindow(first);
  // The styles add up from the flags: visible 0x10000000, child 0x40000000, disabled 0x08000000,
  // and 3 for the auto check box. The edit control is thus 0x48000000, and lacking the visible
  // flag it is listed as hidden. Sizes are differences of edges, 310 - 10 = 300 for the top
  // window.
  EXPECT_EQ(text,
            u"KplRecordingWindow \"Main \\\"window\\\"\" style=0x10000000 (10,10 300x200)\n"
            u"  KplRecordingWindow id=100 \"\" style=0x50000000 (5,5 200x100)\n"
            u"    BUTTON id=101 \"Enable\" style=0x50000003 (10,10 80x20) checked=1 focus\n"
            u"    EDIT id=102 \"42\" style=0x48000000 ex=0x00000200 (10,40 80x20) hidden disabled\n");
  // Built while the first tree still exists, so the two cannot share handles. Its SetFocus takes
  // the focus from the first check box, whose text has already been captured.
  HWND second = build();
  DestroyWindow(first);
  // The same tree built again dumps the same text, whatever its handles.
  EXPECT_EQ(kpl::test::dumpWindow(second), text);
  DestroyWindow(second);
}

}  // namespace
