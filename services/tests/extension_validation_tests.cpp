// The module's validation after an import: what the drive model collected comes back as the thread's error
// information, errors before warnings, and each validation consumes what was collected.
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

// The thread's error information after a call: its description and interface, or "none".
std::string ErrorInfoText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return "none";
  CComBSTR description;
  info->GetDescription(&description);
  GUID iid{};
  info->GetGUID(&iid);
  return Utf8(std::u16string(description.m_str != nullptr ? description.m_str : u"")) +
         (iid == IID_IValidate ? " [IValidate]" : " [other]");
}

TEST_F(ExtensionInHostTest, ValidateHandsOverWhatTheModelCollected) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  CComPtr<IValidate> validate;
  ASSERT_EQ(drive_->extension->QueryInterface(IID_IValidate, reinterpret_cast<void**>(&validate)), S_OK);
  struct Case {
    const char16_t* errors;
    const char16_t* warnings;
    HRESULT result;
    const char* info;
  };
  const Case cases[] = {
      {u"", u"", S_OK, "none"},
      {u"", u"Revision changed", S_FALSE, "Revision changed [IValidate]"},
      {u"No database\nNo host device", u"", E_FAIL, "No database\nNo host device [IValidate]"},
      // Both: the warnings follow the errors instead of being dropped.
      {u"No database", u"Revision changed", E_FAIL, "No database\nRevision changed [IValidate]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(std::u16string(c.errors)) + "|" + Utf8(std::u16string(c.warnings)));
    ext->Model().m_csImportErrors = c.errors;
    ext->Model().m_csImportWarnings = c.warnings;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(validate->Validate(), c.result);
    EXPECT_EQ(ErrorInfoText(), c.info);
    // What was collected is consumed: the next validation is clean.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(validate->Validate(), S_OK);
    EXPECT_EQ(ErrorInfoText(), "none");
  }
  EXPECT_EQ(validate->CheckValidationArgument(nullptr), E_POINTER);
  EXPECT_EQ(validate->CheckValidationArgument(drive_->Unknown()), S_OK);
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(drive_->extension->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kpl::com::GuidLiteral("{5AA777A7-7238-4559-A79A-E99E878414EC}")), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDriveModule), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IValidate), S_FALSE);
}

// The host's validation round after an import writes the module's errors and warnings to its output window.
TEST_F(ExtensionInHostTest, ImportValidationWritesTheModulesMessagesToTheOutputWindow) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  ext->Model().m_csImportErrors = u"Missing drive database";
  ext->Model().m_csImportWarnings = u"Revision changed";
  project_->output.clear();
  host::ValidateAndCommitImport(*project_);
  std::string output;
  for (const std::u16string& line : project_->output) output += Utf8(line) + "|";
  EXPECT_EQ(output, "Error (Drive1): Missing drive database|Revision changed|");  // one output line per line of the description
}

}  // namespace
