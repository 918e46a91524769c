// The comparison thread's static-assembly phases as built, on the drive with an embedded controller of
// data/embedded_controller.xml (static assembly 17 active): the project's tree an offline instance of the
// drive database stand-in, the drive's its online tree; the other phases scripted to pass.
#include <fstream>
#include <sstream>
#include <string>

#include "comparison/ComparisonIds.h"
#include "devicesim/PathKey.h"
#include "drivedb/DriveDbCodes.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

constexpr char kEmbeddedControllerPath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 36 30";
constexpr char kMultiDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 37 30";

std::u16string ReadNetwork(const char* name) {
  std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return kpl::Utf16FromUtf8(text.str());
}

class StaticAssemblyPhases : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(ReadNetwork("embedded_controller.xml"), &error)) << error;
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    // The drive with an embedded controller: the thread runs the static-assembly phases.
    model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
    // The bed answers the dialog with dialogAnswer_ after this has noted the two names it shows.
    duringDialog_ = [this](kpl::test::Session& session) {
      if (session.info().kind != kpl::test::ModalKind::Dialog) return;
      projectName_ = session.control(kCtrlDetail1).text();
      driveName_ = session.control(kCtrlDetail2).text();
    };
  }
  void TearDown() override {
    peer_.Release();
    ComparisonThread::TearDown();
  }

  LONG Online(const char* path) {
    BSTR text = SysAllocString(kpl::Utf16FromUtf8(path).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, text, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(text);
    SysFreeString(aux);
    return si;
  }
  // The project's drive at static assembly `number`, its output links `outputs`.
  LONG Project(LONG number, const char16_t* outputs = u"10,11,12,", const char16_t* inputs = u"20,21,") {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &si), S_OK);
    EXPECT_EQ(peer_->SetActiveSANumber(si, number), S_OK);
    CComBSTR out(outputs), in(inputs);
    EXPECT_EQ(peer_->SetSALinkList(si, 5, 21, out), S_OK);
    EXPECT_EQ(peer_->SetSALinkList(si, 6, 21, in), S_OK);
    return si;
  }
  LONG Number(LONG si) {
    LONG number = -1;
    EXPECT_EQ(peer_->GetActiveSANumber(si, &number), S_OK);
    return number;
  }
  int DeviceNumber() {
    devicesim::StaticAssembly assembly;
    EXPECT_EQ(network().ReadStaticAssembly(kEmbeddedControllerPath, assembly), devicesim::Status::Ok);
    return assembly.active;
  }
  // A run of both phases with the drive at `driveNumber`, the dialog answered with `answer`; the drive
  // database's calls of the run.
  std::vector<drivedb::test::CallRecord> RunPhases(RunScript& script, LONG project, int answer, int driveNumber = 17,
                                                   uint32_t driveStatus = 0) {
    network().Modify(kEmbeddedControllerPath, [&](devicesim::Device& d) {
      d.staticAssembly.active = driveNumber;
      d.statusWord = driveStatus;
    });
    dialogAnswer_ = answer;
    projectName_.clear();
    driveName_.clear();
    control().ClearCalls();
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    script.real = {"GetStaticAssemblyDifferences", "GetSAIOConfigDifferences"};
    script.cacheSI = project;
    script.onlineSI = onlineSI_;
    Run(script);
    return control().Calls();
  }
  static std::vector<drivedb::test::CallRecord> Of(const std::vector<drivedb::test::CallRecord>& calls,
                                                   const std::string& operation, const std::string& type = {}) {
    std::vector<drivedb::test::CallRecord> found;
    for (const auto& call : calls)
      if (call.operation == operation && (type.empty() || (call.inputs.size() > 1 && call.inputs[1] == type)))
        found.push_back(call);
    return found;
  }
  bool Ran(const RunScript& script, const std::string& phase) {
    return std::find(script.phases.begin(), script.phases.end(), phase) != script.phases.end();
  }

  CComPtr<IQXDrivePeerCommunication01> peer_;
  LONG onlineSI_ = 0;
  std::u16string projectName_, driveName_;
};

