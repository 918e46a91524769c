// The project file: what a save writes reads back into the same layers, a save after an unchanged open writes
// the same bytes, and malformed files fail with a reason and leave the project empty.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "ControllerObject.h"
#include "Objects.h"
#include "ProjectFile.h"
#include "Sequences.h"
#include "XmlReader.h"
#include "XmlText.h"
#include "kpl/base/utf.h"
#include "kpl/fs/pathmap.h"
#include "model_fixture.h"

namespace host::test {
namespace {

class ProjectFileTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("host_project_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ModelTest::TearDown();
  }
  std::string File(const char* name) const { return (folder_ / name).string(); }
  // A new folder of this test that any user may enter (mode 0755), under the temporary folder, /tmp or /var/tmp,
  // the first whose every folder from the root lets others pass; none when each lies under a private one.
  std::optional<std::filesystem::path> FolderOthersReach() const {
    const auto othersPass = [](const std::filesystem::path& folder) {
      for (std::filesystem::path at = folder;; at = at.parent_path()) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
        if (at == at.parent_path()) return true;
      }
    };
    for (const std::filesystem::path& base :
         {folder_.parent_path(), std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp")}) {
      std::error_code code;
      const std::filesystem::path real = std::filesystem::canonical(base, code);
      if (code || !othersPass(real)) continue;
      const std::filesystem::path made = real / (folder_.filename().string() + "_shared");
      std::filesystem::remove_all(made, code);
      if (mkdir(made.c_str(), 0755) != 0 || chmod(made.c_str(), 0755) != 0) continue;
      return made;
    }
    return std::nullopt;
  }
  static std::string Read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadFileText(path, kMaxProjectFileSize, text, nullptr));
    return text;
  }

  // A drive with everything a project keeps: properties of every kind, scripts with messages and a signature,
  // a child with its key, an imported data type, a configuration tag, controller tags.
  void FillProject() {
    Module* module = AddDrive();
    CComVariant text(u"Port3 <device> & \"more\"\r\n");
    module->put_Property(CComBSTR(u"Port3DeviceDefinition"), text);
    module->put_Property(CComBSTR(u"IO_XML_INPUT"), CComVariant(u"<x/>"));
    const char16_t lone[] = {u'a', static_cast<char16_t>(0xD800), u'b', 0};
    module->put_Property(CComBSTR(u"Bytes"), CComVariant(lone));
    module->put_Property(CComBSTR(u"Port 3 name"), CComVariant(u"not an element name"));
    module->put_Property(CComBSTR(u"KPLVersion"), CComVariant(LONG{21}));
    StoreScript(*module);
    AttachChild(*module);
    CComPtr<IConnection> connection;
    module->get_ConnectionInterface(0, &connection);
    CComPtr<ITag> tag;
    connection->get_InputTagInterface(&tag);
    CComPtr<ITagInitialize> init;
    tag->QueryInterface(&init);
    ASSERT_EQ(init->ImportDataType(CComBSTR(
                  u"<DataType Name=\"QX:Drive_142x1:I:0\"><Members><Member Name=\"pad\" DataType=\"SINT\" "
                  u"Hidden=\"true\"/><Member Name=\"A&amp;B\" DataType=\"DINT\"/></Members></DataType>")),
              S_OK);
    CComPtr<ITag> config;
    module->get_ConfigTagInterface(&config);
    CComPtr<ITagInitialize> configInit;
    config->QueryInterface(&configInit);
    ASSERT_EQ(configInit->ImportValue(CComBSTR(u"0A FF 00 01 "), 1), S_OK);
    project_->controller.working.tagsXml =
        u"<Tags><Tag Name=\"Axis1\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"Drive1:Ch1\"/>"
        u"</Data></Tag></Tags>";
    ApplyModule(*project_, *module);
  }

  // The folder emptied but for `file`, which holds `text`, its lock taken by `lock`: where each case of a save
  // under the lock starts.
  void StartLockedWith(const std::string& file, const std::string& text, FileLock& lock) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(entry.path());
    { std::ofstream(file, std::ios::binary) << text; }
    std::string error;
    ASSERT_TRUE(lock.Take(file, &error)) << error;
  }

  std::filesystem::path folder_;
};

TEST_F(ProjectFileTest, SaveOpenSaveWritesTheSameBytesAndTheSameLayers) {
  FillProject();
  std::string error;
  ASSERT_TRUE(SaveProject(*project_, File("first.xml"), false, &error)) << error;
  const ModuleLayer saved = project_->modules[0]->committed;
  const ModuleLayer savedChild = project_->modules[0]->Children().at(0)->committed;
  project_ = std::make_unique<Project>();
  project_->extensionFactory = TestExtension::Factory(record_);
  ASSERT_TRUE(OpenProject(*project_, File("first.xml"), false, &error)) << error;
  ASSERT_EQ(project_->modules.size(), 1u);
  Module* module = project_->modules[0];
  EXPECT_TRUE(saved == module->committed);
  EXPECT_TRUE(savedChild == module->Children().at(0)->committed);
  EXPECT_FALSE(module->newInProject);
  VARIANT_BOOL isNew = VARIANT_TRUE;
  module->get_NewModule(&isNew);
  EXPECT_EQ(isNew, VARIANT_FALSE);
  ASSERT_TRUE(SaveProject(*project_, File("second.xml"), false, &error)) << error;
  EXPECT_EQ(Read(File("first.xml")), Read(File("second.xml")));
  // The imported data type comes back as it was imported.
  CComPtr<IConnection> connection;
  module->get_ConnectionInterface(0, &connection);
  CComPtr<ITag> tag;
  connection->get_InputTagInterface(&tag);
  CComBSTR types;
  tag->ExportDataTypes(&types);
  EXPECT_EQ(Text(types),
            u"<DataTypes><DataType Name=\"QX:Drive_142x1:I:0\"><Members><Member Name=\"pad\" DataType=\"SINT\" "
            u"Hidden=\"true\"/><Member Name=\"A&amp;B\" DataType=\"DINT\"/></Members></DataType></DataTypes>");
}

// A save that would write more than a project file may hold (what the next open refuses) is refused with the
// size and the limit, and the file is left as it was.
TEST_F(ProjectFileTest, ASaveLargerThanAProjectMayBeIsRefusedAndNothingIsWritten) {
  Module* module = AddDrive();
  std::string error;
  ASSERT_TRUE(SaveProject(*project_, File("p.xml"), false, &error)) << error;
  const std::string before = Read(File("p.xml"));
  module->committed.description.assign(kMaxProjectFileSize - before.size() + 1, u'd');
  EXPECT_FALSE(SaveProject(*project_, File("p.xml"), false, &error));
  EXPECT_NE(error.find("bytes, more than the 67108864 bytes (64 MiB) a project file may hold; nothing was saved"),
            std::string::npos)
      << error.substr(0, 300);
  EXPECT_EQ(Read(File("p.xml")), before);
  std::string text;
  EXPECT_TRUE(ReadFileText(File("p.xml"), kMaxProjectFileSize, text, &error)) << error;
}

TEST_F(ProjectFileTest, SavingWritesOnlyTheCommittedLayer) {
  Module* module = AddDrive();
  module->put_Property(CComBSTR(u"Pending"), CComVariant(u"not yet applied"));
  std::string error;
  ASSERT_TRUE(SaveProject(*project_, File("p.xml"), false, &error));
  EXPECT_EQ(Read(File("p.xml")).find("Pending"), std::string::npos);
  ASSERT_TRUE(SaveProject(*project_, File("q.xml"), true, &error));
  EXPECT_NE(Read(File("q.xml")).find("Pending"), std::string::npos);
}

TEST_F(ProjectFileTest, AnOlderProjectIsConvertedValidatedAndCommitted) {
  FillProject();
  std::string error;
  ASSERT_TRUE(SaveProject(*project_, File("old.xml"), false, &error));
  std::string text = Read(File("old.xml"));
  const size_t at = text.find("ProjectMajorVersion=\"21\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 24, "ProjectMajorVersion=\"19\"");
  ASSERT_TRUE(WriteFileAtomically(File("old.xml"), text, &error));
  project_ = std::make_unique<Project>();
  bool converting = false;
  project_->extensionFactory = TestExtension::Factory(record_, [&](TestExtension& e) {
    e.actions["E2"] = [&](TestExtension& ext) {
      VARIANT_BOOL flag = VARIANT_FALSE;
      ext.Module<IModuleInternal4>()->get_Converting(&flag);
      converting = flag != VARIANT_FALSE;
      ext.Module<IExtendedProperties>()->put_Property(CComBSTR(u"TxqVersion"), CComVariant(LONG{21}));
    };
  });
  ASSERT_TRUE(OpenProject(*project_, File("old.xml"), false, &error)) << error;
  EXPECT_TRUE(converting);
  EXPECT_FALSE(project_->converting);
  EXPECT_EQ(project_->version, 21);
  EXPECT_FALSE(project_->modules[0]->Dirty()) << "a converted project is committed as it stands";
  EXPECT_TRUE(Runtime().log.HasSubsequence({"IValidate.CheckValidationArgument", "IValidate.Validate"}));
}

TEST_F(ProjectFileTest, AnImportFileCarriesPendingDataThatImportAllApplies) {
  FillProject();
  std::string text = WriteProjectXml(*project_);
  const LONG childUId = project_->modules[0]->Children().at(0)->uid();
  text.replace(text.find("FormatVersion=\"1\""), 17, "FormatVersion=\"1\" Import=\"1\"");
  const std::string end = "</Children></Module>";
  const size_t at = text.find(end);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + end.size() - 9, "<PendingImport><Connection Index=\"0\" RPI=\"40000\"/><ChildADC UId=\"" +
                                       std::to_string(childUId) +
                                       "\" Mode=\"1\" Enabled=\"1\" ShutdownParentOnFault=\"1\"/>"
                                       "<ConfigTag Value=\"01 02\"/></PendingImport>");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(File("import.xml"), text, &error));
  project_ = std::make_unique<Project>();
  std::vector<HRESULT> imports;
  project_->extensionFactory = TestExtension::Factory(record_, [&](TestExtension& e) {
    e.actions["E2"] = [&](TestExtension& ext) {
      VARIANT_BOOL importing = VARIANT_FALSE;
      ext.Module<IModuleInternal4>()->get_Importing(&importing);
      EXPECT_EQ(importing, VARIANT_TRUE);
      imports.push_back(ext.Module<IModule2>()->ImportAll());
    };
  });
  ASSERT_TRUE(OpenProject(*project_, File("import.xml"), false, &error)) << error;
  EXPECT_EQ(imports, (std::vector<HRESULT>{S_OK}));
  Module* module = project_->modules[0];
  EXPECT_EQ(module->committed.connections.at(0).rpi, 40000);
  EXPECT_EQ(module->committed.configTag, (std::vector<BYTE>{1, 2}));
  EXPECT_TRUE(module->Children().at(0)->committed.adc.shutdownParentOnFault);
  EXPECT_FALSE(project_->importing);
  EXPECT_EQ(module->ImportAll(), S_OK) << "nothing left to import";
}

