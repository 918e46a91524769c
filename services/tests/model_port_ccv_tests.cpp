// Configuration-change values per port, with the model bound to the drive database server stand-in: reading
// one channel from the drive, uploading and storing, reading back with the override, and comparing a port's
// records in two trees.
#include <optional>
#include <string>

#include "ccv_test_support.h"
#include "drive_config_fixture.h"

namespace {

using drivedb::test::CallRecord;
using drivedb::test::FaultRule;
using model_test::DriveCodes;
using model_test::Utf8;

// The standard drive's codes (NewStandardDrive), as a tree caches them for the drive at its port 0.
constexpr DriveCodes kStandardDrive = {.brand = 1, .language = 0, .family = 20, .config = 0, .major = 3, .minor = 1};

// Two devices whose configuration-change questions the device cannot answer by itself (status 3), the first
// with its first channel enabled, the second not; the second's support question reports the device busy.
constexpr char kCcvDevices[] = R"(<DriveDBStandIn version="1">
  <Server firstSI="1001" locale="1033"/>
  <Template id="CCV7" family="7" name="Device 7">
    <Config code="0" text="Base"/>
    <Attr id="23" value="11"/> <Attr id="24" value="24"/> <Attr id="25" value="25"/>
    <Flag id="120"/>
    <Generic id="1058" value="0" status="3"/> <Generic id="1059" value="0" status="3"/>
  </Template>
  <Database template="CCV7" brand="1" config="0" languages="0" revisions="1.1"/>
  <Template id="CCV8" family="8" name="Device 8">
    <Config code="0" text="Base"/>
    <Attr id="23" value="13"/> <Attr id="24" value="14"/>
    <Generic id="1058" value="4" status="4"/>
  </Template>
  <Database template="CCV8" brand="1" config="0" languages="0" revisions="1.1"/>
</DriveDBStandIn>)";

// The arguments follow the order of the stored text after its leading 1, first channel then
// second, each as read, supported, enabled, value. So (1, 1, 0, -4, 1, 0, 1, 8) is stored as
// "1,1,1,0,-4,1,0,1,8,".
CcvInfo ModelPortCcvRecord(int r1, int s1, int e1, int v1, int r2, int s2, int e2, int v2) {
  CcvInfo record;
  record.m_bChannel1Read = r1;
  record.m_bChannel1Supported = s1;
  record.m_bChannel1Enabled = e1;
  record.m_nChannel1Value = v1;
  record.m_bChannel2Read = r2;
  record.m_bChannel2Supported = s2;
  record.m_bChannel2Enabled = e2;
  record.m_nChannel2Value = v2;
  return record;
}

// Records are compared through their text, so one check covers the members of both channels and a
// failure prints them readably.
std::string Text(const CcvInfo& record) { return Utf8(record.ToText()); }

class PortCcvTest : public model_test::DriveConfigFixture {
 protected:
  // The trace capture is opened on root_ after the base has set up, and TearDown closes it before
  // the base cleans up. Keep the two mirrored, so that the capture does not outlive the fixture
  // state it was built on.
  void SetUp() override {
    DriveConfigFixture::SetUp();
    trace_.emplace(root_.path());
  }
  void TearDown() override {
    trace_.reset();
    DriveConfigFixture::TearDown();
  }

  // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop there as well.
  void UseCcvDevices() {
    std::string error;
    ASSERT_TRUE(control().LoadData(kCcvDevices, &error)) << error;
  }
  // Creates an instance of brand 1 at revision 1.1, which is how both templates in kCcvDevices are
  // listed. The check is an EXPECT because a fatal assertion cannot be used in a function that
  // returns a value.
  LONG NewDevice(CDriveInterface& model, LONG family) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, family, 0, 0, 1, 1, &si), S_OK);
    return si;
  }
  // Writes straight through the schema manager, past the model's own CCV methods, so a test can
  // plant support words, channel data or a record text, including texts the model cannot parse.
  void SetGeneric(CDriveInterface& model, LONG si, LONG type, const char16_t* text, LONG value) {
    CComBSTR bstr(text);
    LONG status = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(si, type, bstr, value, &status), S_OK);
  }
  // Reads a record's text from the drive database without the model's parsing or override. A
  // record is written under id 3039 and read under 3038; mixing up the two ids breaks the round
  // trip.
  std::string StoredText(CDriveInterface& model, LONG si) {
    CComBSTR text(u"");
    LONG value = 0, status = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetGenericData(si, 3038, &text, &value, &status), S_OK);
    return Utf8(CString(text.m_str));
  }
  // The 3039 writes the model made since the call log was last cleared.
  size_t StoredWrites() {
    // Input 0 of a logged call is the instance and input 1 the data id. Writes made by SetGeneric
    // are counted too, so clear the call log after preparing a test and before the step to be
    // measured.
    size_t count = 0;
    for (const CallRecord& call : control().Calls("SetGenericData"))
      if (call.inputs.size() > 1 && call.inputs[1] == "3039") ++count;
    return count;
  }

  // Optional so that the capture can be created in SetUp and destroyed in TearDown, rather than
  // living as long as the fixture object.
  std::optional<ccv_test::TraceCapture> trace_;
};

