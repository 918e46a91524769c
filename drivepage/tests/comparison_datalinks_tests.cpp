// The comparison thread's datalink and enable phases as built, over the drive database stand-in: the project
// side an offline tree of Drive1's identity (or of the test's), the drive side Drive1 online (or an instance of
// the test's); the model's answers are scripted, the other phases scripted to pass. The identity phase runs as
// built where the phases need the drive's family.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/AdapterResetDlg.h"
#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

// Runs chosen datalink and enable phases of the comparison thread against two schema instances,
// one for the project and one for the drive. A test scripts the model's answers, makes its
// instances with Create or OnlineDrive1 and hands both to RunPhases, which clears the recorded
// calls and runs the script. The outcome is then read from three places: the values in the
// script's seen map, the calls the drive database recorded, and the boxes and states of the run.
// Answers must be in place before the run, and ListReads and ValueReads cover just the latest one,
// because each RunPhases starts from an empty record.
class DatalinkPhases : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    // A fatal assertion inside the base SetUp returns from that function alone, so without this
    // check the objects below would be created on a bed that is not ready.
    if (HasFatalFailure()) return;
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    ASSERT_EQ(virtual_.CoCreateInstance(CLSID_QXDriveVirtualParameter), S_OK);
  }
  void TearDown() override {
    // Released by hand because the members would otherwise hold their objects until the fixture's
    // destructor, which runs after the base TearDown.
    peer_.Release();
    virtual_.Release();
    ComparisonThread::TearDown();
  }

  // Makes an offline instance and, when a host is given, attaches it at that host's port 5; host 0
  // means it stands alone. The checks are EXPECT because a gtest ASSERT cannot be used in a
  // function that returns a value, so a failed call still returns si.
  LONG Create(LONG family, LONG config, LONG major, LONG minor, LONG host = 0) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, family, config, 0, major, minor, host, &si), S_OK);
    if (host != 0) { EXPECT_EQ(schemaManager_->AddAdapterPort(host, 5, si, nullptr), S_OK); }
    return si;
  }
  LONG OnlineDrive1() {
    BSTR path = SysAllocString(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    // aux is passed by address, so it is freed only after the call, with whatever string it holds
    // by then.
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(path);
    SysFreeString(aux);
    return si;
  }
  // Looks at port 5, the same port Create attaches adapters to.
  LONG PortOf(LONG host) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->GetPortSchemaInstance(host, 5, &si), S_OK);
    return si;
  }
  // The datalink lists read, in order ("10", "10", "11", ...), each by the instance it was read from.
  std::vector<std::string> ListReads() {
    std::vector<std::string> lists;
    for (const drivedb::test::CallRecord& call : control().Calls("GetDataLinksList")) lists.push_back(call.inputs.at(1));
    return lists;
  }
  // Counts by object class because the plain and the virtual parameter objects both record their
  // reads as GetParameterValue.
  size_t ValueReads(const char* objectClass) {
    size_t count = 0;
    for (const drivedb::test::CallRecord& call : control().Calls("GetParameterValue"))
      count += call.objectClass == objectClass;
    return count;
  }
  // Takes the script by reference so that the caller can read its seen values and onlineSI after
  // the run. The identity phase is the one run as built beside those named in phases.
  void RunPhases(RunScript& script, std::vector<std::string> phases, LONG cacheSI, LONG onlineSI) {
    script.real = {"VerifyDriveMatches"};
    script.ioPhases = std::move(phases);
    script.networkPortDevice = TRUE;
    script.cacheSI = cacheSI;
    script.onlineSI = onlineSI;
    // The callers create their instances in the argument list, which is evaluated before this
    // body, so calls made while creating them are dropped here and do not count as reads of the
    // run.
    control().ClearCalls();
    model_.ClearCalls();
    Run(script);
  }

  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComPtr<IQXDriveVirtualParameter> virtual_;
};

