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

// The host writes the bytes with no prefix, and a first byte from A0 up begins with a letter: over every first
// byte, with varied bytes after it and with and without a prefix, exactly the rating and datalink fields change.
TEST(EmbeddedEthernetValueTest, EveryFirstByteKeepsTheFieldsInPlace) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  auto item = [](int byte) {
    CString text;
    text += kHexDigits[(byte >> 4) & 0xF];
    text += kHexDigits[byte & 0xF];
    text += u' ';
    return text;
  };
  for (const char16_t* prefix : {u"", u"Value: "}) {
    for (int first = 0; first < 256; ++first) {
      SCOPED_TRACE(Utf8(CString(prefix)) + "first byte " + std::to_string(first));
      std::vector<int> bytes(170);
      for (int i = 0; i < 170; ++i) bytes[i] = i == 0 ? first : (first * 7 + i * 37) & 0xFF;
      CString exported = prefix;
      for (int byte : bytes) exported += item(byte);
      CString rewritten;
      ASSERT_TRUE(embedded_ethernet::RewriteConfigValue(exported, 0x0201, DatalinkValues(0x0A0B0C0D),
                                                        DatalinkValues(0xF0E0D0C0), rewritten));
      for (int i = 0; i < 170; ++i) {
        if (i == 12) bytes[i] = 0x01, bytes[i + 1] = 0x02, bytes[i + 2] = 0, bytes[i + 3] = 0;
        if (i >= 32 && i < 160 && (i - 32) % 4 == 0) {
          const uint32_t value = i < 96 ? 0x0A0B0C0Du + (i - 32) / 4 : 0xF0E0D0C0u + (i - 96) / 4;
          for (int b = 0; b < 4; ++b) bytes[i + b] = static_cast<int>((value >> (8 * b)) & 0xFF);
        }
      }
      CString expected = prefix;
      for (int byte : bytes) expected += item(byte);
      ASSERT_EQ(Utf8(rewritten), Utf8(expected));
    }
  }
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

// A tag whose first byte begins with a letter is rewritten in place; one too short to hold the datalinks stays as
// it was, and the module's warnings say that the tag kept its earlier values (the change itself went through).
TEST_F(EmbeddedEthernetTest, TheTagIsRewrittenInPlaceOrTheUserIsTold) {
  CComPtr<ITagInitialize> initialize;
  ASSERT_EQ(tag_->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&initialize)), S_OK);
  std::string letter = TagValue();
  ASSERT_GE(letter.size(), 480u);
  letter.replace(0, 3, "AB ");
  letter.replace(36, 12, "FF FF FF FF ");
  ASSERT_EQ(initialize->ImportValue(CComBSTR(kpl::Utf16FromUtf8(letter).c_str()), 1), S_OK);
  EXPECT_EQ(ext_->UpdateConfigForEmbeddedEthernet(), 1);
  const std::string after = TagValue();
  ASSERT_EQ(after.size(), letter.size());
  EXPECT_EQ(after.substr(0, 36), letter.substr(0, 36));
  EXPECT_NE(after.substr(36, 12), "FF FF FF FF ");
  EXPECT_EQ(after.substr(48, 48), letter.substr(48, 48));
  EXPECT_EQ(after.substr(480), letter.substr(480));

  const std::string shortValue = letter.substr(0, 159 * 3);
  ASSERT_EQ(initialize->ImportValue(CComBSTR(kpl::Utf16FromUtf8(shortValue).c_str()), 1), S_OK);
  const std::string before = TagValue();
  project_->importing = true;
  EXPECT_EQ(ext_->UpdateConfigForEmbeddedEthernet(), 0);
  project_->importing = false;
  EXPECT_EQ(TagValue(), before);
  EXPECT_EQ(Utf8(ext_->Model().m_csImportWarnings),
            "The configuration tag keeps its earlier rating and datalink values: its value could not be read as the "
            "160 bytes that hold them.");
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