// ---- reading one channel

struct ChannelCase {
  const char* name;
  LONG family;                        // 7: channel 1 enabled; 8: not
  // 0 asks for the first channel, 1 for the second.
  int channel;
  std::optional<LONG> writtenFlags;   // the support word written for the instance (its status is then 0)
  const char16_t* channel2Data;       // 1060, when written
  bool overrideHit;                   // ccv.dat lists the device
  std::optional<FaultRule> fault;
  // 1 does not mean that the channel was read: when the support question fails without a usable
  // answer, the upload still returns 1 and leaves the channel unread. 0 is returned when a later
  // question, such as an attribute, is refused.
  int result;
  CcvInfo channelRead;                // the record after reading into a cleared one
  const char16_t* trace = nullptr;    // an entry that must be written
};

// Makes the question for one data id return E_FAIL, whichever instance is asked. With the side
// effect the value and status are still delivered, so a case can pair a failed call with status 0,
// 3 or 4; without it the caller gets the failure alone.
FaultRule FailSupport(LONG id, bool withSideEffect) {
  return {.operation = "GetGenericData", .argEquals = {{1, std::to_string(id)}}, .hr = E_FAIL,
          .applySideEffect = withSideEffect};
}
// Like FailSupport, this matches the second argument, here the attribute or flag id, so it hits
// any instance asked for that id.
FaultRule FailAttribute(const char* operation, LONG id) {
  return {.operation = operation, .argEquals = {{1, std::to_string(id)}}, .hr = E_FAIL};
}

class UploadChannel : public PortCcvTest, public ::testing::WithParamInterface<ChannelCase> {};

// Reads the same channel twice under the same conditions: first into a cleared record to check the
// values, then into a record filled with 9 to check which members are touched.
TEST_P(UploadChannel, ReadsTheChannelFromTheDrive) {
  const ChannelCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(UseCcvDevices());
  CDriveInterface& model = BoundModel();
  const LONG si = NewDevice(model, c.family);
  // Each channel has its own support question: 1058 for the first, 1059 for the second.
  const LONG flagsId = c.channel == 0 ? 1058 : 1059;
  // Without a written word the template's own answer stands: status 3 for family 7, status 4 for
  // family 8's first channel.
  if (c.writtenFlags) {
    ASSERT_NO_FATAL_FAILURE(SetGeneric(model, si, flagsId, u"", *c.writtenFlags));
  }
  if (c.channel2Data != nullptr) {
    ASSERT_NO_FATAL_FAILURE(SetGeneric(model, si, 1060, c.channel2Data, 0));
  }
  ccv_test::ScopedOverride scoped;
  // The file is written in both situations, so a miss means that no line fits, not that there is
  // no file. The third and fourth numbers are the family range: 7 to 8 covers both test devices, 9
  // to 9 neither.
  ccv_test::WriteCcvFile(root_.path(), c.overrideHit ? "1;1;7;8;0;0\n" : "1;1;9;9;0;0\n");
  if (c.fault) control().AddFault(*c.fault);

  CcvInfo record;
  EXPECT_EQ(model.UploadCCVFromDrive(si, c.channel, record), c.result) << c.name;
  EXPECT_EQ(Text(record), Text(c.channelRead)) << c.name;
  // Counted before the second read below, which meets the same fault again and could add another
  // entry.
  if (c.trace != nullptr) {
    EXPECT_EQ(trace_->Count(c.trace), 1) << c.name << "\n" << trace_->Utf8();
  }

  // Only the channel asked for changes: the other channel's members stay as they were.
  CcvInfo full = ModelPortCcvRecord(9, 9, 9, 9, 9, 9, 9, 9);
  // A rule is used up by the call it fails, so it has to be armed again for the second read.
  // Clearing first prevents a leftover rule from the first read from acting twice.
  control().ClearFaults();
  if (c.fault) control().AddFault(*c.fault);
  model.UploadCCVFromDrive(si, c.channel, full);
  // The expected record takes the channel's own members from the first read and keeps 9 elsewhere.
  // This also covers failures: an unread first channel must end as 0,0,0,0,9,9,9,9, so its old
  // members are cleared rather than kept.
  if (c.channel == 0) {
    EXPECT_EQ(Text(full), Text(ModelPortCcvRecord(record.m_bChannel1Read, record.m_bChannel1Supported, record.m_bChannel1Enabled,
                                      record.m_nChannel1Value, 9, 9, 9, 9)));
  } else {
    EXPECT_EQ(Text(full), Text(ModelPortCcvRecord(9, 9, 9, 9, record.m_bChannel2Read, record.m_bChannel2Supported,
                                      record.m_bChannel2Enabled, record.m_nChannel2Value)));
  }
}