// Project 16 against drive 17, each way of answering the dialog, and a drive that started running since its
// state was read: the dialog still offers the download, but nothing is written.
TEST_F(StaticAssemblyPhases, TheDifferenceIsSettledInTheDirectionChosen) {
  onlineSI_ = Online(kEmbeddedControllerPath);
  const struct {
    const char* name;
    int answer;
    uint32_t driveStatus;
    bool settled;     // the first phase went on
    LONG project;     // the project's number after the run
    int drive;        // the drive's
    BOOL cancelled;
    UINT failureText;  // 0 none
  } cases[] = {
      {"upload", kStaticAssyUpload, 0, true, 17, 17, FALSE, 0},
      {"download", kStaticAssyDownload, 0, true, 16, 16, FALSE, 0},
      {"cancel", IDCANCEL, 0, false, 16, 17, TRUE, 0},
      // The state the thread read before shows a stopped drive, so the dialog offers the download.
      {"download to a running drive", kStaticAssyDownload, 0x2, false, 16, 17, FALSE, kMsgDownloadBlockedRunning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG project = Project(16);
    RunScript script;
    const auto calls = RunPhases(script, project, c.answer, 17, c.driveStatus);

    EXPECT_EQ(projectName_, u"Speed Control");
    EXPECT_EQ(driveName_, u"Position Control");
    EXPECT_EQ(Ran(script, "GetSAIOConfigDifferences"), c.settled);
    EXPECT_EQ(Number(project), c.project);
    EXPECT_EQ(DeviceNumber(), c.drive);
    EXPECT_EQ(Number(onlineSI_), c.drive);
    EXPECT_EQ(script.seen["UserCancelled"], c.cancelled);
    EXPECT_EQ(script.seen["StaticAssemblyDifferences"], c.settled ? 1 : 0);
    if (c.failureText != 0) {
      EXPECT_EQ(std::u16string(script.builtFailureText.GetString()), std::u16string(LoadResourceText(c.failureText)));
      EXPECT_TRUE(Of(calls, "SetActiveSANumber").empty());
      const auto shown = Boxes();
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back().text, std::u16string(LoadResourceText(c.failureText)));
    }

    // The refresh, the model's command 124 and 1052 come before the numbers are read.
    const auto uploads = Of(calls, "UploadHWND", "2");
    const auto generic = Of(calls, "SetGenericData", "1052");
    const auto numbers = Of(calls, "GetActiveSANumber");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(generic.size(), 1u);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(uploads[0].inputs.at(0), std::to_string(onlineSI_));
    EXPECT_EQ(generic[0].inputs.at(0), std::to_string(onlineSI_));
    EXPECT_LT(uploads[0].sequence, generic[0].sequence);
    EXPECT_LT(generic[0].sequence, numbers[0].sequence);
    EXPECT_EQ(numbers[0].inputs.at(0), std::to_string(project));
    EXPECT_EQ(model_.CallsOf("DoCommand(2, 124, 0, 0)").size(), 1u);
  }
}

