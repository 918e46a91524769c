// The transfers of the detailed upload and download dialogs against the simulated drive: one port downloaded
// into its device, a moved device through fresh instances, the drive's state at the write, the transfer loop
// with its cancel, warning, failures and completion, Close, and the upload with its allow box.
#include <gtest/gtest.h>

#include "PVComponents/TextUtilities.h"
#include "support/TransferDialogBed.h"

namespace {

using compare_test::TransferDialogBed;

constexpr char16_t kWarningCaption[] = u"Download Warning";

class PortTransfers : public TransferDialogBed {
 protected:
  std::string AdapterPath() const { return std::string(compare_test::kDrivePath) + "#5"; }
  // The simulated adapter reports readable CCV data, so its channel support word decides the configuration
  // object.
  void AdapterReportsCcv() {
    ASSERT_EQ(network().Modify(AdapterPath(), [](devicesim::Device& device) { device.flags[17] = true; }),
              devicesim::Status::Ok);
  }
  size_t IndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no call " << prefix;
    return calls.size();
  }
  // Presses the transfer button once and closes the dialog when it is still open afterwards.
  INT_PTR TransferThenClose(CBaseDifferencesDlg& dialog, int button) {
    bool pressed = false;
    return Run(dialog, [&](kpl::test::Session& session) {
      if (!pressed) {
        pressed = true;
        session.press(button);
        return;
      }
      closeText_ = session.control(kCtrlCloseDetail).text();
      session.press(kCtrlCloseDetail);
    });
  }
  std::u16string closeText_;
};

TEST_F(PortTransfers, DownloadingAPortWritesTheProjectsDeviceIntoTheDrive) {
  ASSERT_NO_FATAL_FAILURE(AdapterReportsCcv());
  ccv_[0] = ccv_[5] = 0x1;
  ASSERT_EQ(parameters_->SetParameterValue(projectAdapter_, 4, 77), S_OK);
  ASSERT_EQ(parameters_->SetParameterValue(projectHost_, 1, 321), S_OK);
  control().ClearCalls();
  auto dialog = Download();
  // Both ports transferred and nothing else differing: the dialog ends by itself.
  EXPECT_EQ(Run(*dialog, [](kpl::test::Session& session) { session.press(kCtrlDownloadPorts); }), IDOK);
  EXPECT_TRUE(dialog->TransferHappened());

  const std::vector<std::string> server =
      ServerOperations({"GetPath", "SetPath", "GetGenericData", "DownloadHWND", "GetDeviceHLPData"});
  const std::string adapter = std::to_string(projectAdapter_), online = std::to_string(onlineAdapter_);
  const size_t getPath = IndexOf(server, "GetPath " + online + " 1");
  const size_t setPath = IndexOf(server, "SetPath " + adapter + " 1");
  const size_t support = IndexOf(server, "GetGenericData " + online + " 1058");
  const size_t download = IndexOf(server, "DownloadHWND " + adapter + " 8192 20");
  EXPECT_LT(getPath, setPath);
  EXPECT_LT(setPath, support);
  EXPECT_LT(support, download);
  EXPECT_EQ(std::count_if(server.begin(), server.end(),
                          [](const std::string& call) { return call.find(" 1059") != std::string::npos; }),
            0);  // one channel
  // The drive (port 0) reports CCV data with support word 0x6 and the project's drive has flag 1009: with its
  // configuration object and the extra bit.
  IndexOf(server, "DownloadHWND " + std::to_string(projectHost_) + " 12288 20");
  const std::vector<std::string> model = model_.Calls();
  const size_t clear124 = IndexOf(model, "DoCommand(2, 124, 0, 0)");
  const size_t ccv = IndexOf(model, "DoCommand(3, 141, " + online + ", 5)");
  const size_t copy = IndexOf(model, "DoCommand(2, 110, 3, 5)");
  EXPECT_LT(clear124, ccv);
  EXPECT_LT(ccv, copy);
  EXPECT_EQ(model_.CallsOf("DoCommand(2, 124,").size(), 1u);
  EXPECT_EQ(DeviceValue(AdapterPath(), 4), 77);
  EXPECT_EQ(DeviceValue(compare_test::kDrivePath, 1), 321);
}