// The values show which attribute was used. Family 7 has flag 120, so its first channel is enabled
// and takes attribute 24 (value 24); family 8 lacks the flag and takes attribute 23 (value 13).
// Support words 4 and 6 count as supported, 0 does not unless ccv.dat lists the device. When the
// support call fails, status 0 still uses the word, status 3 falls back to ccv.dat, and status 4
// leaves the channel unread even if listed. For the second channel the fourth number of 1060
// decides: 16 and 4 enable it, 8 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadChannel,
    ::testing::Values(
        ChannelCase{"supported and enabled", 7, 0, 4, nullptr, false, {}, 1, ModelPortCcvRecord(1, 1, 1, 24, 0, 0, 0, 0)},
        ChannelCase{"supported, not enabled", 8, 0, 6, nullptr, false, {}, 1, ModelPortCcvRecord(1, 1, 0, 13, 0, 0, 0, 0)},
        ChannelCase{"not supported", 7, 0, 0, nullptr, false, {}, 1, ModelPortCcvRecord(1, 0, 0, 0, 0, 0, 0, 0)},
        ChannelCase{"not supported but in ccv.dat", 7, 0, 0, nullptr, true, {}, 1, ModelPortCcvRecord(1, 1, 1, 24, 0, 0, 0, 0)},
        ChannelCase{"failed with status 0", 7, 0, 4, nullptr, false, FailSupport(1058, true), 1,
                    ModelPortCcvRecord(1, 1, 1, 24, 0, 0, 0, 0)},
        ChannelCase{"failed with status 3, in ccv.dat", 7, 0, std::nullopt, nullptr, true, FailSupport(1058, true), 1,
                    ModelPortCcvRecord(1, 1, 1, 24, 0, 0, 0, 0)},
        ChannelCase{"failed with status 3", 7, 0, std::nullopt, nullptr, false, FailSupport(1058, true), 1,
                    ModelPortCcvRecord(1, 0, 0, 0, 0, 0, 0, 0)},
        ChannelCase{"failed with status 4: unread", 8, 0, std::nullopt, nullptr, true, FailSupport(1058, true), 1,
                    CcvInfo(), u"ERROR: Call to GetGenericData("},
        ChannelCase{"failed without a status: unread", 7, 0, 4, nullptr, true, FailSupport(1058, false), 1,
                    CcvInfo(), u"ERROR: Call to GetGenericData("},
        ChannelCase{"enabled flag refused", 7, 0, 4, nullptr, false, FailAttribute("GetDeviceAttributeFlag", 120), 0,
                    CcvInfo(), u"ERROR: Call to GetDeviceAttributeFlag("},
        ChannelCase{"enabled value refused", 7, 0, 4, nullptr, false, FailAttribute("GetDeviceAttribute", 24), 0,
                    CcvInfo(), u"ERROR: Call to GetDeviceAttribute("},
        ChannelCase{"disabled value refused", 8, 0, 4, nullptr, false, FailAttribute("GetDeviceAttribute", 23), 0,
                    CcvInfo()},
        ChannelCase{"identity refused", 7, 0, 0, nullptr, true, FailAttribute("GetDeviceAttribute", 11), 0,
                    CcvInfo()},
        ChannelCase{"second: 1,2,3,16 enabled", 7, 1, 4, u"1,2,3,16", false, {}, 1, ModelPortCcvRecord(0, 0, 0, 0, 1, 1, 1, 25)},
        ChannelCase{"second: 1,2,3,4 enabled", 7, 1, 4, u"1,2,3,4", false, {}, 1, ModelPortCcvRecord(0, 0, 0, 0, 1, 1, 1, 25)},
        ChannelCase{"second: 1,2,3,8 not enabled", 7, 1, 4, u"1,2,3,8", false, {}, 1,
                    ModelPortCcvRecord(0, 0, 0, 0, 1, 0, 0, 0)},
        ChannelCase{"second: 1,2,3 fails", 7, 1, 4, u"1,2,3", false, {}, 0, CcvInfo(),
                    u"ERROR: Call to GetGenericData(1001, 1060) Failed: 1,2,3"},
        ChannelCase{"second: not supported", 7, 1, 0, u"1,2,3,16", false, {}, 1, ModelPortCcvRecord(0, 0, 0, 0, 1, 0, 0, 0)},
        ChannelCase{"second: data refused", 7, 1, 4, u"1,2,3,16", false, FailSupport(1060, false), 0, CcvInfo()},
        ChannelCase{"second: value refused", 7, 1, 4, u"1,2,3,16", false, FailAttribute("GetDeviceAttribute", 25),
                    0, CcvInfo()},
        ChannelCase{"second: unread", 7, 1, 4, u"1,2,3,16", false, FailSupport(1059, false), 1, CcvInfo()}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return "case" + std::to_string(info.index); });

