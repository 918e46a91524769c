// The property over generated edits of import files (a project file marked Import="1" whose drives carry a
// PendingImport of connection intervals, child modules' automatic device configuration and a configuration tag),
// drawn from the project reader's grammar (GrammarEdits.h) and opened as an import, each module's post-init
// taking what is pending as a drive's plug-in does: each edit is refused where it is read (its line and the
// element named, no project left, nothing imported), or imported with the meaning the edit must keep (what the
// import saves; the same text imported again saves the same bytes), the project then holding each value the
// file's PendingImport named. CI runs a few hundred edits; KPL_IMPORT_FILE_EDITS=N runs N.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "ProjectFile.h"
#include "Sequences.h"
#include "XmlText.h"
#include "import_file_edits.h"
#include "model_fixture.h"

namespace host::test::import_edits {
namespace {

class ImportFileEditTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("host_import_edits_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ModelTest::TearDown();
  }

  // An import file as a project's export writes one: a drive with a script and signature, two child modules, an
  // imported data type its connection names, a configuration tag, and what its import is to take pending. With
  // `bridged`, beside it a bridge with a second drive under it, that drive with its safety key and automatic
  // device configuration set and a connection interval pending, and a node network of the controller's.
  std::string ImportFile(bool bridged) {
    Module* drive = AddDrive();
    StoreScript(*drive);
    AttachChild(*drive, u"4", 28);
    AttachChild(*drive, u"6", 29);
    CComPtr<IConnection> connection;
    drive->get_ConnectionInterface(0, &connection);
    CComPtr<ITag> tag;
    connection->get_InputTagInterface(&tag);
    CComPtr<ITagInitialize> init;
    tag->QueryInterface(&init);
    EXPECT_EQ(init->ImportDataType(CComBSTR(u"<DataType Name=\"QX:Drive_142x1:I:0\"><Members><Member Name=\"A\" "
                                            u"DataType=\"DINT\"/></Members></DataType>")),
              S_OK);
    CComPtr<ITag> config;
    drive->get_ConfigTagInterface(&config);
    CComPtr<ITagInitialize> configInit;
    config->QueryInterface(&configInit);
    EXPECT_EQ(configInit->ImportValue(CComBSTR(u"0A FF 00 01 "), 1), S_OK);
    project_->controller.working.tagsXml = u"<Tags><Tag Name=\"T1\" DataType=\"DINT\"/></Tags>";
    ApplyModule(*project_, *drive);
    if (bridged) {
      project_->controller.networks.push_back({5, u"NODE"});
      AddUnder(u"", u"Br", 12, u"192.168.1.2");
      Module* second = AddUnder(u"Br", u"Drive2", 142, u"192.168.1.30");
      EXPECT_NE(second, nullptr);
      if (second != nullptr) {
        EXPECT_EQ(second->SetSafetyKey(1, 142, 1168, 3, 1, 2, 4), S_OK);
        EXPECT_EQ(second->put_DrivesADCMode(VARIANT_TRUE), S_OK);
        ApplyModule(*project_, *second);
      }
    }
    project_->importFile = true;
    std::string text = WriteProjectXml(*project_);
    const std::vector<Module*> children = drive->Children();
    EXPECT_EQ(children.size(), 2u);
    std::string pending = "<PendingImport><Connection Index=\"0\" RPI=\"40000\"/>";
    for (size_t i = 0; i < children.size(); ++i)
      pending += "<ChildADC UId=\"" + std::to_string(children[i]->uid()) + "\" Mode=\"1\" Enabled=\"" +
                 std::to_string(i % 2) + "\" ShutdownParentOnFault=\"1\"/>";
    pending += "<ConfigTag Value=\"01 02 A0\"/></PendingImport>";
    const size_t end = text.find("</Children></Module>");
    EXPECT_NE(end, std::string::npos) << text;
    text.insert(end + 11, pending);
    if (bridged) {
      const size_t second = text.find("</Module>", text.find("Name=\"Drive2\""));
      EXPECT_NE(second, std::string::npos) << text;
      text.insert(second, "<PendingImport><Connection Index=\"0\" RPI=\"100000\"/></PendingImport>");
    }
    project_->Close();
    project_ = std::make_unique<Project>();
    return text;
  }

