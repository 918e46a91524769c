// Generic CIP messages to the devices of the online tree through the stand-in's stream access, the
// static-assembly selection, and the network reference and start settings of the host device.
#include "online_model_fixture.h"

namespace {

using model_test::OnlineModelTest;

// Sends generic messages to devices of an assembled online tree and applies the selection and port
// settings to a bound host, then compares the return values with the calls the server recorded.
// Replies are scripted on the simulated network before a message goes out, and the text handed to
// the model comes back as the reply or, on failure, unchanged. Which server method gets called
// depends on the virtual flag, the set flag and whether the text holds data, so the tests count
// calls by name as well as checking the text.
class GenericMessageTest : public OnlineModelTest {
 protected:
  CDriveInterface& ModelOnlineTree() {
    CDriveInterface& model = HostBoundModel();
    AssembleOnlineTree(model);
    // Assembling the tree makes server calls of its own; clearing them last lets the tests count
    // only what their messages cause.
    control().ClearCalls();
    return model;
  }
  // The text is both request and reply: SendGeneric reads the data from it and overwrites it on
  // success. A successful set therefore yields an empty string, while a refused request returns
  // its own data.
  std::string Send(CDriveInterface& model, int port, LONG bVirtual, LONG bSet, int cipClass, int instance,
                   int attribute, const char16_t* data, int expected = 1) {
    CString text(data);
    EXPECT_EQ(model.SendGeneric(port, bVirtual, bSet, cipClass, instance, attribute, text), expected);
    return model_test::Utf8(text);
  }
};

TEST_F(GenericMessageTest, GetsAnswerEveryReplyByteAndSetsAnswerNothing) {
  CDriveInterface& model = ModelOnlineTree();
  // The Identity object's vendor of Drive1: a get without data.
  EXPECT_EQ(Send(model, 0, 0, 0, 1, 1, 1, u""), "1,0,");
  EXPECT_EQ(control().Calls("GetAttribute").size(), 1u);
  EXPECT_TRUE(control().Calls("GetAttributeWithData").empty());

  // "1,,2" carries two bytes; "300" its low byte; the last comma is optional.
  ASSERT_EQ(network().ScriptCipAttribute(drivePath_, devicesim::CipChannel::First, {0x93, 1, 4}, {0}),
            devicesim::Status::Ok);
  const struct {
    const char16_t* data;
    const char* sent;
    // Empty fields are skipped, so ",," sends a count of 0. A value is cut to one byte: 300 - 256
    // = 44.
    const char* count;
  } sets[] = {{u",,", "", "0"}, {u"1,,2", "1,2", "2"}, {u"300", "44", "1"}, {u"7,8,", "7,8", "2"}};
  for (const auto& c : sets) {
    control().ClearCalls();
    EXPECT_EQ(Send(model, 0, 0, 1, 0x93, 1, 4, c.data), "");
    const auto calls = control().Calls("SetAttribute");
    ASSERT_EQ(calls.size(), 1u) << model_test::Utf8(CString(c.data));
    EXPECT_EQ(calls[0].inputs.at(4), c.count);
    EXPECT_EQ(calls[0].inputs.at(5), c.sent);
  }
  // Reads back what the last row of the table stored, so this expectation depends on "7,8,"
  // staying last.
  EXPECT_EQ(Send(model, 0, 0, 0, 0x93, 1, 4, u""), "7,8,");

  // With data the get carries it.
  ASSERT_EQ(network().ScriptCipReply(drivePath_, devicesim::CipChannel::First, {0x93, 1, 4}, {5}, {0, {9, 9}}),
            devicesim::Status::Ok);
  EXPECT_EQ(Send(model, 0, 0, 0, 0x93, 1, 4, u"5,"), "9,9,");
  EXPECT_EQ(control().Calls("GetAttributeWithData").size(), 1u);
}

TEST_F(GenericMessageTest, TheVirtualFormsReachTheSecondChannel) {
  CDriveInterface& model = ModelOnlineTree();
  ASSERT_EQ(network().ScriptCipAttribute(drivePath_, devicesim::CipChannel::Second, {0x93, 2, 1}, {3, 4}),
            devicesim::Status::Ok);
  EXPECT_EQ(Send(model, 0, 1, 0, 0x93, 2, 1, u""), "3,4,");
  // The attribute is scripted on the second channel alone, so the same get without the virtual
  // flag fails.
  EXPECT_EQ(Send(model, 0, 0, 0, 0x93, 2, 1, u"", 0), "");  // not on the first channel
  EXPECT_EQ(Send(model, 0, 1, 1, 0x93, 2, 1, u"6,5"), "");
  // The "1" sends this get through the call with data; the reply is still the 6,5 stored by the
  // set before it.
  EXPECT_EQ(Send(model, 0, 1, 0, 0x93, 2, 1, u"1"), "6,5,");
  EXPECT_EQ(control().Calls("VirtualGetAttribute").size(), 1u);
  EXPECT_EQ(control().Calls("VirtualSetAttribute").size(), 1u);
  EXPECT_EQ(control().Calls("VirtualGetAttributeWithData").size(), 1u);
}

TEST_F(GenericMessageTest, RequestsOver128ValuesAreRefusedAndRepliesCutAt128) {
  CDriveInterface& model = ModelOnlineTree();
  ASSERT_EQ(network().ScriptCipAttribute(drivePath_, devicesim::CipChannel::First, {0x93, 1, 5}, {}),
            devicesim::Status::Ok);
  CString values;
  // The trailing comma adds no value, so this text holds exactly 128 values, the largest request
  // accepted. Appending "1" below makes the 129th.
  for (int i = 0; i < 128; ++i) values += u"1,";
  EXPECT_EQ(Send(model, 0, 0, 1, 0x93, 1, 5, values.GetString()), "");
  CString tooMany = values + u"1";
  EXPECT_EQ(Send(model, 0, 0, 1, 0x93, 1, 5, tooMany.GetString(), 0), model_test::Utf8(tooMany));
  EXPECT_EQ(control().Calls("SetAttribute").size(), 1u);  // nothing sent for the refused one

  devicesim::Bytes reply(200);
  // Each byte equals its index, so the last number in the answer shows where the reply was cut.
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(network().ScriptCipAttribute(drivePath_, devicesim::CipChannel::First, {0x93, 1, 6}, reply),
            devicesim::Status::Ok);
  const std::string answer = Send(model, 0, 0, 0, 0x93, 1, 6, u"");
  EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), 128);
  // The 128 values kept run from 0 to 127, so the answer must end in the four characters "127,".
  EXPECT_EQ(answer.rfind("127,", std::string::npos), answer.size() - 4);

  // No online instance at the port, or a failing service: the text stays.
  EXPECT_EQ(Send(model, 3, 0, 0, 1, 1, 1, u"x", 0), "x");
  EXPECT_EQ(Send(model, 0, 0, 0, 0x77, 1, 1, u"y", 0), "y");
}