// Names of the numbers, equal numbers, and the link lists compared as whole texts unless the assembly is the
// classic one.
TEST_F(StaticAssemblyPhases, TheLinkListsAreComparedWhole) {
  onlineSI_ = Online(kEmbeddedControllerPath);
  // The drive's unrecognized number is shown and can be copied.
  {
    const LONG project = Project(32);
    RunScript script;
    RunPhases(script, project, kStaticAssyDownload, 20);
    EXPECT_EQ(projectName_, u"User Defined 2");
    EXPECT_EQ(driveName_, u"Unrecognized");
    EXPECT_EQ(script.seen["StaticAssemblyDifferences"], 1);
    EXPECT_EQ(DeviceNumber(), 32);
  }

  const struct {
    const char* name;
    const char16_t* outputs;
    const char16_t* inputs;
    bool classic;
    int failingRead;  // the GetSALinkList call that fails (1-4), 0 none
    int result;
    int differences;
  } cases[] = {
      {"equal", u"10,11,12,", u"20,21,", false, 0, 1, 0},
      {"outputs differ", u"10,11,13,", u"20,21,", false, 0, 1, 1},
      {"inputs differ", u"10,11,12,", u"21,20,", false, 0, 1, 1},
      {"classic assembly", u"1,", u"2,", true, 0, 1, 0},
      {"fourth list unreadable", u"1,", u"2,", false, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttributeFlag(1, 121, 0, 0)", S_OK, {c.classic ? 1 : 0});
    control().ClearFaults();
    if (c.failingRead != 0) control().AddFault({.operation = "GetSALinkList", .nth = c.failingRead, .hr = E_FAIL});
    const LONG project = Project(17, c.outputs, c.inputs);
    RunScript script;
    const auto calls = RunPhases(script, project, IDCANCEL);

    for (const kpl::test::ModalInfo& shown : Boxes()) EXPECT_NE(shown.kind, kpl::test::ModalKind::Dialog);
    EXPECT_EQ(script.seen["StaticAssemblyDifferences"], 0);
    EXPECT_EQ(script.seen["result"], c.result);
    EXPECT_EQ(script.seen["SAIOConfigDifferences"], c.differences);
    const auto lists = Of(calls, "GetSALinkList");
    if (c.classic) {
      EXPECT_TRUE(lists.empty());
    } else {
      ASSERT_EQ(lists.size(), 4u);
      const std::string cache = std::to_string(project), online = std::to_string(onlineSI_);
      const std::vector<std::pair<std::string, std::string>> order = {{cache, "5"}, {cache, "6"}, {online, "5"},
                                                                      {online, "6"}};
      for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(std::make_pair(lists[i].inputs.at(0), lists[i].inputs.at(1)), order[i]) << i;
    }
  }
  control().ClearFaults();
}

// The multi-drive module of data/multi_drive.xml comes online with its drives at ports 1 to 4 and the adapter
// at port 5, as the node checks of such a module expect.
TEST_F(StaticAssemblyPhases, TheMultiDriveNetworkComesOnlineWithItsPorts) {
  std::string error;
  ASSERT_TRUE(control().LoadNetworkText(ReadNetwork("multi_drive.xml"), &error)) << error;
  const LONG host = Online(kMultiDrivePath);
  ASSERT_NE(host, 0);
  for (LONG port = 1; port <= 5; ++port) {
    SCOPED_TRACE(port);
    LONG si = 0;
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(host, port, &si), S_OK);
    ASSERT_NE(si, 0);
    BSTR path = nullptr;
    ASSERT_EQ(schemaManager_->GetPath(si, 1, &path), S_OK);
    EXPECT_EQ(kpl::Utf8FromUtf16(path), devicesim::PortDevicePath(kMultiDrivePath, static_cast<int>(port)));
    SysFreeString(path);
    LONG family = -1, config = -1;
    ASSERT_EQ(schemaManager_->GetDeviceAttribute(si, drivedb_codes::kDevAttrFamilyCode, &family), S_OK);
    ASSERT_EQ(schemaManager_->GetDeviceAttribute(si, drivedb_codes::kDevAttrConfigCode, &config), S_OK);
    EXPECT_EQ(family, port < 5 ? 9 : 0);
    EXPECT_EQ(config, port < 5 ? 0 : 133);
  }
  LONG commPort = 0;
  ASSERT_EQ(schemaManager_->GetDeviceAttribute(host, 202, &commPort), S_OK);
  EXPECT_EQ(commPort, 5);
  int32_t node = 0;
  ASSERT_EQ(network().ReadParameter(devicesim::PortDevicePath(kMultiDrivePath, 4), 124, node), devicesim::Status::Ok);
  EXPECT_EQ(node, 5);
}

}  // namespace
}  // namespace compare_test
