// Up-down controls through their messages: buddy text, wrapping, the parent's veto, accelerators by the clock.
#include "controls_fixture.h"

namespace {

using controlstest::ControlsTest;
using controlstest::Notice;
using controlstest::Notify;

// Clicks and holds an up-down control next to an edit and checks that position, edit text and
// notices to the parent agree. The edit is the buddy: steps are written into it, and its text is
// read back as the position. MakePair must run before Up() and Down(), which click the two halves
// of the control it made. The accelerator test holds the arrow for a simulated time instead of
// waiting.
class SpinControl : public ControlsTest {
 protected:
  // An edit 310 with its up-down 311 (UDS_SETBUDDYINT), 20 pixels high: the upper half is "up".
  void MakePair(DWORD spinStyle) {
    edit_ = Make(u"EDIT", 0, 310, u"", RECT{10, 10, 60, 30});
    // UDS_AUTOBUDDY picks the window before this one as the buddy, so the edit has to be created
    // first.
    spin_ = Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_AUTOBUDDY | spinStyle, 311, u"", RECT{60, 10, 76, 30});
    Take();
  }
  void Up() { Click(spin_, 8, 2); }
  void Down() { Click(spin_, 8, 18); }
  HWND edit_ = nullptr;
  HWND spin_ = nullptr;
};

TEST_F(SpinControl, TheTopOfTheRangeWrapsToTheBottomWithTheWrapStyle) {
  MakePair(UDS_WRAP);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin_, UDM_GETBUDDY, 0, 0)), edit_);
  SendMessageW(spin_, UDM_SETRANGE32, 1, 255);
  SendMessageW(spin_, UDM_SETPOS32, 0, 255);
  EXPECT_EQ(Text(edit_), u"255");
  // Drops what the setup caused, so the list below starts with the first click.
  Take();
  Up();
  EXPECT_EQ(Text(edit_), u"1");
  Down();
  EXPECT_EQ(Text(edit_), u"255");
  std::vector<Notice> notices;
  // The edit shares the parent, so commands it sends about its text could stand between the
  // notices wanted here.
  for (const Notice& n : Take())
    if (n.message == WM_NOTIFY) notices.push_back(n);
  // The parent sees the position before the step and the plain step: 255 and +1, although the
  // result wraps to 1.
  EXPECT_EQ(notices, (std::vector<Notice>{Notify(311, UDN_DELTAPOS, 255, 1), Notify(311, UDN_DELTAPOS, 1, -1)}));
}

TEST_F(SpinControl, WithoutWrapThePositionStopsAndTheParentCanKeepIt) {
  MakePair(0);
  SendMessageW(spin_, UDM_SETRANGE32, 0, 2000);
  SendMessageW(spin_, UDM_SETPOS32, 0, 1999);
  // The first click goes from 1999 to 2000, and the second finds the end of the range and stays
  // there.
  Up();
  Up();
  EXPECT_EQ(Text(edit_), u"2,000");  // thousands are separated
  EXPECT_EQ(SendMessageW(spin_, UDM_GETPOS32, 0, 0), 2000);
  TheAnswer() = [](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != UDN_DELTAPOS) return false;
    // A result other than zero refuses the step, so the click on "down" leaves 2000.
    result = 1;  // keep the position
    return true;
  };
  Down();
  EXPECT_EQ(SendMessageW(spin_, UDM_GETPOS32, 0, 0), 2000);
}

TEST_F(SpinControl, TheBuddysTextIsReadBackAndAWrongTextIsReported) {
  MakePair(UDS_NOTHOUSANDS);
  SendMessageW(spin_, UDM_SETRANGE32, 1, 99);
  SetWindowTextW(edit_, u"42");
  // Starts as TRUE so that the FALSE below shows that the control wrote it.
  BOOL error = TRUE;
  EXPECT_EQ(SendMessageW(spin_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 42);
  EXPECT_FALSE(error);
  Up();
  EXPECT_EQ(Text(edit_), u"43");  // the step starts from what the buddy shows
  // No number, below the range, above it, and empty. Each time the last good position, 43, is
  // returned together with the error mark.
  for (const char16_t* wrong : {u"4x", u"0", u"100", u""}) {
    SetWindowTextW(edit_, wrong);
    EXPECT_EQ(SendMessageW(spin_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 43);
    EXPECT_TRUE(error);
    // The short form of the message has no error pointer; it reports the error in the high word.
    EXPECT_EQ(HIWORD(SendMessageW(spin_, UDM_GETPOS, 0, 0)), 1);
  }
}

TEST_F(SpinControl, AcceleratorsSpeedUpWhileTheArrowIsHeldOnTheClock) {
  MakePair(0);
  SendMessageW(spin_, UDM_SETRANGE32, 0, 10000);
  SendMessageW(spin_, UDM_SETPOS32, 0, 0);
  UDACCEL accels[] = {{0, 1}, {1, 2}, {2, 5}, {3, 10}, {4, 20}, {5, 50}};
  EXPECT_TRUE(SendMessageW(spin_, UDM_SETACCEL, 6, reinterpret_cast<LPARAM>(accels)));
  UDACCEL back[8] = {};
  // There is room for eight records, but the number returned is the six that are set.
  EXPECT_EQ(SendMessageW(spin_, UDM_GETACCEL, 8, reinterpret_cast<LPARAM>(back)), 6);
  EXPECT_EQ(back[5].nInc, 50u);

  // Seven steps within 6000 ms fall at 0 to 6 seconds. The increments are 1, 2, 5, 10, 20 and 50,
  // and the last one is used again at 6 seconds.
  kpl::ui::HoldSpinArrow(spin_, true, 7, 6000);  // a step at 0 s and one after each second held
  SendMessageW(spin_, WM_TIMER, KPL_UPDOWN_REPEAT_TIMER, 0);  // released: no step
  std::vector<int> deltas;
  for (const Notice& n : Take())
    if (n.message == WM_NOTIFY) deltas.push_back(n.b);
  EXPECT_EQ(deltas, (std::vector<int>{1, 2, 5, 10, 20, 50, 50}));
  EXPECT_EQ(SendMessageW(spin_, UDM_GETPOS32, 0, 0), 1 + 2 + 5 + 10 + 20 + 50 + 50);
}

TEST_F(SpinControl, TheWrapperSetsRangesPositionsAndBuddies) {
  MakePair(0);
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.SubclassWindow(spin_));
  spin.SetRange(1, 99);
  int low = 0, high = 0;
  spin.GetRange(low, high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 99);
  // SetPos returns the position before the call.
  EXPECT_EQ(spin.SetPos(7), 1);  // a new range puts the position inside it
  // The position is in the low word alone; the high word carries the error mark.
  EXPECT_EQ(LOWORD(spin.GetPos()), 7);
  EXPECT_EQ(spin.GetBuddy()->GetSafeHwnd(), edit_);
  spin.SetBuddy(nullptr);
  EXPECT_EQ(spin.GetBuddy(), nullptr);
  // Takes the wrapper off the window before it goes out of scope, as the fixture still owns and
  // destroys the window.
  spin.UnsubclassWindow();
}

}  // namespace
