// The connected communication module's port per tree with the model bound to the drive database server
// stand-in: the speed reference that follows the module (and the box that says so, read through the UI
// driver), telling the server which instance is the module and reading it back, and the copy of a port's
// configuration object between trees.
#include <optional>
#include <string>
#include <vector>

#include "ccv_test_support.h"
#include "kpl/test/driver.h"
#include "model_fixture.h"

namespace {

using drivedb::test::CallRecord;
using drivedb::test::FaultRule;
using model_test::Utf8;

class CommModulePortTest : public model_test::BoundModelFixture {
 protected:
  void SetUp() override {
    BoundModelFixture::SetUp();
    trace_.emplace(root_.path());
    // The handler captures this fixture and appends to boxes_, so TearDown has to remove it before
    // the fixture goes away.
    kpl::test::driver().install([this](kpl::test::Session& session) {
      boxes_.push_back(session.info());
      session.answer(IDOK);
    });
  }
  void TearDown() override {
    kpl::test::driver().clear();
    trace_.reset();
    BoundModelFixture::TearDown();
  }

  // Expects the server call to succeed, so no fault rule that matches it may still be armed. The
  // value starts at -1 so that a call which writes nothing is not mistaken for 0.
  LONG Generic(CDriveInterface& model, LONG si, LONG type, std::u16string* text = nullptr) {
    CComBSTR bstr(u"");
    LONG value = -1, status = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetGenericData(si, type, &bstr, &value, &status), S_OK);
    // A null BSTR is read as an empty string.
    if (text != nullptr) *text = bstr.m_str != nullptr ? std::u16string(bstr.m_str) : std::u16string();
    return value;
  }
  void SetGeneric(CDriveInterface& model, LONG si, LONG type, const char16_t* text, LONG value) {
    CComBSTR bstr(text);
    LONG status = 0;
    // A failed ASSERT leaves only this helper; the caller goes on unless it wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(si, type, bstr, value, &status), S_OK);
  }
  // The generic data calls of one type since the call log was last cleared.
  std::vector<CallRecord> GenericCalls(const char* operation, LONG type) {
    std::vector<CallRecord> calls;
    // The log keeps arguments as text: input 0 is the instance and input 1 the type. The size
    // check guards the index.
    for (const CallRecord& call : control().Calls(operation))
      if (call.inputs.size() > 1 && call.inputs[1] == std::to_string(type)) calls.push_back(call);
    return calls;
  }
  LONG NewAdapter(CDriveInterface& model) {
    LONG si = 0;
    // This identity, family 0, code 32, revision 2.2, is what the read-back test expects to find
    // in the model.
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &si), S_OK);
    return si;
  }

  std::optional<ccv_test::TraceCapture> trace_;
  std::vector<kpl::test::ModalInfo> boxes_;
};

// ---- the speed reference follows the module

struct MoveCase {
  const char* name;
  int tree;
  int oldPort;
  int newPort;
  // When false, no tree is given an instance at port 0, so there is no speed reference to look up.
  bool withHost;
  LONG referencePort;             // the port the speed reference selects before
  std::optional<FaultRule> fault;
  // 0 also covers the cases where nothing had to follow; -1 means a server call was refused. The
  // new port is stored either way.
  int result;
  bool serverAsked;               // the speed reference was read
  LONG referenceAfter;
  bool boxShown;
};

FaultRule Fail(const char* operation, LONG type) {
  // Matching on argument 1 limits the fault to one data type, so generic data calls of other types
  // still go through.
  return {.operation = operation, .argEquals = {{1, std::to_string(type)}}, .hr = E_FAIL};
}

class MoveCommModule : public CommModulePortTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveCommModule, StoresThePortAndLetsTheSpeedReferenceFollow) {
  const MoveCase& c = GetParam();
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  for (int tree = kTreeWorking; tree <= kTreeEnglishCache; ++tree) {
    // Each tree in the loop gets the same host, so a tree that only stores the port does not do so
    // for want of an instance.
    if (c.withHost) model.SetPortSchemaInstance(0, host, tree);
  }
  if (c.withHost) model.m_nPortSchemaInstance[0] = host;
  // All five trees start at the same port, so the outcome depends on the tree passed to the call.
  model.m_nConnectedCommModulePort = model.m_nOnlineConnectedCommModulePort = model.m_nCacheConnectedCommModulePort =
      model.m_nEnglishConnectedCommModulePort = model.m_nEnglishCacheConnectedCommModulePort = c.oldPort;
  // The reference is written as type 3023 and read back as type 3036.
  ASSERT_NO_FATAL_FAILURE(SetGeneric(model, host, 3023, u"reference text", c.referencePort));
  if (c.fault) control().AddFault(*c.fault);
  // Clearing after the set-up leaves only the calls of SetConnectedCommModulePort to be counted.
  control().ClearCalls();