TEST_F(DatalinkPhases, ListsAreComparedGroupByGroupUntilTheFirstDifference) {
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  // Drive1 with other values in list 12: the lists up to it are read, the rest not.
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 304, 77), devicesim::Status::Ok);
  RunScript differs;
  RunPhases(differs, {"GetDatalinkDifferences"}, Create(20, 1, 3, 1), OnlineDrive1());
  EXPECT_TRUE(differs.seen["result"]);
  EXPECT_TRUE(differs.seen["DatalinkDifferences"]);
  // Each list is read once per side, so a difference in the third list stops after 3 x 2 = 6
  // reads, against 8 x 2 = 16 when nothing differs.
  EXPECT_EQ(ListReads(), (std::vector<std::string>{"10", "10", "11", "11", "12", "12"}));
  EXPECT_EQ(model_.CallsOf("DoCommand(2, 124, 0, 0)").size(), 1u);
  EXPECT_TRUE(control().Calls("UploadHWND").empty());  // type class 0: no refresh first

  // The same values on both sides: all eight lists, no difference.
  RunScript same;
  RunPhases(same, {"GetDatalinkDifferences"}, Create(20, 1, 3, 1), Create(20, 1, 3, 1));
  EXPECT_TRUE(same.seen["result"]);
  EXPECT_FALSE(same.seen["DatalinkDifferences"]);
  EXPECT_EQ(ListReads().size(), 16u);

  // Family 64: the twenties first, then list 10 ends it.
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {0});
  const LONG project64 = Create(64, 0, 1, 1);
  CComPtr<IQXDriveParameter> parameters;
  ASSERT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
  // Set on the project's instance alone, so list 10 is the first to differ: four equal lists in
  // the twenties give 8 reads, and the pair for list 10 makes 10.
  ASSERT_EQ(parameters->SetParameterValue(project64, 300, 5), S_OK);
  parameters.Release();
  RunScript family64;
  RunPhases(family64, {"GetDatalinkDifferences"}, project64, Create(64, 0, 1, 1));
  EXPECT_TRUE(family64.seen["DatalinkDifferences"]);
  EXPECT_EQ(ListReads(), (std::vector<std::string>{"20", "20", "21", "21", "22", "22", "23", "23", "10", "10"}));
}

// A datalink list that cannot be read ends the run with the box naming the list and the side it was read from, not
// the bare "could not be compared": the project's list 10 is the first read, the drive's the second.
TEST_F(DatalinkPhases, AnUnreadableDatalinkListIsNamedInTheBox) {
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  struct Case {
    const char* name;
    // Counts from 1 over the reads of both sides: 1 hits list 10 of the project, 2 the same list
    // of the drive.
    int failingRead;
    UINT message;
  };
  for (const Case& c : {Case{"the project's", 1, kMsgIoProjectListUnreadable},
                        Case{"the drive's", 2, kMsgIoDriveListUnreadable}}) {
    SCOPED_TRACE(c.name);
    {
      // The lock guards boxes_, which is shared with the code recording the boxes; emptying it per
      // case lets the check below expect exactly one.
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    const LONG project = Create(20, 1, 3, 1);
    const LONG drive = OnlineDrive1();
    // Added before RunPhases clears the call record, so the case relies on that clearing leaving
    // the fault in place.
    control().AddFault({.operation = "GetDataLinksList", .nth = c.failingRead, .hr = E_FAIL});
    RunScript script;
    RunPhases(script, {"GetDatalinkDifferences"}, project, drive);
    const std::vector<kpl::test::ModalInfo> boxes = Boxes();
    // Fatal, because the next line indexes the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::u16string(FormatCorrelationMessage(c.message, 10).GetString()));
  }
}

TEST_F(DatalinkPhases, RestrictedTypeClassesRefreshTheDriveFirst) {
  const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB" / "DriveDBData";
  std::stringstream drives;
  drives << std::ifstream(folder / "10-drives.xml").rdbuf();
  // Kept unchanged so that each case edits a fresh copy. If the file could not be read this is
  // empty, and the search for the tag below fails the test.
  const std::string shipped = drives.str();
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  // 1 and 5 lie just outside the range that refreshes, 2 and 4 are its two ends.
  for (int typeClass : {1, 2, 4, 5}) {
    SCOPED_TRACE(typeClass);
    std::string xml = shipped;
    const size_t first = xml.find("<Datalinks>");
    ASSERT_NE(first, std::string::npos);
    // 11 is the length of "<Datalinks>"; only the first such element in the data gets the type
    // class.
    xml.replace(first, 11, "<Datalinks typeClass=\"" + std::to_string(typeClass) + "\">");
    std::string error;
    // Loaded before the instances are created in the RunPhases call below, so both sides are made
    // from the edited data.
    ASSERT_TRUE(control().LoadData(xml, &error)) << error;
    RunScript script;
    RunPhases(script, {"GetDatalinkDifferences"}, Create(20, 1, 3, 1), OnlineDrive1());
    EXPECT_TRUE(script.seen["result"]);
    const std::vector<drivedb::test::CallRecord> refreshes = control().Calls("UploadHWND");
    if (typeClass < 2 || typeClass > 4) {
      EXPECT_TRUE(refreshes.empty());
      continue;
    }
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].inputs.at(0), std::to_string(script.onlineSI));
    EXPECT_EQ(refreshes[0].inputs.at(1), "2");
    EXPECT_EQ(refreshes[0].hr, S_OK);
    // Sequence numbers order calls across operations, which shows that the refresh came before the
    // first list read and not merely that it happened.
    EXPECT_LT(refreshes[0].sequence, control().Calls("GetDataLinksList").at(0).sequence);
  }
}

