// The configuration tag of a drive with a built-in network adapter (product type 142 on the stand-in's
// default drive, its adapter at port 5): the value rewrite on its own, and the whole update through the host
// and the drive database stand-in, which must release its three server objects on every path.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "extension/EmbeddedEthernetValue.h"
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

std::vector<uint32_t> DatalinkValues(uint32_t first, int count = 16) {
  std::vector<uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(first + static_cast<uint32_t>(i));
  return values;
}

// "xx " items, one a byte, after a prefix without digits.
CString ConfigValueText(int bytes, const char16_t* item = u"0a ") {
  CString text = u"Value: ";
  for (int i = 0; i < bytes; ++i) text += item;
  return text;
}

TEST(EmbeddedEthernetValueTest, RewritesOnlyTheRatingAndDatalinkFields) {
  const CString exported = ConfigValueText(170);
  CString rewritten;
  ASSERT_TRUE(
      embedded_ethernet::RewriteConfigValue(exported, 300, DatalinkValues(0x11223344), DatalinkValues(1), rewritten));
  ASSERT_EQ(rewritten.GetLength(), exported.GetLength());
  const int p = 7;  // the first digit
  auto bytesAt = [&](int first, int count) { return Utf8(rewritten.Mid(p + first * 3, count * 3)); };
  EXPECT_EQ(Utf8(rewritten.Left(p)), "Value: ");
  EXPECT_EQ(bytesAt(0, 12), Utf8(ConfigValueText(12).Mid(7)));
  EXPECT_EQ(bytesAt(12, 4), "2C 01 00 00 ");
  EXPECT_EQ(bytesAt(16, 16), Utf8(ConfigValueText(16).Mid(7)));
  EXPECT_EQ(bytesAt(32, 4), "44 33 22 11 ");
  EXPECT_EQ(bytesAt(92, 4), "53 33 22 11 ");  // the sixteenth output value
  EXPECT_EQ(bytesAt(96, 4), "01 00 00 00 ");
  EXPECT_EQ(bytesAt(156, 4), "10 00 00 00 ");
  EXPECT_EQ(bytesAt(160, 10), Utf8(ConfigValueText(10).Mid(7)));
}

TEST(EmbeddedEthernetValueTest, RefusesWhatItCannotRewrite) {
  struct Case {
    const char* name;
    CString exported;
    int outputs;
    int inputs;
  };
  const Case cases[] = {
      {"15 output values", ConfigValueText(170), 15, 16},
      {"17 input values", ConfigValueText(170), 16, 17},
      {"no digit", CString(u"Value: ") + CString(u"xx ") + ConfigValueText(0) + CString(u"ab cd ef"), 16, 16},
      {"ends before byte 160", ConfigValueText(159), 16, 16},
      {"empty", CString(), 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString rewritten = u"untouched";
    EXPECT_FALSE(embedded_ethernet::RewriteConfigValue(c.exported, 1, DatalinkValues(1, c.outputs),
                                                       DatalinkValues(1, c.inputs), rewritten));
    EXPECT_EQ(rewritten, u"untouched");
  }
  // Exactly 160 bytes is enough: nothing follows the input datalinks.
  CString rewritten;
  EXPECT_TRUE(
      embedded_ethernet::RewriteConfigValue(ConfigValueText(160), 1, DatalinkValues(1), DatalinkValues(1), rewritten));
}

TEST(EmbeddedEthernetValueTest, DatalinkListsHoldSixteenNumbers) {
  struct Case {
    const char16_t* list;
    bool ok;
  };
  const Case cases[] = {
      {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", true},  {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,", true},
      {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", false},     {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", false},
      {u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,x", false},   {u"1,,3,4,5,6,7,8,9,10,11,12,13,14,15,16", false},
      {u"", false},                                        {u"9999999999,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(CString(c.list)));
    std::vector<int> numbers;
    EXPECT_EQ(embedded_ethernet::ParseDatalinkList(c.list, numbers), c.ok);
    if (c.ok) {
      ASSERT_EQ(numbers.size(), 16u);
      EXPECT_EQ(numbers[15], 16);
    }
  }
}

class EmbeddedEthernetTest : public ExtensionInHostTest {
 protected:
  void SetUp() override {
    ExtensionInHostTest::SetUp();
    ext_ = AddDrive(142);
    ASSERT_NE(ext_, nullptr);
    ASSERT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module_)), S_OK);
    ASSERT_EQ(module_->get_ConfigTagInterface(&tag_), S_OK);
    port_ = ext_->Model().GetConnectedCommModulePort(kTreeWorking);
    ASSERT_GT(port_, 0);
    ASSERT_EQ(ext_->Model().IsDeviceDualPort(ext_->Model().GetPortSchemaInstance(port_, kTreeWorking)), 1);
  }
  void TearDown() override {
    tag_.Release();
    module_.Release();
    ExtensionInHostTest::TearDown();
  }
  std::string TagValue() {
    CComBSTR value;
    tag_->ExportValue(&value);
    return Utf8(std::u16string(value.m_str != nullptr ? value.m_str : u""));
  }
  int LiveServerObjects() {
    return control().LiveObjects("IQXDrivePeerCommunication01") + control().LiveObjects("IQXDriveParameter") +
           control().LiveObjects("IQXDriveVirtualParameter");
  }
  ObservedExtension* ext_ = nullptr;
  CComPtr<IModule> module_;
  CComPtr<ITag> tag_;
  int port_ = 0;
};

