// Upload, download and database creation on the drive page: in the online view the uploads read the devices of
// the default network's drive, bound online in the drive database stand-in, into the working tree; downloads do
// nothing there. The database creation asks first and re-checks the page afterwards.
#include "comparison_fakes.h"
#include "devicesim/Network.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test::transfer_tests {
namespace {

using namespace drivepage;

class TransferTest : public TarnwickTest {
 protected:
  TransferTest() : TarnwickTest(ComparisonSeamBuild()) {}
  void SetUp() override {
    TarnwickTest::SetUp();
    ASSERT_NE(plugIn_.Load(), nullptr);
    // Nothing here starts a comparison; the test's engines would show one that did.
    installed_.emplace(plugIn_.Module(), &engines_);
    ASSERT_TRUE(*installed_);
    ASSERT_EQ(schema_.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
    const std::optional<std::string> path = Server().SimulatedNetwork().PathOfName("Drive1");
    ASSERT_TRUE(path);
    CComBSTR source(kpl::Utf16FromUtf8(*path).c_str());
    BSTR aux = SysAllocString(u"");
    LONG existed = -1;
    ASSERT_EQ(schema_->CreateSchemaInstance(3, source, &aux, 1, &onlineHost_, &existed, 0), S_OK);
    SysFreeString(aux);
    ASSERT_EQ(schema_->GetPortSchemaInstance(onlineHost_, 5, &onlineAdapter_), S_OK);
    ASSERT_NE(onlineAdapter_, 0);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &workingDrive_), S_OK);
  }
  void TearDown() override {
    schema_.Release();
    installed_.reset();
    TarnwickTest::TearDown();
  }
  // The page online, its online tree the bound drive with its adapter at port 5; the working tree the offline
  // drive, with an adapter at port 5 unless `workingAdapter` is 0.
  void ScriptOnline(OpenedPage& page, LONG workingAdapter) const {
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {static_cast<int>(workingDrive_)});
    page.model_.Answer("GetModuleAttribute(1, 102, 0)", S_OK, {static_cast<int>(workingDrive_)});
    page.model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {static_cast<int>(workingAdapter)});
    page.model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {static_cast<int>(onlineHost_)});
    page.model_.Answer("GetModuleAttribute(2, 102, 0)", S_OK, {static_cast<int>(onlineHost_)});
    page.model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(onlineAdapter_)});
    page.model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {5});
  }
  // The model's calls of one upload, without the reads.
  static std::vector<std::string> Writes(const OpenedPage& page) {
    std::vector<std::string> writes;
    for (const std::string& call : page.model_.Calls())
      if (call.rfind("DoCommand", 0) == 0 || call.rfind("SetAllowCompositeModuleCommit", 0) == 0 ||
          call.rfind("CompositeModuleCommit", 0) == 0)
        writes.push_back(call.substr(0, call.find(" ->")));
    return writes;
  }
  // The instances and masks the stand-in was asked to upload.
  std::vector<std::pair<std::string, std::string>> Uploads() {
    std::vector<std::pair<std::string, std::string>> uploads;
    for (const auto& call : Server().Calls("UploadHWND")) uploads.emplace_back(call.inputs.at(0), call.inputs.at(1));
    return uploads;
  }

  FakeEngines engines_;
  std::optional<InstalledComparisonEngines> installed_;
  CComPtr<IQXDriveSchemaManager> schema_;
  LONG onlineHost_ = 0, onlineAdapter_ = 0, workingDrive_ = 0;
  HostWindow window_;
};