TEST_F(ProjectFileTest, MalformedFilesFailWithAReasonAndLeaveTheProjectEmpty) {
  FillProject();
  const std::string good = WriteProjectXml(*project_);
  project_->Close();
  struct Case {
    const char* what;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"truncated", "</Brantel5000Content>", "</Brantel5000"},
      {"mismatched tag", "</Modules>", "</Module>"},
      {"unknown entity", "&amp;", "&nbsp;"},
      {"bad number", "RPI=\"20000\"", "RPI=\"20k\""},
      {"unknown product type", "ProductType=\"142\"", "ProductType=\"999\""},
      {"invalid name", "Name=\"Drive1\" Description", "Name=\"1Drive\" Description"},
      {"bad base64", "Enc=\"utf16le-base64\">", "Enc=\"utf16le-base64\">!!"},
      {"bad hex", "Bits=\"128\" Bytes=\"00", "Bits=\"128\" Bytes=\"0g"},
      {"repeated attribute", "Inhibit=\"0\"", "Inhibit=\"0\" Inhibit=\"1\""},
      {"NextUId too low", "NextUId=\"", "NextUId=\"1\" X=\""},
      {"doctype", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!DOCTYPE x [<!ENTITY a \"b\">]>"},
      {"config tag value", "Value=\"0A FF 00 01\"", "Value=\"0A FF 0\""},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    Project project;
    std::string error;
    EXPECT_FALSE(ReadProjectXml(project, text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(project.modules.empty()) << c.what;
  }
  Project project;
  std::string error;
  EXPECT_TRUE(ReadProjectXml(project, good, &error)) << error;
  EXPECT_FALSE(ReadProjectXml(project, std::string(100, '<'), &error));
  EXPECT_FALSE(ReadProjectXml(project, std::string(200, '<').insert(0, "<a>"), &error));
}

// What is not well-formed XML, or what the host or the drive's libraries would read otherwise than it is written, is
// refused where it stands: its line (and column, in what an XML reader refuses) with the element's path.
TEST_F(ProjectFileTest, WhatWouldBeReadOtherwiseIsRefusedWithItsLine) {
  FillProject();
  std::string good = WriteProjectXml(*project_);
  const std::string childUId = std::to_string(project_->modules[0]->Children().at(0)->uid());
  project_->Close();
  // An import file, whose pending entries the cases below may name.
  good.replace(good.find("FormatVersion=\"1\""), 17, "FormatVersion=\"1\" Import=\"1\"");
  good.insert(good.find("</Children></Module>") + 11, "<PendingImport/>");
  const std::string type = "<DataType Name=\"QX:Drive_142x1:I:0\">";
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    std::string expected;
  };
  const Case cases[] = {
      {"comment holding --", "<ADC ", "<!-- a -- b --><ADC ", "not well-formed XML at line 9, column "},
      {"comment ending --->", "<ADC ", "<!-- a ---><ADC ", "\"--->\", which XML does not allow"},
      {"]]> in text", "<KPLVersion VT=\"3\">21", "<KPLVersion VT=\"3\">2]]>1",
       "in Brantel5000Content/Controller (Name \"Plant1\")/Modules/Module (Name \"Drive1\")/ExtendedProperties/public/"
       "KPLVersion: \"]]>\" in text"},
      // A processing instruction on the first line is no declaration, and a declaration stands only there.
      {"instruction on line 1", declaration, "<?xml-stylesheet href=\"a.css\"?>",
       "at line 1, column 1: a processing instruction, which the host does not keep"},
      {"target starting xml", declaration, "<?xmlfoo bar?>", "at line 1, column 1: a processing instruction"},
      {"instruction after the declaration", declaration, declaration + "<?xml-stylesheet href=\"a.css\"?>",
       "at line 1, column 39: a processing instruction"},
      {"second declaration", declaration, declaration + "\n" + declaration, "at line 2, column 1: an XML declaration where none may stand"},
      {"declaration after a blank", declaration, " " + declaration, "at line 1, column 2: an XML declaration where none may stand"},
      // A declaration is read whole, never skipped past.
      {"misspelt encoding", declaration, "<?xml version=\"1.0\" encodng=\"UTF-8\"?>",
       "at line 1, column 21: the XML declaration holds what is not its encoding or standalone"},
      {"no version", declaration, "<?xml encoding=\"UTF-8\"?>", "at line 1, column 7: the XML declaration does not begin with its version"},
      {"version 1.1", declaration, "<?xml version=\"1.1\"?>", "at line 1, column 15: the XML declaration gives a version other than 1.0"},
      {"standalone maybe", declaration, "<?xml version=\"1.0\" standalone=\"maybe\"?>", "standalone is neither yes nor no"},
      {"no blank between", declaration, "<?xml version=\"1.0\"encoding=\"UTF-8\"?>", "at line 1, column 20: the XML declaration holds"},
      {"encoding before version", declaration, "<?xml encoding=\"UTF-8\" version=\"1.0\"?>", "does not begin with its version"},
      {"unquoted", declaration, "<?xml version=1.0?>", "at line 1, column 15: the XML declaration's values are quoted"},
      // A data type is its members: an element of its own beside or among them would be misread.
      {"element before Members", type + "<Members>", type + "<Description>x</Description><Members>",
       "line 7: Brantel5000Content/Controller 1 (Name \"Plant1\")/DataTypes 1/DataType 1 (Name \"QX:Drive_142x1:I:0\")/"
       "Description 1: unknown element Description: a data type holds one Members element of Member elements alone"},
      {"element between members", "DataType=\"SINT\" Hidden=\"true\"/>", "DataType=\"SINT\" Hidden=\"true\"/><Extra A=\"1\"/>",
       "(Name \"QX:Drive_142x1:I:0\")/Members 1/Extra 1: unknown element Extra"},
      {"element after Members", "</Members></DataType>", "</Members><Extra A=\"1\"/></DataType>", "/Extra 1: unknown element Extra"},
      {"Members twice", "</Members></DataType>", "</Members><Members/></DataType>", "/Members 2: Members is given twice in DataType"},
      {"element inside a member", "DataType=\"SINT\" Hidden=\"true\"/>", "DataType=\"SINT\" Hidden=\"true\"><x/></Member>",
       "/Member 1 (Name \"pad\")/x 1: unknown element x"},
      {"text in a data type", type + "<Members>", type + "stray<Members>", "text \"stray\" inside DataType"},
      // A connection's type without members: the drive's libraries would build another from nothing at each save.
      {"connection's type emptied",
       type + "<Members><Member Name=\"pad\" DataType=\"SINT\" Hidden=\"true\"/><Member Name=\"A&amp;B\" "
              "DataType=\"DINT\"/></Members>",
       type + "<Members/>",
       "line 7: the controller: DataType Name=\"QX:Drive_142x1:I:0\" holds no members, and connection 0 of module "
       "Drive1 names it"},
      // A typed value that would be saved as another value.
      {"fraction in a whole number", "<KPLVersion VT=\"3\">21", "<KPLVersion VT=\"3\">2.5",
       "line 9: module Drive1 (UId 1): property KPLVersion VT=\"3\" is a type its value \"2.5\" does not convert to"},
      {"NUL in a typed value", "<KPLVersion VT=\"3\">21", "<KPLVersion VT=\"3\" Enc=\"utf16le-base64\">MgAAADEA",
       "property KPLVersion VT=\"3\" is a type its value"},
      // What an import would find nothing to take.
      {"pending connection of none", "<PendingImport/>", "<PendingImport><Connection Index=\"7\" RPI=\"40000\"/></PendingImport>",
       // Line 10: a property's value before it holds a line feed.
       "line 10: module Drive1 (UId 1): PendingImport Connection Index=\"7\" names no connection of the module"},
      {"pending child of none", "<PendingImport/>",
       "<PendingImport><ChildADC UId=\"99\" Mode=\"1\" Enabled=\"1\" ShutdownParentOnFault=\"1\"/></PendingImport>",
       "PendingImport ChildADC UId=\"99\" names no child module of the module"},
      // Where a number is refused, the line comes first.
      {"module attribute", "RPI=\"20000\"", "RPI=\"20k\"", "line 9: module Drive1 (UId 1): Connection 0 RPI=\"20k\" is not a whole number"},
      {"controller attribute", "Redundancy=\"0\"", "Redundancy=\"x\"", "line 3: the controller: Redundancy=\"x\""},
      // A network or connection given twice: which of the two the controller or the drive's libraries would take
      // is nowhere said, so the second is refused where it stands.
      {"network port twice", "<Network Port=\"2\" Kind=\"ENET\"/>",
       "<Network Port=\"2\" Kind=\"ENET\"/>\n<Network Port=\"2\" Kind=\"NODE\"/>",
       "line 6: the controller: Network Port=\"2\" is given twice"},
      {"connection index twice", "</Connections>",
       "\n<Connection Name=\"Other\" Index=\"0\" RPI=\"30000\" Unicast=\"0\" InputSize=\"4\" OutputSize=\"12\" "
       "InputType=\"\" OutputType=\"\"/></Connections>",
       "line 10: module Drive1 (UId 1): Connection 0 Index=\"0\" is given twice"},
      {"script twice", "</Script>", "</Script>\n<Script Id=\"10\" Kind=\"8\">\n<Delay Ms=\"1\"/></Script>",
       "line 11: module Drive1 (UId 1): Script 10 is given twice"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    Project project;
    std::string error;
    EXPECT_FALSE(ReadProjectXml(project, text, &error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(project.modules.empty()) << c.what;
  }
  // An element the controller must hold, missing, is refused at the controller's line, whatever stands before.
  for (const char* name : {"Tags", "Modules"}) {
    const std::string element = name;
    std::string text = good;
    const size_t from = text.find("<" + element + ">"), to = text.find("</" + element + ">");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << element;
    text.erase(from, to + element.size() + 3 - from);
    text.insert(text.find("<Controller "), "\n\n");
    const auto controller = text.begin() + static_cast<std::ptrdiff_t>(text.find("<Controller "));
    const std::string line = std::to_string(std::count(text.begin(), controller, '\n') + 1);
    Project project;
    std::string error;
    EXPECT_FALSE(ReadProjectXml(project, text, &error)) << element;
    EXPECT_EQ(error.rfind("line " + line + ": the controller: Controller holds no " + element + " element", 0), 0u)
        << error;
  }
  // What names what the import takes still opens, and so do the declaration's own forms.
  for (const std::string& kept :
       {"<PendingImport><Connection Index=\"0\" RPI=\"40000\"/><ChildADC UId=\"" + childUId +
            "\" Mode=\"1\" Enabled=\"0\" ShutdownParentOnFault=\"0\"/><ConfigTag Value=\"01 02\"/></PendingImport>"}) {
    std::string text = good;
    text.replace(text.find("<PendingImport/>"), 16, kept);
    Project project;
    std::string error;
    EXPECT_TRUE(ReadProjectXml(project, text, &error)) << error;
  }
  for (const char* form : {"<?xml version='1.0' encoding='utf-8' standalone='yes' ?>", "<?xml version=\"1.0\"?>",
                           "<?xml version = \"1.0\"\n encoding=\"UTF8\"?>", ""}) {
    std::string text = good;
    text.replace(0, declaration.size(), form);
    Project project;
    std::string error;
    EXPECT_TRUE(ReadProjectXml(project, text, &error)) << form << ": " << error;
  }
}

// A property's value is kept as it is: a NUL in base64 (the form the writer gives what XML cannot carry) stays, in
// both stores; a number, a boolean of the file read as every number is, leading zeros included.
TEST_F(ProjectFileTest, ValuesAreKeptWholeInEveryLexicalFormTheFileTakes) {
  FillProject();
  std::string text = WriteProjectXml(*project_);
  project_->Close();
  const std::u16string withNul(u"a\0b", 3);
  const std::string encoded = xml::Base64Utf16(withNul);
  text.replace(text.find("<private/>"), 10,
               "<private><Secret Enc=\"utf16le-base64\">" + encoded + "</Secret></private>");
  text.replace(text.find("<KPLVersion"), 0, "<Nul Enc=\"utf16le-base64\">" + encoded + "</Nul>");
  text.replace(text.find("Inhibit=\"0\""), 11, "Inhibit=\"01\"");
  text.replace(text.find("Critical=\"0\""), 12, "Critical=\"-0\"");
  Project project;
  std::string error;
  ASSERT_TRUE(ReadProjectXml(project, text, &error)) << error;
  ASSERT_FALSE(project.modules.empty());
  const ModuleLayer& layer = project.modules[0]->committed;
  for (const PropertyStore* store : {&layer.publicProperties, &layer.privateProperties}) {
    const auto found = store->find(store == &layer.publicProperties ? u"Nul" : u"Secret");
    ASSERT_NE(found, store->end());
    ASSERT_EQ(found->second.value.vt, VT_BSTR);
    EXPECT_EQ(Text(found->second.value.bstrVal), withNul);
  }
  EXPECT_TRUE(layer.inhibit);
  EXPECT_FALSE(layer.critical);
  const std::string saved = WriteProjectXml(project);
  EXPECT_NE(saved.find("<Nul Enc=\"utf16le-base64\">" + encoded + "</Nul>"), std::string::npos);
  EXPECT_NE(saved.find("<Secret Enc=\"utf16le-base64\">" + encoded + "</Secret>"), std::string::npos);
  EXPECT_NE(saved.find("Inhibit=\"1\" Critical=\"0\""), std::string::npos);
  project.Close();
  Project again;
  ASSERT_TRUE(ReadProjectXml(again, saved, &error)) << error;
  EXPECT_EQ(WriteProjectXml(again), saved);
  again.Close();
}

// A bridge with a drive under it: the drive's parent is the bridge after the file is read again, so that its
// path to the controller keeps the bridge's hop, and a second save writes what the first did.
TEST_F(ProjectFileTest, ABridgeParentReadsBackAndKeepsThePathThroughTheBridge) {
  ASSERT_NE(AddUnder(u"", u"Br", 12, u"192.168.1.30"), nullptr);
  Module* module = AddUnder(u"Br", u"Drive1", 142, u"192.168.1.20");
  ASSERT_NE(module, nullptr);
  std::string error;
  std::u16string path;
  ASSERT_TRUE(DirectCommPathExtension(*project_, module->uid(), path));
  EXPECT_EQ(path, u"12 0c 31 39 32 2e 31 36 38 2e 31 2e 33 30 12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
  ASSERT_TRUE(SaveProject(*project_, File("bridge.xml"), false, &error)) << error;

  project_ = std::make_unique<Project>();
  project_->extensionFactory = TestExtension::Factory(record_);
  ASSERT_TRUE(OpenProject(*project_, File("bridge.xml"), false, &error)) << error;
  Module* reopened = project_->FindByName(u"Drive1");
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened->parent(), nullptr);
  EXPECT_EQ(reopened->parent(), project_->FindByName(u"Br"));
  std::u16string pathAfter;
  ASSERT_TRUE(DirectCommPathExtension(*project_, reopened->uid(), pathAfter));
  EXPECT_EQ(pathAfter, path);
  ASSERT_TRUE(SaveProject(*project_, File("again.xml"), false, &error)) << error;
  EXPECT_EQ(Read(File("again.xml")), Read(File("bridge.xml")));
}

// Bridges nested deeper than a path to a device can pass are neither added nor read: each refusal names the
// bridge, how many bridges it sits under and the most a module may; a module at the deepest place allowed is
// added, saved and read back with a hop for each bridge above it.
TEST_F(ProjectFileTest, BridgesNestedDeeperThanAPathCanPassAreRefusedByAddAndByOpen) {
  // Node bridges, whose hops take the 2 bytes a hop takes at least (the first in the controller's chassis).
  std::vector<Module*> bridges;  // bridges[i] sits under i bridges
  std::u16string parent;
  for (int i = 0; i <= kMostNestedBridges; ++i) {
    const std::u16string name = kpl::Utf16FromUtf8("B" + std::to_string(i));
    bridges.push_back(AddUnder(parent, name, 7, u"4"));
    ASSERT_NE(bridges.back(), nullptr) << i;
    parent = name;
  }
  const std::string deepest = "B" + std::to_string(kMostNestedBridges);
  const std::string tooDeep = "is module " + deepest + ", which sits under " + std::to_string(kMostNestedBridges) +
                              " bridges itself: a module sits under at most " + std::to_string(kMostNestedBridges) +
                              " nested bridges";
  AddOptions under;
  under.productType = 140;
  under.name = u"Drive2";
  under.address = u"5";
  under.parent = parent;
  under.define = false;
  Module* refused = nullptr;
  std::string error;
  EXPECT_EQ(AddModule(*project_, under, &refused, &error), E_INVALIDARG);
  EXPECT_NE(error.find("parent \"" + deepest + "\" " + tooDeep), std::string::npos) << error;

  Module* drive = AddUnder(kpl::Utf16FromUtf8("B" + std::to_string(kMostNestedBridges - 1)), u"Drive1", 140, u"5");
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(NestedBridges(*drive), kMostNestedBridges);
  std::u16string path;
  ASSERT_TRUE(DirectCommPathExtension(*project_, drive->uid(), path));
  EXPECT_EQ(path.size(), 3 * 2 * (kMostNestedBridges + 1) - 1) << "2 bytes a hop";
  const std::string saved = WriteProjectXml(*project_);
  const std::string driveAt = "ParentUId=\"" + std::to_string(bridges[kMostNestedBridges - 1]->uid()) +
                              "\" Address=\"5\"";
  const std::string deeper = "ParentUId=\"" + std::to_string(bridges[kMostNestedBridges]->uid()) +
                             "\" Address=\"5\"";
  ASSERT_NE(saved.find(driveAt), std::string::npos);
  std::string edited = saved;
  edited.replace(edited.find(driveAt), driveAt.size(), deeper);
  const std::string driveUId = std::to_string(drive->uid());
  const std::string deepestUId = std::to_string(bridges[kMostNestedBridges]->uid());
  project_->Close();

  Project kept;
  EXPECT_TRUE(ReadProjectXml(kept, saved, &error)) << error;
  Project deep;
  EXPECT_FALSE(ReadProjectXml(deep, edited, &error));
  // The refusal begins with the drive's line.
  const std::string driveLine = std::to_string(1 + std::count(edited.begin(), edited.begin() + static_cast<long>(edited.find(deeper)), '\n'));
  EXPECT_EQ(error, "line " + driveLine + ": module Drive1 (UId " + driveUId + "): ParentUId=\"" + deepestUId + "\" " + tooDeep +
                       ", as a path to a device passes at most " + std::to_string(kMostNestedBridges + 1) +
                       " hops (139 bytes, at least 2 a hop); place it on a network nearer the controller");
  EXPECT_TRUE(deep.modules.empty());
}

// Files a hand edit made that the host cannot hold: each refusal names the module, the attribute and the value
// as the file has them, and leaves the project empty. (drivehost's own table holds the cases a user meets
// first; these are the rest of what the reader checks.)
TEST_F(ProjectFileTest, ValuesThatMeanNothingToTheHostAreRefusedNamingModuleAttributeAndValue) {
  FillProject();
  ASSERT_NE(AddUnder(u"", u"Br", 12, u"192.168.1.30"), nullptr);
  ASSERT_NE(AddUnder(u"Br", u"Br2", 12, u"192.168.1.31"), nullptr);
  std::string error;
  // Room for a module of UId 9.
  std::string good = WriteProjectXml(*project_);
  good.replace(good.find("NextUId=\"5\""), 11, "NextUId=\"10\"");
  project_->Close();
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    std::string expected;
  };
  const Case cases[] = {
      {"parent is a drive", "ParentUId=\"3\"", "ParentUId=\"1\"",
       "module Br2 (UId 4): ParentUId=\"1\" is module Drive1, which is not a bridge"},
      {"parent is no module", "ParentUId=\"3\"", "ParentUId=\"9\"",
       "module Br2 (UId 4): ParentUId=\"9\" names no module before it"},
      {"child of another drive", "ParentUId=\"1\" Address=\"4\"", "ParentUId=\"3\" Address=\"4\"",
       "child module 4 (UId 2) of Drive1: ParentUId=\"3\" is not the UId of the drive"},
      {"child at a port taken", "<Children>", "<Children><Module UId=\"9\" Kind=\"Child\" ParentUId=\"1\" Address=\"4\" Name=\"x\" "
       "Description=\"\" CatalogNumber=\"\" VendorID=\"1\" ProductType=\"142\" ProductCode=\"0\" Major=\"0\" Minor=\"0\" "
       "KeyingID=\"1\" KeyingClass=\"0\" Inhibit=\"0\" Critical=\"0\" UnicastUnavailable=\"0\" SafetyEnabled=\"0\">"
       "<CIPKey VendorID=\"1\" ProductType=\"142\" ProductCode=\"0\" Major=\"1\" Minor=\"1\" ProductName=\"\"/></Module>",
       "child module 4 (UId 2) of Drive1: Address=\"4\" is the address of module x (UId 9) on the same network under Drive1"},
      {"minor", "Minor=\"1\"", "Minor=\"256\"", "module Drive1 (UId 1): Minor=\"256\" is outside 0-255"},
      {"keying", "KeyingID=\"1\"", "KeyingID=\"7\"", "module Drive1 (UId 1): KeyingID=\"7\" is outside 0-2"},
      {"vendor", "VendorID=\"1\"", "VendorID=\"70000\"", "module Drive1 (UId 1): VendorID=\"70000\" is outside 0-65535"},
      // Numbers beyond what the host's numbers hold name the range as any other out of range does.
      {"product type of 33 bits", "ProductType=\"142\"", "ProductType=\"4294967296\"",
       "module Drive1 (UId 1): ProductType=\"4294967296\" is outside 0-65535"},
      {"next UId of 32 bits", "NextUId=\"10\"", "NextUId=\"4294967295\"",
       "the project: NextUId=\"4294967295\" is above 2147483647"},
      // The imported input type (a SINT and a DINT) gives the connection its size.
      {"input size of 32 bits", "InputSize=\"5\"", "InputSize=\"2147483648\"",
       "module Drive1 (UId 1): Connection 0 InputSize=\"2147483648\" is above 2147483647"},
      {"a delay of twenty digits below", "<Delay Ms=\"500\"/>", "<Delay Ms=\"-12345678901234567890\"/>",
       "Delay 2 Ms=\"-12345678901234567890\" is below 0 milliseconds"},
      {"child key", "Major=\"0\" Minor=\"0\" ProductName", "Major=\"300\" Minor=\"0\" ProductName",
       "child module 4 (UId 2) of Drive1: CIPKey Major=\"300\" is outside 0-255"},
      {"kind", "Kind=\"Generic\" ParentUId=\"0\"", "Kind=\"Drive\" ParentUId=\"0\"",
       "module Br (UId 3): Kind=\"Drive\" does not match product type 12, not a drive"},
      {"bridge address", "Address=\"192.168.1.30\"", "Address=\"4\"",
       "module Br (UId 3): Address=\"4\" is not an IP address"},
      {"property type", "<KPLVersion VT=\"3\">21", "<KPLVersion VT=\"3\">twenty-one",
       "module Drive1 (UId 1): property KPLVersion VT=\"3\" is a type its value \"twenty-one\" does not convert to"},
      {"property encoding", "Enc=\"utf16le-base64\"", "Enc=\"rot13\"",
       "module Drive1 (UId 1): property Bytes Enc=\"rot13\" is neither text nor utf16le-base64"},
      {"script message", "<Delay Ms=\"500\"/>", "<Delay Ms=\"-500\"/>",
       "module Drive1 (UId 1): Script 10 Delay 2 Ms=\"-500\" is below 0 milliseconds"},
      {"signature", "Bits=\"128\" Bytes=\"00", "Bits=\"128\" Bytes=\"0g",
       "module Drive1 (UId 1): Signature 100 Bytes=\"0g"},
      {"next UId", "NextUId=\"10\"", "NextUId=\"4\"", "the project: NextUId=\"4\" is not above every UId (4)"},
      {"version", "ProjectMajorVersion=\"21\"", "ProjectMajorVersion=\"0\"",
       "the project: ProjectMajorVersion=\"0\" is not a project version (1-21)"},
      // What a save would write otherwise is refused, naming it.
      {"extension of a bridge", "Name=\"Br\" ", "Name=\"Br\" Extension=\"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\" ",
       "module Br (UId 3): Extension=\"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}\" is given to a module that is not a drive"},
      {"another extension", "Extension=\"{60BA0A52", "Extension=\"{70BA0A52",
       "module Drive1 (UId 1): Extension=\"{70BA0A52-B8AF-11D3-9495-0060B0F8E92E}\" is not the class this host gives every "
       "drive ({60BA0A52-B8AF-11D3-9495-0060B0F8E92E})"},
      {"type definition revision", "<TypeDefinition ConfigID=\"1\" MajorRevision=\"", "<TypeDefinition ConfigID=\"1\" MajorRevision=\"9",
       "module Drive1 (UId 1): TypeDefinition MajorRevision=\"9"},
      {"configuration tag name", "ConfigTag Name=\"Drive1:C\"", "ConfigTag Name=\"Other:C\"",
       "module Drive1 (UId 1): ConfigTag Name=\"Other:C\" is not the name of module Drive1's configuration tag (Drive1:C)"},
      {"import", "NextUId=\"10\"", "NextUId=\"10\" Import=\"2\"", "the project: Import=\"2\" is not 0 or 1"},
      {"data type nothing names", "</DataTypes>", "<DataType Name=\"UDT_Unused\"/></DataTypes>",
       "the controller: DataType Name=\"UDT_Unused\" is named by no connection, controller tag or data type"},
      // Elements the reader would not read where they stand, and text where none is kept.
      {"communications of a child", "<CIPKey ", "<Communications/><CIPKey ",
       "(Name \"Drive1\")/Children 1/Module 1 (Name \"4\")/Communications 1: unknown element Communications"},
      {"type definition of a child", "<CIPKey ", "<TypeDefinition ConfigID=\"1\" MajorRevision=\"0\"/><CIPKey ",
       "(Name \"4\")/TypeDefinition 1: unknown element TypeDefinition"},
      {"key of a drive", "<ADC ", "<CIPKey VendorID=\"1\" ProductType=\"1\" ProductCode=\"1\" Major=\"1\" Minor=\"1\" ProductName=\"\"/><ADC ",
       "(Name \"Drive1\")/CIPKey 1: unknown element CIPKey"},
      {"markup in a property", "<KPLVersion VT=\"3\">21", "<KPLVersion VT=\"3\">2<b/>1",
       "module Drive1 (UId 1): ExtendedProperties/public property KPLVersion holds the element b"},
      {"text in a module", "<ADC ", "stray<ADC ", "(Name \"Drive1\"): text \"stray\" inside Module, which holds none"},
      {"text between properties", "<KPLVersion", "stray<KPLVersion",
       "module Drive1 (UId 1): ExtendedProperties/public holds text \"stray\" between its properties"},
      {"processing instruction", "<ADC ", "<?app x?><ADC ",
       "in Brantel5000Content/Controller (Name \"Plant1\")/Modules/Module (Name \"Drive1\"): a processing instruction, which "
       "the host does not keep"},
      {"document type", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!DOCTYPE Brantel5000Content>",
       "a document type declaration: this reader reads no DTD"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << good;
    text.replace(at, c.from.size(), c.to);
    Project project;
    EXPECT_FALSE(ReadProjectXml(project, text, &error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(project.modules.empty()) << c.what;
  }
  // A number is its value as written, however many leading zeros it has.
  std::string zeros = good;
  zeros.replace(zeros.find("Minor=\"1\""), 9, "Minor=\"0000000000001\"");
  Project project;
  ASSERT_TRUE(ReadProjectXml(project, zeros, &error)) << error;
  EXPECT_EQ(project.FindByName(u"Drive1")->committed.minor, 1);
}

// Every element the host keeps once, given twice, is refused naming the second and where it stands: a save would
// keep one and drop the other (a second Modules list with its module, a CIPKey before a child's own). So is a
// data type of one name twice. The project is left empty.
TEST_F(ProjectFileTest, AnElementTheHostKeepsOnceIsRefusedWhenGivenTwice) {
  FillProject();
  const std::string good = WriteProjectXml(*project_);
  project_->Close();
  const size_t typeAt = good.find("<DataType Name=");
  const std::string dataType = good.substr(typeAt, good.find("</DataType>", typeAt) + 11 - typeAt);
  const std::string aModule = "<Module UId=\"9\" Kind=\"Generic\" ParentUId=\"0\" Address=\"192.168.1.40\" Name=\"Br\"/>";
  struct Case {
    std::string from;
    std::string to;
    std::string shown;  // where the second stands, and what holds it
  };
  const Case cases[] = {
      {"</Controller>", "</Controller><Controller/>", "Brantel5000Content/Controller 2: Controller is given twice in Brantel5000Content"},
      {"</Modules>", "</Modules><Modules>" + aModule + "</Modules>", "/Modules 2: Modules is given twice in Controller"},
      {"<Networks>", "<CommPath Driver=\"d\" Path=\"p\"/><Networks>", "/CommPath 2: CommPath is given twice in Controller"},
      {"<Networks>", "<Networks></Networks><Networks>", "/Networks 2: Networks is given twice in Controller"},
      {"<DataTypes>", "<Tags/><DataTypes>", "/Tags 2: Tags is given twice in Controller"},
      {"</DataTypes>", "</DataTypes><DataTypes/>", "/DataTypes 2: DataTypes is given twice in Controller"},
      {"<Communications>", "<TypeDefinition ConfigID=\"1\" MajorRevision=\"3\"/><Communications>",
       "(Name \"Drive1\")/TypeDefinition 2: TypeDefinition is given twice in Module"},
      {"</Communications>", "</Communications><Communications/>", "/Communications 2: Communications is given twice in Module"},
      {"</Connections>", "</Connections><Connections/>", "/Connections 2: Connections is given twice in Communications"},
      {"</Communications>", "<ConfigTag Name=\"x\" Value=\"00\"/></Communications>",
       "/ConfigTag 2 (Name \"x\"): ConfigTag is given twice in Communications"},
      {"<ADC ", "<ADC Mode=\"0\" Enabled=\"0\" ShutdownParentOnFault=\"0\"/><ADC ", "/ADC 2: ADC is given twice in Module"},
      {"<ExtendedProperties>", "<ExtendedProperties/><ExtendedProperties>",
       "(Name \"Drive1\")/ExtendedProperties 2: ExtendedProperties is given twice in Module"},
      {"<public>", "<public/><public>", "/public 2: public is given twice in ExtendedProperties"},
      {"<private", "<private/><private", "/private 2: private is given twice in ExtendedProperties"},
      {"<ConfigScript>", "<ConfigScript/><ConfigScript>", "/ConfigScript 2: ConfigScript is given twice in Module"},
      {"</Children>", "</Children><Children/>", "/Children 2: Children is given twice in Module"},
      {"<CIPKey ", "<CIPKey VendorID=\"9\" ProductType=\"9\" ProductCode=\"9\" Major=\"1\" Minor=\"1\" ProductName=\"x\"/><CIPKey ",
       "/Children 1/Module 1 (Name \"4\")/CIPKey 2: CIPKey is given twice in Module"},
      {"</DataTypes>", dataType + "</DataTypes>",
       "the controller: DataType Name=\"QX:Drive_142x1:I:0\" is given twice: the host keeps one data type of a name"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    Project project;
    std::string error;
    EXPECT_FALSE(ReadProjectXml(project, text, &error)) << c.shown;
    EXPECT_NE(error.find(c.shown), std::string::npos) << c.shown << "\n  error: " << error;
    EXPECT_TRUE(project.modules.empty()) << c.shown;
  }
  Project project;
  std::string error;
  EXPECT_TRUE(ReadProjectXml(project, good, &error)) << error;
}

// The type definition's choices are read by their field's key, in whatever order the file gives them, and saved
// in the type's order; a key the type has no field of, a field given twice or not at all and an index beyond the
// field's choices are refused naming the module, the choice and the value.
TEST_F(ProjectFileTest, TypeDefinitionChoicesAreReadByTheirKey) {
  AddDrive();
  ApplyModule(*project_, *project_->FindByName(u"Drive1"));
  const std::string good = WriteProjectXml(*project_);
  project_->Close();
  const std::string choices = "<Choice Key=\"Config\" Index=\"0\"/><Choice Key=\"Safety\" Index=\"0\"/>";
  ASSERT_NE(good.find(choices), std::string::npos) << good;
  auto with = [&](const std::string& given) {
    std::string text = good;
    text.replace(text.find(choices), choices.size(), given);
    return text;
  };
  {
    Project project;
    std::string error;
    ASSERT_TRUE(ReadProjectXml(project, with("<Choice Key=\"Safety\" Index=\"1\"/><Choice Key=\"Config\" Index=\"3\"/>"),
                               &error)) << error;
    EXPECT_EQ(project.modules[0]->committed.typeDefinition.choices, (std::vector<LONG>{3, 1}));
    EXPECT_NE(WriteProjectXml(project).find("<Choice Key=\"Config\" Index=\"3\"/><Choice Key=\"Safety\" Index=\"1\"/>"),
              std::string::npos);
  }
  const std::string who = "module Drive1 (UId 1): ";
  const struct {
    std::string given;
    std::string refusal;
  } cases[] = {
      {"<Choice Key=\"Config\" Index=\"0\"/><Choice Key=\"Colour\" Index=\"0\"/>",
       who + "TypeDefinition Choice Key=\"Colour\" is not a field of product type 142 (its fields: Config, Safety)"},
      {"<Choice Key=\"Config\" Index=\"0\"/><Choice Key=\"Config\" Index=\"1\"/>",
       who + "TypeDefinition Choice Key=\"Config\" is given twice"},
      {"<Choice Key=\"Config\" Index=\"2\"/>",
       who + "TypeDefinition holds no Choice of field Safety: give each field of product type 142 (Config, Safety) one Choice"},
      {"<Choice Key=\"Config\" Index=\"11\"/><Choice Key=\"Safety\" Index=\"0\"/>",
       who + "TypeDefinition Choice Config Index=\"11\" is outside 0-10 (the choices of field Config of product type 142)"},
      {"<Choice Key=\"Config\" Index=\"0\"/><Choice Key=\"Safety\" Index=\"-1\"/>",
       who + "TypeDefinition Choice Safety Index=\"-1\" is outside 0-2"},
      {"<Choice Index=\"0\"/><Choice Key=\"Safety\" Index=\"0\"/>", who + "TypeDefinition Choice Key is missing"},
  };
  for (const auto& c : cases) {
    Project project;
    std::string error;
    EXPECT_FALSE(ReadProjectXml(project, with(c.given), &error)) << c.given;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << c.given << "\n  error: " << error;
    EXPECT_TRUE(project.modules.empty()) << c.given;
  }
}

// An address is read as decimal as written: leading zeros name the address without them, which the host keeps
// and writes, and which add and open take once on a network, naming the text given.
TEST_F(ProjectFileTest, AnAddressWithLeadingZerosIsTheAddressWithout) {
  const struct {
    std::u16string given;
    std::u16string kept;
  } texts[] = {{u"192.168.001.020", u"192.168.1.20"}, {u"0.00.000.10", u"0.0.0.10"}, {u"008", u"8"},
               {u"100", u"100"}, {u"0", u"0"}, {u"drive-3", u"drive-3"}};
  for (const auto& t : texts) EXPECT_EQ(AddressAsWritten(t.given), t.kept) << Utf8(t.given);

  ASSERT_NE(AddDrive(u"Drive1", 142, u"001.002.003.004"), nullptr);
  EXPECT_EQ(project_->FindByName(u"Drive1")->working.address, u"1.2.3.4");
  AddOptions options;
  options.productType = 12;
  options.name = u"Br";
  options.address = u"01.2.3.04";
  options.define = false;
  Module* refused = nullptr;
  std::string error;
  EXPECT_EQ(AddModule(*project_, options, &refused, &error), E_INVALIDARG);
  EXPECT_NE(error.find("module Br: address \"01.2.3.04\" (1.2.3.4) is the address of module Drive1 on the same network "
                       "of the controller"),
            std::string::npos)
      << error;
  ASSERT_NE(AddUnder(u"", u"Br", 12, u"192.168.1.30"), nullptr);
  std::string text = WriteProjectXml(*project_);
  project_->Close();
  ASSERT_NE(text.find("Address=\"1.2.3.4\""), std::string::npos);
  text.replace(text.find("Address=\"1.2.3.4\""), 17, "Address=\"001.2.3.4\"");
  {
    Project project;
    ASSERT_TRUE(ReadProjectXml(project, text, &error)) << error;
    EXPECT_EQ(project.FindByName(u"Drive1")->committed.address, u"1.2.3.4");
  }
  text.replace(text.find("Address=\"192.168.1.30\""), 22, "Address=\"1.2.03.4\"");
  Project project;
  EXPECT_FALSE(ReadProjectXml(project, text, &error));
  EXPECT_NE(error.find("module Br (UId 2): Address=\"1.2.03.4\" (1.2.3.4) is the address of module Drive1 (UId 1) on the "
                       "same network of the controller"),
            std::string::npos)
      << error;
}

// A child's port is read as every address is: "04" is port 4, so a child written "04" beside one at "4" is two
// children at one port, refused naming both; alone it is kept as port 4, its name following its port. A
// multi-drive module's port address "05" is its address 5, as a leading zero is elsewhere.
TEST_F(ProjectFileTest, AChildsPortWithLeadingZerosIsThePortWithout) {
  FillProject();
  std::string text = WriteProjectXml(*project_);
  project_->Close();
  const std::string child = "Address=\"4\" Name=\"4\"";
  const size_t childAt = text.find(child);
  ASSERT_NE(childAt, std::string::npos) << text;
  const size_t begin = text.rfind("<Module ", childAt);
  const size_t end = text.find("</Module>", childAt) + 9;
  std::string second = text.substr(begin, end - begin);
  second.replace(second.find("UId=\"2\""), 7, "UId=\"9\"");
  second.replace(second.find(child), child.size(), "Address=\"04\" Name=\"04\"");
  std::string two = text;
  two.insert(end, second);
  const size_t next = two.find("NextUId=\"") + 9;
  two.replace(next, two.find('"', next) - next, "10");
  std::string error;
  {
    Project project;
    EXPECT_FALSE(ReadProjectXml(project, two, &error));
    EXPECT_NE(error.find("child module 4 (UId 9) of Drive1: Address=\"04\" (4) is the address of module 4 (UId 2) on "
                         "the same network under Drive1"),
              std::string::npos)
        << error;
  }
  std::string alone = text;
  alone.replace(alone.find(child), child.size(), "Address=\"04\" Name=\"04\"");
  Project project;
  ASSERT_TRUE(ReadProjectXml(project, alone, &error)) << error;
  ASSERT_EQ(project.modules.at(0)->Children().size(), 1u);
  EXPECT_EQ(project.modules.at(0)->Children().at(0)->committed.address, u"4");
  EXPECT_EQ(project.modules.at(0)->Children().at(0)->committed.name, u"4");
  EXPECT_EQ(WriteProjectXml(project), text);

  const ModuleType* multiDrive = Catalogue::Builtin().Find(127);
  ASSERT_NE(multiDrive, nullptr);
  for (const char16_t* address : {u"5", u"05", u"005"})
    EXPECT_EQ(AddressProblem(*multiDrive, kMultiDriveProductCodeA, address, kPortLayoutVersion), "") << Utf8(address);
  for (const char16_t* address : {u"50", u"5.0", u" 5", u"0x5"})
    EXPECT_NE(AddressProblem(*multiDrive, kMultiDriveProductCodeA, address, kPortLayoutVersion), "") << Utf8(address);
}

// Another program that takes no lock may change the project while a save writes and syncs its new file: each
// check of the save is made again at the last moment, the new file written and synced, before it takes the name,
// and what changed then is refused as before (another program's bytes, a replacement by rename, the file gone,
// made read-only, given a second name), the other program's file left and no temporary file.
TEST_F(ProjectFileTest, AChangeWhileTheSaveWritesIsRefusedAtTheLastMoment) {
  const std::string file = File("p.xml");
  const std::string theirs = "<theirs/>\n";
  const struct {
    const char* what;
    std::function<void()> change;
    std::string refusal;
  } cases[] = {
      {"bytes written in place", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs; },
       "another program changed the file"},
      {"replaced by rename",
       [&] {
         std::ofstream(File("editor.tmp"), std::ios::binary) << theirs;
         std::filesystem::rename(File("editor.tmp"), file);
       },
       "another program changed the file"},
      {"deleted", [&] { std::filesystem::remove(file); }, "another program changed the file"},
      {"made read-only",
       [&] { std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove); },
       "the file is read-only"},
      {"given a second name", [&] { std::filesystem::create_hard_link(file, File("other.xml")); }, "names (hard links)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(entry.path());
    const std::string ours = "<ours/>\n";
    { std::ofstream(file, std::ios::binary) << ours; }
    FileLock lock;
    std::string error;
    ASSERT_TRUE(lock.Take(file, &error)) << error;
    const FileStamp stamp = StampOf(file, ours);
    int asked = 0;
    size_t filesAtTheLastMoment = 0;
    const auto unchanged = [&](const std::string&) -> std::string {
      if (++asked == 2) {
        // The new file is written and synced beside the project: the other program comes now.
        filesAtTheLastMoment = static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()));
        c.change();
      }
      return ChangedSince(stamp, kMaxProjectFileSize) ? "p.xml: another program changed the file" : "";
    };
    EXPECT_FALSE(WriteLockedFile(lock, file, "<new/>\n", &error, unchanged));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(filesAtTheLastMoment, 2u) << "the project and the new file";
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    if (std::filesystem::exists(file)) EXPECT_NE(Read(file), "<new/>\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "p.xml" || name == "other.xml") << "left: " << name;
    }
    if (std::filesystem::exists(file))
      std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
}

// What lands after the last check, in the moment before the new file takes the name, is seen as well: the new
// file takes the name in one exchange with the old one, what came out is checked, and a change found there puts
// the other program's file back in its place and refuses the save, leaving no temporary file.
TEST_F(ProjectFileTest, AChangeJustAfterTheLastCheckIsPutBackAndRefused) {
  const std::string file = File("p.xml");
  const std::string ours = "<ours/>\n", theirs = "<them/>\n";  // the same size: only the bytes tell
  const struct {
    const char* what;
    std::function<void()> change;
    std::string refusal;
    bool theirsKept;
  } cases[] = {
      {"bytes written in place", [&] { std::ofstream(file, std::ios::binary | std::ios::in) << theirs; },
       "another program changed the file", true},
      {"replaced by rename",
       [&] {
         std::ofstream(File("editor.tmp"), std::ios::binary) << theirs;
         std::filesystem::rename(File("editor.tmp"), file);
       },
       "another program changed the file", true},
      {"replaced by rename with the same bytes",
       [&] {
         std::ofstream(File("editor.tmp"), std::ios::binary) << ours;
         std::filesystem::rename(File("editor.tmp"), file);
       },
       "another program put another file in its place", false},
      {"deleted", [&] { std::filesystem::remove(file); }, "another program changed the file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileLock lock;
    ASSERT_NO_FATAL_FAILURE(StartLockedWith(file, ours, lock));
    std::string error;
    const FileStamp stamp = StampOf(file, ours);
    int asked = 0;
    const auto unchanged = [&](const std::string& at) -> std::string {
      const std::string why = ChangedSince(stamp, kMaxProjectFileSize, at) ? "p.xml: another program changed the file" : "";
      // The last check has passed: the other program comes in the moment before the new file takes the name.
      if (++asked == 2) c.change();
      return why;
    };
    EXPECT_FALSE(WriteLockedFile(lock, file, "<new/>\n", &error, unchanged));
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    if (std::filesystem::exists(file)) EXPECT_NE(Read(file), "<new/>\n");
    if (c.theirsKept) EXPECT_EQ(Read(file), theirs);
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name, "p.xml") << "left: " << name;
    }
  }
}

// A program that rewrites the project in place at the same size and puts its times back (touch -r, cp -p,
// rsync -t, a restore) leaves the change time, which no program can set: the save sees the change and refuses
// it, whatever the bytes and wherever they differ; the same bytes written back are no change.
TEST_F(ProjectFileTest, ARewriteThatPutsTheTimesBackIsSeen) {
  FillProject();
  const std::string file = File("restored.xml");
  std::string error;
  ASSERT_TRUE(SaveProject(*project_, file, false, &error)) << error;
  project_ = std::make_unique<Project>();
  project_->extensionFactory = TestExtension::Factory(record_);
  ASSERT_TRUE(OpenProject(*project_, file, false, &error)) << error;
  const std::string saved = Read(file);
  ASSERT_GT(saved.size(), 100u);
  const auto rewriteKeepingTimes = [&](const std::string& bytes) {
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    { std::ofstream(file, std::ios::binary | std::ios::in) << bytes; }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  // The same bytes written back, times restored: not a change, the save goes through.
  rewriteKeepingTimes(saved);
  ASSERT_TRUE(SaveProject(*project_, file, false, &error)) << error;
  for (const size_t at : {size_t{0}, saved.size() / 2, saved.size() - 2}) {
    SCOPED_TRACE(at);
    std::string theirs = saved;
    theirs[at] = theirs[at] == 'x' ? 'y' : 'x';
    rewriteKeepingTimes(theirs);
    EXPECT_FALSE(SaveProject(*project_, file, false, &error));
    EXPECT_NE(error.find("another program changed the file"), std::string::npos) << error;
    EXPECT_EQ(Read(file), theirs);
    rewriteKeepingTimes(saved);  // back as read, for the next place
  }
}

// A save by another user leaves the file its owner's, owner, group and mode kept where the system allows; a user
// who may not write a file that is not read-only is told whose it is, never that it is read-only.
TEST_F(ProjectFileTest, ASaveKeepsTheOwnerAndTellsWhoMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  // The other user must reach the file to be refused for the file itself: the fixture's folder lies under the
  // temporary folder, which may be private to its user (a per-user TMPDIR inside a folder of mode 0700).
  const std::optional<std::filesystem::path> shared = FolderOthersReach();
  if (!shared) {
    GTEST_SKIP() << "no folder another user can reach: the temporary folder (" << folder_.parent_path().string()
                 << "), /tmp and /var/tmp each lie under a folder others may not enter";
  }
  const struct RemovedAtEnd {
    std::filesystem::path path;
    ~RemovedAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removed{*shared};
  const std::string file = (*shared / "shared.xml").string();
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file, "theirs", &error)) << error;
  ASSERT_EQ(chown(file.c_str(), 12345, 12346), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  ASSERT_TRUE(WriteFileAtomically(file, "ours", &error)) << error;
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 12346u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  // A user of neither the owner nor the group.
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(54321) != 0 || setuid(54321) != 0) _exit(3);
    std::string refusal;
    const bool saved = WriteFileAtomically(file, "not theirs", &refusal);
    _exit(!saved && refusal.find("may not write the file: it belongs to user 12345, group 12346, mode 0664") !=
                        std::string::npos && refusal.find("read-only") == std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(Read(file), "ours");
}

// Only the host's own temporary files, "<name>.saving.<pid>.<count>" of a writer that has ended, are debris of a
// killed save: a file of the user's whose name merely begins alike stays, through a save and through the
// clean-up of a folder.
TEST_F(ProjectFileTest, OnlyTheHostsOwnTemporaryFilesAreRemoved) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended);
  const std::string file = File("p.dno");
  const std::vector<std::string> kept = {"p.dno.saving.notes.txt", "p.dno.saving.", "p.dno.saving." + gone,
                                         "p.dno.saving." + gone + ".", "p.dno.saving." + gone + ".0.txt",
                                         "p.dno.saving." + gone + ".x", "p.dno.saving.x." + gone,
                                         "p.dno.saving.-" + gone + ".0", "p.dno.saving.0.0",
                                         "p.dno.saving." + gone + ".99999999999999999999"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a save" : "the folder's clean-up");
    { std::ofstream(file) << "<old/>"; }
    for (const std::string& name : kept) std::ofstream(File(name.c_str())) << "the user's";
    { std::ofstream(File(("p.dno.saving." + gone + ".7").c_str())) << "half"; }
    std::string error;
    if (round == 0) ASSERT_TRUE(WriteFileAtomically(file, "<new/>", &error)) << error;
    else RemoveTemporariesOfEndedWritersIn(folder_.string());
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(File(name.c_str()))) << name;
    EXPECT_FALSE(std::filesystem::exists(File(("p.dno.saving." + gone + ".7").c_str())));
  }
}

// An attribute the host does not write itself, on a property's element, is kept by a save and by a new value
// of the property; "text", the encoding of a value without the attribute, reads as plain text.
TEST_F(ProjectFileTest, AnAttributeOnAPropertyElementIsKept) {
  FillProject();
  std::string text = WriteProjectXml(*project_);
  project_->Close();
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"<IO_XML_INPUT>", "<IO_XML_INPUT Origin=\"tool &amp; co\">"},
        {"<Property Name=\"Port 3 name\">", "<Property Name=\"Port 3 name\" Enc=\"text\" Note=\"n\">"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(File("kept.xml"), text, &error)) << error;
  project_ = std::make_unique<Project>();
  project_->extensionFactory = TestExtension::Factory(record_);
  ASSERT_TRUE(OpenProject(*project_, File("kept.xml"), false, &error)) << error;
  Module* module = project_->modules[0];
  EXPECT_EQ(module->committed.publicProperties.at(u"Port 3 name").value, CComVariant(u"not an element name"));
  ASSERT_TRUE(SaveProject(*project_, File("saved.xml"), false, &error)) << error;
  const std::string saved = Read(File("saved.xml"));
  EXPECT_NE(saved.find("<IO_XML_INPUT Origin=\"tool &amp; co\">&lt;x/&gt;</IO_XML_INPUT>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Property Name=\"Port 3 name\" Note=\"n\">not an element name</Property>"), std::string::npos)
      << saved;
  // The plug-in writes the property again: the attribute stays with it.
  ASSERT_EQ(module->put_Property(CComBSTR(u"IO_XML_INPUT"), CComVariant(u"<y/>")), S_OK);
  ApplyModule(*project_, *module);
  ASSERT_TRUE(SaveProject(*project_, File("rewritten.xml"), false, &error)) << error;
  EXPECT_NE(Read(File("rewritten.xml")).find("<IO_XML_INPUT Origin=\"tool &amp; co\">&lt;y/&gt;</IO_XML_INPUT>"),
            std::string::npos);
}

// The document a module is attached with is built from the module, not parsed from its instance XML: it must be
// that XML loaded, attribute for attribute and text for text; what the builder leaves to a parse (a prefixed
// attribute name a file may give a stored property) is loaded from the text, and fails or loads as it did.
TEST_F(ProjectFileTest, TheDocumentAModuleIsAttachedWithIsItsInstanceXmlLoaded) {
  const auto loaded = [](const std::u16string& xml) -> std::string {
    CComPtr<IXMLDOMDocument> document;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&document)),
              S_OK);
    VARIANT_BOOL parsed = VARIANT_FALSE;
    if (FAILED(document->loadXML(CComBSTR(static_cast<int>(xml.size()), xml.data()), &parsed)) || !parsed)
      return "(does not load)";
    CComBSTR text;
    document->get_xml(&text);
    return Utf8(Text(text));
  };
  const auto built = [](const Module& module) -> std::string {
    CComPtr<IXMLDOMElement> element = module.InstanceElement();
    if (element == nullptr) return "(left to the parse)";
    CComPtr<IXMLDOMDocument> document;
    EXPECT_EQ(element->get_ownerDocument(&document), S_OK);
    CComBSTR text;
    document->get_xml(&text);
    return Utf8(Text(text));
  };
  // Escapes in values, a value base64 carries, a name no element may have, a number, a script, a child.
  FillProject();
  Module& filled = *project_->modules[0];
  EXPECT_EQ(built(filled), loaded(filled.InstanceXml()));
  EXPECT_NE(built(filled), "(left to the parse)");
  // A module new in the project: no stored properties.
  Module* fresh = AddDrive(u"Drive2", 142, u"192.168.1.21");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(built(*fresh), loaded(fresh->InstanceXml()));
  EXPECT_NE(built(*fresh), "(left to the parse)");

  // Attributes a file gives a stored property: kept in the instance XML as in the file.
  std::string text = WriteProjectXml(*project_);
  project_->Close();
  struct Case {
    const char* attributes;
    bool leftToTheParse;
  };
  int opened = 0;
  for (const Case& c : {Case{" Origin=\"tool &amp; co\" Note=\"a&#9;b&#10;c&#13;\"", false},
                        Case{" p:note=\"1\"", true},  // a prefix the text does not declare: it loads nowhere
                        Case{" xmlns:p=\"urn:p\" p:note=\"1\"", true}}) {
    // A file of its own for each: the project opened before holds its file's lock.
    const std::string file = File(("attributes" + std::to_string(++opened) + ".xml").c_str());
    std::string edited = text;
    const std::string from = "<IO_XML_INPUT>";
    const size_t at = edited.find(from);
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, from.size(), "<IO_XML_INPUT" + std::string(c.attributes) + ">");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file, edited, &error)) << error;
    project_ = std::make_unique<Project>();
    project_->extensionFactory = TestExtension::Factory(record_);
    ASSERT_TRUE(OpenProject(*project_, file, false, &error)) << error;
    const Module& module = *project_->modules[0];
    const std::string xml = Utf8(module.InstanceXml());
    EXPECT_NE(xml.find("<IO_XML_INPUT" + std::string(c.attributes) + ">"), std::string::npos) << xml;
    if (c.leftToTheParse) EXPECT_EQ(built(module), "(left to the parse)") << c.attributes;
    else EXPECT_EQ(built(module), loaded(module.InstanceXml())) << c.attributes;
  }
}