TEST_F(DatalinkPhases, EmbeddedEthernetComparesTheSixteenValuesOfEachList) {
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  const LONG projectHost = Create(20, 1, 3, 1);
  const LONG working = Create(160, 128, 1, 1, projectHost);
  const LONG online = Create(160, 128, 1, 1, Create(20, 1, 3, 1));
  // Tree 1 answers with the project's adapter and tree 2 with the drive's: first the port, 5, then
  // the instance at that port.
  for (int tree : {1, 2}) {
    model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 110, 0)", S_OK, {5});
    model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 102, 5)", S_OK,
                  {static_cast<int>(tree == 1 ? working : online)});
  }
  RunScript same;
  // The drive host passed here is a new one without an adapter; the adapters compared are those
  // the model names in the answers above.
  RunPhases(same, {"GetDatalinkDifferenceEmbeddedEthernet"}, projectHost, Create(20, 1, 3, 1));
  EXPECT_TRUE(same.seen["result"]);
  EXPECT_FALSE(same.seen["DatalinkDifferences"]);
  // Attribute 506 is 3: every value through the virtual object, 16 pairs of each list.
  EXPECT_EQ(ValueReads("IQXDriveVirtualParameter"), 64u);
  EXPECT_EQ(ValueReads("IQXDriveParameter"), 0u);

  // The sixteenth entry of the second list (50) differs.
  ASSERT_EQ(virtual_->SetParameterValue(working, 16, 9), S_OK);
  RunScript last;
  RunPhases(last, {"GetDatalinkDifferenceEmbeddedEthernet"}, projectHost, Create(20, 1, 3, 1));
  EXPECT_TRUE(last.seen["DatalinkDifferences"]);
  // The difference sits in the very last pair, so the count is the same 64 as in the equal run.
  EXPECT_EQ(ValueReads("IQXDriveVirtualParameter"), 64u);

  // No adapter in the working tree: the phase fails.
  model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {-1});
  RunScript none;
  RunPhases(none, {"GetDatalinkDifferenceEmbeddedEthernet"}, projectHost, Create(20, 1, 3, 1));
  EXPECT_FALSE(none.seen["result"]);
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

