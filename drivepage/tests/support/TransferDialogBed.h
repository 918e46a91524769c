// The bed of the detailed upload and download dialogs: the default network's drive online (its tree in the drive
// database stand-in: the drive and its adapter at port 5), a project tree of the same drive made offline (the
// adapter at a port the test names), the recording model answering the trees' instances, and the thread's
// records the dialog gets, which a test fills before it runs the dialog on the test's thread.
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comparison/BaseDifferencesDlg.h"
#include "kpl/test/tree_view.h"
#include "support/CompareTestBed.h"

namespace compare_test {

// One port item as the dialog showed it.
struct PortItemSeen {
  std::u16string text;
  int image = -1;
  int state = -1;
};

class TransferDialogBed : public CompareTestBed {
 protected:
  TransferDialogBed() { withProject_ = false; }
  void SetUp() override {
    CompareTestBed::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ScriptStandardDriveOffline());
    kpl::test::driver().clear();
    app_.SetRegistryKey(u"Corvane Software\\Tests");
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_NO_FATAL_FAILURE(ReadDriveOnline(onlineHost_, onlineAdapter_));
    ASSERT_NO_FATAL_FAILURE(MakeProject(5));
  }
  void TearDown() override {
    kpl::test::driver().clear();
    parameters_.Release();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    CompareTestBed::TearDown();
  }