TEST_F(ProjectFileTest, CharactersXmlForbidsAreRefusedWithTheirPosition) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"";
  struct Case {
    const char* what;
    std::string inside;
  };
  const Case cases[] = {
      {"surrogate reference", "&#xD800;"},  {"control reference", "&#1;"},     {"NUL reference", "&#0;"},
      {"U+FFFE reference", "&#xFFFE;"},     {"U+FFFF reference", "&#65535;"}, {"raw control byte", "\x01"},
      {"raw NUL", std::string(1, '\0')},    {"raw U+FFFE", "\xEF\xBF\xBE"},
  };
  for (const Case& c : cases) {
    Project project;
    std::string error;
    EXPECT_FALSE(ReadProjectXml(project, head + "x" + c.inside + "\"/>", &error)) << c.what;
    // Where it stands: the line and column (the "x" is at column 7 of line 2), and the element whose attribute
    // holds it.
    const bool raw = std::string(c.what).rfind("raw", 0) == 0;  // found before the elements are read
    EXPECT_NE(error.find(std::string("at line 2, column 8") + (raw ? ":" : " in a:")), std::string::npos)
        << c.what << ": " << error;
  }
  // What XML allows still reads: tab, line ends, characters outside the basic plane.
  const xml::ParseResult allowed = xml::Parse("<a b=\"&#9;&#xA;&#xD;&#x10000;\xEF\xBF\xBD\"/>");
  EXPECT_TRUE(allowed.error.empty()) << allowed.error;
}