TEST_F(TransferTest, UploadAllFromTheOnlineViewReadsEachPortWithDevicesOnBothSides) {
  const std::string host = std::to_string(onlineHost_), adapter = std::to_string(onlineAdapter_);
  struct Case {
    bool workingAdapter;
    DWORD allowConfigObject;  // 2: the profile holds no value
    std::vector<std::pair<std::string, std::string>> uploads;
    std::vector<std::string> writes;
  };
  const std::vector<std::string> commit = {"SetAllowCompositeModuleCommit(0)", "DoCommand(0, 120, 0, 0)",
                                           "SetAllowCompositeModuleCommit(1)"};
  auto with = [&](std::vector<std::string> ports) {
    ports.insert(ports.end(), commit.begin(), commit.end());
    return ports;
  };
  const std::vector<std::string> drive = {"DoCommand(2, 124, 0, 0)", "DoCommand(2, 141, " + host + ", 0)",
                                          "DoCommand(1, 110, 2, 0)"};
  std::vector<std::string> both = drive;
  for (const std::string& call : {"DoCommand(2, 141, " + adapter + ", 5)", std::string("DoCommand(1, 110, 2, 5)")})
    both.push_back(call);
  const Case cases[] = {
      {true, 2, {{host, "8192"}, {adapter, "8192"}}, with(both)},
      // The adapter is online only: skipped.
      {false, 2, {{host, "8192"}}, with(drive)},
      {true, 0, {{host, "7"}, {adapter, "7"}}, with(both)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workingAdapter << " " << c.allowConfigObject);
    if (c.allowConfigObject != 2) SetProfileValue(u"Settings", u"AllowConfigObjectUpload", c.allowConfigObject);
    OpenedPage page(window_);
    ScriptOnline(page, c.workingAdapter ? workingDrive_ : 0);
    ASSERT_EQ(page.OpenActive(1), S_OK);
    ASSERT_EQ(page.Hint(), u"");
    Server().ClearCalls();
    page.model_.ClearCalls();
    page.Command(kCmdUploadAll);
    EXPECT_EQ(Uploads(), c.uploads);
    EXPECT_EQ(Writes(page), c.writes);
    EXPECT_TRUE(engines_.record.threadStarts.empty());
    // The profile's value is read, never written.
    EXPECT_EQ(ProfileValue(u"Settings", u"AllowConfigObjectUpload"),
              c.allowConfigObject == 2 ? std::nullopt : std::optional<DWORD>(c.allowConfigObject));
  }
}

TEST_F(TransferTest, AFailedCommitStillAllowsCompositeCommitsAgain) {
  OpenedPage page(window_);
  ScriptOnline(page, workingDrive_);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  page.model_.Answer("DoCommand(0, 120, 0, 0)", E_FAIL);
  page.model_.ClearCalls();
  page.Command(kCmdUploadAll);
  const std::vector<std::string> writes = Writes(page);
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], "DoCommand(0, 120, 0, 0)");
  EXPECT_EQ(writes.back(), "SetAllowCompositeModuleCommit(1)");
  EXPECT_TRUE(page.model_.CallsOf("ADCSupportedTxq").empty()) << "the upload ends at the failed commit";
}

TEST_F(TransferTest, ADeviceThatCannotBeUploadedFromIsSkippedAndNamed) {
  OpenedPage page(window_);
  ScriptOnline(page, workingDrive_);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  drivedb::test::FaultRule rule;
  rule.operation = "UploadHWND";
  rule.argEquals = {{0, std::to_string(onlineHost_)}};
  Server().AddFault(rule);
  std::vector<std::u16string> boxes;
  kpl::test::driver().install([&](kpl::test::Session& open) {
    if (open.info().kind == kpl::test::ModalKind::MessageBox) boxes.push_back(open.info().text);
    open.answer(IDOK);
  });
  page.model_.ClearCalls();
  page.Command(kCmdUploadAll);
  kpl::test::driver().clear();
  const std::vector<std::string> writes = Writes(page);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "DoCommand(2, 124, 0, 0)"), 0);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "DoCommand(1, 110, 2, 5)"), 1);
  // The port left as the project holds it is named, once the others are in the project.
  EXPECT_EQ(boxes, std::vector<std::u16string>{
                       u"The drive's values of port 0 could not be uploaded: the project keeps its own values there."});
}