  // The project's drive with its adapter at `adapterPort`, the model answering both trees, and records that
  // find nothing different (the test then sets what differs).
  void MakeProject(int adapterPort, LONG adapterMajor = 2, LONG adapterMinor = 2) {
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &projectHost_), S_OK);
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, adapterMajor, adapterMinor, projectHost_,
                                                             &projectAdapter_),
              S_OK);
    ASSERT_EQ(schemaManager_->AddAdapterPort(projectHost_, adapterPort, projectAdapter_, nullptr), S_OK);
    ScriptTree(3, projectHost_, adapterPort, projectAdapter_);
    ScriptTree(2, onlineHost_, 5, onlineAdapter_);
    ports_ = {};
    for (int port = 0; port < kCorrelationPortCount; ++port) ports_[static_cast<size_t>(port)].m_nPort = port;
    Record(0, projectHost_, onlineHost_);
    Record(adapterPort, projectAdapter_, adapterPort == 5 ? onlineAdapter_ : 0);
    if (adapterPort != 5) Record(5, 0, onlineAdapter_);
    ccv_ = {};
    comm_ = {};
  }
  void ScriptTree(int tree, LONG host, int port, LONG device) {
    const std::string t = std::to_string(tree);
    model_.Answer("GetModuleAttribute(" + t + ", 101, 0)", S_OK, {static_cast<int>(host)});
    for (int p = 0; p < kCorrelationPortCount; ++p)
      model_.Answer("GetModuleAttribute(" + t + ", 102, " + std::to_string(p) + ")", S_OK,
                    {static_cast<int>(p == 0 ? host : p == port ? device : 0)});
    model_.Answer("GetModuleAttribute(" + t + ", 110, 0)", S_OK, {5});
    model_.Answer("GetModuleTextAttribute(" + t + ", 106, 0)", S_OK, {}, u"Drive1");
  }
  void Record(int port, LONG project, LONG drive) {
    CorrelationPortInfo& record = ports_[static_cast<size_t>(port)];
    record.m_nProjectSchemaInstance = static_cast<int>(project);
    record.m_nDriveSchemaInstance = static_cast<int>(drive);
    record.m_nDevicePresent = project > 0 ? 1 : 0;
    if (port != 0) {
      record.m_nProjectFamilyCode = project > 0 ? 0 : -1;
      record.m_nProjectConfigCode = project > 0 ? 32 : -1;
      record.m_nDriveFamilyCode = drive > 0 ? 0 : -1;
      record.m_nDriveConfigCode = drive > 0 ? 32 : -1;
    }
  }

  // Runs the dialog; `act` works it (called again while it stays open); message boxes are noted and answered
  // OK.
  INT_PTR Run(CBaseDifferencesDlg& dialog, const std::function<void(kpl::test::Session&)>& act) {
    kpl::test::driver().install([&](kpl::test::Session& session) {
      if (session.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(session.info());
        session.answer(IDOK);
        return;
      }
      dialogWindow_ = session.info().hwnd;
      act(session);
    });
    return dialog.DoModal();
  }
  std::unique_ptr<CCorrelationDownloadDlg> Download() {
    return std::make_unique<CCorrelationDownloadDlg>(CWnd::FromHandle(page_), &model_, schemaManager_, u"Line3 (Drive1)",
                                   kpl::Utf16FromUtf8(kDrivePath).c_str(), ports_, comm_, ccv_, nullptr);
  }
  std::unique_ptr<CCorrelationUploadDlg> Upload() {
    return std::make_unique<CCorrelationUploadDlg>(CWnd::FromHandle(page_), &model_, schemaManager_, u"Line3 (Drive1)",
                                 kpl::Utf16FromUtf8(kDrivePath).c_str(), ports_, comm_, ccv_, nullptr);
  }
  // The port items of a tree of the open dialog, by port number (the root under -1).
  static std::map<int, PortItemSeen> Items(kpl::test::Session& session, int tree) {
    std::map<int, PortItemSeen> items;
    for (const kpl::test::TreeItemView& item : kpl::test::TreeView::of(session.info().hwnd, tree).items()) {
      const int port = item.depth == 0 ? -1 : std::stoi(std::string(item.text.begin(), item.text.begin() + 2));
      items[port] = {item.text, item.image, item.stateImage};
    }
    return items;
  }
  static HTREEITEM ItemOf(kpl::test::Session& session, int tree, int port) {
    for (const kpl::test::TreeItemView& item : kpl::test::TreeView::of(session.info().hwnd, tree).items())
      if ((port < 0 && item.depth == 0) ||
          (item.depth == 1 && std::stoi(std::string(item.text.begin(), item.text.begin() + 2)) == port))
        return item.item;
    return nullptr;
  }
  static void ClickState(kpl::test::Session& session, int tree, int port) {
    kpl::test::TreeView::of(session.info().hwnd, tree).clickStateImage(ItemOf(session, tree, port));
  }
  // The stand-in's operations in order, without the reads the trees and images make.
  std::vector<std::string> ServerOperations(const std::vector<std::string>& names) {
    std::vector<std::string> operations;
    for (const drivedb::test::CallRecord& call : control().Calls()) {
      if (std::find(names.begin(), names.end(), call.operation) == names.end()) continue;
      std::string line = call.operation;
      for (const std::string& input : call.inputs) line += " " + input;
      operations.push_back(line);
    }
    return operations;
  }
  int32_t DeviceValue(const std::string& path, int parameter) {
    int32_t value = -99;
    EXPECT_EQ(network().ReadParameter(path, parameter, value), devicesim::Status::Ok);
    return value;
  }
  LONG Valid(LONG si) {
    LONG valid = -1;
    EXPECT_EQ(schemaManager_->IsValidSchemaInstance(si, &valid), S_OK);
    return valid;
  }
  CWinApp app_{u"Tarnwick", AfxGetModuleState()};
  CComPtr<IQXDriveParameter> parameters_;
  LONG onlineHost_ = 0, onlineAdapter_ = 0, projectHost_ = 0, projectAdapter_ = 0;
  std::array<CorrelationPortInfo, kCorrelationPortCount> ports_{};
  std::array<int, kCorrelationPortCount> ccv_{};
  ConnectedCommModuleInfo comm_;
  std::vector<kpl::test::ModalInfo> boxes_;
  HWND dialogWindow_ = nullptr;
};

}  // namespace compare_test