TEST_F(ProjectFileTest, AFileStartingWithAByteOrderMarkReads) {
  FillProject();
  const std::string good = WriteProjectXml(*project_);
  project_->Close();
  Project project;
  std::string error;
  ASSERT_TRUE(ReadProjectXml(project, "\xEF\xBB\xBF" + good, &error)) << error;
  EXPECT_EQ(WriteProjectXml(project), good);
  project.Close();
}

TEST_F(ProjectFileTest, ManyAttributesOnOneElementReadInLinearWork) {
  size_t steps[2] = {};
  const int counts[2] = {10000, 100000};
  for (int round = 0; round < 2; ++round) {
    std::string text = "<a";
    for (int i = 0; i < counts[round]; ++i) text += " a" + std::to_string(i) + "=\"\"";
    const size_t before = xml::AttributeNameSteps();
    const xml::ParseResult parsed = xml::Parse(text + "/>");
    steps[round] = xml::AttributeNameSteps() - before;
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.root->attributes.size(), static_cast<size_t>(counts[round]));
  }
  // Every attribute is checked, and ten times the attributes is about ten times the work (a search per
  // attribute would be a hundred).
  EXPECT_GE(steps[0], static_cast<size_t>(counts[0]));
  EXPECT_LE(steps[1], steps[0] * 12);
}