// A device the project holds at port 3 and the drive at port 5: the project's device first takes the drive's
// revision, then goes to the drive through two fresh instances, which are both gone afterwards.
TEST_F(PortTransfers, AMovedDeviceIsDownloadedThroughFreshInstancesThatAreDeletedAfterwards) {
  MakeProject(3, 1, 1);
  ccv_[3] = 0x1;
  LONG host = 0, device = 0;
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &device), S_OK);
  model_.Answer("DoCommand(3, 153, 0, 0)", S_OK, {static_cast<int>(host)});
  model_.Answer("DoCommand(3, 153, 3, 0)", S_OK, {static_cast<int>(device)});
  model_.Answer("ChangeFirmwareRevision(3, 3, 2, 2)", S_OK, {static_cast<int>(projectAdapter_)});
  control().ClearCalls();
  auto dialog = Download();
  dialog->SelectPortPair(5, 3);
  EXPECT_EQ(Run(*dialog, [](kpl::test::Session& session) { session.press(kCtrlDownloadPorts); }), IDOK);

  const std::vector<std::string> model = model_.Calls();
  EXPECT_LT(IndexOf(model, "ChangeFirmwareRevision(3, 3, 2, 2)"), IndexOf(model, "DoCommand(3, 153, 0, 0)"));
  EXPECT_LT(IndexOf(model, "DoCommand(3, 153, 0, 0)"), IndexOf(model, "DoCommand(3, 153, 3, 0)"));
  const std::string h = std::to_string(host), d = std::to_string(device), online = std::to_string(onlineAdapter_);
  const std::vector<std::string> server =
      ServerOperations({"AddAdapterPort", "SetPath", "DownloadHWND", "GetGenericData", "SetGenericData"});
  const size_t attach = IndexOf(server, "AddAdapterPort " + h + " 5 " + d);
  const size_t aim = IndexOf(server, "SetPath " + d + " 1");
  const size_t download = IndexOf(server, "DownloadHWND " + d + " ");
  const size_t read = IndexOf(server, "GetGenericData " + std::to_string(projectAdapter_) + " 3011");
  const size_t write = IndexOf(server, "SetGenericData " + online + " 3012");
  EXPECT_LT(attach, aim);
  EXPECT_LT(aim, download);
  EXPECT_LT(download, read);
  EXPECT_LT(read, write);
  EXPECT_LT(IndexOf(model, "DoCommand(3, 141, " + online + ", 3)"), IndexOf(model, "DoCommand(2, 141, " + online + ", 3)"));
  EXPECT_EQ(Valid(host), 0);
  EXPECT_EQ(Valid(device), 0);
  EXPECT_TRUE(control().CheckInvariants().empty());
}

TEST_F(PortTransfers, AFreshInstanceIsDeletedAlsoWhenTheMovedDownloadFails) {
  MakeProject(3);
  ccv_[3] = 0x1;
  LONG host = 0, device = 0;
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &device), S_OK);
  model_.Answer("DoCommand(3, 153, 0, 0)", S_OK, {static_cast<int>(host)});
  model_.Answer("DoCommand(3, 153, 3, 0)", S_OK, {static_cast<int>(device)});
  control().AddFault({.operation = "AddAdapterPort"});
  auto dialog = Download();
  dialog->SelectPortPair(5, 3);
  EXPECT_EQ(TransferThenClose(*dialog, kCtrlDownloadPorts), IDCANCEL);
  EXPECT_EQ(Valid(host), 0);
  EXPECT_EQ(Valid(device), 0);
  ASSERT_EQ(boxes_.size(), 1u);  // the failed port named
  EXPECT_NE(boxes_[0].text.find(u": 3"), std::u16string::npos);
}