  EXPECT_EQ(model.SetConnectedCommModulePort(c.tree, c.newPort), c.result) << c.name;
  EXPECT_EQ(model.GetConnectedCommModulePort(c.tree), c.newPort) << c.name;
  EXPECT_EQ(GenericCalls("GetGenericData", 3036).size(), c.serverAsked ? 1u : 0u) << c.name;
  // A rule that is still armed could refuse the helper's own read below.
  control().ClearFaults();
  std::u16string text;
  EXPECT_EQ(Generic(model, host, 3036, &text), c.referenceAfter) << c.name;
  // Text and value are written together, so moving the reference must carry the existing text
  // along.
  EXPECT_EQ(text, u"reference text") << c.name;
  ASSERT_EQ(boxes_.size(), c.boxShown ? 1u : 0u) << c.name;
  if (c.boxShown) {
    const kpl::test::ModalInfo& box = boxes_[0];
    EXPECT_EQ(box.kind, kpl::test::ModalKind::MessageBox);
    EXPECT_EQ(box.caption, u"Speed Reference Updated");
    const std::u16string expected = u"The connected comm. module has moved from port " +
                                    std::u16string(1, u'0' + c.oldPort) + u" to port " +
                                    std::u16string(1, u'0' + c.newPort) +
                                    u".  The speed reference has been set to match the new port.";
    EXPECT_EQ(box.text, expected);
    // MB_OK is zero and cannot be tested by itself; having MB_OKCANCEL in the mask makes a box
    // with a Cancel button fail.
    EXPECT_EQ(box.style & (MB_ICONEXCLAMATION | MB_OK | MB_OKCANCEL), static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
    EXPECT_EQ(box.owner, model.GetMainWindowHandle());
  }
}

// The reference moves only in the working and cache trees, when a host instance exists and the
// reference equals the old port. With old port 0 and reference 0 it is read but stays, since 0
// selects no port. The case names contain spaces, which gtest does not allow in test names, so
// tests are named by index and the text appears in failure messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveCommModule,
    ::testing::Values(
        MoveCase{"the reference follows", kTreeWorking, 5, 6, true, 5, {}, 0, true, 6, true},
        MoveCase{"the reference follows in the cache", kTreeCache, 2, 3, true, 2, {}, 0, true, 3, true},
        MoveCase{"the same port again", kTreeWorking, 5, 5, true, 5, {}, 0, false, 5, false},
        MoveCase{"online tree only stores", kTreeOnline, 5, 6, true, 5, {}, 0, false, 5, false},
        MoveCase{"English tree only stores", kTreeEnglish, 5, 6, true, 5, {}, 0, false, 5, false},
        MoveCase{"English cache only stores", kTreeEnglishCache, 5, 6, true, 5, {}, 0, false, 5, false},
        MoveCase{"no module before", kTreeWorking, -1, 6, true, 5, {}, 0, false, 5, false},
        MoveCase{"no host instance", kTreeWorking, 5, 6, false, 5, {}, 0, false, 5, false},
        MoveCase{"the reference selects another port", kTreeWorking, 5, 6, true, 3, {}, 0, true, 3, false},
        MoveCase{"the reference selects no port", kTreeWorking, 0, 6, true, 0, {}, 0, true, 0, false},
        MoveCase{"reading the reference refused", kTreeWorking, 5, 6, true, 5, Fail("GetGenericData", 3036), -1,
                 true, 5, false},
        MoveCase{"writing the reference refused", kTreeWorking, 5, 6, true, 5, Fail("SetGenericData", 3023), -1,
                 true, 5, false}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(CommModulePortTest, RefusedGenericDataCallsAreTracedWithTypeAndInstance) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.m_nPortSchemaInstance[0] = host;
  // The old port must be a real one and differ from the new one, or the reference would not be
  // read at all.
  model.m_nConnectedCommModulePort = 5;
  control().AddFault(Fail("GetGenericData", 3036));
  EXPECT_EQ(model.SetConnectedCommModulePort(kTreeWorking, 6), -1);
  // 80004005 is E_FAIL, the result set by Fail, in hexadecimal; the type and the instance are in
  // decimal.
  const std::u16string expected =
      u"ERROR: Call to GetGenericData Failed: 80004005 Type: 3036 SI: " + kpl::Utf16FromUtf8(std::to_string(host));
  EXPECT_EQ(trace_->Count(expected), 1) << trace_->Utf8();
}

// ---- telling the server which instance is the module, and reading it back

TEST_F(CommModulePortTest, TheServerLearnsTheModuleAtEveryPortWhateverFails) {
  CDriveInterface& model = BoundModel();
  const LONG ports[] = {0, 2, 4};
  LONG instances[3] = {};
  // Ports 1 and 3 stay without an instance, so a full pass makes three writes.
  for (int i = 0; i < 3; ++i) instances[i] = model.m_nPortSchemaInstance[ports[i]] = NewStandardDrive(model);

  model.m_nConnectedCommModulePort = -1;
  control().ClearCalls();
  // With no module port recorded the call gives 0 and writes nothing, so flags already in the
  // server stay as they are.
  EXPECT_EQ(model.UpdateDBMgrFromConnectedPort(kTreeWorking), 0);
  EXPECT_EQ(GenericCalls("SetGenericData", 3033).size(), 0u);

  model.m_nConnectedCommModulePort = 2;
  EXPECT_EQ(model.UpdateDBMgrFromConnectedPort(kTreeWorking), 1);
  // The flag is written as type 3033 and read back as type 3032.
  EXPECT_EQ(Generic(model, instances[0], 3032), 0);
  EXPECT_EQ(Generic(model, instances[1], 3032), 1);
  EXPECT_EQ(Generic(model, instances[2], 3032), 0);

  // The module's port holds no instance: every other instance still hears it is not the module.
  SetGeneric(model, instances[0], 3033, u"", 1);
  // Instance 0 was flagged by hand just above and instance 1 still is from the previous call, so
  // the zeros read below show that both were really cleared.
  model.m_nConnectedCommModulePort = 3;
  control().ClearCalls();
  EXPECT_EQ(model.UpdateDBMgrFromConnectedPort(kTreeWorking), 0);
  EXPECT_EQ(GenericCalls("SetGenericData", 3033).size(), 3u);
  for (LONG si : instances) EXPECT_EQ(Generic(model, si, 3032), 0);

  // A refused write at the first port does not stop the others.
  model.m_nConnectedCommModulePort = 4;
  // Argument 0 is the instance, so only the write at port 0 is refused. The log counts the refused
  // call too, hence three writes below.
  control().AddFault({.operation = "SetGenericData", .argEquals = {{0, std::to_string(instances[0])}}});
  control().ClearCalls();
  // The result is 0 because one write failed, even though the module at port 4 was flagged.
  EXPECT_EQ(model.UpdateDBMgrFromConnectedPort(kTreeWorking), 0);
  EXPECT_EQ(GenericCalls("SetGenericData", 3033).size(), 3u);
  EXPECT_EQ(Generic(model, instances[2], 3032), 1);
}

TEST_F(CommModulePortTest, TheLowestFlaggedPortIsReadBackWithTheModulesIdentity) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  const LONG adapter = NewAdapter(model);
  const LONG other = NewStandardDrive(model);
  model.m_nCachePortSchemaInstance[0] = host;
  model.m_nCachePortSchemaInstance[2] = adapter;
  model.m_nCachePortSchemaInstance[4] = other;
  // Starting from -1 makes the unflagged pass visible: it must leave the port unset instead of
  // choosing one.
  model.m_nCacheConnectedCommModulePort = -1;