// A refusal names the line of the element it is about, counted from the start of the file: counted for every
// element read, an open took time in the square of the file. A file that opens counts none; one refused, the
// lines up to the element it names.
TEST_F(ProjectFileTest, LinesAreCountedOnlyForARefusal) {
  FillProject();
  const std::string good = WriteProjectXml(*project_);
  project_->Close();
  std::string error;
  {
    Project project;
    const size_t before = xml::LineSteps();
    ASSERT_TRUE(ReadProjectXml(project, good, &error)) << error;
    EXPECT_EQ(xml::LineSteps() - before, 0u);
    project.Close();
  }
  std::string refused = good;
  const size_t module = refused.find("<Module ");
  ASSERT_NE(module, std::string::npos);
  refused.insert(module + 8, "Colour=\"red\" ");
  Project project;
  const size_t before = xml::LineSteps();
  EXPECT_FALSE(ReadProjectXml(project, refused, &error));
  EXPECT_NE(error.find("unknown attribute Colour"), std::string::npos) << error;
  EXPECT_EQ(error.rfind("line " + std::to_string(xml::LineAt(refused, module)) + ": ", 0), 0u) << error;
  EXPECT_GT(xml::LineSteps() - before, 0u);
  EXPECT_LE(xml::LineSteps() - before, 2 * module);
  project.Close();
}

