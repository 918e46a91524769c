// The property over generated edits of import files (a project file marked Import="1" whose drives carry a
// PendingImport of connection intervals, child modules' automatic device configuration and a configuration tag),
// drawn from the project reader's grammar (GrammarEdits.h) and opened as an import, each module's post-init
// taking what is pending as a drive's plug-in does: each edit is refused where it is read (its line and the
// element named, no project left, nothing imported), or imported with the meaning the edit must keep (what the
// import saves; the same text imported again saves the same bytes), the project then holding each value the
// file's PendingImport named. CI runs a few hundred edits; KPL_IMPORT_FILE_EDITS=N runs N.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <limits>

#include "GrammarEdits.h"
#include "Objects.h"
#include "ProjectFile.h"
#include "Sequences.h"
#include "XmlText.h"
#include "kpl/xml/plain.h"
#include "model_fixture.h"

// A namespace of its own: the test programs build in batches of several files, whose helpers must not meet.
namespace host::test::import_edits {
namespace {

using testsupport::AttributeRule;
using testsupport::ValueKind;

AttributeRule Integer(int64_t minimum, int64_t maximum, bool key = false) {
  return AttributeRule{ValueKind::Integer, minimum, maximum, key};
}
// The host reads a boolean as it reads a whole number ("01" is 1), of the range 0-1.
AttributeRule Flag() { return Integer(0, 1); }
AttributeRule Long(bool key = false) {
  return Integer(std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), key);
}
AttributeRule Text(bool key = false) { return AttributeRule{ValueKind::Text, 0, 0, key}; }

// What the project reader takes, attribute by attribute, with the ranges it holds values to. `highestChoice` is
// the highest index a choice of the drive's type definition takes.
testsupport::EditGrammar ImportFileGrammar(LONG highestChoice) {
  const AttributeRule identity = Integer(0, kHighestIdentityNumber), revision = Integer(0, kHighestRevision);
  const AttributeRule rpi = Integer(ConnectionObject::kRpiLow, ConnectionObject::kRpiHigh);
  const AttributeRule bytes{ValueKind::Bytes};
  return {
      {"Brantel5000Content",
       {{"FormatVersion", Integer(1, 1)}, {"ProjectMajorVersion", Integer(1, kHostMajorVersion)},
        {"HostVersion", Long()}, {"Locale", Integer(0, std::numeric_limits<LONG>::max())},
        {"NextUId", Integer(1, std::numeric_limits<LONG>::max())}, {"Import", Flag()}}},
      {"Controller",
       {{"Name", Text()}, {"ProcessorType", Text()}, {"Redundancy", Long()}, {"SafetyController", Flag()},
        {"MajorRevision", Long()}, {"Locked", Flag()}, {"Signed", Flag()}}},
      {"CommPath", {{"Driver", Text()}, {"Path", Text()}}},
      {"Network", {{"Port", Long(true)}, {"Kind", AttributeRule{ValueKind::Choice}}}},
      {"Module",
       {{"UId", Integer(1, std::numeric_limits<LONG>::max(), true)}, {"Kind", AttributeRule{ValueKind::Choice}},
        {"ParentUId", Long()}, {"Address", Text()}, {"Name", Text()}, {"Description", Text()},
        {"CatalogNumber", Text()}, {"VendorID", identity}, {"ProductType", identity}, {"ProductCode", identity},
        {"Major", revision}, {"Minor", revision}, {"KeyingID", Integer(kKeyingExactMatch, kKeyingDisabled)},
        {"KeyingClass", Long()}, {"Inhibit", Flag()}, {"Critical", Flag()}, {"Extension", Text()},
        {"Definition", Text()}, {"UnicastUnavailable", Flag()}, {"SafetyEnabled", Flag()}}},
      {"TypeDefinition", {{"ConfigID", Long()}, {"MajorRevision", revision}}},
      {"Choice", {{"Key", Text(true)}, {"Index", Integer(0, highestChoice)}}},
      // A connection of the module's Connections, and one of its PendingImport (Index and RPI alone).
      {"Connection",
       {{"Name", Text()}, {"Index", Long(true)}, {"RPI", rpi}, {"Unicast", Flag()},
        {"InputSize", Integer(0, std::numeric_limits<LONG>::max())},
        {"OutputSize", Integer(0, std::numeric_limits<LONG>::max())}, {"InputType", Text()}, {"OutputType", Text()}}},
      {"ConfigTag", {{"Name", Text()}, {"Value", bytes}}},
      {"CIPKey",
       {{"VendorID", identity}, {"ProductType", identity}, {"ProductCode", identity}, {"Major", revision},
        {"Minor", revision}, {"ProductName", Text()}}},
      {"ADC", {{"Mode", Flag()}, {"Enabled", Flag()}, {"ShutdownParentOnFault", Flag()}}},
      {"SafetyKey", {{"Values", AttributeRule{ValueKind::IntegerList}}}},
      {"Script", {{"Id", Long(true)}, {"Kind", Long()}}},
      {"Delay", {{"Ms", Integer(0, std::numeric_limits<LONG>::max())}}},
      {"Immediate", {{"Service", Integer(0, 255)}, {"Path", bytes}, {"Data", bytes}}},
      {"SetSignature", {{"Service", Integer(0, 255)}, {"Path", bytes}, {"Data", bytes}, {"Index", Long()}}},
      {"Signature", {{"Id", Long(true)}, {"Bits", Long()}, {"Bytes", bytes}}},
      {"ChildADC",
       {{"UId", Long(true)}, {"Mode", Flag()}, {"Enabled", Flag()}, {"ShutdownParentOnFault", Flag()}}},
  };
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Whether `error` holds `word` as a word of its own, whatever its case.
bool HoldsWord(const std::string& error, const std::string& word) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string text = lower(error), wanted = lower(word);
  for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
    const bool before = at == 0 || !IsWordCharacter(text[at - 1]);
    const bool after = at + wanted.size() == text.size() || !IsWordCharacter(text[at + wanted.size()]);
    if (before && after) return true;
  }
  return false;
}