TEST_F(PortTransfers, ARunningDriveTakesNoDownload) {
  ccv_[0] = 0x1;
  ASSERT_EQ(network().ScriptStatusWord(compare_test::kDrivePath, 0x2), devicesim::Status::Ok);
  const int32_t before = DeviceValue(compare_test::kDrivePath, 1);
  ASSERT_EQ(parameters_->SetParameterValue(projectHost_, 1, before + 1), S_OK);
  control().ClearCalls();
  auto dialog = Download();
  EXPECT_EQ(TransferThenClose(*dialog, kCtrlDownloadPorts), IDCANCEL);
  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(DeviceValue(compare_test::kDrivePath, 1), before);
  EXPECT_EQ(dialog->FailedPorts(), (std::set<int>{0}));
}

struct LoopCase {
  const char* name;
  LONG reply;               // the server's scripted reply to the first download (-1: completed)
  int bits5;                // port 5's difference bits
  bool revisionChangeFails;
  INT_PTR result;
  size_t downloads;
  bool warning;
  bool failedBox;
  bool endsByItself;  // without Close
};

// The loop over the ticked ports (0 and 5): a cancel in the server stops it; a warning is shown and the loop
// goes on; a port whose changes fail is skipped and keeps the dialog from ending with OK; a disabled port that
// still differs is left by the download and no longer keeps the dialog open: it ends by itself.
TEST_F(PortTransfers, TheTransferLoopStopsGoesOnAndCompletesAsTheTransfersAnswer) {
  const LoopCase cases[] = {
      {"completed", -1, 0, false, IDOK, 2, false, false, true},
      {"cancelled", 0x10, 0, false, IDCANCEL, 1, false, false, false},
      {"warning", 0x10000000, 0, false, IDOK, 2, true, false, true},
      {"changes fail", -1, kPortRevisionDiffers, true, IDCANCEL, 1, false, true, false},
      {"disabled port differs", -1, kPortCodesDiffer, false, IDOK, 1, false, false, true},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeProject(5);
    ccv_[0] = ccv_[5] = 0x1;
    ports_[5].m_nPortDifferences = c.bits5;
    ports_[5].m_nDriveMajorRevision = 2;
    ports_[5].m_nDriveMinorRevision = 2;
    model_.Answer("ChangeFirmwareRevision", c.revisionChangeFails ? E_FAIL : S_OK, {0});
    if (c.reply >= 0) control().QueueUiAnswer(drivedb::test::kUiDownload, {.value = c.reply});
    control().ClearCalls();
    boxes_.clear();
    closeText_.clear();
    auto dialog = Download();
    EXPECT_EQ(TransferThenClose(*dialog, kCtrlDownloadPorts), c.result);
    EXPECT_EQ(control().Calls("DownloadHWND").size(), c.downloads);
    const bool warned = std::any_of(boxes_.begin(), boxes_.end(),
                                    [](const kpl::test::ModalInfo& box) { return box.caption == kWarningCaption; });
    EXPECT_EQ(warned, c.warning);
    const bool failedBox = std::any_of(boxes_.begin(), boxes_.end(), [](const kpl::test::ModalInfo& box) {
      return box.text.find(u"could not be transferred") != std::u16string::npos;
    });
    EXPECT_EQ(failedBox, c.failedBox);
    EXPECT_EQ(closeText_.empty(), c.endsByItself);
    // A dialog still open after a transfer offers Close, and Close counts the transfer whatever its text.
    if (!closeText_.empty() && c.reply != 0x10) {
      EXPECT_EQ(closeText_, std::u16string(LoadResourceText(8103).GetString()));
    }
  }
}

TEST_F(PortTransfers, CloseEndsWithCancelBeforeAnyTransferAndWithOkAfterOneWhateverItsText) {
  auto before = Download();
  EXPECT_EQ(Run(*before, [](kpl::test::Session& session) { session.press(kCtrlCloseDetail); }), IDCANCEL);

  ports_[5].m_nPortDifferences = kPortCodesDiffer;  // keeps the dialog open after port 0
  ccv_[0] = 0x1;
  auto after = Download();
  bool pressed = false;
  EXPECT_EQ(Run(*after,
                [&](kpl::test::Session& session) {
                  if (!pressed) {
                    pressed = true;
                    session.press(kCtrlDownloadPorts);
                    return;
                  }
                  SetWindowTextW(session.control(kCtrlCloseDetail).hwnd(), u"Schliessen");  // a translation
                  session.press(kCtrlCloseDetail);
                }),
            IDOK);
}