// A dual-port adapter's datalink values come from the virtual parameter object; its refusal leaves the tag.
TEST_F(EmbeddedEthernetTest, WritesTheRatingAndReadsTheVirtualParameters) {
  const int live = LiveServerObjects();
  // A value the rewrite must change: the rating field holds something else first.
  std::string before = TagValue();
  before.replace(36, 12, "FF FF FF FF ");
  CComPtr<ITagInitialize> initialize;
  ASSERT_EQ(tag_->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&initialize)), S_OK);
  ASSERT_EQ(initialize->ImportValue(CComBSTR(kpl::Utf16FromUtf8(before).c_str()), 1), S_OK);
  control().ClearCalls();
  EXPECT_EQ(ext_->UpdateConfigForEmbeddedEthernet(), 1);
  const int rating = ext_->Model().GetDeviceRatingCode(kTreeWorking, 0);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%02X %02X 00 00 ", rating & 0xFF, (rating >> 8) & 0xFF);
  EXPECT_EQ(TagValue().substr(36, 12), expected);
  size_t virtualReads = 0;
  for (const auto& call : control().Calls("GetParameterValue"))
    virtualReads += call.objectClass == "IQXDriveVirtualParameter";
  EXPECT_EQ(virtualReads, 32u);
  EXPECT_EQ(LiveServerObjects(), live);

  ASSERT_EQ(initialize->ImportValue(CComBSTR(kpl::Utf16FromUtf8(before).c_str()), 1), S_OK);
  control().AddFault({.objectClass = "IQXDriveVirtualParameter", .operation = "GetParameterValue", .times = -1});
  EXPECT_EQ(ext_->UpdateConfigForEmbeddedEthernet(), 0);
  EXPECT_EQ(TagValue(), before);
  EXPECT_EQ(LiveServerObjects(), live);
}

// Each refusal ends the update with 0, the tag as it was and the three server objects released.
TEST_F(EmbeddedEthernetTest, FailuresLeaveTheTagAndReleaseTheServerObjects) {
  const std::string before = TagValue();
  const int live = LiveServerObjects();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"empty input list",
       [&] { control().AddFault({.operation = "GetDataLinksList", .argEquals = {{1, "51"}}, .hr = S_OK}); }},
      {"refused output list",
       [&] { control().AddFault({.operation = "GetDataLinksList", .argEquals = {{1, "50"}}, .times = -1}); }},
      {"no server object", [&] { control().FailCreation(CLSID_QXDriveVirtualParameter, E_FAIL, 1); }},
      {"export refused", [&] { Fail("ITag", "ExportValue", "", 0); }},
      {"import refused", [&] { Fail("ITagInitialize", "ImportValue", "", 0); }},
      // Last: the adapter's port stays gone.
      {"no adapter port", [&] { ext_->Model().m_nConnectedCommModulePort = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(ext_->UpdateConfigForEmbeddedEthernet(), 0);
    host::Runtime().faults.Clear();
    EXPECT_EQ(TagValue(), before);
    EXPECT_EQ(LiveServerObjects(), live);
    control().ClearFaults();
  }
}

}  // namespace