  EXPECT_EQ(model.UpdateConnectedPortFromDBMgr(kTreeCache), 0);  // nobody flagged
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), -1);

  SetGeneric(model, adapter, 3033, u"", 1);
  SetGeneric(model, other, 3033, u"", 1);
  // Ports 2 and 4 are both flagged while the read at port 0 is refused. The search goes on past
  // the refusal and settles on port 2, but the result still reports the failure.
  control().AddFault({.operation = "GetGenericData", .argEquals = {{0, std::to_string(host)}, {1, "3032"}}});
  EXPECT_EQ(model.UpdateConnectedPortFromDBMgr(kTreeCache), 0);  // the refused read at port 0 counts
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), 2);
  EXPECT_EQ(model.GetCommModuleFamilyCode(kTreeCache), 0);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeCache), 32);
  EXPECT_EQ(model.GetCommModuleMajorRev(kTreeCache), 2);
  EXPECT_EQ(model.GetCommModuleMinorRev(kTreeCache), 2);

  // Spoiling the code shows that the next pass reads the identity again even though the port has
  // not changed.
  model.m_nCacheConnectedCommModuleConfigCode = -1;
  EXPECT_EQ(model.UpdateConnectedPortFromDBMgr(kTreeCache), 1);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeCache), 32);

  // The first refused identity read ends it, the port recorded.
  SetGeneric(model, adapter, 3033, u"", 0);
  // With the adapter's flag cleared, port 4 is the lowest flagged one. The refused read comes
  // after the family has been stored, so the model ends up with family 20 beside code 32, left
  // over from the previous pass.
  control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "3"}}});
  EXPECT_EQ(model.UpdateConnectedPortFromDBMgr(kTreeCache), 0);
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), 4);
  EXPECT_EQ(model.GetCommModuleFamilyCode(kTreeCache), 20);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeCache), 32);
}

