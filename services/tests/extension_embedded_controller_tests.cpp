// The drive with an embedded controller (product type 125, the stand-in's drive of family 60): its static-
// assembly layouts, the data types rebuilt from them, the type redefinition that follows the drive's static
// assembly, and the member walk on its own.
#include <string>
#include <vector>

#include "extension/DataTypeXml.h"
#include "extension_host_fixture.h"
#include "kpl/test/driver.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

constexpr LONG kEmbeddedControllerType = 125;
constexpr LONG kFamily60ProductCode = 60;

class EmbeddedControllerTest : public ExtensionInHostTest {
 protected:
  ObservedExtension* AddController(LONG configId) {
    ObservedExtension* ext = AddDrive(kEmbeddedControllerType, configId, kFamily60ProductCode);
    module_.Release();
    if (drive_ != nullptr) drive_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module_));
    return ext;
  }
  void TearDown() override {
    module_.Release();
    ExtensionInHostTest::TearDown();
  }
  // The member names of a connection tag's exported data type, in order.
  std::vector<std::string> MemberNames(LONG connection, bool input) {
    CComPtr<IModule> module;
    drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module));
    CComPtr<IConnection> link;
    CComPtr<ITag> tag;
    CComBSTR xml;
    if (module == nullptr || FAILED(module->get_ConnectionInterface(connection, &link)) ||
        FAILED(input ? link->get_InputTagInterface(&tag) : link->get_OutputTagInterface(&tag)) ||
        FAILED(tag->ExportDataTypes(&xml)))
      return {};
    std::vector<std::string> names;
    const std::string text = Utf8(std::u16string(xml.m_str != nullptr ? xml.m_str : u""));
    for (size_t at = text.find("<Member Name=\""); at != std::string::npos; at = text.find("<Member Name=\"", at + 1)) {
      const size_t start = at + 14;
      names.push_back(text.substr(start, text.find('"', start) - start));
    }
    return names;
  }
  std::string FennickName(int configId, int type, int member) {
    BSTR text = nullptr;
    const HRESULT hr = module_->GetPredefinedFennickTag(configId, type, member, &text);
    const std::string name = SUCCEEDED(hr) ? Utf8(std::u16string(text != nullptr ? text : u"")) : "<failed>";
    SysFreeString(text);
    return name;
  }
  void SetStaticAssembly(ObservedExtension* ext, LONG number) {
    CDriveInterface& model = ext->Model();
    ASSERT_EQ(model.m_pIQXDrivePeerCommunication->SetActiveSANumber(model.GetHostSchemaInstance(kTreeWorking), number),
              S_OK);
  }
  LONG HostConfigId() {
    int value = 0;
    return module_->GetModuleAttribute(1, 125, 0, &value) == S_OK ? value : -1;
  }
  CComPtr<IDriveModule> module_;
};

TEST_F(EmbeddedControllerTest, AttributesFollowTheLayoutTable) {
  ASSERT_NE(AddController(100), nullptr);
  struct Row {
    int configId;
    int values[6];  // attributes 118 to 123
  };
  const Row rows[] = {{100, {6, 9, 6, 6, 10, 5}}, {106, {8, 6, 7, 6, 9, 6}}, {102, {1, 12, 8, 0, 12, 9}},
                      {108, {1, 12, 8, 1, 14, 6}}, {104, {1, 10, 10, 1, 11, 9}}};
  for (const Row& row : rows) {
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::to_string(row.configId) + "/" + std::to_string(118 + i));
      int value = -1;
      EXPECT_EQ(module_->GetModuleAttribute(1, 118 + i, row.configId, &value), S_OK);
      EXPECT_EQ(value, row.values[i]);
    }
  }
  for (int configId : {99, 110}) {
    int value = -1;
    EXPECT_EQ(module_->GetModuleAttribute(1, 118, configId, &value), E_FAIL);
    EXPECT_EQ(value, -1);
  }
  LONG classic = -1;
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 121, 0, 0, &classic), S_OK);
  EXPECT_EQ(classic, 0);
}