TEST_F(TransferTest, DownloadsAndTheDatabaseCreationDoNothingInTheOnlineView) {
  OpenedPage page(window_);
  ScriptOnline(page, workingDrive_);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  bool asked = false;
  kpl::test::driver().install([&](kpl::test::Session& open) {
    asked = true;
    open.answer(IDYES);
  });
  page.model_.ClearCalls();
  page.Command(kCmdDownloadAll);
  page.Command(kCmdCreateDatabase);
  kpl::test::driver().clear();
  EXPECT_FALSE(asked);
  EXPECT_TRUE(engines_.record.threadStarts.empty());
  EXPECT_TRUE(Writes(page).empty());
}

class CreateDatabaseTest : public TransferTest {
 protected:
  // Opens the offline page and runs the creation, the question answered with `answer`.
  void Create(OpenedPage& page, int answer) {
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {static_cast<int>(workingDrive_)});
    page.model_.Answer("GetModuleAttribute(1, 102, 0)", S_OK, {static_cast<int>(workingDrive_)});
    ASSERT_EQ(page.OpenActive(), S_OK);
    kpl::test::driver().install([&](kpl::test::Session& open) { Answer(open, answer); });
    page.model_.ClearCalls();
    page.Command(kCmdCreateDatabase);
    kpl::test::driver().clear();
  }
  // The question takes `answer`; the box that then tells what became of the request is acknowledged (left
  // unanswered it would stand until the modal loop gives up on it).
  void Answer(kpl::test::Session& open, int answer) {
    if ((open.info().style & MB_TYPEMASK) == MB_OK) {
      open.answer(IDOK);
      return;
    }
    question_ = open.info().describe();
    open.answer(answer);
  }
  std::string question_;
};

TEST_F(CreateDatabaseTest, NoCreatesNothing) {
  OpenedPage page(window_);
  Create(page, IDNO);
  EXPECT_NE(question_.find("Create Drive Database"), std::string::npos) << question_;
  EXPECT_TRUE(page.model_.CallsOf("DoCommand(-1, 179").empty());
}

TEST_F(CreateDatabaseTest, ACreatedDatabaseBringsTheTreeFromTheDefinitionsWhenStillInvalid) {
  struct Case {
    int created;
    bool invalidAfterwards;
    int adc;
    std::vector<std::string> commands;  // after 179
    bool rebuilt;
  };
  const Case cases[] = {
      {1, false, 0, {}, true},
      {1, true, 0, {"DoCommand(1, 146, 0, 0)"}, true},
      {1, true, 1, {"DoCommand(1, 146, 0, 0)", "DoCommand(1, 162, 0, 0)"}, true},
      // The model created nothing.
      {0, false, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.created << c.invalidAfterwards << c.adc);
    OpenedPage page(window_);
    page.model_.Answer("DoCommand(-1, 179, 0, -1)", S_OK, {c.created});
    page.model_.Answer("ADCSupportedTxq", S_OK, {c.adc});
    Create(page, IDYES);
    if (c.invalidAfterwards) {
      // Re-run with the first re-check finding the revision invalid.
      page.model_.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {0}, {}, 1);
      page.model_.AnswerAfter("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {1});
      page.model_.ClearCalls();
      kpl::test::driver().install([&](kpl::test::Session& open) { Answer(open, IDYES); });
      page.Command(kCmdCreateDatabase);
      kpl::test::driver().clear();
    }
    const std::vector<std::string> created = page.model_.CallsOf("DoCommand(-1, 179, 0, -1)");
    ASSERT_EQ(created.size(), 1u) << testing::PrintToString(page.model_.Calls());
    std::vector<std::string> commands;
    for (const std::string& call : page.model_.CallsOf("DoCommand(1, 1"))
      if (call.rfind("DoCommand(1, 146", 0) == 0 || call.rfind("DoCommand(1, 162", 0) == 0)
        commands.push_back(call.substr(0, call.find(" ->")));
    EXPECT_EQ(commands, c.commands);
    // A rebuild reads the working tree's port instances again.
    EXPECT_EQ(!page.model_.CallsOf("GetModuleAttribute(1, 102, 0)").empty(), c.rebuilt);
  }
}

}  // namespace
}  // namespace tarnwick_test::transfer_tests