// How the project reader names the element a refusal is about: by its name in the element's path ("Modules
// 1/Module 2 (Name ...)/PendingImport 1/Connection 1") or beside the attribute ("PendingImport ChildADC UId=..."),
// a module as "module NAME (UId N)", the controller as "the controller", the root as "the project".
bool NamedByTheProjectReader(const std::string& error, const std::string& element) {
  if (HoldsWord(error, element)) return true;
  if (element == "Controller") return HoldsWord(error, "the controller");
  if (element == "Brantel5000Content") return HoldsWord(error, "the project");
  return false;
}

std::string BytesText(const std::vector<BYTE>& bytes) {
  std::string text;
  char pair[4];
  for (const BYTE byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += (text.empty() ? "" : " ") + std::string(pair);
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const std::string* AttributeOf(const kpl::xml::PlainNode& node, const char* name) {
  for (const auto& [key, value] : node.attributes)
    if (key == name) return &value;
  return nullptr;
}

// A whole number the file names, as the project reader reads one (decimal digits with leading zeros, a minus).
std::optional<LONG> NumberNamed(const kpl::xml::PlainNode& node, const char* name) {
  const std::string* text = AttributeOf(node, name);
  if (text == nullptr || text->empty() || text->find_first_not_of("-0123456789") != std::string::npos)
    return std::nullopt;
  const std::optional<std::string> plain = testsupport::PlainForm(ValueKind::Integer, *text);
  if (!plain) return std::nullopt;
  return static_cast<LONG>(std::stoll(*plain));
}

// What differs between each value the file's PendingImport elements name and what the imported project holds
// ("" when each holds what the file named).
std::string PendingNotHeld(const kpl::xml::PlainNode& node, const Project& project) {
  std::string differs;
  for (const kpl::xml::PlainNode& child : node.children) {
    if (child.kind != kpl::xml::PlainNode::Kind::kElement) continue;
    if (child.name != "PendingImport") {
      differs += PendingNotHeld(child, project);
      continue;
    }
    const std::optional<LONG> uid = NumberNamed(node, "UId");
    const Module* module = uid ? project.FindByUId(*uid) : nullptr;
    if (module == nullptr) return "no module of the PendingImport at line " + std::to_string(child.line);
    for (const kpl::xml::PlainNode& item : child.children) {
      if (item.kind != kpl::xml::PlainNode::Kind::kElement) continue;
      const std::string at = "line " + std::to_string(item.line) + " " + item.name + ": ";
      if (item.name == "Connection") {
        const std::optional<LONG> index = NumberNamed(item, "Index"), rpi = NumberNamed(item, "RPI");
        bool held = false;
        for (const ConnectionSettings& connection : module->committed.connections)
          held = held || (index && rpi && connection.index == *index && connection.rpi == *rpi);
        if (!held) differs += at + "the connection's RPI is not the file's\n";
      } else if (item.name == "ChildADC") {
        const std::optional<LONG> childUId = NumberNamed(item, "UId");
        const Module* adcChild = childUId ? module->ChildByUId(*childUId) : nullptr;
        const std::optional<LONG> mode = NumberNamed(item, "Mode"), enabled = NumberNamed(item, "Enabled"),
                                  shutdown = NumberNamed(item, "ShutdownParentOnFault");
        if (adcChild == nullptr || !mode || !enabled || !shutdown || adcChild->committed.adc.mode != (*mode != 0) ||
            adcChild->committed.adc.enabled != (*enabled != 0) ||
            adcChild->committed.adc.shutdownParentOnFault != (*shutdown != 0))
          differs += at + "the child's ADC settings are not the file's\n";
      } else if (item.name == "ConfigTag") {
        const std::string* value = AttributeOf(item, "Value");
        if (value == nullptr || Lower(*value) != BytesText(module->committed.configTag))
          differs += at + "the configuration tag holds " + BytesText(module->committed.configTag) +
                     ", not the file's\n";
      }
    }
  }
  return differs;
}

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

  // A child module of `drive` at `port`, with its key, attached.
  static void AttachChildAt(Module& drive, const char16_t* port, LONG code) {
    CComPtr<IUnknown> child;
    drive.CreateChildModule(1, 0, code, &child);
    CComPtr<ITopology> topology;
    child->QueryInterface(&topology);
    CComPtr<IPort> childPort;
    topology->get_Port(&childPort);
    childPort->put_Address(CComBSTR(port));
    CComPtr<IConfigurableCIPKey2> key;
    child->QueryInterface(&key);
    key->put_VendorID(1);
    key->put_ProductCode(code * 256);
    key->put_ProductName(CComBSTR(u"Card"));
    drive.AddChildModule(child);
  }

  // An import file as a project's export writes one: a drive with a script and signature, two child modules, an
  // imported data type its connection names, a configuration tag, and what its import is to take pending. With
  // `bridged`, beside it a bridge with a second drive under it, that drive with its safety key and automatic
  // device configuration set and a connection interval pending, and a node network of the controller's.
  std::string ImportFile(bool bridged) {
    Module* drive = AddDrive();
    StoreScript(*drive);
    AttachChildAt(*drive, u"4", 28);
    AttachChildAt(*drive, u"6", 29);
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
    bases.push_back(testsupport::FromPlain(plain));
  }
  // Controller tags and data types are kept as written, unread, and a property store's elements are properties of
  // any name (an element of its own there is a property of its own): the edits are of what the reader reads by
  // its grammar. A script's messages are sent in their order, and the project holds the controller's networks,
  // its modules and a drive's child modules in the order the file gives them (and shows them so): those children
  // in another order or number mean otherwise.
  const std::function<void(testsupport::EditElement&)> mark = [&](testsupport::EditElement& element) {
    element.keptWhole = element.name == "Tags" || element.name == "DataType" || element.name == "public" ||
                        element.name == "private";
    element.ordered = element.name == "Script" || element.name == "Networks" || element.name == "Modules" ||
                      element.name == "Children";
    for (testsupport::EditElement& child : element.children) mark(child);
  };
  for (testsupport::EditElement& base : bases) {
    mark(base);
    std::string error;
    const std::optional<std::string> imported = Imported(testsupport::WriteDocument(base), error);
    ASSERT_TRUE(imported) << error << "\n" << testsupport::WriteDocument(base);
    ASSERT_TRUE(faults_.empty()) << faults_.front();
  }
  ASSERT_NE(testsupport::WriteDocument(bases[1]).find("<SafetyKey "), std::string::npos);
  LONG highestChoice = 0;
  for (const TypeDefinitionField& field : Catalogue::Builtin().Find(142)->fields)
    highestChoice = std::max(highestChoice, static_cast<LONG>(field.choices.size()) - 1);
  testsupport::EditTally tally;
  const auto read = [this](const std::string& text, std::string& why) { return Imported(text, why); };
  for (const std::string& fault :
       testsupport::RunEdits(bases, ImportFileGrammar(highestChoice), read,
                             testsupport::EditCount("KPL_IMPORT_FILE_EDITS", 300), tally, NamedByTheProjectReader))
    ADD_FAILURE() << fault;
  for (size_t i = 0; i < faults_.size() && i < 20; ++i) ADD_FAILURE() << faults_[i];
  std::cout << "import file " << tally.Text();
}

}  // namespace
}  // namespace host::test::import_edits
