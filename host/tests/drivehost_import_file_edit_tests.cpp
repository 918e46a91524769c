// The import file property (import_file_edits.h) run through drivehost as a user meets it, the drive's libraries
// loaded: an import file of the standard drive, its connection's interval and its adapter's automatic device
// configuration pending, each edit saved by `save` in a process of its own, which imports it. Each edit is refused
// (exit 2, its line and element named, the file and its folder as they were), or imported with the meaning the
// edit must keep (what the save writes, but for the stamps of the signatures), a second save writing the same bytes
// and the project holding the connection's interval the file named. Each edit takes a few processes: CI runs a few;
// KPL_IMPORT_FILE_DRIVEHOST_EDITS=N runs N.
#include <filesystem>
#include <iostream>
#include <string>

#include "ProjectFile.h"
#include "drivehost_fixture.h"
#include "import_file_edits.h"

namespace host::test::import_edits {
namespace {

class DriveHostImportFileEdit : public host::testing::DriveHostFixture {
 protected:
  // The standard drive's project as an import file, its connection's interval and its adapter's (UId 2) automatic
  // device configuration pending.
  std::string ImportFile() {
    PrepareStandardDrive();
    std::string text = ReadFile("p.xml");
    Replace(text, "NextUId=\"3\"", "NextUId=\"3\" Import=\"1\"");
    Replace(text, "</Children>",
            "</Children><PendingImport><Connection Index=\"0\" RPI=\"40000\"/><ChildADC UId=\"2\" Mode=\"1\" "
            "Enabled=\"1\" ShutdownParentOnFault=\"0\"/></PendingImport>");
    return text;
  }

  // The names and sizes of the files of the case's folder.
  std::map<std::string, uintmax_t> Listing() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = entry.file_size();
    return files;
  }

  // The import of `text` by a save: what it writes, or nothing with the reason (what is wrong with either goes to
  // `faults_`).
  std::optional<std::string> Imported(const std::string& text, std::string& error) {
    Write("e.xml", text);
    const auto before = Listing();
    std::string out;
    const int code = Run("save e.xml", &out);
    if (code == 2) {
      // The save's open refuses it.
      const std::string failed = "[failed] open: e.xml: ";
      const size_t at = out.find(failed);
      if (at == std::string::npos) {
        faults_.push_back("refused without its reason:\n" + out);
        error = out;
      } else {
        error = out.substr(at + failed.size(), out.find('\n', at) - at - failed.size());
      }
      if (ReadFile("e.xml") != text || Listing() != before) faults_.push_back("refused, yet the folder changed: " + error);
      return std::nullopt;
    }
    if (code != 0) {
      faults_.push_back("the save ended " + std::to_string(code) + ":\n" + out + "\n" + text);
      error = out;
      return std::nullopt;
    }
    const std::string saved = ReadFile("e.xml");
    if (Run("save e.xml", &out) != 0 || ReadFile("e.xml") != saved)
      faults_.push_back("a second save wrote otherwise than the first:\n" + out + "\n" + saved);
    Project project;
    std::string reason;
    kpl::xml::PlainNode root;
    kpl::xml::PlainParseFailure failure;
    if (!ReadProjectXml(project, saved, &reason)) {
      faults_.push_back("what the import saved does not read back: " + reason);
    } else if (!kpl::xml::ReadPlainDocument(text, root, failure)) {
      faults_.push_back("imported what an XML reader refuses (" + failure.reason + "):\n" + text);
    } else {
      // The drive's libraries keep the adapter's automatic device configuration to what the drive can do: the
      // connection's interval is what the file names.
      for (kpl::xml::PlainNode* node : PendingImports(root))
        std::erase_if(node->children, [](const kpl::xml::PlainNode& item) { return item.name == "ChildADC"; });
      if (const std::string differs = PendingNotHeld(root, project); !differs.empty())
        faults_.push_back("the import does not hold what the file named:\n" + differs + text);
    }
    project.Close();
    return WithoutSignatureStamps(saved);
  }

  // The text with each signature's bytes left out: the drive's libraries stamp a configuration they store anew
  // with bytes of their own, so that two imports of one meaning that each store it write two stamps.
  static std::string WithoutSignatureStamps(std::string text) {
    const std::string bytes = "Bytes=\"";
    for (size_t at = text.find("<Signature "); at != std::string::npos; at = text.find("<Signature ", at + 1)) {
      const size_t from = text.find(bytes, at), end = text.find('>', at);
      if (from == std::string::npos || from > end) continue;
      const size_t to = text.find('"', from + bytes.size());
      text.replace(from + bytes.size(), to - from - bytes.size(), "(stamp)");
    }
    return text;
  }

  static std::vector<kpl::xml::PlainNode*> PendingImports(kpl::xml::PlainNode& node) {
    std::vector<kpl::xml::PlainNode*> found;
    for (kpl::xml::PlainNode& child : node.children) {
      if (child.name == "PendingImport") found.push_back(&child);
      for (kpl::xml::PlainNode* inner : PendingImports(child)) found.push_back(inner);
    }
    return found;
  }

  std::vector<std::string> faults_;
};

TEST_F(DriveHostImportFileEdit, EveryEditIsRefusedWhereItIsReadOrImportedWithItsMeaning) {
  const std::string file = ImportFile();
  kpl::xml::PlainNode plain;
  kpl::xml::PlainParseFailure failure;
  ASSERT_TRUE(kpl::xml::ReadPlainDocument(file, plain, failure)) << failure.reason;
  const testsupport::EditElement base = ReaderGrammarOf(plain);
  std::string error;
  ASSERT_TRUE(Imported(testsupport::WriteDocument(base), error)) << error << "\n" << testsupport::WriteDocument(base);
  ASSERT_TRUE(faults_.empty()) << faults_.front();
  testsupport::EditTally tally;
  const auto read = [this](const std::string& text, std::string& why) { return Imported(text, why); };
  for (const std::string& fault :
       testsupport::RunEdits({base}, ImportFileGrammar(HighestChoice(123)), read,
                             testsupport::EditCount("KPL_IMPORT_FILE_DRIVEHOST_EDITS", 3), tally,
                             NamedByTheProjectReader))
    ADD_FAILURE() << fault;
  for (size_t i = 0; i < faults_.size() && i < 20; ++i) ADD_FAILURE() << faults_[i];
  std::cout << "drivehost import file " << tally.Text();
}

}  // namespace
}  // namespace host::test::import_edits