// ---- copying a port's configuration object

struct CopyCase {
  const char* name;
  std::optional<LONG> verdict;  // scripted; else the server's own (compatible)
  int result;
  // False also means that the safety password was not carried over.
  bool copied;                  // the record was copied and the tree marked
  const char16_t* trace;
};

class CopyConfigObject : public CommModulePortTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyConfigObject, WritesTheObjectAndFollowsTheVerdict) {
  const CopyCase& c = GetParam();
  CDriveInterface& model = BoundModel();
  const LONG source = NewStandardDrive(model);
  const LONG destination = NewStandardDrive(model);
  model.m_nPortSchemaInstance[1] = source;
  model.m_nCachePortSchemaInstance[1] = destination;
  // The password is held in the model's own array for each tree, so the test checks it apart from
  // the server's record.
  model.m_lPortSafetyPassword[1] = 0x5A5A5A5A;
  // Written as type 3039 and read back as type 3038.
  SetGeneric(model, source, 3039, u"1,1,1,1,24,0,0,0,0,", 0);
  if (c.verdict) control().ScriptContainerVerdict(*c.verdict);
  ccv_test::ScopedOverride scoped;
  control().ClearCalls();

  EXPECT_EQ(model.CopyPortConfigData(kTreeWorking, kTreeCache, 1), c.result) << c.name;
  // The object is written once even when the verdict is incompatible; that verdict only holds back
  // the record, the password and the modified flag.
  EXPECT_EQ(GenericCalls("SetGenericData", 3012).size(), 1u) << c.name;
  std::u16string record;
  Generic(model, destination, 3038, &record);
  // The second text is the record a newly created drive already has, so it shows an untouched
  // destination.
  EXPECT_EQ(record, c.copied ? u"1,1,1,1,24,0,0,0,0," : u"1,0,0,0,0,0,0,0,0,") << c.name;
  EXPECT_EQ(model.IsModified(kTreeCache), c.copied ? 1 : 0) << c.name;
  EXPECT_EQ(model.m_lCachePortSafetyPassword[1], c.copied ? 0x5A5A5A5Au : 0u) << c.name;  // the device's password too
  EXPECT_EQ(model.IsModified(kTreeWorking), 0) << c.name;
  EXPECT_EQ(trace_->Count(c.trace), 1) << c.name << "\n" << trace_->Utf8();
}

// Only verdict 2 makes the copy fail; a data mismatch (1) and an unknown value (7) are traced but
// the copy is completed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyConfigObject,
    ::testing::Values(CopyCase{"compatible", std::nullopt, 1, true, u"SUCCESS: Config Object is COMPATIBLE SI: "},
                      CopyCase{"data mismatch", 1, 1, true, u"WARNING: Config Object DATA MISMATCH SI: "},
                      CopyCase{"incompatible", 2, 0, false, u"ERROR: Config Object INCOMPATIBLE SI: "},
                      CopyCase{"unknown verdict", 7, 1, true, u"UNKNOWN: Config Object status is unknown SI: "}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(CommModulePortTest, CopyingNeedsBothInstancesAndAReadableObjectAndIntoTheOnlineTreeMarksTheWorkingTree) {
  CDriveInterface& model = BoundModel();
  const LONG source = NewStandardDrive(model);
  const LONG online = NewStandardDrive(model);
  model.m_nPortSchemaInstance[1] = source;
  EXPECT_EQ(model.CopyPortConfigData(kTreeWorking, kTreeOnline, 1), 0);  // no online instance
  model.m_nOnlinePortSchemaInstance[1] = online;
  control().AddFault(Fail("GetGenericData", 3011));
  EXPECT_EQ(model.CopyPortConfigData(kTreeWorking, kTreeOnline, 1), 0);
  // The read refused above goes through now: a rule is used up by the call it refuses, which is
  // why the last copy succeeds without ClearFaults.
  control().AddFault(Fail("SetGenericData", 3012));
  EXPECT_EQ(model.CopyPortConfigData(kTreeWorking, kTreeOnline, 1), 0);
  // None of the three failed copies may mark the tree.
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);

  ccv_test::ScopedOverride scoped;
  EXPECT_EQ(model.CopyPortConfigData(kTreeWorking, kTreeOnline, 1), 1);
  // The online tree has no modified flag of its own, so a copy into it marks the working tree.
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  // Of the four attempts, the first has no destination and the second cannot read the object. The
  // third reads it before its write is refused and the fourth completes, so the length is traced
  // twice.
  EXPECT_EQ(trace_->Count(u"Config Object Length: "), 2) << trace_->Utf8();
}

}  // namespace