// Takes the drive adapter's own enables as the baseline and varies one thing per case: the
// project's A, the active A, the command/reference value or the result of the active read. The
// active enables are judged against the project's, which is why a changed project A sets both
// flags although the drive runs what it is configured for.
TEST_F(DatalinkPhases, ConfiguredAndActiveEnables) {
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  const LONG online = OnlineDrive1();
  const LONG onlineAdapter = PortOf(online);
  LONG enableParameter = 0;
  ASSERT_EQ(peer_->GetEnableParameterNumber(onlineAdapter, 0, &enableParameter), S_OK);
  LONG a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(peer_->GetDataLinkEnables(onlineAdapter, &a, &b, &c, &d), S_OK);
  struct Case {
    const char* name;
    bool projectDiffers;  // the project's A the other way round than the drive's
    HRESULT activeResult;
    std::vector<int> active;  // command/reference, A-D, parameter
    BOOL enableDifferences, activeDifferences;
  };
  const std::vector<int> sameActive = {1, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                                       static_cast<int>(d), 24};
  std::vector<int> otherA = sameActive;
  // Flips A whatever the drive holds: nonzero becomes 0, and 0 becomes 1.
  otherA[1] = a != 0 ? 0 : 1;
  std::vector<int> otherCommand = sameActive;
  otherCommand[0] = 0;
  const Case cases[] = {
      {"configured differ", true, S_OK, sameActive, TRUE, TRUE},
      {"active A differs", false, S_OK, otherA, FALSE, TRUE},
      {"command/reference alone", false, S_OK, otherCommand, FALSE, FALSE},
      {"active enables unreadable", false, E_FAIL, sameActive, FALSE, FALSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LONG projectHost = Create(20, 1, 3, 1);
    const LONG projectAdapter = Create(0, 32, 2, 2, projectHost);
    // B, C and D are copied from the drive, so A is the one enable that can differ.
    ASSERT_EQ(peer_->SetDataLinkEnables(projectAdapter, k.projectDiffers ? (a != 0 ? 0 : 1) : a, b, c, d), S_OK);
    model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(projectAdapter)});
    model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(onlineAdapter)});
    model_.Answer("GetActiveDatalinkEnables", k.activeResult, k.active);
    RunScript script;
    // Must be the port Create attached the adapter to, since the model's answers above are keyed
    // by port 5.
    script.commModulePort = 5;
    RunPhases(script, {"GetEnableDifferences"}, projectHost, online);
    EXPECT_TRUE(script.seen["result"]);
    EXPECT_EQ(script.seen["EnableDifferences"], k.enableDifferences);
    EXPECT_EQ(script.seen["ActiveEnableDifferences"], k.activeDifferences);
    // A failed active read does not fail the phase, but it leaves both parameter numbers at 0, the
    // configured one included.
    EXPECT_EQ(script.seen["EnableParameter"], k.activeResult == S_OK ? static_cast<int>(enableParameter) : 0);
    EXPECT_EQ(script.seen["ActiveEnableParameter"], k.activeResult == S_OK ? 24 : 0);
  }

  // The adapter reset step: its dialog on the page for the online adapter; a cancelled one stops the run.
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    // Set before the run, because the dialog is answered while the run is in progress.
    dialogAnswer_ = answer;
    RunScript script;
    script.commModulePort = 5;
    RunPhases(script, {"ResetCommAdapter"}, Create(20, 1, 3, 1), online);
    EXPECT_EQ(script.seen["result"], answer == IDOK ? TRUE : FALSE);
    EXPECT_EQ(script.seen["UserCancelled"], answer == IDOK ? FALSE : TRUE);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].templateId, kAdapterResetTemplate);
    EXPECT_EQ(shown[0].owner, page_);
    EXPECT_EQ(States().back(), answer == IDOK ? drive_module::kCorrelationCompleted : drive_module::kCorrelationStopped);
  }
}

// Tells which phases ran by the database calls they leave behind: GetDataLinksParameterList for
// embedded EtherNet, GetDataLinksList and GetDataLinkEnables for the standard check, and none of
// the three for classic datalinks.
TEST_F(DatalinkPhases, TheIOConnectionCheckChoosesItsPhasesByTheHostsProductType) {
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  const LONG online = OnlineDrive1();
  struct Case {
    const char* name;
    int classicDatalinks;
    int productType;
    bool embedded, standard;
  };
  const Case cases[] = {
      {"classic datalinks", 1, 123, false, false},
      {"embedded EtherNet", 0, 143, true, false},
      {"standard", 0, 123, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LONG projectHost = Create(20, 1, 3, 1);
    const LONG projectAdapter = Create(0, 32, 2, 2, projectHost);
    model_.Answer("GetModuleAttributeFlag(1, 110, 0, 0)", S_OK, {k.classicDatalinks});
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {k.productType});
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {5});
    model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {static_cast<int>(projectAdapter)});
    model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {5});
    model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(PortOf(online))});
    model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(projectAdapter)});
    // An unreadable set of active enables does not stop the standard case, whose result is still
    // expected to be true.
    model_.Answer("GetActiveDatalinkEnables", E_FAIL);
    RunScript script;
    script.commModulePort = 5;
    // The connection check itself runs as built here, which is why the script is filled in by
    // hand: RunPhases would put the identity phase in its place.
    script.real = {"VerifyIOConnectionData"};
    script.networkPortDevice = TRUE;
    script.cacheSI = projectHost;
    script.onlineSI = online;
    // Cleared after the instances and ports are set up, so the empty checks below see the run's
    // calls alone.
    control().ClearCalls();
    Run(script);
    EXPECT_EQ(control().Calls("GetDataLinksParameterList").empty(), !k.embedded);
    EXPECT_EQ(control().Calls("GetDataLinksList").empty(), !k.standard);
    EXPECT_EQ(control().Calls("GetDataLinkEnables").empty(), !k.standard);
    if (!k.embedded) { EXPECT_TRUE(script.seen["result"]); }
  }
}

}  // namespace
}  // namespace compare_test