// The lines the reader keeps for a refusal made once the file is read (a drive model's) are counted as the file
// is walked, each from the last: asked in any order, forward and back, over every kind of line end, each is the
// line LineAt counts from the start.
TEST(LineCounterTest, AnswersAsLineAtInAnyOrder) {
  const std::string text = "a\nb\r\nc\rd\n\n\r\re\r\n";
  std::vector<size_t> offsets;
  for (size_t at = 0; at <= text.size() + 2; ++at) offsets.push_back(at);
  for (size_t at = text.size() + 2; at-- > 0;) offsets.push_back(at);
  for (size_t step = 0; step < 40; ++step) offsets.push_back((step * 7) % (text.size() + 1));
  xml::LineCounter counter(text);
  for (const size_t at : offsets) EXPECT_EQ(counter.LineAt(at), xml::LineAt(text, at)) << "offset " << at;
}

TEST_F(ProjectFileTest, FilesThatCannotBeProjectsFailWithThePathAndReason) {
  const std::string folder = File("folder.xml");
  std::filesystem::create_directories(folder);
  const std::string big = File("big.xml");
  { std::ofstream(big) << "<a/>"; }
  std::filesystem::resize_file(big, kMaxProjectFileSize + 1);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{folder, "is a folder"}, {big, "larger than"}, {File("missing.xml"), "No such file"}};
  for (const Case& c : cases) {
    Project project;
    std::string error;
    EXPECT_FALSE(OpenProject(project, c.path, false, &error)) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  FillProject();
  std::string error;
  EXPECT_FALSE(SaveProject(*project_, folder, false, &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ProjectFileTest, ALinkPlantedAtATemporaryNameIsNeitherFollowedNorReplaced) {
  const std::string file = File("linked.xml");
  const std::string target = File("victim.txt");
  { std::ofstream(target) << "keep me"; }
  for (const char* suffix : {".saving", ".saving.1", ".saving.2.0"}) std::filesystem::create_symlink(target, file + suffix);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file, "new text", &error)) << error;
  EXPECT_EQ(Read(target), "keep me");
  EXPECT_EQ(Read(file), "new text");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
}

