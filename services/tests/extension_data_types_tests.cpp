// The connection's data types through the host stand-in: which config ids leave the host's types alone,
// rebuild them or clear the stored copy; nothing asked of the host before post-init; the names a grafted type
// gets; the predefined names read once per direction.
#include <string>
#include <string_view>

#include "TextScan.h"
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

// The name of the first data type in `text` that carries a graft's checksum, "_" and eight upper-case hex digits
// before ":I:" ("" when none does).
std::string GraftedTypeName(std::string_view text) {
  static constexpr std::string_view kOpening = "<DataType Name=\"";
  for (size_t at = text.find(kOpening); at != std::string_view::npos; at = text.find(kOpening, at + 1)) {
    text_scan::Cursor cursor(text, at + kOpening.size());
    std::string_view name;
    if (!cursor.TakeUpTo('"', &name)) break;
    for (size_t mark = name.find('_'); mark != std::string_view::npos; mark = name.find('_', mark + 1)) {
      text_scan::Cursor checksum(name, mark + 1);
      if (checksum.TakeWhile(text_scan::IsUpperHexDigit).size() >= 8 && name.substr(mark + 9, 3) == ":I:")
        return std::string(name);
    }
  }
  return std::string();
}

std::vector<std::string> PropertyCalls() {
  std::vector<std::string> calls;
  for (const host::CallRecord& record : host::Runtime().log.Records())
    if (record.iface == "IExtendedProperties") calls.push_back(record.method + "(" + record.args + ")");
  return calls;
}

// Before post-init completed the three operations answer 1 and ask the host nothing.
TEST_F(ExtensionInHostTest, DataTypeOperationsBeforePostInitAskTheHostNothing) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  ext->PostInitComplete() = 0;
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->OnUpdateDatatype(1, 0), 1);
  EXPECT_EQ(ext->SavePredefinedTags(1, 123, 10), 1);
  EXPECT_EQ(ext->SavePredefinedTags(2, 125, 10), 1);
  EXPECT_TRUE(host::Runtime().log.Records().empty());
}

// By the config id's type: 0-4 leave the host's types (nothing exported), 16 fails, 10-14 and 20 rebuild
// (export, graft, store the new text without tabs and line ends, import), 15 without datalinks clears the stored
// copy.
TEST_F(ExtensionInHostTest, ConfigIdTypeDecidesWhetherTheDataTypesAreRebuilt) {
  enum class Stored { kKept, kCleared, kGrafted };
  struct Case {
    LONG configId;
    int result;
    bool exported;
    bool imported;
    Stored stored;
  };
  for (const Case& c : {Case{1, 1, false, false, Stored::kKept}, Case{4, 1, false, false, Stored::kKept},
                        Case{104, 1, false, false, Stored::kKept}, Case{16, 0, false, false, Stored::kKept},
                        Case{10, 1, true, true, Stored::kGrafted}, Case{14, 1, true, true, Stored::kGrafted},
                        Case{20, 1, true, true, Stored::kGrafted}, Case{15, 1, true, false, Stored::kCleared},
                        Case{115, 1, true, false, Stored::kCleared}}) {
    SCOPED_TRACE(c.configId);
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ObservedExtension* ext = AddDrive(123, c.configId);
    ASSERT_NE(ext, nullptr);
    host::PropertyValue stored;
    stored.value = CComBSTR(u"<DataTypes/>");
    drive_->working.publicProperties[u"IO_XML_INPUT"] = stored;
    host::Runtime().log.Clear();
    EXPECT_EQ(ext->OnUpdateDatatype(1, 0), c.result);
    EXPECT_EQ(Count("ITag.ExportDataTypes"), c.exported ? 1u : 0u);
    const std::string text = Utf8(std::u16string(drive_->working.publicProperties[u"IO_XML_INPUT"].value.bstrVal));
    switch (c.stored) {
      case Stored::kKept:
        EXPECT_EQ(text, "<DataTypes/>");
        break;
      case Stored::kCleared:
        EXPECT_EQ(text, "");
        break;
      case Stored::kGrafted:
        // The grafted type, stored on one line, carries the checksum of its graft in its name; the host's tag
        // received that type.
        {
          EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos) << text;
          const std::string name = GraftedTypeName(text);
          ASSERT_FALSE(name.empty()) << text;
          EXPECT_EQ(project_->controller.working.dataTypes.count(kpl::Utf16FromUtf8(name)), 1u) << name;
        }
        break;
    }
    EXPECT_EQ(Count("ITagInitialize.ImportDataType") > 0, c.imported);
    project_->Close();
  }
}

