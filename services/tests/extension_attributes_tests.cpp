// The module's attributes read and written through IDriveModule: each reader as a table over its codes, the
// error texts, the display name, and the codes that fail with the output untouched.
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

class AttributeTest : public ExtensionInHostTest {
 protected:
  void SetUp() override {
    ExtensionInHostTest::SetUp();
    ext_ = AddDrive();
    ASSERT_NE(ext_, nullptr);
    ASSERT_EQ(drive_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module_)), S_OK);
  }
  void TearDown() override {
    module_.Release();
    ExtensionInHostTest::TearDown();
  }
  std::string Text(int code, int data, HRESULT expected = S_OK) {
    BSTR text = SysAllocString(u"caller's");
    EXPECT_EQ(module_->GetModuleTextAttribute(1, code, data, &text), expected) << code;
    const std::string result = Utf8(std::u16string(text != nullptr ? text : u""));
    SysFreeString(text);
    return result;
  }
  ObservedExtension* ext_ = nullptr;
  CComPtr<IDriveModule> module_;
};

TEST_F(AttributeTest, IntegerAttributes) {
  struct Case {
    int code;
    int data;
    HRESULT result;
    int value;  // -99: untouched
  };
  const Case cases[] = {
      // The new drive of the default network was created without error and reaches its network through the
      // adapter at port 5.
      {124, 0, S_OK, kModelOK}, {125, 0, S_OK, 1}, {128, 0, S_OK, 123}, {129, 0, S_OK, 276},
      {134, 0, S_OK, 123}, {111, 0, S_OK, 1}, {110, 0, S_OK, 5}, {110, 1, E_FAIL, -99}, {112, 0, E_FAIL, -99},
      {100, 0, E_FAIL, -99}, {136, 0, E_FAIL, -99}, {115, 1, S_OK, 0}, {115, 3, E_FAIL, -99},
      {118, 100, S_OK, 6}, {123, 109, S_OK, 9}, {118, 110, E_FAIL, -99},  // the static-assembly layouts
      {135, 0, S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.data));
    int value = -99;
    EXPECT_EQ(module_->GetModuleAttribute(1, c.code, c.data, &value), c.result);
    EXPECT_EQ(value, c.value);
  }
  Fail("IModule", "get_ProductType");
  int value = -99;
  EXPECT_EQ(module_->GetModuleAttribute(1, 128, 0, &value), E_FAIL);
  EXPECT_EQ(value, -99);
}

TEST_F(AttributeTest, FlagAttributes) {
  LONG flag = -9;
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 123, 0, 0, &flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 120, 0, 0, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 112, 0, 0, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  ext_->TypeDefinitionChangePending() = 1;
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 112, 0, 0, &flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 128, 99, 0, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  // A refused revision-list call is no answer: flag 128 fails and the revision checks count it as not listed.
  Fail("IModule", "GetRevisionLists", "", 0);
  flag = -9;
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 128, 3, 0, &flag), E_FAIL);
  EXPECT_EQ(flag, -9);
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 106, 3, 1, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  host::Runtime().faults.Clear();
  for (int code : {100, 137, 121}) {
    flag = -9;
    EXPECT_EQ(module_->GetModuleAttributeFlag(1, code, 0, 0, &flag), E_FAIL) << code;
    EXPECT_EQ(flag, -9);
  }
}

// Error texts by code; 113 and 119 name the failed port's device, "peripheral device" for port -1.
TEST_F(AttributeTest, ErrorTexts) {
  EXPECT_EQ(Text(111, 100), "Module OK");
  EXPECT_EQ(Text(111, 116), "No host device.    This problem can be fixed from the Module Definition dialog.");
  EXPECT_EQ(Text(111, 120), "Invalid Error Code");
  EXPECT_EQ(Text(111, 99), "Invalid Error Code");
  // The whole text, with the address of the database updates that the language resources give.
  EXPECT_EQ(Text(111, 113),
            "Failed to create peripheral device at port -1. You can:\n 1.) Connect to a drive containing this device "
            "and use the Create Database function\n2.) Go to https://www.example.com/drive-database-updates/ and "
            "download the missing database file\n3.) Delete the peripheral\n4) Delete the drive and re-create it.");
  EXPECT_EQ(Text(111, 119),
            "Missing database file for peripheral device at port -1.   You can:\n 1.) Connect to a drive containing "
            "this device and use the Create Database function\n2.) Go to "
            "https://www.example.com/drive-database-updates/ and download the missing database file\n3.) Delete the "
            "peripheral");
}

// The device the model could not create, as the page names it before deleting it: its port and the name the
// error texts give it, "peripheral device" when the port records none or there is no failed port.
TEST_F(AttributeTest, TheFailedPeripheralAndItsName) {
  struct Case {
    int port;
    const char16_t* recorded;
    const char* name;
  };
  const Case cases[] = {{-1, u"", "peripheral device"},
                        {3, u"Ethernet Adapter", "Ethernet Adapter"},
                        {3, u"", "peripheral device"},
                        {0, u"Drive", "Drive"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    CDriveInterface& model = ext_->Model();
    model.m_nFailedPort = c.port;
    if (c.port >= 0) model.m_csPortDeviceName[c.port] = c.recorded;
    int port = -99;
    EXPECT_EQ(module_->GetModuleAttribute(1, 137, 0, &port), S_OK);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(Text(119, 0), c.name);
    // The error text names the same device.
    EXPECT_NE(Text(111, 119).find(std::string(c.name) + " at port " + std::to_string(c.port)), std::string::npos);
  }
}

// The display name: the controller and the module, with the project's base name when it differs.
TEST_F(AttributeTest, DisplayNameNamesTheProjectWhenItDiffers) {
  project_->controller.name = u"Line3";
  project_->filePath = u"C:\\Projects\\Line3.xml";
  EXPECT_EQ(Text(114, 0), "Line3 (Drive1)");
  project_->controller.name = u"Press";
  EXPECT_EQ(Text(114, 0), "Press in Line3 (Drive1)");
  EXPECT_EQ(Text(113, 0), "20-123-E");
  EXPECT_EQ(Text(110, 0), "");
  EXPECT_EQ(Text(109, 0, E_FAIL), "caller's");  // new in the project: no path
  EXPECT_EQ(Text(99, 0, E_FAIL), "caller's");
  EXPECT_EQ(Text(118, 99, E_FAIL), "caller's");
}

TEST_F(AttributeTest, TextWriters) {
  EXPECT_EQ(module_->SetPortTextAttribute(1, 3, 103, CComBSTR(u"x")), E_FAIL);
  EXPECT_EQ(module_->SetPortTextAttribute(1, 3, 106, CComBSTR(u"x")), E_FAIL);
  EXPECT_EQ(module_->SetModuleTextAttribute(1, 102, CComBSTR(u"x")), E_FAIL);
  BSTR text = nullptr;
  EXPECT_EQ(module_->GetPortTextAttribute(1, 3, 106, &text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(module_->GetPortTextAttribute(1, 3, 101, nullptr), E_POINTER);
}

}  // namespace