TEST_F(ProjectFileTest, ASaveKeepsTheModeAndLeavesNoTemporaryFile) {
  const std::string file = File("private.xml");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file, "first", &error)) << error;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // What a writer killed before its rename leaves behind goes with the next save.
  { std::ofstream(file + ".saving.99999.0") << "half"; }
  ASSERT_TRUE(WriteFileAtomically(file, "second", &error)) << error;
  EXPECT_EQ(Read(file), "second");
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().string().find(".saving"), std::string::npos) << entry.path();
}

TEST_F(ProjectFileTest, ConcurrentSavesEachLeaveAWholeFileTheyReported) {
  const std::string file = File("shared.xml");
  constexpr int kWriters = 4, kEach = 25;
  std::vector<std::string> texts;
  for (int w = 0; w < kWriters; ++w) texts.push_back(std::string(20000 + w * 1000, static_cast<char>('a' + w)));
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        std::string error;
        if (!WriteFileAtomically(file, texts[w], &error)) ++failures;
      }
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), Read(file)), texts.end());
  // Between processes as well: the child's save and ours each hold the file when they report.
  const pid_t child = fork();
  if (child == 0) {
    bool ok = true;
    for (int i = 0; i < kEach; ++i) ok = ok && WriteFileAtomically(file, texts[0], nullptr);
    _exit(ok ? 0 : 1);
  }
  for (int i = 0; i < kEach; ++i) EXPECT_TRUE(WriteFileAtomically(file, texts[1], nullptr));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string last = Read(file);
  EXPECT_TRUE(last == texts[0] || last == texts[1]);
}

// The project's Windows path comes from the platform's mapping, whatever root it uses.
TEST_F(ProjectFileTest, TheProjectPathIsTheWindowsFormOfTheFileRoot) {
  const std::string root = kpl::fs::FileRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(WindowsPathOf(root + "/C/Projects/../Projects/a.xml"), u"C:\\Projects\\a.xml");
  EXPECT_EQ(WindowsPathOf("/outside-the-root/a.xml"), u"\\outside-the-root\\a.xml");
}

