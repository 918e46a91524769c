// The IP address control through its messages: fields, IPN_FIELDCHANGED per changed field, blank fields.
#include "controls_fixture.h"

namespace {

using controlstest::ControlsTest;
using controlstest::Notice;
using controlstest::Notify;

// Drives an IP address control with id 8504 by typed characters and messages, and checks what its
// parent is told and what address results. A change is told when a field is completed or left, so
// the tests type, move on and then read the notices with Take(). Blank fields count as zero in the
// address but are left out of the number of filled fields.
class IpAddressControl : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ip_ = Make(WC_IPADDRESSW, 0, 8504, u"", RECT{10, 10, 150, 30});
  }
  HWND ip_ = nullptr;
};

TEST_F(IpAddressControl, EachChangedFieldIsToldOnceWithABlankFieldAsZero) {
  SetWindowTextW(ip_, u"192.168.1.20");
  EXPECT_TRUE(Take().empty());  // the program's changes are not told
  SendMessageW(ip_, IPM_SETFOCUS, 0, 0);
  Type(ip_, u"10.");    // field 0: 192 -> 10
  Type(ip_, u"168");    // field 1 unchanged, complete: on to field 2
  Type(ip_, u"\b");     // field 2 emptied
  // Moving to field 3 leaves the emptied field 2, which is why the notice for field 2 with value 0
  // comes before the one for field 3.
  kpl::ui::TypeIpField(ip_, 3, 7);
  EXPECT_EQ(Take(), (std::vector<Notice>{Notify(8504, IPN_FIELDCHANGED, 0, 10), Notify(8504, IPN_FIELDCHANGED, 2, 0),
                                         Notify(8504, IPN_FIELDCHANGED, 3, 7)}));
  DWORD address = 0;
  EXPECT_EQ(SendMessageW(ip_, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 3);  // one field blank
  EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(10, 168, 0, 7)));
  EXPECT_EQ(Text(ip_), u"10.168.0.7");
  // A value of -1 blanks the field. It is told as 0, and the filled fields drop from 3 to 2.
  kpl::ui::TypeIpField(ip_, 0, -1);
  EXPECT_EQ(Take(), (std::vector<Notice>{Notify(8504, IPN_FIELDCHANGED, 0, 0)}));
  EXPECT_EQ(SendMessageW(ip_, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 2);
}

TEST_F(IpAddressControl, RangesClampAndTheParentMayChangeTheValue) {
  EXPECT_TRUE(SendMessageW(ip_, IPM_SETRANGE, 0, MAKEIPRANGE(1, 223)));
  TheAnswer() = [](UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == IPN_FIELDCHANGED) {
      auto* info = reinterpret_cast<NMIPADDRESS*>(lParam);
      // The control takes the value back from the record after the parent has seen it, so writing
      // here replaces the typed 9. Returning false does not undo that.
      if (info->iField == 1) info->iValue = 42;
    }
    return false;
  };
  SendMessageW(ip_, IPM_SETFOCUS, 0, 0);
  // Three digits complete the field without a dot, so the next character already goes to field 1.
  Type(ip_, u"250");  // above the range: 223
  Type(ip_, u"9.");   // the parent makes it 42
  std::vector<Notice> told = Take();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], Notify(8504, IPN_FIELDCHANGED, 0, 223));
  // Still 9, because the fixture records the notice before the answer changes it to 42.
  EXPECT_EQ(told[1], Notify(8504, IPN_FIELDCHANGED, 1, 9));
  CIPAddressCtrl control;
  ASSERT_TRUE(control.Attach(ip_));
  CIPAddressCtrl* wrapper = &control;
  // The last two start at 9 so that the zeros below prove GetAddress wrote the blank fields.
  BYTE b0 = 0, b1 = 0, b2 = 9, b3 = 9;
  EXPECT_EQ(wrapper->GetAddress(b0, b1, b2, b3), 2);
  EXPECT_EQ(b0, 223);
  EXPECT_EQ(b1, 42);
  EXPECT_EQ(b2, 0);
  EXPECT_EQ(b3, 0);
  wrapper->ClearAddress();
  EXPECT_TRUE(wrapper->IsBlank());
  wrapper->SetAddress(1, 2, 3, 4);
  EXPECT_FALSE(wrapper->IsBlank());
  EXPECT_EQ(Text(ip_), u"1.2.3.4");
  // Gives the handle back before the wrapper goes out of scope; the window is destroyed with its
  // parent.
  control.Detach();
}

}  // namespace