TEST_F(GenericMessageTest, StaticAssemblySelectionOnlyFor125AndOneHundredToOneHundredNine) {
  const struct {
    LONG productType;
    int selection;
    int result;
    // Both ends of the range are tried from outside, 99 and 110, and 109 from inside. A refused
    // row expects 100 even after a row that stored 105, so no selection may carry over between
    // rows.
    int stored;
  } cases[] = {{125, 105, 1, 105}, {125, 110, 0, 100}, {125, 99, 0, 100}, {125, 109, 1, 109}, {123, 105, 0, 100}};
  for (const auto& c : cases) {
    control().Reset();
    CDriveInterface& model = HostBoundModel(c.productType);
    EXPECT_EQ(model.SetStaticAssemblySelection(c.selection), c.result) << c.productType << "/" << c.selection;
    EXPECT_EQ(model.m_nStaticAssemblySelection, c.stored);
  }
}

TEST_F(GenericMessageTest, NetworkReferenceAndStartFollowTheCommPort) {
  // A setting is written when the port read is neither 0 nor already 5. Only the reference has the
  // exception for port 15: family 73 reading 15 writes just the start, while family 20 reading 15
  // writes both.
  const struct {
    int family;
    LONG read;
    bool referenceWritten;
    bool startWritten;
  } cases[] = {
      {73, 15, false, true},  // the families that may take their reference from port 15 keep it
      {72, 15, false, true},  {20, 15, true, true}, {73, 3, true, true},
      {20, 0, false, false},  // nothing selected
      {20, 5, false, false},  // already the comm port
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " reading " << c.read);
    control().Reset();
    CDriveInterface& model = HostBoundModel();
    AssembleWorkingTree(model);
    model.m_nDeviceFamilyCode = c.family;
    const LONG host = model.GetHostSchemaInstance(kTreeWorking);
    LONG status = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(host, 3023, CComBSTR(u"ref"), c.read, &status), S_OK);
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(host, 3025, CComBSTR(u""), c.read, &status), S_OK);
    // The seeding above also goes through SetGenericData and would otherwise be counted as written
    // by the model.
    control().ClearCalls();
    EXPECT_EQ(model.SetNetworkReference(kTreeWorking), 1);
    EXPECT_EQ(model.SetNetworkStart(kTreeWorking), 1);
    std::vector<std::string> written;
    for (const auto& call : control().Calls("SetGenericData")) {
      written.push_back(call.inputs.at(1));
      EXPECT_EQ(call.inputs.at(3), "5");  // the comm port
    }
    std::vector<std::string> expected;
    if (c.referenceWritten) expected.push_back("3023");
    if (c.startWritten) expected.push_back("3025");
    // Comparing the whole list also checks the order, reference before start.
    EXPECT_EQ(written, expected);
    // Only the port number changes; the text stored with the reference has to survive the write.
    if (c.referenceWritten) { EXPECT_EQ(control().Calls("SetGenericData").at(0).inputs.at(2), "ref"); }
  }
}

TEST_F(GenericMessageTest, NetworkSettingsOfTheCommPortItselfOrWithoutAHostWriteNothing) {
  CDriveInterface& model = HostBoundModel();
  EXPECT_EQ(model.SetNetworkReference(kTreeWorking), 0);  // no host instance
  EXPECT_EQ(model.SetNetworkStart(kTreeWorking), 0);
  AssembleWorkingTree(model);
  // Two failures, one for each setter below. Without the current value there is nothing to compare
  // with the comm port, so both return 0 and write nothing.
  control().AddFault({.operation = "GetGenericData", .hr = E_FAIL, .times = 2});
  EXPECT_EQ(model.SetNetworkReference(kTreeWorking), 0);
  EXPECT_EQ(model.SetNetworkStart(kTreeWorking), 0);
  EXPECT_TRUE(control().Calls("SetGenericData").empty());
}

}  // namespace