// A new drive of layout 100 keeps its six predefined members in each direction and gets the model's members
// after them; the object names them.
TEST_F(EmbeddedControllerTest, NewDriveGetsTheLayoutsDataTypesAndNames) {
  ObservedExtension* ext = AddController(100);
  ASSERT_NE(ext, nullptr);
  int count = 0;
  ASSERT_EQ(module_->GetModuleAttribute(1, 115, 1, &count), S_OK);
  EXPECT_EQ(count, 6);
  const std::vector<std::string> inputNames = {"LogicStatus",   "FilteredSpdFdbk", "MotorTorqueRef",
                                               "OutputCurrent", "MCStatus",        "LocalIOStatus"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FennickName(0, 1, i), inputNames[static_cast<size_t>(i)]);
  EXPECT_EQ(FennickName(0, 2, 0), "LogicCommand");
  EXPECT_EQ(FennickName(100, 2, 5), "SpdRegDroop");
  EXPECT_EQ(FennickName(101, 1, 7), "PositionError");

  const std::vector<std::string> members = MemberNames(0, true);
  ASSERT_GE(members.size(), 9u);
  EXPECT_EQ(members[0], "LogicStatus");
  // The plain member after the predefined ones stays; the host's second word is cut; the graft follows.
  const auto kept = std::find(members.begin(), members.end(), "HostWord1");
  EXPECT_NE(kept, members.end());
  EXPECT_EQ(std::find(members.begin(), members.end(), "HostWord2"), members.end());
  EXPECT_EQ(members.end() - kept - 1, 21 - 6);
}

// Layout 102 has no predefined output member: the update of connection 3 removes every member and grafts 21
// (12 REAL, 9 DINT); connections 0 to 2 are left alone. The classic layouts and an unknown id change nothing.
TEST_F(EmbeddedControllerTest, UpdatesByConfigIdAndConnection) {
  ObservedExtension* ext = AddController(102);
  ASSERT_NE(ext, nullptr);
  const std::vector<std::string> output3 = MemberNames(3, false);
  ASSERT_EQ(output3.size(), 21u);
  EXPECT_EQ(std::find(output3.begin(), output3.end(), "HostWord1"), output3.end());
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->OnUpdateFennickDatatype(2, 3), 1);
  EXPECT_EQ(Count("ITagInitialize.ImportDataType"), 1u);
  for (LONG connection : {0, 1, 2}) {
    host::Runtime().log.Clear();
    EXPECT_EQ(ext->OnUpdateFennickDatatype(2, connection), 1);
    EXPECT_EQ(Count("ITag.ExportDataTypes"), 0u);
  }
}

TEST_F(EmbeddedControllerTest, ClassicAndUnknownLayoutsLeaveTheTag) {
  ObservedExtension* ext = AddController(107);
  ASSERT_NE(ext, nullptr);
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->OnUpdateFennickDatatype(1, 0), 1);
  EXPECT_EQ(Count("ITag.ExportDataTypes"), 0u);
  LONG classic = -1;
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 121, 0, 0, &classic), S_OK);
  EXPECT_EQ(classic, 1);

  // Config id 110: the save passes the previous counts with empty lists; the update fails.
  CComPtr<IModule> module;
  ASSERT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
  CComPtr<ITypeDefinition> definition;
  ASSERT_EQ(module->get_TypeDefinitionInterface(&definition), S_OK);
  ASSERT_EQ(definition->put_ConfigID(110), S_OK);
  EXPECT_EQ(ext->SaveFennickPredefinedTags(1), 1);
  EXPECT_EQ(ext->Model().m_csEmbeddedInputParameters, u"");
  int count = 0;
  EXPECT_EQ(module_->GetModuleAttribute(1, 115, 1, &count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ext->OnUpdateFennickDatatype(1, 0), 0);
}

// A smaller layout leaves no older name readable behind its count.
TEST_F(EmbeddedControllerTest, NamesBeyondTheCountAreCleared) {
  ObservedExtension* ext = AddController(101);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(FennickName(0, 1, 7), "PositionError");
  CComPtr<IModule> module;
  ASSERT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
  CComPtr<ITypeDefinition> definition;
  ASSERT_EQ(module->get_TypeDefinitionInterface(&definition), S_OK);
  ASSERT_EQ(definition->put_ConfigID(103), S_OK);
  ASSERT_EQ(ext->SaveFennickPredefinedTags(1), 1);
  EXPECT_EQ(FennickName(0, 1, 0), "LogicStatus");
  EXPECT_EQ(FennickName(0, 1, 7), "");
  EXPECT_EQ(FennickName(0, 2, 0), "LogicCommand");
  EXPECT_EQ(FennickName(0, 2, 5), "");
}

