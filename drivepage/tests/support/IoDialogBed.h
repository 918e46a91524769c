// The bed of the I/O configuration differences dialogs' tests: the comparison bed without a project (the
// model's answers scripted), the project's drive an offline instance of Drive1's identity with its Ethernet
// adapter at port 5, the drive Drive1 online (devicesim's default network, adapter 0/32 at port 5), and the
// dialogs run modally on the test's thread with the page's window as parent, through the UI driver.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "common/AdapterResetDlg.h"
#include "comparison/IOStdDriveConfigDiffDlg.h"
#include "devicesim/PathKey.h"
#include "kpl/test/grid_view.h"
#include "support/CompareTestBed.h"

namespace compare_test {

// The standard drive's dialog with its state open to the tests.
class TestStdDriveDialog : public CIOStdDriveConfigDiffDlg {
 public:
  using CIOStdDriveConfigDiffDlg::CIOStdDriveConfigDiffDlg;
  using CIOConfigDifferencesDlg::CreateDriveDBInterfaces;
  using CIOConfigDifferencesDlg::HighlightDifferences;
  CGXGridWnd& Grid() { return m_wndLinkGrid; }
  // A peer object of the test's in place of the one the dialog would create.
  void UsePeer(IQXDrivePeerCommunication01* peer) { m_pIQXDrivePeerCommunication01 = peer; }
  std::vector<IoLinkPair>& InputParameters() { return m_nInputParameters; }
  void SetFamily(int family) { m_nDriveFamilyCode = family; }
  void SetEnables(int datalink, int project, int drive) { m_DatalinkEnables[static_cast<size_t>(datalink)] = {project, drive}; }
  std::vector<IoLinkPair>& Inputs() { return m_InputLinks; }
  std::vector<IoLinkPair>& Outputs() { return m_OutputLinks; }
  void SetState(BOOL online, BOOL downloadAllowed, BOOL uploadAllowed, BOOL enablesDiffer, BOOL linksDiffer,
                BOOL informationOnly, BOOL statusBit18, BOOL statusBit1) {
    m_bOnlineCorrelation = online;
    m_bDownloadAllowed = downloadAllowed;
    m_bUploadAllowed = uploadAllowed;
    m_bEnablesDiffer = enablesDiffer;
    m_bLinksDiffer = linksDiffer;
    m_bInformationOnly = informationOnly;
    m_bStatusBit18 = statusBit18;
    m_bStatusBit1 = statusBit1;
  }
};

// What the standard dialog takes besides its parent and the server: the comparison's facts.
struct StdDialogFacts {
  BOOL online = FALSE;
  BOOL statusBit18 = FALSE;
  BOOL statusBit1 = FALSE;
  BOOL listedProductCode = FALSE;
};

class IoDialogBed : public CompareTestBed {
 protected:
  static constexpr LONG kAdapterPort = 5;

  IoDialogBed() { withProject_ = false; }
  void SetUp() override {
    CompareTestBed::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ScriptStandardDriveOffline());
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    kpl::test::driver().clear();
    if (useDrive1_) { ASSERT_NO_FATAL_FAILURE(UseDrive1()); }
  }
  void TearDown() override {
    kpl::test::driver().clear();
    peer_.Release();
    parameters_.Release();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    CompareTestBed::TearDown();
  }

