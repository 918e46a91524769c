// The reader of the wizard browser's list texts, against a table of texts and against lists that an
// independent Python script writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WizardListText.h"

namespace {

using drivepage::ParseWizardList;
using drivepage::WizardListFault;
using drivepage::WizardListParse;

// The text with '|' standing for the separator.
CString ListText(const char* readable) {
  // Each '|' becomes the separator, so a table text cannot hold a literal '|' inside a field.
  CString text;
  for (const char* c = readable; *c != 0; ++c) text.AppendChar(*c == '|' ? drivepage::kWizardFieldSeparator : WCHAR(*c));
  return text;
}

std::string Narrow(const CString& text) {
  // Only the low byte of each character is kept, which is lossless up to 0xFF; a higher character
  // would be cut.
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

// One text and the whole result expected of it. `missingField` runs from 1 to 4 with MissingField
// and is 0 otherwise; `wizardsRead` counts the wizards completed before a fault.
struct ListCase {
  const char* name;
  const char* text;
  int maxWizards;
  WizardListFault fault;
  int missingField;
  int wizardsRead;
  const char* faultText;
};

// A field counts only once its closing separator is found. In "no final separator" the first
// wizard is complete and f2, c2 and d2 are closed, but o2 is not: field 4 is missing and one
// wizard stays read. In "only the wanted are read" the count is 3 but the limit is 2, so the
// unfinished f3 is never reached and there is no fault.
const ListCase kListCases[] = {
    {"empty", "", 9, WizardListFault::NoSeparator, 0, 0, "ERROR: delimiter not found"},
    {"version two", "2|1|f|c|d|o|", 9, WizardListFault::UnknownVersion, 0, 0,
     "ERROR: Only know how to interpret Encoded List of Wizards V1."},
    {"version not a number", "one|1|", 9, WizardListFault::BadVersion, 0, 0,
     "ERROR: bad string format - can not get encoding version"},
    {"version negative", "-1|0|", 9, WizardListFault::BadVersion, 0, 0,
     "ERROR: bad string format - can not get encoding version"},
    {"no second separator", "1|2", 9, WizardListFault::NoCountSeparator, 0, 0,
     "ERROR: Failed to find second deliminator in csEncodedListOfWizards"},
    {"count not a number", "1|two|", 9, WizardListFault::BadCount, 0, 0, "ERROR: Failed to decode number of wizards"},
    {"count empty", "1||", 9, WizardListFault::BadCount, 0, 0, "ERROR: Failed to decode number of wizards"},
    {"count negative", "1|-3|", 9, WizardListFault::BadCount, 0, 0, "ERROR: Failed to decode number of wizards"},
    {"count zero", "1|0|", 9, WizardListFault::None, 0, 0, ""},
    {"first field missing", "1|1|", 9, WizardListFault::MissingField, 1, 0,
     "ERROR: Failed to get 1st item describing a wizard from Encoded List Of Wizards!"},
    {"second field missing", "1|1|f|", 9, WizardListFault::MissingField, 2, 0,
     "ERROR: Failed to get 2nd item describing a wizard from Encoded List Of Wizards!"},
    {"third field missing", "1|1|f|c|", 9, WizardListFault::MissingField, 3, 0,
     "ERROR: Failed to get 3rd item describing a wizard from Encoded List Of Wizards!"},
    {"no final separator", "1|2|f|c|d|o|f2|c2|d2|o2", 9, WizardListFault::MissingField, 4, 1,
     "ERROR: Failed to get 4th item describing a wizard from Encoded List Of Wizards!"},
    {"empty fields", "1|2||||||c|||", 9, WizardListFault::None, 0, 2, ""},
    {"only the wanted are read", "1|3|f|c|d|o|f2|c2|d2|o2|f3", 2, WizardListFault::None, 0, 2, ""},
    {"none wanted", "1|3|", 0, WizardListFault::None, 0, 0, ""},
};

// The checks are EXPECTs, so one failing row does not hide the rows after it; the trace names the
// row.
TEST(WizardListText, ReadsOrRefusesEachCase) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.name);
    const WizardListParse parse = ParseWizardList(ListText(c.text), c.maxWizards);
    EXPECT_EQ(parse.fault, c.fault);
    EXPECT_EQ(parse.missingField, c.missingField);
    EXPECT_EQ(static_cast<int>(parse.wizards.size()), c.wizardsRead);
    EXPECT_EQ(Narrow(drivepage::WizardListFaultText(parse)), c.faultText);
  }
}

TEST(WizardListText, KeepsTheFieldsInOrder) {
  const WizardListParse parse = ParseWizardList(ListText("1|2|A.dll|A.Cls|Alpha|op1|B.dll||Beta||"), 9);
  ASSERT_EQ(parse.fault, WizardListFault::None);
  EXPECT_EQ(parse.count, 2);
  // The size must hold before the elements are indexed below, hence an ASSERT.
  ASSERT_EQ(parse.wizards.size(), 2u);
  EXPECT_EQ(Narrow(parse.wizards[0].assyFile), "A.dll");
  EXPECT_EQ(Narrow(parse.wizards[0].className), "A.Cls");
  EXPECT_EQ(Narrow(parse.wizards[0].description), "Alpha");
  EXPECT_EQ(Narrow(parse.wizards[0].operation), "op1");
  EXPECT_EQ(Narrow(parse.wizards[1].assyFile), "B.dll");
  // The two adjacent separators after B.dll give an empty class name; the field keeps its place,
  // so Beta is still read as the description.
  EXPECT_EQ(Narrow(parse.wizards[1].className), "");
  EXPECT_EQ(Narrow(parse.wizards[1].description), "Beta");
}

// Binary mode keeps the bytes as they are, so the comparison is exact down to the line ends. A
// file that cannot be opened gives an empty text.
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WizardListText, AgreesWithIndependentlyWrittenLists) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("wizard_lists_" + std::to_string(getpid()));
  // The folder is the script's only argument; the script leaves pairs of .list and .expected files
  // there.
  const std::string command = std::string("python3 ") + TARNWICK_TEST_SOURCE_DIR + "/wizard_lists.py " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".list") continue;
    ++cases;
    SCOPED_TRACE(entry.path().stem().string());
    CString text;
    // These lists hold the real separator, so ListText is not used. The cast keeps bytes from 0x80
    // up in the range 0x80 to 0xFF; where char is signed they would otherwise widen to 0xFF80 and
    // above.
    for (const char c : ReadWhole(entry.path())) text.AppendChar(static_cast<unsigned char>(c));
    const WizardListParse parse = ParseWizardList(text, 9);
    // The result is put into the form of the .expected files: a fault as its number alone, without
    // the wizards read before it, otherwise one line per wizard with tabs between its four fields.
    // Renumbering WizardListFault therefore changes what the script has to write.
    std::string got;
    if (parse.fault != WizardListFault::None) {
      got = "fault " + std::to_string(static_cast<int>(parse.fault)) + "\n";
    } else {
      for (const auto& wizard : parse.wizards)
        got += Narrow(wizard.assyFile) + "\t" + Narrow(wizard.className) + "\t" + Narrow(wizard.description) + "\t" +
               Narrow(wizard.operation) + "\n";
    }
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".expected");
    EXPECT_EQ(got, ReadWhole(expected));
  }
  std::filesystem::remove_all(folder);
  // Without this count an empty folder would pass, since the loop would compare nothing. It has to
  // follow the number of lists the script writes.
  EXPECT_EQ(cases, 11);
}

}  // namespace