// ---- uploading and storing

TEST_F(PortCcvTest, UploadStoresTheRecordAtThePortAndAFailedUploadStoresNothing) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.m_nPortSchemaInstance[0] = host;
  // The standard drive has one network channel, so the four members of the second stay 0, meaning
  // unread.
  EXPECT_EQ(model.UploadCcvInfoToPort(host, kTreeWorking, 0), 1);
  EXPECT_EQ(StoredText(model, host), "1,1,1,1,24,0,0,0,0,");

  // The planted value 7 differs from the 24 an upload would store, so the check below can tell an
  // untouched record from a rewritten one.
  SetGeneric(model, host, 3039, u"1,1,0,0,7,0,0,0,0,", 0);
  control().AddFault(FailAttribute("GetDeviceAttribute", 24));
  EXPECT_EQ(model.UploadCcvInfoToPort(host, kTreeWorking, 0), 0);
  EXPECT_EQ(StoredText(model, host), "1,1,0,0,7,0,0,0,0,");

  // Stored for the instance itself, whatever port it has.
  const LONG other = NewStandardDrive(model);
  // This instance is assigned to no port, so the upload can only have found it by the number
  // passed in.
  EXPECT_EQ(model.UploadCcvInfoForSchemaInstance(other), 1);
  EXPECT_EQ(StoredText(model, other), "1,1,1,1,24,0,0,0,0,");
}

TEST_F(PortCcvTest, TheOnlineTreeIsUploadedPortByPortUntilAFailure) {
  CDriveInterface& model = BoundModel();
  // An empty port 0 in the online tree fails the whole upload, unlike an empty port elsewhere,
  // which counts as success.
  EXPECT_EQ(model.UploadOnlineCcvInfo(), 0);  // no online host
  const LONG host = NewStandardDrive(model);
  const LONG peripheral = NewStandardDrive(model);
  const LONG last = NewStandardDrive(model);
  model.m_nOnlinePortSchemaInstance[0] = host;
  model.m_nOnlinePortSchemaInstance[3] = peripheral;
  model.m_nOnlinePortSchemaInstance[9] = last;
  EXPECT_EQ(model.UploadOnlinePortCcvInfo(4), 1);  // an empty port has nothing to upload
  // Cleared here so that StoredWrites counts only what the next upload stores.
  control().ClearCalls();
  // Keyed on argument 0, the instance, so port 0 uploads normally and the failure comes at port 3,
  // before port 9 has its turn.
  control().AddFault({.operation = "GetDeviceAttributeFlag", .argEquals = {{0, std::to_string(peripheral)}}});
  EXPECT_EQ(model.UploadOnlineCcvInfo(), 0);
  EXPECT_EQ(StoredText(model, host), "1,1,1,1,24,0,0,0,0,");
  EXPECT_EQ(StoredText(model, last), "1,0,0,0,0,0,0,0,0,");  // not reached
  // The single write is the host's: ports done before the failure keep their new record, and the
  // failing port stores nothing.
  EXPECT_EQ(StoredWrites(), 1u);
  // The fault was spent on the previous run, so this one starts again at port 0 and gets through
  // to port 9.
  EXPECT_EQ(model.UploadOnlineCcvInfo(), 1);
  EXPECT_EQ(StoredText(model, last), "1,1,1,1,24,0,0,0,0,");
}