TEST_F(ProjectFileTest, DeeplyNestedInputIsRefused) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "<a>";
  Project project;
  std::string error;
  EXPECT_FALSE(ReadProjectXml(project, text, &error));
  EXPECT_NE(error.find("deep"), std::string::npos);
}

// A counter at the end of the range the file keeps takes no further step: a module added to a project whose
// UIds are used up is refused before anything changes, and the file the project saves opens again. The host's
// interfaces let a module hold no number the file's reader refuses, and the locale is written as read.
TEST_F(ProjectFileTest, NoStepTakesACounterOrAValuePastTheRangeTheFileKeeps) {
  Module* first = AddDrive();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(ApplyModule(*project_, *first), S_OK);
  std::string text = WriteProjectXml(*project_);
  text.replace(text.find("NextUId=\"2\""), 11, "NextUId=\"2147483646\"");
  project_ = std::make_unique<Project>();
  project_->extensionFactory = TestExtension::Factory(record_);
  std::string error;
  ASSERT_TRUE(ReadProjectXml(*project_, text, &error)) << error;
  Module* last = AddDrive(u"Drive2", 142, u"192.168.1.21");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->uid(), 2147483646);
  Module* refused = nullptr;
  EXPECT_EQ(TryAdd(u"", u"Drive3", 142, u"192.168.1.22", &refused, error), E_INVALIDARG);
  EXPECT_NE(error.find("module Drive3: the project has no UId left for a module (NextUId 2147483647"), std::string::npos)
      << error;
  EXPECT_EQ(project_->modules.size(), 2u);
  CComPtr<IUnknown> child;
  ASSERT_EQ(last->CreateChildModule(1, 0, 28, &child), S_OK);
  EXPECT_EQ(last->AddChildModule(child), E_FAIL);
  EXPECT_TRUE(last->Children().empty());
  EXPECT_EQ(project_->nextUId, 2147483647);
  // Values past what the file keeps are refused where a plug-in would set them.
  CComPtr<IConfigurableCIPKey2> key;
  ASSERT_EQ(child->QueryInterface(&key), S_OK);
  EXPECT_EQ(key->put_VendorID(0x10000), E_INVALIDARG);
  EXPECT_EQ(key->put_ProductCode(-1), E_INVALIDARG);
  EXPECT_EQ(key->put_MajorRevision(256), E_INVALIDARG);
  EXPECT_EQ(key->put_MinorRevision(-1), E_INVALIDARG);
  EXPECT_EQ(key->put_MinorRevision(255), S_OK);
  CComPtr<ITypeDefinition> definition;
  ASSERT_EQ(last->get_TypeDefinitionInterface(&definition), S_OK);
  EXPECT_EQ(definition->put_MajorRevision(256), E_INVALIDARG);
  CComPtr<IConfigScript> script;
  ASSERT_EQ(last->get_ConfigScript(&script), S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(script->CreateScript(8, 10, &unknown), S_OK);
  CComPtr<IConfigScriptMessageList> list;
  ASSERT_EQ(unknown->QueryInterface(&list), S_OK);
  EXPECT_EQ(list->AppendDelay(-1), E_INVALIDARG);
  ASSERT_EQ(ApplyModule(*project_, *last), S_OK);
  const std::string saved = WriteProjectXml(*project_);
  EXPECT_NE(saved.find("NextUId=\"2147483647\""), std::string::npos);
  Project reopened;
  EXPECT_TRUE(ReadProjectXml(reopened, saved, &error)) << error;
  reopened.Close();
  // The locale: one range, written as read.
  for (const char* locale : {"0", "2147483647", "-1"}) {
    std::string edited = saved;
    edited.replace(edited.find("Locale=\"1033\""), 13, std::string("Locale=\"") + locale + "\"");
    Project project;
    const bool read = ReadProjectXml(project, edited, &error);
    if (std::string(locale) == "-1") {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find("the project: Locale=\"-1\" is below 0"), std::string::npos) << error;
    } else {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(WriteProjectXml(project), edited);
    }
    project.Close();
  }
}

// What an open takes a save writes with the same meaning: a data type only a tag or another data type names,
// an import file with what no module imported yet, values read as XML reads them (a line end or a tab written
// as itself in an attribute value is a blank, a CR LF in a text a line feed, a CDATA section text), numbers of a
// property's type that read back as the same value.
TEST_F(ProjectFileTest, WhatAnOpenTakesASaveWritesWithTheSameMeaning) {
  FillProject();
  Module* drive = project_->modules[0];
  const double doubles[] = {0.30000000000000004, 0.1, 1e300, 5e-324, -2.5, 123456789.123456789, 1.0 / 3};
  for (size_t i = 0; i < std::size(doubles); ++i)
    ASSERT_EQ(drive->put_Property(CComBSTR(Utf16("Double" + std::to_string(i)).c_str()), CComVariant(doubles[i])), S_OK);
  const float floats[] = {0.1f, 16777216.0f, 3.4028235e38f, 1e-45f, 1.0f / 3};
  for (size_t i = 0; i < std::size(floats); ++i)
    ASSERT_EQ(drive->put_Property(CComBSTR(Utf16("Float" + std::to_string(i)).c_str()), CComVariant(floats[i])), S_OK);
  CComVariant empty;
  ASSERT_EQ(drive->put_Property(CComBSTR(u"Empty"), empty), S_OK);
  // A value the file cannot keep is refused where it is given, not lost at the save.
  EXPECT_EQ(drive->put_Property(CComBSTR(u"NaN"), CComVariant(std::numeric_limits<double>::quiet_NaN())), DISP_E_TYPEMISMATCH);
  CComVariant date;
  date.vt = VT_DATE;
  date.date = 45000.5;
  EXPECT_EQ(drive->put_Property(CComBSTR(u"Date"), date), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(ApplyModule(*project_, *drive), S_OK);
  const PropertyStore stored = drive->committed.publicProperties;
  std::string text = WriteProjectXml(*project_);
  // A data type a tag names, one a member of it names; an import file with a pending import.
  text.replace(text.find("<Tags>"), 6, "<Tags><Tag Name=\"T1\" DataType=\"UDT_Tagged\"/>");
  text.replace(text.find("</DataTypes>"), 12,
               "<DataType Name=\"UDT_Inner\"/><DataType Name=\"UDT_Tagged\"><Members><Member Name=\"m\" "
               "DataType=\"UDT_Inner\"/></Members></DataType></DataTypes>");
  text.insert(text.find(">", text.find("<Brantel5000Content")), " Import=\"1\"");
  const std::string pending = "<PendingImport><Connection Index=\"0\" RPI=\"40000\"/><ConfigTag Value=\"01 02\"/></PendingImport>";
  text.insert(text.find("</Children></Module>") + 11, pending);
  std::string error;
  {
    Project project;
    ASSERT_TRUE(ReadProjectXml(project, text, &error)) << error;
    EXPECT_EQ(WriteProjectXml(project), text) << "open then save writes what it read";
    const PropertyStore& read = project.modules[0]->committed.publicProperties;
    for (const auto& [name, value] : stored) {
      ASSERT_EQ(read.count(name), 1u) << Utf8(name);
      EXPECT_TRUE(read.at(name) == value) << Utf8(name);
    }
    project.Close();
  }
  // Values written as XML allows them, read as XML reads them; what the save writes reads back the same.
  std::string literal = text;
  literal.replace(literal.find("Description=\"\""), 14, "Description=\"a\nb\tc\r\nd\"");
  literal.insert(literal.find("<Bytes "), "<Text1>one\r\ntwo\rthree</Text1><Text2><![CDATA[<x> & y\r\n]]>z</Text2>");
  Project project;
  ASSERT_TRUE(ReadProjectXml(project, literal, &error)) << error;
  const ModuleLayer& layer = project.modules[0]->committed;
  EXPECT_EQ(layer.description, u"a b c d");
  EXPECT_EQ(Text(layer.publicProperties.at(u"Text1").value.bstrVal), u"one\ntwo\nthree");
  EXPECT_EQ(Text(layer.publicProperties.at(u"Text2").value.bstrVal), u"<x> & y\nz");
  const std::string saved = WriteProjectXml(project);
  EXPECT_NE(saved.find("Description=\"a b c d\""), std::string::npos);
  Project again;
  ASSERT_TRUE(ReadProjectXml(again, saved, &error)) << error;
  EXPECT_TRUE(again.modules[0]->committed == layer);
  EXPECT_EQ(WriteProjectXml(again), saved);
  again.Close();
  project.Close();
}

// A module is added, and a file opened, only where the path from the controller to it fits the bytes a path
// holds: an Ethernet hop takes 10 to 18 bytes, so far fewer Ethernet bridges nest than node bridges; each
// module added has a path of at most that many bytes.
TEST_F(ProjectFileTest, AModuleWhosePathWouldNotFitIsRefusedByAddAndByOpen) {
  std::u16string parent;
  std::string error;
  int nested = 0;
  for (;; ++nested) {
    const std::u16string name = kpl::Utf16FromUtf8("E" + std::to_string(nested));
    Module* added = nullptr;
    // 15 characters: 18 bytes a hop.
    if (FAILED(TryAdd(parent, name, 12, u"192.168.100.101", &added, error))) break;
    std::u16string path;
    ASSERT_TRUE(DirectCommPathExtension(*project_, added->uid(), path));
    EXPECT_LE((path.size() + 1) / 3, kMostPathBytes);
    parent = name;
  }
  EXPECT_EQ(nested, 7);
  EXPECT_NE(error.find("module E7: address \"192.168.100.101\" would be reached by a path of 144 bytes from the "
                       "controller, more than the 139 a path holds"),
            std::string::npos)
      << error;
  // A shorter address still fits under the deepest bridge; the file with the longer one is refused at open.
  Module* last = AddUnder(parent, u"Last", 12, u"10.0.0.1");
  ASSERT_NE(last, nullptr);
  const std::string saved = WriteProjectXml(*project_);
  project_->Close();
  std::string edited = saved;
  edited.replace(edited.find("Address=\"10.0.0.1\""), 18, "Address=\"10.100.100.10\"");
  Project project;
  EXPECT_FALSE(ReadProjectXml(project, edited, &error));
  EXPECT_NE(error.find("module Last (UId 8): Address=\"10.100.100.10\" would be reached by a path of 142 bytes"),
            std::string::npos)
      << error;
  Project kept;
  EXPECT_TRUE(ReadProjectXml(kept, saved, &error)) << error;
  kept.Close();
}

}  // namespace
}  // namespace host::test