// The config id follows the drive's static assembly, in the classic column when the module uses it; a number
// without config id writes nothing to the host, not even the revisions.
TEST_F(EmbeddedControllerTest, TypeRedefinitionFollowsTheStaticAssembly) {
  struct Case {
    LONG configId;
    LONG number;  // 0: the read fails
    int result;
    LONG configAfter;
  };
  const Case cases[] = {{106, 17, 1, 106}, {106, 16, 1, 105}, {101, 32, 1, 104}, {100, 19, 1, 102},
                        {100, 0, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.configId) + " with " + std::to_string(c.number));
    ObservedExtension* ext = AddController(c.configId);
    ASSERT_NE(ext, nullptr);
    if (c.number != 0)
      SetStaticAssembly(ext, c.number);
    else
      control().AddFault({.operation = "GetActiveSANumber", .hr = E_FAIL, .times = -1});
    // The host's revision differs from the drive's: it is written only when a config id was found.
    Answer("IModule", "get_MajorRevision", {"7"});
    host::Runtime().log.Clear();
    EXPECT_EQ(ext->ForceTypeRedefinition(0), c.result);
    EXPECT_EQ(HostConfigId(), c.configAfter);
    EXPECT_EQ(Count("ITypeDefinition.put_MajorRevision"), c.result ? 1u : 0u);
    EXPECT_EQ(Count("IModuleDefinitionApply.ApplyTypeDefinition"), c.result ? 1u : 0u);
    control().ClearFaults();
    host::Runtime().faults.Clear();
    module_.Release();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
  }
}

TEST_F(EmbeddedControllerTest, EqualRevisionsAreNotWrittenButApplied) {
  ObservedExtension* ext = AddController(100);
  ASSERT_NE(ext, nullptr);
  SetStaticAssembly(ext, 16);
  host::Runtime().log.Clear();
  EXPECT_EQ(ext->ForceTypeRedefinition(1), 1);
  EXPECT_EQ(Count("ITypeDefinition.put_MajorRevision"), 0u);
  EXPECT_EQ(Count("IModule.put_MinorRevision"), 0u);
  EXPECT_EQ(Count("ITypeDefinition.put_ConfigID"), 0u);
  EXPECT_EQ(Count("IModuleDefinitionApply.ApplyTypeDefinition"), 1u);
  // No configuration scripts for this product type.
  EXPECT_EQ(Count("IModule5.get_ConfigScript"), 0u);
  EXPECT_EQ(ext->ImmediateCommitOnTypeChange(), 1);
  EXPECT_EQ(ext->ForceTypeRedefinition(0), 1);
  EXPECT_EQ(ext->ImmediateCommitOnTypeChange(), 1);
}

// Code 150 after an import: a new static assembly shows the Comm Format message, which names the configuration of
// the two that hold the assembly it took, and takes the config id;
// with the matching id only the ports are validated again; an unknown number initialises the assembly.
TEST_F(EmbeddedControllerTest, CommFormatUpdateFollowsTheDrive) {
  ObservedExtension* ext = AddController(100);
  ASSERT_NE(ext, nullptr);
  ext->NewInProject() = 0;
  SetStaticAssembly(ext, 17);
  std::vector<kpl::test::ModalInfo> boxes;
  kpl::test::driver().install([&](kpl::test::Session& session) {
    boxes.push_back(session.info());
    session.answer(IDOK);
  });
  host::Runtime().log.Clear();
  control().ClearCalls();
  int value = -7;
  EXPECT_EQ(module_->DoCommand(1, 150, 0, 0, &value), S_OK);
  kpl::test::driver().clear();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, kpl::test::ModalKind::MessageBox);
  EXPECT_EQ(boxes[0].text,
            u"Import has changed the selected Comm Format. Datalinks will be changed to reflect the new Comm Format. "
            u"The drive file's static assembly 17 is that of configuration 101 and of configuration 106, and the "
            u"project held neither: configuration 101 was chosen.");
  EXPECT_EQ(boxes[0].caption, u"Comm Format Update");
  EXPECT_EQ(boxes[0].style & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(HostConfigId(), 101);
  EXPECT_TRUE(InOrder({"ITypeDefinition.put_ConfigID", "IModuleDefinitionApply.ApplyTypeDefinition"}));
  EXPECT_FALSE(control().Calls("GetPortChangeDescription").empty());

  // The id now matches: only the re-validation.
  host::Runtime().log.Clear();
  control().ClearCalls();
  EXPECT_EQ(module_->DoCommand(1, 150, 0, 0, &value), S_OK);
  EXPECT_EQ(Count("ITypeDefinition.put_ConfigID"), 0u);
  EXPECT_FALSE(control().Calls("GetPortChangeDescription").empty());

  // A number without config id: the assembly is initialised, no re-validation.
  control().AddFault({.operation = "GetActiveSANumber", .hr = E_FAIL, .times = -1});
  control().ClearCalls();
  EXPECT_EQ(module_->DoCommand(1, 150, 0, 0, &value), S_OK);
  EXPECT_TRUE(control().Calls("GetPortChangeDescription").empty());
}

