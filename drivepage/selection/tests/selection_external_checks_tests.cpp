// The selection texts against references the project did not write: list texts and their expected items from
// an independent Python script (skipped without python3), the library file name's version against the C
// library's sscanf, and the typed password against strtoul with whole-text and range checks, in the C locale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PeripheralSelectionTexts.h"

namespace {

// Compares the list readers, the library version reader and the password reader with references
// that do not share their code. Lists come as files from a Python script and are matched as text,
// while versions and passwords are run through sscanf and strtoul on the same input. In each
// comparison both sides must agree on whether the input is accepted before the values count.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps one byte per character, which is faithful for ASCII texts only.
std::string NarrowText(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(SelectionExternalChecks, ListsAgreeWithIndependentlyWrittenOnes) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // The process id keeps test runs that overlap from sharing a folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("selection_lists_" + std::to_string(getpid()));
  const std::string command =
      std::string("python3 ") + SELECTION_TEST_SOURCE_DIR + "/selection_lists.py " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".list") continue;
    ++cases;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string raw = ReadWholeFile(entry.path());
    const std::u16string text(raw.begin(), raw.end());
    std::vector<peripheral_selection::ListedItem> items;
    // The file name selects the reader, and the part before its first dot finds the answer:
    // "a.revisions.list" is read as revisions and compared with "a.expected".
    const bool revisions = name.find(".revisions.") != std::string::npos;
    const peripheral_selection::ListReadResult result = revisions
                                                            ? peripheral_selection::ReadRevisionItems(text, items)
                                                            : peripheral_selection::ReadConfigCodeItems(text, items);
    std::string got;
    if (!result.bAccepted) {
      got = "refused\n";
    } else {
      // One line per item: number, tab, text. An accepted but empty list gives an empty text,
      // distinct from "refused".
      for (const auto& item : items) got += std::to_string(item.nNumber) + "\t" + NarrowText(item.text) + "\n";
    }
    EXPECT_EQ(got, ReadWholeFile(folder / (name.substr(0, name.find('.')) + ".expected")));
  }
  std::filesystem::remove_all(folder);
  // The count catches a script that wrote too few lists, which the loop alone would pass.
  EXPECT_EQ(cases, 12);
}

TEST(SelectionExternalChecks, LibraryVersionReadsAsSscanfReadsIt) {
  const char* names[] = {"msxml4.dll",   "msxml3.dll",    "msxml6.0.dll", "msxml4",        "MSXML4.dll",
                         "msxml.dll",    "msxml 4.dll",   "msxml+4.5e1x", "msxml-1.dll",   "xmsxml4.dll",
                         "",             "msxml",         "msxml4.",      "msxml.5.dll",   "msxml1e400.dll",
                         "msxml3.99999", "msxml0004.dll", "msxml4e",      "msxml4e+.dll",  "msxml\t6.dll"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    double expected = 0.0;
    // An empty name makes sscanf return EOF, which is not zero, so the result is compared with 1.
    // "msxml6.0.dll" reads as 6, since the second dot ends the number.
    const bool expectedRead = std::sscanf(name, "msxml%lf", &expected) == 1;
    double version = -1.0;
    const std::string narrow(name);
    const bool read = peripheral_selection::ReadXmlLibraryVersion(CString(std::u16string(narrow.begin(), narrow.end()).c_str()), version);
    ASSERT_EQ(read, expectedRead);
    // The comparison is exact, so 3.99999 must not be rounded up to 4.
    if (read) { EXPECT_EQ(version, expected); }
  }
}

// The C library's reading of a typed password: blanks around the text allowed, digits only, the whole rest
// consumed, no range error, at most 32 bits; an empty text is 0.
bool ReferencePassword(const std::string& typed, unsigned long& value) {
  size_t first = typed.find_first_not_of(" \t");
  if (first == std::string::npos) {
    value = 0;
    // Blanks alone are refused, while an entirely empty text is accepted as 0.
    return typed.empty();
  }
  const size_t last = typed.find_last_not_of(" \t");
  const std::string text = typed.substr(first, last - first + 1);
  // strtoul would take a sign and wrap "-1" to a huge value, so the first character must be a
  // digit.
  if (text[0] < '0' || text[0] > '9') return false;
  // strtoul sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const unsigned long read = std::strtoul(text.c_str(), &end, 10);
  // Each condition is needed: "0x10" stops at the x, 99999999999999999999 sets ERANGE, and where
  // unsigned long has 64 bits 4294967296 fails only the last test.
  if (errno == ERANGE || *end != 0 || read > 0xFFFFFFFFul) return false;
  value = read;
  return true;
}

TEST(SelectionExternalChecks, PasswordRuleAgreesWithStrtoul) {
  const char* texts[] = {"",   "0",     "12",    "12abc", "4294967295", "4294967296", " 7",   "7 ",    "\t7",
                         "+7", "-0",    "-1",    "00012", "1 2",        "0x10",       "  ",   "99999999999999999999",
                         "1.5", "007 ", "18446744073709551615"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    unsigned long expected = 0;
    const bool expectedRead = ReferencePassword(text, expected);
    ULONG value = 0;
    const std::string narrow(text);
    const bool read =
        peripheral_selection::ReadSafetyPassword(CString(std::u16string(narrow.begin(), narrow.end()).c_str()), value);
    ASSERT_EQ(read, expectedRead);
    if (read) { EXPECT_EQ(static_cast<unsigned long>(value), expected); }
  }
}

}  // namespace