  LONG Create(LONG family, LONG config, LONG major, LONG minor, LONG host = 0, LONG language = 0) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, language, family, config, 0, major, minor, host, &si),
              S_OK);
    if (host != 0) { EXPECT_EQ(schemaManager_->AddAdapterPort(host, kAdapterPort, si, nullptr), S_OK); }
    return si;
  }
  LONG OnlineDrive1() { return OnlineDrive(kDrivePath); }
  LONG OnlineDrive(const char* drivePath) {
    CComBSTR path(kpl::Utf16FromUtf8(drivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(aux);
    return si;
  }
  // The project: Drive1's identity offline with adapter 0/32; the drive: Drive1 online. Both enable only
  // datalink A, as Drive1 does.
  void UseDrive1() {
    // Drive1's adapter runs with datalink A enabled (configured and active 0x03).
    ASSERT_EQ(network().Modify(devicesim::PortDevicePath(kDrivePath, kAdapterPort),
                               [](devicesim::Device& d) { d.enables = {0x03, 0x03}; }),
              devicesim::Status::Ok);
    cacheSI_ = Create(20, 1, 3, 1);
    cacheAdapter_ = Create(0, 32, 2, 2, cacheSI_);
    onlineSI_ = OnlineDrive1();
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(onlineSI_, kAdapterPort, &onlineAdapter_), S_OK);
    ASSERT_GT(onlineAdapter_, 0);
    ASSERT_EQ(peer_->SetDataLinkEnables(cacheAdapter_, 1, 0, 0, 0), S_OK);
    ScriptModel(20);
  }
  void ScriptModel(int family) {
    model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(onlineAdapter_)});
    model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(cacheAdapter_)});
    model_.Answer("GetModuleAttribute(3, 106, 0)", S_OK, {family});
    model_.Answer("GetModuleAttribute(3, 111, 0)", S_OK, {1});
    for (int tag : {100, 101, 102, 103})
      model_.Answer("GetPredefinedTag(" + std::to_string(tag) + ")", S_OK, {}, u"Drive1:Tag" + Number(tag));
  }
  static std::u16string Number(int value) { return kpl::Utf16FromUtf8(std::to_string(value)); }
  static std::u16string Text(UINT id) { return std::u16string(LoadResourceText(id).GetString()); }

  std::unique_ptr<TestStdDriveDialog> MakeDialog(const StdDialogFacts& facts = {}) {
    return std::make_unique<TestStdDriveDialog>(CWnd::FromHandle(page_), &model_, schemaManager_, facts.online,
                                                u"Line3 (Drive1)", kpl::Utf16FromUtf8(kDrivePath).c_str(),
                                                static_cast<int>(cacheSI_), static_cast<int>(onlineSI_),
                                                static_cast<int>(kAdapterPort), facts.statusBit18, facts.statusBit1,
                                                nullptr, facts.listedProductCode);
  }
  // Runs the dialog modally: `act` works it once it is shown; message boxes are noted and answered with
  // `boxAnswer_`; the adapter reset dialog is answered with `resetAnswer_`.
  INT_PTR Run(TestStdDriveDialog& dialog, const std::function<void(kpl::test::Session&)>& act) {
    kpl::test::driver().install([&](kpl::test::Session& session) {
      const kpl::test::ModalInfo& info = session.info();
      if (info.kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(info);
        session.answer((info.style & 0xF) == MB_YESNO ? boxAnswer_ : IDOK);
      } else if (info.templateId == kAdapterResetTemplate) {
        session.answer(resetAnswer_);
      } else if (info.templateId == kTemplateIoStandardDrive) {
        act(session);
      } else {
        ADD_FAILURE() << "unexpected " << info.describe();
        session.answer(IDCANCEL);
      }
    });
    return dialog.DoModal();
  }
  // Runs any of the dialogs modally: message boxes are noted and answered with OK; `act` works every other
  // modal window.
  INT_PTR RunNotingBoxes(CDialog& dialog, const std::function<void(kpl::test::Session&)>& act) {
    kpl::test::driver().install([&](kpl::test::Session& session) {
      if (session.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(session.info());
        session.answer(IDOK);
      } else {
        act(session);
      }
    });
    return dialog.DoModal();
  }
  // The project's and the drive's value of a datalink parameter (the linked parameter number).
  int ProjectValue(LONG parameter) {
    LONG value = -1;
    EXPECT_EQ(parameters_->GetParameterValue(cacheSI_, parameter, 0, &value), S_OK);
    return static_cast<int>(value);
  }
  int DriveValue(int parameter) {
    int32_t value = -1;
    EXPECT_EQ(network().ReadParameter(kDrivePath, parameter, value), devicesim::Status::Ok);
    return value;
  }
  void SetProject(LONG parameter, LONG value) {
    ASSERT_EQ(parameters_->SetParameterValue(cacheSI_, parameter, value), S_OK);
  }
  // Written through the online instance: the drive and the instance's copy both take it.
  void SetDrive(LONG parameter, LONG value) {
    ASSERT_EQ(parameters_->SetParameterValue(onlineSI_, parameter, value), S_OK);
  }

  // Fixtures with drives of their own clear it in their constructor.
  bool useDrive1_ = true;
  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComPtr<IQXDriveParameter> parameters_;
  LONG cacheSI_ = 0, cacheAdapter_ = 0, onlineSI_ = 0, onlineAdapter_ = 0;
  std::vector<kpl::test::ModalInfo> boxes_;
  int boxAnswer_ = IDNO;
  int resetAnswer_ = IDCANCEL;
};

}  // namespace compare_test