struct UploadCase {
  bool allowTicked;
  bool family104;  // the drive's port 0 a device of a family that never uploads its configuration object
  LONG flags;      // of the drive's upload (the project's drive has flag 1009)
};

TEST_F(PortTransfers, TheUploadAsksForTheConfigurationObjectByTheAllowBoxWhichIsStoredAtOnce) {
  const UploadCase cases[] = {{true, false, 0x3000}, {false, false, 0x1007}, {true, true, 0x1007}};
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allowTicked << c.family104);
    AfxGetApp()->WriteProfileInt(u"Settings", u"AllowConfigObjectUpload", 1);
    MakeProject(5);
    LONG driveSi = onlineHost_;
    if (c.family104) {
      ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 104, 0, 0, 19, 5, &driveSi), S_OK);
      model_.Answer("GetModuleAttribute(2, 102, 0)", S_OK, {static_cast<int>(driveSi)});
    }
    ccv_[0] = 0x1;
    control().ClearCalls();
    model_.ClearCalls();
    auto dialog = Upload();
    int storedAtOnce = -1;
    EXPECT_EQ(Run(*dialog,
                  [&](kpl::test::Session& session) {
                    if (!c.allowTicked) {
                      session.control(kCtrlAllowUpload).click();
                      storedAtOnce =
                          static_cast<int>(AfxGetApp()->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", -1));
                    }
                    session.press(kCtrlUploadPorts);
                  }),
              IDOK);
    if (!c.allowTicked) { EXPECT_EQ(storedAtOnce, 0); }
    const auto uploads = control().Calls("ClientControlledUpload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].inputs.at(0), std::to_string(driveSi));
    EXPECT_EQ(uploads[0].inputs.at(1), std::to_string(c.flags));
    EXPECT_EQ(uploads[0].inputs.at(2), "20");
    EXPECT_TRUE(dialog->GetPortUploaded());
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 110, 2, 0)").size(), 1u);
  }
}

TEST_F(PortTransfers, AMovedDeviceIsUploadedThroughItsConfigurationData) {
  MakeProject(3);
  ccv_[3] = 0x1;
  control().ClearCalls();
  auto dialog = Upload();
  dialog->SelectPortPair(5, 3);
  EXPECT_EQ(Run(*dialog, [](kpl::test::Session& session) { session.press(kCtrlUploadPorts); }), IDOK);
  const std::string online = std::to_string(onlineAdapter_);
  const std::vector<std::string> server = ServerOperations({"ClientControlledUpload", "GetGenericData", "SetGenericData"});
  EXPECT_LT(IndexOf(server, "ClientControlledUpload " + online), IndexOf(server, "GetGenericData " + online + " 3011"));
  EXPECT_LT(IndexOf(server, "GetGenericData " + online + " 3011"),
            IndexOf(server, "SetGenericData " + std::to_string(projectAdapter_) + " 3012"));
  EXPECT_EQ(model_.CallsOf("DoCommand(3, 141, " + online + ", 3)").size(), 1u);
}

// A device only on the drive: before its upload the project gets a device made from the drive device's
// definition (the creation inside the thread's long-operation bracket) added at that port.
TEST_F(PortTransfers, ADeviceOnlyOnTheDriveIsAddedToTheProjectBeforeItsUpload) {
  model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {0});
  Record(5, 0, onlineAdapter_);
  ports_[5].m_nPortDifferences = kPortOnlyInDrive;
  BSTR definition = nullptr;
  ASSERT_EQ(schemaManager_->GetDeviceDefinition(onlineAdapter_, &definition), S_OK);
  ports_[5].m_strDriveDeviceDefinition = definition;
  SysFreeString(definition);
  ccv_[5] = 0x1;
  model_.Answer("AddPeripheral", S_OK);
  CLongCOMOperation bracket;
  control().ClearCalls();
  auto dialog = std::make_unique<CCorrelationUploadDlg>(CWnd::FromHandle(page_), &model_, schemaManager_, u"Line3",
                                                        u"", ports_, comm_, ccv_, &bracket);
  bool pressed = false;
  Run(*dialog, [&](kpl::test::Session& session) {
    if (!pressed) {
      pressed = true;
      session.press(kCtrlUploadPorts);
      return;
    }
    session.press(kCtrlCloseDetail);
  });
  const auto created = control().Calls("CreateSchemaInstanceV2");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].inputs.at(0), "1");
  EXPECT_EQ(created[0].inputs.at(1), kpl::Utf8FromUtf16(std::u16string(ports_[5].m_strDriveDeviceDefinition.GetString())));
  EXPECT_EQ(created[0].inputs.at(4), std::to_string(onlineHost_));
  EXPECT_EQ(created[0].bracketDepth, 1);
  EXPECT_EQ(model_.CallsOf("AddPeripheral(3, 5, " + created[0].outputs.at(0) + ")").size(), 1u);
}

}  // namespace

