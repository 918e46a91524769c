// The host's extended information for the definition dialog: removed revision controls and the warning of the
// current locale, checked against the fixtures and against an independent XPath reading of the same files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "director_fixture.h"

namespace moddef_test {
namespace {

// The directory comes from the build as a macro, so the tests do not depend on the directory they
// are started in.
const std::filesystem::path kFixtures = std::filesystem::path(MODDEF_TEST_DATA_DIR) / "extended_info";

// Reads in binary mode, so line ends arrive unchanged, and widens each byte to one UTF-16 unit,
// which is right for ASCII only. A file that cannot be opened gives an empty string, not an error.
std::u16string ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::u16string(bytes.begin(), bytes.end());  // the fixtures are ASCII
}

struct Reading {
  bool loaded;
  bool revisionRemoved;
  bool minorRevisionRemoved;
  std::u16string warning;
};

class ExtendedInfoTest : public DirectorTest {
 protected:
  // Uses a new dialog for each fixture, so no flag or warning carries over from the one before.
  // The warning is copied into the result because the dialog ends with this function.
  Reading Read(const std::string& fixture) {
    TestDefinitionDialog dialog;
    const HRESULT hr = dialog.SetExtendedInfo(ReadFixture(fixture).c_str());
    return {SUCCEEDED(hr), dialog.IsRevisionControlRemoved(), dialog.IsMinorRevisionControlRemoved(),
            std::u16string(dialog.WarningMessage().View())};
  }
};

// Both tests below run over this table. A document that loads but says nothing applicable gives
// the same values as one that fails to load; only the first field tells them apart.
const std::map<std::string, Reading> kExpected = {
    {"both_removed.xml", {true, true, true, u"Mind the revision."}},
    {"minor_only_other_locale.xml", {true, false, true, u""}},
    {"other_namespace.xml", {true, false, false, u""}},
    {"misplaced.xml", {true, false, false, u""}},
    {"other_root.xml", {true, false, false, u""}},
    {"malformed.xml", {false, false, false, u""}},
};

TEST_F(ExtendedInfoTest, RemovedControlsAndTheWarningOfTheCurrentLocale) {
  for (const auto& [fixture, expected] : kExpected) {
    SCOPED_TRACE(fixture);
    kpl::test::clearKplLog();
    const Reading reading = Read(fixture);
    EXPECT_EQ(reading.loaded, expected.loaded);
    EXPECT_EQ(reading.revisionRemoved, expected.revisionRemoved);
    EXPECT_EQ(reading.minorRevisionRemoved, expected.minorRevisionRemoved);
    EXPECT_EQ(reading.warning, expected.warning);
    EXPECT_EQ(TraceCount(u"Failed to create DOM for module definition dialog"), expected.loaded ? 0u : 1u);
  }
}

TEST_F(ExtendedInfoTest, AnIndependentXPathReadingSelectsTheSame) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  std::string command = "python3 '" + (std::filesystem::path(MODDEF_TEST_DATA_DIR) / ".." /
                                       "extended_info_reference.py").string() + "' 1033";
  // Single quotes let the paths contain spaces, though not a single quote.
  for (const auto& [fixture, expected] : kExpected) command += " '" + (kFixtures / fixture).string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The pipe is read to its end before it is closed. A failing script is reported together with
  // what it printed.
  ASSERT_EQ(pclose(pipe), 0) << output;
  std::istringstream lines(output);
  size_t compared = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::string fixture = line.substr(0, line.find('\t'));
    SCOPED_TRACE(fixture);
    const Reading ours = Read(fixture);
    const std::string warning(ours.warning.begin(), ours.warning.end());
    // Builds the line in the script's own format, with flags as 1 or 0, for example
    // "both_removed.xml", 1, 1 and "Mind the revision." separated by tabs. A document that does
    // not load is the name followed by "unreadable".
    const std::string mine = ours.loaded ? fixture + "\t" + std::to_string(ours.revisionRemoved) + "\t" +
                                               std::to_string(ours.minorRevisionRemoved) + "\t" + warning
                                         : fixture + "\tunreadable";
    EXPECT_EQ(mine, line);
    ++compared;
  }
  // The loop checks only the lines that were printed, so without this count a script that skipped
  // a fixture would pass unnoticed.
  EXPECT_EQ(compared, kExpected.size());
}

}  // namespace
}  // namespace moddef_test