// The member walk on its own: the two counting examples, a type too short to graft onto, and no predefined
// members at all.
TEST(PredefinedMemberGraftTest, CountsCutsAndGrafts) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const auto newName = [](const CString& oldName, uint32_t, CString& name) {
    name = oldName + u"_new";
    return 1;
  };
  const CString graft =
      u"<Members><Member Name=\"G1\" DataType=\"REAL\"/><Member Name=\"G2\" DataType=\"DINT\"/></Members>";
  auto names = [](const CString& xml) {
    std::vector<std::string> found;
    const std::string text = Utf8(xml);
    for (size_t at = text.find("Name=\""); at != std::string::npos; at = text.find("Name=\"", at + 1)) {
      const size_t start = at + 6;
      found.push_back(text.substr(start, text.find('"', start) - start));
    }
    return found;
  };
  auto type = [](const char16_t* members) {
    return CString(u"<DataTypes><DataType Name=\"T\"><Members>") + members + u"</Members></DataType></DataTypes>";
  };
  struct Case {
    const char* name;
    int predefined;
    const char16_t* members;
    bool ok;
    std::vector<std::string> result;
  };
  const Case cases[] = {
      {"X stays, Y goes", 6,
       u"<Member Name=\"LogicStatus\" DataType=\"DINT\"/><Member Name=\"B0\" Target=\"LogicStatus\"/>"
       u"<Member Name=\"FilteredSpdFdbk\"/><Member Name=\"MotorTorqueRef\"/><Member Name=\"OutputCurrent\"/>"
       u"<Member Name=\"MCStatus\"/><Member Name=\"LocalIOStatus\"/><Member Name=\"X\"/><Member Name=\"Y\"/>",
       true,
       {"T_new", "LogicStatus", "B0", "FilteredSpdFdbk", "MotorTorqueRef", "OutputCurrent", "MCStatus", "LocalIOStatus",
        "X", "G1", "G2"}},
      {"bits after the sixth", 2,
       u"<Member Name=\"A\"/><Member Name=\"B\"/><Member Name=\"b0\" Target=\"B\"/><Member Name=\"C\"/>"
       u"<Member Name=\"D\"/><Member Name=\"E\"/>",
       true, {"T_new", "A", "B", "b0", "C", "D", "G1", "G2"}},
      {"too few plain members", 3, u"<Member Name=\"A\"/><Member Name=\"a0\" Target=\"A\"/><Member Name=\"B\"/>", false,
       {}},
      {"no predefined members", 0, u"<Member Name=\"A\"/><Member Name=\"B\"/>", true, {"T_new", "G1", "G2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CString result = u"untouched";
    EXPECT_EQ(data_types::GraftAfterPredefinedMembers(type(c.members), c.predefined, graft, newName, result), c.ok);
    if (c.ok)
      EXPECT_EQ(names(result), c.result);
    else
      EXPECT_EQ(result, u"untouched");
  }
  CString result;
  EXPECT_FALSE(data_types::GraftAfterPredefinedMembers(u"<DataTypes", 1, graft, newName, result));
  CoUninitialize();
}

}  // namespace