namespace {

using compare_test::TransferDialogBed;

class RefusedPortUpload : public TransferDialogBed {};

struct RefusedCase {
  const char* what;
  bool singlePort;    // the upload of the refused port alone
  bool portDiffers;   // the refused port (5) differs; port 0 always does in a whole-drive run
  const char* text;   // static 7501 at the start
  size_t uploads;     // ClientControlledUpload calls after the user's Upload (pressed only while enabled)
  INT_PTR result;
};

// A port whose values the project cannot hold (the safety card's under the safety configuration) is never
// offered: its item on the drive's tree is greyed out and stays unticked, the upload reads nothing of it, a
// difference there keeps the dialog open after the other ports went and is told from the start; alone, nothing
// can be ticked and Upload stays disabled.
TEST_F(RefusedPortUpload, TheRefusedPortIsGreyedOutNeverUploadedAndItsDifferenceIsTold) {
  const std::u16string told =
      u"The project cannot take the values of the safety card at port 5; you may write the project's values to the drive.";
  const std::u16string start = u"Tick the drive's ports to upload into the project.";
  const RefusedCase cases[] = {
      {"whole drive, the port differing", false, true, "told", 1, IDOK},
      {"whole drive, the port in sync", false, false, "start", 1, IDOK},
      {"the port alone", true, true, "told", 0, IDCANCEL},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProject(5);
    ccv_[0] = c.singlePort ? 0 : 0x1;
    ccv_[5] = c.portDiffers ? 0x1 : 0;
    control().ClearCalls();
    model_.ClearCalls();
    auto dialog = Upload();
    dialog->RefusePort(5);
    if (c.singlePort) dialog->SelectPortPair(5, 5);
    std::map<int, compare_test::PortItemSeen> items;
    std::u16string text;
    bool uploadEnabled = false, pressed = false;
    const INT_PTR result = Run(*dialog, [&](kpl::test::Session& session) {
      if (!pressed) {
        pressed = true;
        items = Items(session, kCtrlOnlineTree);
        text = session.control(kCtrlTransferText).text();
        uploadEnabled = IsWindowEnabled(session.control(kCtrlUploadPorts).hwnd()) != FALSE;
        if (uploadEnabled) {
          session.press(kCtrlUploadPorts);
          return;
        }
      }
      session.press(kCtrlCloseDetail);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(items[5].state, kStateDisabledUnchecked);
    EXPECT_EQ(items[0].state, c.singlePort ? kStateDisabledUnchecked : kStateChecked);
    EXPECT_EQ(text, std::string(c.text) == "told" ? told : start);
    EXPECT_EQ(uploadEnabled, !c.singlePort);
    const auto uploads = control().Calls("ClientControlledUpload");
    ASSERT_EQ(uploads.size(), c.uploads);
    if (!uploads.empty()) EXPECT_EQ(uploads[0].inputs.at(0), std::to_string(onlineHost_));
    EXPECT_TRUE(model_.CallsOf("DoCommand(3, 110, 2, 5)").empty());
    // Called for it all the same, the upload of the refused port reads nothing.
    BOOL cancelled = FALSE;
    control().ClearCalls();
    EXPECT_FALSE(dialog->UploadPort(5, cancelled, -1, TRUE));
    EXPECT_TRUE(control().Calls("ClientControlledUpload").empty());
  }
}

}  // namespace