  // The import of `text`: what its save writes, or nothing with the reason. A refusal leaves no module and
  // imports nothing; a taken import holds the values the file's PendingImport named, and the text it saves,
  // imported again, saves the same bytes (what is wrong with either goes to `faults`).
  std::optional<std::string> Imported(const std::string& text, std::string& error) {
    const std::string path = (folder_ / "import.xml").string();
    if (!WriteFileAtomically(path, text, &error)) {
      faults_.push_back("the edit was not written: " + error);
      return std::nullopt;
    }
    int imports = 0;
    Project project;
    project.extensionFactory = TestExtension::Factory(record_, [&](TestExtension& e) {
      e.actions["E2"] = [&](TestExtension& extension) {
        ++imports;
        extension.Module<IModule2>()->ImportAll();
      };
    });
    const bool opened = OpenProject(project, path, true, &error, false);
    if (!opened) {
      if (!project.modules.empty() || imports != 0)
        faults_.push_back("refused, yet " + std::to_string(project.modules.size()) + " modules were read and " +
                          std::to_string(imports) + " imports ran: " + error);
      std::string after;
      if (!ReadFileText(path, kMaxProjectFileSize, after, nullptr) || after != text)
        faults_.push_back("refused, yet the file changed: " + error);
      project.Close();
      return std::nullopt;
    }
    const std::string saved = WriteProjectXml(project);
    kpl::xml::PlainNode root;
    kpl::xml::PlainParseFailure failure;
    if (!kpl::xml::ReadPlainDocument(text, root, failure)) {
      faults_.push_back("imported what an XML reader refuses (" + failure.reason + "):\n" + text);
    } else if (const std::string differs = PendingNotHeld(root, project); !differs.empty()) {
      faults_.push_back("the import does not hold what the file named:\n" + differs + text);
    }
    for (const Module* module : project.AllModules())
      if (module->pendingImport)
        faults_.push_back("the import left " + Utf8(module->committed.name) + "'s pending data:\n" + text);
    project.Close();
    if (text != saved && !reimporting_) {
      reimporting_ = true;
      std::string again;
      const std::optional<std::string> second = Imported(saved, again);
      reimporting_ = false;
      if (!second)
        faults_.push_back("what the import saved is refused when imported again: " + again + "\n" + saved);
      else if (*second != saved)
        faults_.push_back("imported again, what the import saved saves otherwise:\n" + saved + "\n" + *second);
    }
    return saved;
  }

  std::filesystem::path folder_;
  std::vector<std::string> faults_;
  bool reimporting_ = false;
};

TEST_F(ImportFileEditTest, EveryEditIsRefusedWhereItIsReadOrImportedWithItsMeaning) {
  std::vector<testsupport::EditElement> bases;
  for (const bool bridged : {false, true}) {
    const std::string file = ImportFile(bridged);
    ASSERT_NE(file.find("<PendingImport>"), std::string::npos);
    kpl::xml::PlainNode plain;
    kpl::xml::PlainParseFailure failure;
    ASSERT_TRUE(kpl::xml::ReadPlainDocument(file, plain, failure)) << failure.reason;
    bases.push_back(ReaderGrammarOf(plain));
  }
  for (const testsupport::EditElement& base : bases) {
    std::string error;
    const std::optional<std::string> imported = Imported(testsupport::WriteDocument(base), error);
    ASSERT_TRUE(imported) << error << "\n" << testsupport::WriteDocument(base);
    ASSERT_TRUE(faults_.empty()) << faults_.front();
  }
  ASSERT_NE(testsupport::WriteDocument(bases[1]).find("<SafetyKey "), std::string::npos);
  testsupport::EditTally tally;
  const auto read = [this](const std::string& text, std::string& why) { return Imported(text, why); };
  for (const std::string& fault :
       testsupport::RunEdits(bases, ImportFileGrammar(HighestChoice(142)), read,
                             testsupport::EditCount("KPL_IMPORT_FILE_EDITS", 300), tally, NamedByTheProjectReader))
    ADD_FAILURE() << fault;
  for (size_t i = 0; i < faults_.size() && i < 20; ++i) ADD_FAILURE() << faults_[i];
  std::cout << "import file " << tally.Text();
}

}  // namespace
}  // namespace host::test::import_edits