// A device with two network channels reads both.
TEST_F(PortCcvTest, ADualChannelDeviceUploadsBothChannels) {
  CDriveInterface& model = BoundModel();
  LONG adapter = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 160, 128, 0, 1, 1, &adapter), S_OK);
  // A precondition: if the device did not count as dual port, the second-channel checks below
  // would not test what they are meant to.
  ASSERT_EQ(model.IsDeviceDualPort(adapter), 1);
  EXPECT_EQ(model.UploadCcvInfoForSchemaInstance(adapter), 1);
  CcvInfo stored;
  // Parsing the stored text back also shows that the upload writes a form Parse accepts.
  ASSERT_EQ(stored.Parse(CString(StoredText(model, adapter).c_str())), 1);
  EXPECT_EQ(stored.m_bChannel2Read, 1);
  EXPECT_EQ(stored.m_bChannel2Enabled, 1);  // its 1060 data "1,0,0,16"
}

// ---- reading back and storing

TEST_F(PortCcvTest, StoringAndReadingBackAPortsRecord) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.m_nCachePortSchemaInstance[2] = host;
  ccv_test::ScopedOverride scoped;  // no ccv.dat: nothing is overridden

  control().ClearCalls();
  // An empty port is not an error for storing or for reading: storing succeeds without a write,
  // and reading succeeds with a cleared record.
  EXPECT_EQ(model.SetPortCcvInfo(5, ModelPortCcvRecord(1, 1, 1, 3, 0, 0, 0, 0), kTreeCache), 1);  // an empty port
  EXPECT_EQ(StoredWrites(), 0u);
  // Filled with 9 so that the read must actively clear the record; a cleared one would pass even
  // if it were left alone.
  CcvInfo record = ModelPortCcvRecord(9, 9, 9, 9, 9, 9, 9, 9);
  EXPECT_EQ(model.GetPortCcvInfo(5, record, kTreeCache), 1);
  EXPECT_EQ(Text(record), Text(CcvInfo()));

  // Stored exactly as given, including a negative value and a second channel that is enabled but
  // not supported. Storing does not tidy up such combinations.
  EXPECT_EQ(model.SetPortCcvInfo(2, ModelPortCcvRecord(1, 1, 0, -4, 1, 0, 1, 8), kTreeCache), 1);
  EXPECT_EQ(StoredText(model, host), "1,1,1,0,-4,1,0,1,8,");
  EXPECT_EQ(model.GetPortCcvInfo(2, record, kTreeCache), 1);
  EXPECT_EQ(Text(record), "1,1,1,0,-4,1,0,1,8,");

  // A stored text that cannot be read is a record of which nothing is known, not a failure.
  SetGeneric(model, host, 3039, u"2,1,1,1,1,1,1,1,1,", 0);
  EXPECT_EQ(model.GetPortCcvInfo(2, record, kTreeCache), 1);
  EXPECT_EQ(Text(record), Text(CcvInfo()));

  // A refused call is a real failure and returns 0, unlike the unreadable text above, which
  // returns 1.
  control().AddFault({.operation = "GetGenericData", .argEquals = {{1, "3038"}}});
  EXPECT_EQ(model.GetPortCcvInfo(2, record, kTreeCache), 0);
  control().AddFault({.operation = "SetGenericData", .argEquals = {{1, "3039"}}});
  EXPECT_EQ(model.SetPortCcvInfo(2, CcvInfo(), kTreeCache), 0);
}

TEST_F(PortCcvTest, TheInstancesRecordIsReadBackWithTheOverrideOfItsIdentity) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  ccv_test::ScopedOverride scoped;
  // The ranges fit the standard drive: brand 1, family 20 and, in the last pair, major revision 3.
  ccv_test::WriteCcvFile(root_.path(), "1;1;20;20;0;0;3;3\n");
  EXPECT_EQ(model.SetCcvInfoForSchemaInstance(host, ModelPortCcvRecord(1, 0, 0, 0, 0, 0, 0, 6)), 1);
  CcvInfo record;
  EXPECT_EQ(model.GetCcvInfoForSchemaInstance(host, record), 1);
  // The override turns on Supported for both channels here. Read, Enabled and the value 6 come
  // back as stored.
  EXPECT_EQ(Text(record), Text(ModelPortCcvRecord(1, 1, 0, 0, 0, 1, 0, 6)));
  // Attribute 12 belongs to the identity needed for the override, so refusing it fails the read
  // although the stored text itself is available.
  control().AddFault(FailAttribute("GetDeviceAttribute", 12));
  EXPECT_EQ(model.GetCcvInfoForSchemaInstance(host, record), 0);
}