// The safety config id 0x1000074 counts as type 15 and takes connection 2: without datalinks only the stored
// copy is cleared, and a stored copy already empty is not written again.
TEST_F(ExtensionInHostTest, SafetyConfigIdTakesConnectionTwoAndOnlyClearsTheStoredCopy) {
  ObservedExtension* ext = AddDrive(123, ObservedExtension::kConfigIdSafetyConnection);
  ASSERT_NE(ext, nullptr);
  host::PropertyValue stored;
  stored.value = CComBSTR(u"\t\r\n");
  drive_->working.publicProperties[u"IO_XML_OUTPUT"] = stored;
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->OnUpdateDatatype(2, 0), 1);
  EXPECT_EQ(CallsOf("IModule"), (std::vector<std::string>{"get_ProductType()", "get_TypeDefinitionInterface()",
                                                          "get_TypeDefinitionInterface()", "get_ConnectionInterface(2)",
                                                          "get_ProductCode()"}));
  EXPECT_EQ(PropertyCalls(), (std::vector<std::string>{"get_Property(\"IO_XML_OUTPUT\")"}));
  EXPECT_EQ(Count("ITagInitialize.ImportDataType"), 0u);
}

// Product code 1168 on the rating-coded 128, which the sixteen-link dialog defines, takes the members of the
// adapter's sixteen links (lists 51 and 50), as the built-in adapter drives do, under the plain marker. A product
// type that has no member list at all (127 answering with that code) gets no graft: the update fails with the tag
// and the stored copy untouched.
TEST_F(ExtensionInHostTest, IndirectProductCodeTakesTheSixteenLinksOrFailsUntouchedWithoutAMemberList) {
  ObservedExtension* ext = AddDrive(128, 10);
  ASSERT_NE(ext, nullptr);
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->OnUpdateDatatype(1, 0), 1);
  EXPECT_EQ(Count("ITagInitialize.ImportDataType"), 1u);
  CString name;
  EXPECT_FALSE(ext->GraftDataTypeXML(1,
                                     u"<DataTypes><DataType Name=\"XY:Drive_5:I:0\"><Members><Member Name=\"S\" "
                                     u"DataType=\"INT\"/></Members></DataType></DataTypes>",
                                     name)
                   .IsEmpty());
  EXPECT_EQ(Utf8(name).rfind("XY:Drive__", 0), 0u) << Utf8(name);

  Answer("IModule", "get_ProductType", {"127"});
  host::Runtime().log.Clear();
  TraceToFile(1);
  EXPECT_EQ(ext->OnUpdateDatatype(1, 0), 0);
  EXPECT_NE(TraceText().find("ERROR: no member list for product code 1168 with product type 127"), std::string::npos);
  EXPECT_EQ(Count("ITagInitialize.ImportDataType"), 0u);
  EXPECT_EQ(Count("IExtendedProperties.put_Property"), 0u);
  CString none;
  EXPECT_TRUE(ext->GraftDataTypeXML(1,
                                    u"<DataTypes><DataType Name=\"XY:Drive_5:I:0\"><Members><Member Name=\"S\" "
                                    u"DataType=\"INT\"/></Members></DataType></DataTypes>",
                                    none)
                  .IsEmpty());
  EXPECT_TRUE(none.IsEmpty());
}

// The new name of a grafted type: the old name up to its first underscore, the product marker, the checksum,
// the direction and the instance part.
TEST_F(ExtensionInHostTest, NewDataTypeNamesByProduct) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  struct Case {
    const char* productType;
    const char* productCode;
    int ioType;
    int lastUnderscore;
    const char16_t* oldName;
    const char* name;
  };
  const Case cases[] = {
      {"140", "1168", 1, 0, u"XY:Drive_5:I:0", "XY:Drive_C_00ABCDEF:I:0"},
      {"110", "1168", 1, 0, u"XY:Drive_5:I:0", "XY:Drive__00ABCDEF:I:0"},
      {"142", "1168", 2, 0, u"XY:Drive_5:O:0", "XY:Drive_R_00ABCDEF:O:0"},
      {"143", "1168", 1, 0, u"XY:Drive_5:I:0", "XY:Drive_E_00ABCDEF:I:0"},
      {"123", "276", 2, 0, u"XY:Drive_5:O:1", "XY:Drive_00ABCDEF:O:1"},
      {"125", "0", 1, 1, u"XY:Drive_A_B:I:0", "XY:Drive_A_00ABCDEF:I:0"},
      {"123", "276", 1, 0, u"Plain", "_00ABCDEF:I:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Runtime().faults.Clear();
    Answer("IModule", "get_ProductType", {c.productType});
    Answer("IModule", "get_ProductCode", {c.productCode});
    CString name;
    EXPECT_EQ(ext->CreateNewDataTypeName(c.ioType, c.oldName, name, 0x00ABCDEF, c.lastUnderscore), 1);
    EXPECT_EQ(Utf8(name), c.name);
  }
  host::Runtime().faults.Clear();
  Fail("IModule", "get_ProductCode");
  CString kept(u"kept");
  EXPECT_EQ(ext->CreateNewDataTypeName(1, u"XY:Drive_5:I:0", kept, 1, 0), 0);
  EXPECT_EQ(Utf8(kept), "kept");
}

