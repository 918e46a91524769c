// A value the project file stores that the drive model reads as a number or boolean, given in a lexical form the
// model does not read as that number (hex, blanks, a sign '+', an exponent, empty, a word, out of range), or a
// drive's configuration id 0, or one its stored connection was not made with: every command that opens the project refuses it (exit 2), naming the module, where
// the file holds the value and what is wrong, and leaves the file and its folder as they were, rather than let a
// plain save write the module the model rebuilt from another reading of it. Leading zeros read as the number.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostStoredValueTest : public host::testing::DriveHostFixture {
 protected:
  // The names of the files in the case's folder (the project's folder).
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }

  // The "model:" lines show prints of Drive1: what the drive model made of the stored module.
  std::string ModelLines() {
    std::string out;
    EXPECT_EQ(Run("show p.xml Drive1", &out), 0) << out;
    std::string lines;
    size_t at = 0;
    while ((at = out.find("  model: ", at)) != std::string::npos) {
      const size_t end = out.find('\n', at);
      lines += out.substr(at, end - at + 1);
      at = end;
    }
    return lines;
  }

  // "line N: " of the first `element` (its opening, as "<TypeDefinition ") in `file`, as a refusal names it.
  static std::string LineOf(const std::string& file, const std::string& element) {
    const size_t at = file.find(element);
    if (at == std::string::npos) return "(no " + element + ")";
    return "line " + std::to_string(1 + std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + ": ";
  }

  // The stored text of the element `name` in `file` (the first one), and the file with it replaced.
  static std::string ValueOf(const std::string& file, const std::string& name) {
    const std::string open = "<" + name + ">";
    const size_t at = file.find(open);
    if (at == std::string::npos) return {};
    const size_t start = at + open.size();
    return file.substr(start, file.find('<', start) - start);
  }
  static std::string WithValue(std::string file, const std::string& name, const std::string& text) {
    const std::string open = "<" + name + ">";
    const size_t start = file.find(open) + open.size();
    file.replace(start, file.find('<', start) - start, text);
    return file;
  }

  // What the project file stores of Drive1's connections: its Connections element and the data types they name.
  static std::string StoredConnections(const std::string& file) {
    const size_t start = file.find("<Connections>");
    const size_t end = file.find("</Connections>", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string connections = file.substr(start, end - start);
    std::string stored = connections;
    for (const char* attribute : {" InputType=\"", " OutputType=\""})
      for (size_t at = connections.find(attribute); at != std::string::npos; at = connections.find(attribute, at + 1)) {
        const size_t from = at + std::string(attribute).size();
        const std::string name = connections.substr(from, connections.find('"', from) - from);
        const size_t type = file.find("<DataType Name=\"" + name + "\"");
        stored += "\n" + (type == std::string::npos ? "no data type " + name
                                                     : file.substr(type, file.find("</DataType>", type) + 11 - type));
      }
    return stored;
  }

  // A configuration id the file is edited to, and whether the open refuses it.
  struct EditedConfigId {
    long configId;
    bool refused;
  };

  // `prepared` (Drive1 saved with configuration `from`) with its ConfigID edited to each id of `cases`, the connection
  // left as stored. An id whose I/O format makes another connection of the drive is refused at the open, naming the
  // module, the id and why, with the file and its folder as they were; one whose format keeps the stored connection
  // opens, a save keeps every byte of it, and a second save writes what the first did.
  void ExpectEditedConfigIds(const std::string& prepared, long from, const std::vector<EditedConfigId>& cases) {
    const std::set<std::string> names = FolderNames();
    const std::string connections = StoredConnections(prepared);
    ASSERT_FALSE(connections.empty()) << prepared;
    const std::string stored = "<TypeDefinition ConfigID=\"" + std::to_string(from) + "\" ";
    ASSERT_NE(prepared.find(stored), std::string::npos) << prepared;
    for (const EditedConfigId& c : cases) {
      const std::string id = std::to_string(c.configId);
      SCOPED_TRACE("ConfigID " + std::to_string(from) + " edited to " + id);
      std::string file = prepared;
      file.replace(file.find(stored), stored.size(), "<TypeDefinition ConfigID=\"" + id + "\" ");
      Write("p.xml", file);
      std::string out;
      if (c.refused) {
        EXPECT_EQ(Run("save p.xml", &out), 2) << out;
        EXPECT_NE(out.find("[failed] open: p.xml: " + LineOf(file, "<TypeDefinition ") +
                           "module Drive1 (UId 1): TypeDefinition ConfigID=\"" + id +
                           "\": The project stores ConfigID as \"" + id +
                           "\", which is not the configuration its connection was stored with: the connection's "),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("[ok] save"), std::string::npos) << out;
        EXPECT_EQ(ReadFile("p.xml"), file);
        EXPECT_EQ(FolderNames(), names);
        continue;
      }
      ASSERT_EQ(Run("save p.xml", &out), 0) << out;
      EXPECT_EQ(out.find("Error ("), std::string::npos) << out;
      const std::string first = ReadFile("p.xml");
      EXPECT_NE(first.find("<TypeDefinition ConfigID=\"" + id + "\" "), std::string::npos) << first;
      EXPECT_EQ(StoredConnections(first), connections);
      ASSERT_EQ(Run("save p.xml", &out), 0) << out;
      EXPECT_EQ(ReadFile("p.xml"), first);
    }
  }
};

// Every property of the standard drive that its model reads as a number or boolean, where the file holds it: the
// drive's own, and its adapter's at port 5 (the port layout keeps a port's values on the port's child module).
struct TypedProperty {
  const char* name;
  const char* place;
};
const TypedProperty kTypedProperties[] = {
    {"CommModulePort", "module Drive1 (UId 1): ExtendedProperties/public CommModulePort"},
    {"CommModuleMajorRev", "module Drive1 (UId 1): ExtendedProperties/public CommModuleMajorRev"},
    {"CommModuleMinorRev", "module Drive1 (UId 1): ExtendedProperties/public CommModuleMinorRev"},
    {"DriveConfigCode", "module Drive1 (UId 1): ExtendedProperties/public DriveConfigCode"},
    {"DriveRatingCode", "module Drive1 (UId 1): ExtendedProperties/public DriveRatingCode"},
    {"DriveRatingOptions", "module Drive1 (UId 1): ExtendedProperties/public DriveRatingOptions"},
    {"PromptImport", "module Drive1 (UId 1): ExtendedProperties/public PromptImport"},
    {"UsingNAT", "module Drive1 (UId 1): ExtendedProperties/public UsingNAT"},
    {"TxqVersion", "module Drive1 (UId 1): ExtendedProperties/public TxqVersion"},
    {"Port0CCV", "module Drive1 (UId 1): ExtendedProperties/public Port0CCV"},
    {"Port0HLP_Size", "module Drive1 (UId 1): ExtendedProperties/public Port0HLP_Size"},
    {"Port5CCV", "child module 5 (UId 2) of Drive1: ExtendedProperties/public Port5CCV"},
    {"Port5HLP_Size", "child module 5 (UId 2) of Drive1: ExtendedProperties/public Port5HLP_Size"},
};

// The lexical forms of a number other than the model's own, each made from the stored value v.
struct Form {
  const char* what;
  std::string (*make)(const std::string& v);
};
const Form kRefusedForms[] = {
    {"hex", [](const std::string& v) { return "0x" + v; }},
    {"empty", [](const std::string&) { return std::string(); }},
    {"a word", [](const std::string&) { return std::string("five"); }},
    {"a blank before", [](const std::string& v) { return " " + v; }},
    {"a blank after", [](const std::string& v) { return v + " "; }},
    {"a plus sign", [](const std::string& v) { return "+" + v; }},
    {"an exponent", [](const std::string& v) { return v + "e0"; }},
    {"a fraction", [](const std::string& v) { return v + ".0"; }},
    {"a tab", [](const std::string& v) { return v + "\t"; }},
    {"past the range", [](const std::string& v) { return v + "99999999999"; }},
};

// A plain save of a file whose stored number is in another form: refused at the open, the place and the value
// named, nothing written. Every form on the communication module's port (the case a user met: "0x5" made the
// save write a rebuilt connection), and each property with a form of its own, every form in turn; port 0 as the
// communication module's port, whose drive has one at port 5, too.
TEST_F(DriveHostStoredValueTest, AStoredNumberInAnotherFormIsRefusedAtOpenNamingWhereItStands) {
  PrepareStandardDrive();
  const std::string prepared = ReadFile("p.xml");
  struct Edit {
    const TypedProperty* property;
    std::string text;
    std::string problem;
  };
  std::vector<Edit> edits;
  for (const Form& form : kRefusedForms)
    edits.push_back({&kTypedProperties[0], form.make(ValueOf(prepared, "CommModulePort")), ""});
  edits.push_back({&kTypedProperties[0], "0", "which is outside 1-14"});
  edits.push_back({&kTypedProperties[6], "2", "which is outside 0-1"});
  size_t next = 0;
  for (const TypedProperty& property : kTypedProperties) {
    const std::string value = ValueOf(prepared, property.name);
    ASSERT_FALSE(value.empty()) << property.name << " is not in the prepared file";
    edits.push_back({&property, kRefusedForms[next++ % std::size(kRefusedForms)].make(value), ""});
  }
  for (const Edit& edit : edits) {
    SCOPED_TRACE(std::string(edit.property->name) + " \"" + edit.text + "\"");
    const std::string file = WithValue(prepared, edit.property->name, edit.text);
    Write("p.xml", file);
    const std::set<std::string> names = FolderNames();
    std::string out;
    EXPECT_EQ(Run("save p.xml", &out), 2) << out;
    // The report shows a tab as "\t".
    std::string shown = edit.text;
    for (size_t at = 0; (at = shown.find('\t', at)) != std::string::npos;) shown.replace(at, 1, "\\t");
    EXPECT_TRUE(Has(out, "[failed] open: p.xml: " + LineOf(file, "<" + std::string(edit.property->name) + ">") +
                             edit.property->place + ": The project stores " +
                             edit.property->name + " as \"" + shown + "\", " + edit.problem))
        << out;
    EXPECT_FALSE(Has(out, "[ok] save")) << out;
    EXPECT_EQ(ReadFile("p.xml"), file);
    EXPECT_EQ(FolderNames(), names);
  }
}

// After such a refusal no command goes on with the project: each that opens it is refused the same way, and none
// changes the file; nor does a configuration id 0, which no drive model opens, or one whose last two digits name
// no I/O format, by which the comparison and the page would read the datalinks.
TEST_F(DriveHostStoredValueTest, EveryCommandThatOpensTheProjectIsRefusedTheSameWay) {
  PrepareStandardDrive();
  const std::string prepared = ReadFile("p.xml");
  struct Edit {
    std::string file;
    std::string element;  // the element that holds the value, whose line is named
    std::string said;
  };
  std::string noConfiguration = prepared;
  Replace(noConfiguration, "ConfigID=\"1\"", "ConfigID=\"0\"");
  std::string noFormat = prepared;
  Replace(noFormat, "ConfigID=\"1\"", "ConfigID=\"999\"");
  const Edit edits[] = {
      {WithValue(prepared, "CommModulePort", "0x5"), "<CommModulePort>",
       "module Drive1 (UId 1): ExtendedProperties/public CommModulePort: The project stores CommModulePort as "
       "\"0x5\", which is not a whole number: the drive configuration stored in the project is not opened"},
      {noConfiguration, "<TypeDefinition ",
       "module Drive1 (UId 1): TypeDefinition ConfigID=\"0\": The project stores ConfigID as \"0\", which is no "
       "configuration id of the drive"},
      {noFormat, "<TypeDefinition ",
       "module Drive1 (UId 1): TypeDefinition ConfigID=\"999\": The project stores ConfigID as \"999\", which names "
       "no I/O format of the drive's connection (its last two digits are none of 0-4, 10-15 and 20)"},
  };
  const char* const kCommands[] = {"open p.xml", "show p.xml Drive1", "page p.xml Drive1", "define p.xml Drive1",
                                   "compare p.xml Drive1", "path p.xml Drive1", "apply p.xml Drive1"};
  for (const Edit& edit : edits) {
    Write("p.xml", edit.file);
    const std::set<std::string> names = FolderNames();
    for (const char* command : kCommands) {
      SCOPED_TRACE(std::string(command) + ": " + edit.said);
      std::string out;
      EXPECT_EQ(Run(command, &out), 2) << out;
      EXPECT_TRUE(Has(out, "[failed] open: p.xml: " + LineOf(edit.file, edit.element) + edit.said)) << out;
      EXPECT_FALSE(Has(out, "[ok]")) << out;
      EXPECT_EQ(ReadFile("p.xml"), edit.file);
      EXPECT_EQ(FolderNames(), names);
    }
  }
}

// Leading zeros are the number without them, on every property at once: the module opens as it was, a save keeps
// what it means, and a second save writes what the first did.
TEST_F(DriveHostStoredValueTest, LeadingZerosOpenTheSameModuleAndASecondSaveEqualsTheFirst) {
  PrepareStandardDrive();
  const std::string prepared = ReadFile("p.xml");
  const std::string model = ModelLines();
  ASSERT_TRUE(Has(model, "  model: config id 1, comm module port 5\n")) << model;
  std::string zeros = prepared;
  for (const TypedProperty& property : kTypedProperties)
    zeros = WithValue(zeros, property.name, "00" + ValueOf(prepared, property.name));
  Write("p.xml", zeros);
  std::string out;
  ASSERT_EQ(Run("save p.xml", &out), 0) << out;
  EXPECT_FALSE(Has(out, "Error (")) << out;
  const std::string first = ReadFile("p.xml");
  EXPECT_EQ(ModelLines(), model);
  ASSERT_EQ(Run("save p.xml", &out), 0) << out;
  EXPECT_EQ(ReadFile("p.xml"), first);
}

// Every other id of the standard drive's type: from configuration 1, whose connection is the host's type, the
// formats that graft the drive's datalinks onto the type make another connection (a plain save wrote it before);
// from configuration 10 with datalink A, whose connection is grafted, every format keeps it (the graft of the same
// datalinks is the same type, and the host's formats leave the type as stored).
TEST_F(DriveHostStoredValueTest, AConfigIdEditedToAnotherFormatIsRefusedOrItsConnectionKept) {
  PrepareStandardDrive();
  const std::string prepared = ReadFile("p.xml");
  ExpectEditedConfigIds(prepared, 1,
                        {{2, false}, {3, false}, {4, false}, {10, true}, {11, true}, {12, true}, {13, true},
                         {14, true}, {15, false}, {20, true}, {16777332, false}});
  if (HasFatalFailure()) return;

  Write("datalink.txt",
        "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; "
        "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }; press 1 }\nmsgbox any { answer 6 }\n");
  Write("p.xml", prepared);
  std::string out;
  ASSERT_EQ(Run("define p.xml Drive1 --ui datalink.txt", &out), 0) << out;
  const std::string defined = ReadFile("p.xml");
  ExpectEditedConfigIds(defined, 10,
                        {{1, false}, {2, false}, {3, false}, {4, false}, {11, false}, {12, false}, {13, false},
                         {14, false}, {15, false}, {20, false}, {16777332, false}});
}

}  // namespace