// The override follows the identity the model reports for the port: port 0 of a module without a connected
// communication module is the drive the tree caches, whatever its instance's own attributes say.
TEST_F(PortCcvTest, APortsRecordIsReadBackWithTheOverrideOfItsDevice) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.m_nPortSchemaInstance[0] = host;
  SetDrive(model, kTreeWorking, kStandardDrive);
  ccv_test::ScopedOverride scoped;
  ccv_test::WriteCcvFile(root_.path(), "1;1;20;20;0;0;3;3\n");
  // Stored as read but not supported, so a Supported of 1 in the result can only come from the
  // override.
  SetGeneric(model, host, 3039, u"1,1,0,0,0,0,0,0,0,", 0);
  CcvInfo record;
  EXPECT_EQ(model.GetPortCcvInfo(0, record, kTreeWorking), 1);
  EXPECT_EQ(Text(record), Text(ModelPortCcvRecord(1, 1, 0, 0, 0, 0, 0, 0)));

  // The tree's drive at revision 4.1 lies outside the listed revisions, though the instance is still 3.1.
  DriveCodes newer = kStandardDrive;
  // Major revision 4 is outside the file's 3 to 3. The stored text is unchanged, so Supported
  // falls back to its stored 0.
  newer.major = 4;
  SetDrive(model, kTreeWorking, newer);
  EXPECT_EQ(model.GetPortCcvInfo(0, record, kTreeWorking), 1);
  EXPECT_EQ(Text(record), Text(ModelPortCcvRecord(1, 0, 0, 0, 0, 0, 0, 0)));

  // An unreadable text gives a cleared record, to which the override has nothing to add.
  SetDrive(model, kTreeWorking, kStandardDrive);
  // Five numbers instead of the nine a full record has.
  SetGeneric(model, host, 3039, u"1,1,1,1,1", 0);
  EXPECT_EQ(model.GetPortCcvInfo(0, record, kTreeWorking), 1);
  EXPECT_EQ(Text(record), Text(CcvInfo()));
}

// ---- comparing

struct CompareCase {
  const char* name;
  const char16_t* recordA;
  const char16_t* recordB;
  // 1 lets the server compare the two devices when a record is unread; 0 settles for the bits the
  // records alone give.
  int withReport;
  // Chooses how the compare object behaves. Only kSameDevices and kDifferentDevices make the test
  // demand a CompareDevices call; kNone checks just the result and the bits.
  enum { kNone, kSameDevices, kDifferentDevices, kNoCompareObject, kCompareFails } compare;
  int result;
  // 0x01 means the port differs, 0x02 that A is unread, and 0x10 is added when B is unsupported: A
  // unread with B unsupported gives 0x01 + 0x02 + 0x10 = 0x13. A unsupported with B unread gives
  // 0x01 + 0x04 + 0x08 = 0x0D.
  int bits;
};

class CompareRecords : public PortCcvTest, public ::testing::WithParamInterface<CompareCase> {};

// Port 0 of the working tree and the cache, both holding the standard drive; it has one network channel.
TEST_P(CompareRecords, GivesTheDifferenceBits) {
  const CompareCase& c = GetParam();
  CDriveInterface& model = BoundModel();
  const LONG a = NewStandardDrive(model);
  const LONG b = NewStandardDrive(model);
  model.m_nPortSchemaInstance[0] = a;
  model.m_nCachePortSchemaInstance[0] = b;
  // Both trees cache the same drive, so the records decide.
  SetDrive(model, kTreeWorking, kStandardDrive);
  SetDrive(model, kTreeCache, kStandardDrive);
  SetGeneric(model, a, 3039, c.recordA, 0);
  SetGeneric(model, b, 3039, c.recordB, 0);
  ccv_test::ScopedOverride scoped;
  // Extra data on B alone gives the server something to find different, while the CCV records stay
  // as the case set them.
  if (c.compare == CompareCase::kDifferentDevices) SetGeneric(model, b, 3019, u"\x0102\x0304", 0);
  if (c.compare == CompareCase::kNoCompareObject) control().FailCreation(CLSID_QXDriveCompare, E_FAIL, 1);
  if (c.compare == CompareCase::kCompareFails) control().AddFault({.operation = "CompareDevices"});
  control().ClearCalls();

  // Starts at -1, which is no valid result, so a comparison that does not write the bits is
  // noticed.
  int bits = -1;
  EXPECT_EQ(model.CompareCcvInfo(kTreeWorking, kTreeCache, 0, &bits, c.withReport), c.result) << c.name;
  EXPECT_EQ(bits, c.bits) << c.name;
  const auto compares = control().Calls("CompareDevices");
  if (c.compare == CompareCase::kSameDevices || c.compare == CompareCase::kDifferentDevices) {
    ASSERT_EQ(compares.size(), 1u) << c.name;
    // Inputs are logged as decimal text, so the flags 0x21000 are expected as "135168". The
    // instances must be passed in the order A, B.
    EXPECT_EQ(compares[0].inputs, (std::vector<std::string>{std::to_string(a), std::to_string(b), "1", "1", "0",
                                                             std::to_string(0x21000), "0"}));
  }
  // Checked for failing comparisons too, since an early return is where a release is most easily
  // forgotten.
  EXPECT_EQ(control().LiveObjects("IQXDriveCompare"), 0) << "the compare object is released";
}