// The predefined names are read once per direction; a failed export leaves the direction to be read again.
TEST_F(ExtensionInHostTest, PredefinedNamesAreReadOncePerDirection) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->SavePredefinedTags(1, 123, 1), 1);
  EXPECT_EQ(ext->SavePredefinedTags(2, 123, 1), 1);
  EXPECT_EQ(Count("ITag.ExportDataTypes"), 0u);  // post-init read both

  project_ = std::make_unique<host::Project>();
  project_->extensionFactory = &extension_test::CreateObservedExtension;
  Fail("ITag", "ExportDataTypes", "", 2);
  ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(ext->StatusTag().IsEmpty());
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->SavePredefinedTags(1, 123, 1), 1);
  EXPECT_EQ(Utf8(ext->StatusTag()), "DriveStatus");
  EXPECT_EQ(Utf8(ext->FeedbackTag()), "OutputFrequency");
  EXPECT_EQ(Count("ITag.ExportDataTypes"), 1u);
}

}  // namespace

namespace {
// Product code 0x8500 whose drive has no peripheral members: nothing is to change, so nothing is imported.
TEST_F(ExtensionInHostTest, PeripheralDriveWithoutPeripheralMembersKeepsItsDataTypes) {
  ObservedExtension* ext = AddDrive(127, 10);
  ASSERT_NE(ext, nullptr);
  host::Runtime().log.Clear();
  CString name;
  EXPECT_EQ(Utf8(ext->GraftDataTypeXML(1,
                                       u"<DataTypes><DataType Name=\"XY:Drive_5:I:0\"><Members><Member Name=\"S\" "
                                       u"DataType=\"INT\"/></Members></DataType></DataTypes>",
                                       name)),
            "1");
  EXPECT_EQ(ext->OnUpdateDatatype(1, 0), 1);
  EXPECT_EQ(Count("ITagInitialize.ImportDataType"), 0u);
  EXPECT_EQ(Count("IExtendedProperties.put_Property"), 0u);
}
}  // namespace

namespace {

// A stored module's rebuilt type is compared with its stored copy without tabs and line ends: a copy that
// differs only in those is neither written nor committed; a copy of other content is replaced on one line and
// committed. The type is imported either way.
TEST_F(ExtensionInHostTest, StoredCopyIsComparedWithoutTabsAndLineEnds) {
  ASSERT_NE(AddDrive(123, 10), nullptr);
  ObservedExtension* ext = Reopen();
  ASSERT_NE(ext, nullptr);
  ASSERT_EQ(ext->NewInProject(), 0);
  host::PropertyValue& stored = drive_->working.publicProperties[u"IO_XML_INPUT"];
  const std::u16string current = stored.value.bstrVal;
  ASSERT_NE(current.find(u"><"), std::u16string::npos);
  std::u16string spread = current;
  for (size_t at = 0; (at = spread.find(u"><", at)) != std::u16string::npos; at += 5) spread.replace(at, 2, u">\r\n\t<");
  struct Case {
    const char* what;
    std::u16string stored;
    bool written;
  };
  for (const Case& c : {Case{"tabs and line ends only", spread, false},
                        Case{"other content", u"<DataTypes/>", true}}) {
    SCOPED_TRACE(c.what);
    drive_->working.publicProperties[u"IO_XML_INPUT"].value = CComBSTR(c.stored.c_str());
    host::Runtime().log.Clear();
    EXPECT_EQ(ext->OnUpdateDatatype(1, 0), 1);
    EXPECT_EQ(Count("IExtendedProperties.put_Property"), c.written ? 1u : 0u);
    EXPECT_EQ(Count("ICompositeModuleCommit.ImmediateCommit"), c.written ? 1u : 0u);
    EXPECT_EQ(Count("ITagInitialize.ImportDataType"), 1u);
    const std::u16string now = drive_->working.publicProperties[u"IO_XML_INPUT"].value.bstrVal;
    EXPECT_EQ(now, c.written ? current : c.stored);
  }
}

// Every second completed import clears the working tree's host and communication-module change flags and
// starts the count again; an update that imports nothing does not count.
TEST_F(ExtensionInHostTest, EverySecondImportClearsTheTwoChangeFlags) {
  ObservedExtension* ext = AddDrive(123, 10);
  ASSERT_NE(ext, nullptr);
  CDriveInterface& model = ext->Model();
  ext->DataTypeUpdateCount() = 0;
  auto raise = [&] {
    model.SetHostConfigChanged(1, 0, kTreeWorking);
    model.SetCommModuleConfigChanged(1, 0, kTreeWorking);
  };
  struct Step {
    const char* what;
    bool import;
    int count;
    bool cleared;
  };
  for (const Step& s : {Step{"first import", true, 1, false}, Step{"no import", false, 1, false},
                        Step{"second import", true, 0, true}, Step{"third import", true, 1, false}}) {
    SCOPED_TRACE(s.what);
    raise();
    if (!s.import) Fail("ITag", "ExportDataTypes");
    EXPECT_EQ(ext->OnUpdateDatatype(1, 0), s.import ? 1 : 0);
    host::Runtime().faults.Clear();
    EXPECT_EQ(ext->DataTypeUpdateCount(), s.count);
    EXPECT_EQ(model.IsHostConfigChanged(kTreeWorking), s.cleared ? 0 : 1);
    EXPECT_EQ(model.IsCommModuleConfigChanged(kTreeWorking), s.cleared ? 0 : 1);
  }
}

}  // namespace
