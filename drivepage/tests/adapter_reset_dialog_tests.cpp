// The communication adapter reset dialog on the platform's manual clock against the drive database stand-in:
// the order on the first tick and only once, the drive's state read after the settling time and then on each
// tick, the two endings and their boxes, and the longest wait of the profile.
#include <optional>
#include <string>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "common/AdapterResetDlg.h"
#include "kpl/test/clock.h"
#include "support/CompareTestBed.h"

namespace compare_test {
namespace {

constexpr char16_t kSection[] = u"AdapterResetDlg";
constexpr char16_t kEntry[] = u"MaximumWaitResetMS";

class AdapterResetDialog : public CompareTestBed {
 protected:
  AdapterResetDialog() { withProject_ = false; }
  void SetUp() override {
    CompareTestBed::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("drivepage_testsENU.dll")));
    BSTR path = SysAllocString(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG existed = 0;
    ASSERT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &drive_, &existed, 0), S_OK);
    SysFreeString(path);
    SysFreeString(aux);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(drive_, 5, &adapter_), S_OK);
    ASSERT_GT(adapter_, 0);
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    app_.SetRegistryKey(u"Corvane Software\\Tests");
    kpl::test::Clock::useManual(1'000'000);
    kpl::test::driver().clear();
    // The dialog: one tick of the clock each time its loop is idle. Boxes: noted and answered.
    kpl::test::driver().install([this](kpl::test::Session& session) {
      if (session.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(session.info().text);
        session.answer(IDOK);
        return;
      }
      if (keysFirst_ && ticks_ == 0) {
        session.escape();
        session.enter();
      }
      progress_ = session.control(kCtrlAdapterResetProgress).progress();
      if (++ticks_ > 1000) session.answer(-1);  // a dialog that never ends fails the test, not the run
      else kpl::test::Clock::advance(kAdapterResetTickMs);
    });
  }
  void TearDown() override {
    kpl::test::driver().clear();
    kpl::test::Clock::useReal();
    peer_.Release();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    CompareTestBed::TearDown();
  }

  INT_PTR RunDialog(bool withParent = true, LONG resetInstance = -1) {
    CAdapterResetDlg dialog(withParent ? CWnd::FromHandle(page_) : nullptr, schemaManager_, peer_, drive_,
                            resetInstance < 0 ? adapter_ : resetInstance);
    return dialog.DoModal();
  }
  std::vector<drivedb::test::CallRecord> Orders() { return control().Calls("SetGenericData"); }
  std::vector<drivedb::test::CallRecord> StateReads() {
    std::vector<drivedb::test::CallRecord> reads;
    for (const drivedb::test::CallRecord& call : control().Calls("GetDeviceAttribute"))
      if (call.inputs.size() >= 2 && call.inputs[1] == "107") reads.push_back(call);
    return reads;
  }
  // Milliseconds from the order to a call.
  int64_t SinceOrder(const drivedb::test::CallRecord& call) { return call.timeMs - orderTime_; }
  std::optional<UINT> StoredWait() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return std::nullopt;
    return app->GetProfileInt(kSection, kEntry, -1);
  }

  // The plug-in's application object and its profile, in the state of this thread's module.
  CWinApp app_{u"Tarnwick", AfxGetModuleState()};
  CComPtr<IQXDrivePeerCommunication01> peer_;
  LONG drive_ = 0;
  LONG adapter_ = 0;
  int ticks_ = 0;
  int progress_ = -1;
  bool keysFirst_ = false;
  int64_t orderTime_ = 0;
  std::vector<std::u16string> boxes_;
};

TEST_F(AdapterResetDialog, TheDriveBackAfterTwentySecondsEndsItWithOk) {
  keysFirst_ = true;  // Enter and Esc on the first look leave the dialog open
  ASSERT_EQ(RunDialog(), IDOK);
  const std::vector<drivedb::test::CallRecord> orders = Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].inputs.at(0), std::to_string(adapter_));
  EXPECT_EQ(orders[0].inputs.at(1), "2002");
  orderTime_ = orders[0].timeMs;
  const std::vector<drivedb::test::CallRecord> reads = StateReads();
  ASSERT_FALSE(reads.empty());
  // The first look after the settling time, then one on each tick until the drive answers at 20 s.
  EXPECT_GT(SinceOrder(reads.front()), kAdapterResetSettleMs);
  EXPECT_LE(SinceOrder(reads.front()), kAdapterResetSettleMs + static_cast<int>(kAdapterResetTickMs));
  EXPECT_EQ(SinceOrder(reads.back()), 20000);
  EXPECT_EQ(static_cast<int64_t>(reads.size()), (SinceOrder(reads.back()) - SinceOrder(reads.front())) / 500 + 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(progress_, 19500);  // the last look before the end
  EXPECT_EQ(StoredWait(), std::optional<UINT>(60000u));  // the default stands in the profile after the first run
}

TEST_F(AdapterResetDialog, EndingsByOutcome) {
  struct Case {
    const char* name;
    int stored;       // 0: nothing stored
    bool neverBack;
    bool orderFails;
    INT_PTR result;
    UINT box;         // 0: none
    int64_t lastRead; // from the order
  };
  const Case cases[] = {
      {"never back", 0, true, false, IDCANCEL, 8036, 60500},
      {"order failed", 0, false, true, IDOK, 8290, 15500},
      // A stored wait below the settling time still gives the drive its looks, the last one just past 15.5 s.
      {"short wait still looks", 10000, true, false, IDCANCEL, 8036, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().ClearCalls();
    control().ClearFaults();
    boxes_.clear();
    ticks_ = 0;
    ASSERT_EQ(network().LoseCommunicationFor(kDrivePath, 0), devicesim::Status::Ok);  // back from an earlier case
    control().ScriptAdapterReset(c.neverBack ? drivedb::test::Control::kAdapterNeverBack : 20000);
    if (c.stored != 0) { ASSERT_TRUE(AfxGetApp()->WriteProfileInt(kSection, kEntry, c.stored)); }
    if (c.orderFails) {
      drivedb::test::FaultRule rule;
      rule.objectClass = "IQXDrivePeerCommunication01";
      rule.operation = "SetGenericData";
      control().AddFault(rule);
    }
    ASSERT_EQ(RunDialog(), c.result);
    const std::vector<drivedb::test::CallRecord> orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    orderTime_ = orders[0].timeMs;
    ASSERT_FALSE(StateReads().empty());
    EXPECT_EQ(SinceOrder(StateReads().back()), c.lastRead);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(CString(boxes_[0].c_str()), LoadResourceText(c.box));
    if (c.stored != 0) { EXPECT_EQ(StoredWait(), std::optional<UINT>(static_cast<UINT>(c.stored))); }
    AfxGetApp()->WriteProfileInt(kSection, kEntry, 60000);
  }
}

TEST_F(AdapterResetDialog, WithoutAParentNothingIsOrdered) {
  EXPECT_EQ(RunDialog(false), IDCANCEL);
  EXPECT_TRUE(Orders().empty());
  EXPECT_TRUE(StateReads().empty());
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace compare_test