// With a report wanted and A unread, the server's verdict replaces the unread bits: equal gives 0,
// different gives 0x01. If the compare object cannot be created, the result stays 1 with the plain
// 0x03; if the comparison itself fails, the result is 0 and only 0x02 is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareRecords,
    ::testing::Values(
        CompareCase{"equal", u"1,1,1,1,5,0,0,0,0,", u"1,1,1,1,5,0,0,0,0,", 1, CompareCase::kNone, 1, 0},
        CompareCase{"enabled differs", u"1,1,1,1,5,0,0,0,0,", u"1,1,1,0,5,0,0,0,0,", 1, CompareCase::kNone, 1, 0x01},
        CompareCase{"value differs", u"1,1,1,0,5,0,0,0,0,", u"1,1,1,0,6,0,0,0,0,", 1, CompareCase::kNone, 1, 0x01},
        CompareCase{"A unread", u"1,0,0,0,0,0,0,0,0,", u"1,1,1,1,5,0,0,0,0,", 0, CompareCase::kNone, 1, 0x03},
        CompareCase{"A unsupported, B unread", u"1,1,0,0,0,0,0,0,0,", u"1,0,0,0,0,0,0,0,0,", 0, CompareCase::kNone,
                    1, 0x0D},
        CompareCase{"A unread, B unsupported", u"1,0,0,0,0,0,0,0,0,", u"1,1,0,0,0,0,0,0,0,", 0, CompareCase::kNone,
                    1, 0x13},
        CompareCase{"server finds them equal", u"1,0,0,0,0,0,0,0,0,", u"1,1,1,1,5,0,0,0,0,", 1,
                    CompareCase::kSameDevices, 1, 0},
        CompareCase{"server finds them different", u"1,0,0,0,0,0,0,0,0,", u"1,1,1,1,5,0,0,0,0,", 1,
                    CompareCase::kDifferentDevices, 1, 0x01},
        CompareCase{"no compare object", u"1,0,0,0,0,0,0,0,0,", u"1,1,1,1,5,0,0,0,0,", 1,
                    CompareCase::kNoCompareObject, 1, 0x03},
        CompareCase{"compare fails", u"1,0,0,0,0,0,0,0,0,", u"1,1,1,1,5,0,0,0,0,", 1, CompareCase::kCompareFails, 0,
                    0x02},
        // A device with one channel: its second channel's Enabled does not count, its Value does.
        CompareCase{"second value of a one-channel device", u"1,1,1,1,5,0,0,0,7,", u"1,1,1,1,5,0,0,0,9,", 1,
                    CompareCase::kNone, 1, 0x01},
        CompareCase{"second enabled of a one-channel device", u"1,1,1,1,5,1,1,1,0,", u"1,1,1,1,5,1,1,0,0,", 1,
                    CompareCase::kNone, 1, 0}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(PortCcvTest, ComparingPortsWithoutInstancesOrWhenARecordCannotBeRead) {
  CDriveInterface& model = BoundModel();
  const LONG a = NewStandardDrive(model);
  const LONG b = NewStandardDrive(model);
  // Port 3 is filled in the working tree only, which settles the comparison as different before
  // any record is needed.
  model.m_nPortSchemaInstance[3] = a;
  control().ClearCalls();
  int bits = -1;
  EXPECT_EQ(model.CompareCcvInfo(kTreeWorking, kTreeCache, 3, &bits, 1), 1);
  EXPECT_EQ(bits, 0x01);
  EXPECT_EQ(control().Calls("GetGenericData").size(), 0u) << "no record is read";
  // Bits still holds 0x01 from the comparison above, so the 0 below must have been written by this
  // call.
  EXPECT_EQ(model.CompareCcvInfo(kTreeWorking, kTreeCache, 6, &bits, 1), 1);  // empty in both
  EXPECT_EQ(bits, 0);

  model.m_nCachePortSchemaInstance[3] = b;
  // Keyed on both the instance and the id, so A's record is read normally and only B's fails. The
  // comparison returns 0 but still reports the port as different.
  control().AddFault({.operation = "GetGenericData", .argEquals = {{0, std::to_string(b)}, {1, "3038"}}});
  EXPECT_EQ(model.CompareCcvInfo(kTreeWorking, kTreeCache, 3, &bits, 1), 0);
  EXPECT_EQ(bits, 0x01);
}

TEST_F(PortCcvTest, ComparingWithTheOnlineTreeUploadsItsRecordFirst) {
  CDriveInterface& model = BoundModel();
  const LONG online = NewStandardDrive(model);
  const LONG working = NewStandardDrive(model);
  model.m_nOnlinePortSchemaInstance[0] = online;
  model.m_nPortSchemaInstance[0] = working;
  // The drive online is the one the working tree holds.
  SetDrive(model, kTreeOnline, kStandardDrive);
  SetDrive(model, kTreeWorking, kStandardDrive);
  // 24 is the value an upload reads from the standard drive, so the records are equal only once
  // the online one has been uploaded. Nothing is planted for the online instance.
  SetGeneric(model, working, 3039, u"1,1,1,1,24,0,0,0,0,", 0);
  int bits = -1;
  EXPECT_EQ(model.CompareCcvInfo(kTreeOnline, kTreeWorking, 0, &bits, 0), 1);
  EXPECT_EQ(StoredText(model, online), "1,1,1,1,24,0,0,0,0,");
  EXPECT_EQ(bits, 0);
}

// The identities the model reports for the port differ: no record is read.
TEST_F(PortCcvTest, DevicesOfDifferentIdentityDifferWithoutReadingRecords) {
  // Each entry changes exactly one code of kStandardDrive, so a failure names the code that was
  // not compared.
  const struct {
    const char* name;
    DriveCodes cache;
  } cases[] = {
      {"brand", {.brand = 2, .language = 0, .family = 20, .config = 0, .major = 3, .minor = 1}},
      {"family", {.brand = 1, .language = 0, .family = 21, .config = 0, .major = 3, .minor = 1}},
      {"configuration code", {.brand = 1, .language = 0, .family = 20, .config = 1, .major = 3, .minor = 1}},
      {"major revision", {.brand = 1, .language = 0, .family = 20, .config = 0, .major = 4, .minor = 1}},
      {"minor revision", {.brand = 1, .language = 0, .family = 20, .config = 0, .major = 3, .minor = 2}},
  };
  ccv_test::ScopedOverride scoped;  // no ccv.dat
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDriveInterface& model = BoundModel();
    model.m_nPortSchemaInstance[0] = NewStandardDrive(model);
    model.m_nCachePortSchemaInstance[0] = NewStandardDrive(model);
    SetDrive(model, kTreeWorking, kStandardDrive);
    SetDrive(model, kTreeCache, c.cache);
    // Creating and preparing the instances may leave calls in the log; the check for zero record
    // reads must cover the comparison alone.
    control().ClearCalls();
    int bits = -1;
    EXPECT_EQ(model.CompareCcvInfo(kTreeWorking, kTreeCache, 0, &bits, 1), 1);
    EXPECT_EQ(bits, 0x01);
    EXPECT_EQ(control().Calls("GetGenericData").size(), 0u);
  }
  // The language is no part of a device's identity here: the records are read and, equal, decide.
  CDriveInterface& model = BoundModel();
  const LONG a = NewStandardDrive(model);
  const LONG b = NewStandardDrive(model);
  model.m_nPortSchemaInstance[0] = a;
  model.m_nCachePortSchemaInstance[0] = b;
  // Equal records make the outcome depend on the language: if it counted as identity, the bits
  // would be 0x01 and no record would be read.
  SetGeneric(model, a, 3039, u"1,1,1,1,5,0,0,0,0,", 0);
  SetGeneric(model, b, 3039, u"1,1,1,1,5,0,0,0,0,", 0);
  DriveCodes french = kStandardDrive;
  french.language = 1;
  SetDrive(model, kTreeWorking, kStandardDrive);
  SetDrive(model, kTreeCache, french);
  control().ClearCalls();
  int bits = -1;
  EXPECT_EQ(model.CompareCcvInfo(kTreeWorking, kTreeCache, 0, &bits, 1), 1);
  EXPECT_EQ(bits, 0);
  // One read for each tree's record, which shows that the comparison got past the identity check.
  EXPECT_EQ(control().Calls("GetGenericData").size(), 2u);
}

}  // namespace
