// drivehost's own interface and what it does to the project file: arguments checked before anything runs, each
// command's usage, a project never replaced or rewritten against the user's will, and commands run at the same
// time on one project keeping every change they report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FileText.h"
#include "ProjectFile.h"
#include "TextScan.h"
#include "drivehost_fixture.h"
#include "model_fixture.h"

namespace {

class DriveHostCommandLineTest : public host::testing::DriveHostFixture {
 protected:
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The project holds a module of that name (the file, as the next command reads it).
  bool Holds(const std::string& name) const {
    return ReadBytes("p.xml").find("Name=\"" + name + "\"") != std::string::npos;
  }
  // Files of the case's folder whose names begin with "-".
  std::vector<std::string> OptionNamedFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().filename().string().rfind('-', 0) == 0) names.push_back(entry.path().filename().string());
    return names;
  }
};

// A file nobody may write is the user's "do not change": every saving command refuses it with its name, exit 2,
// and leaves its bytes and its mode; writable again, the same command saves.
TEST_F(DriveHostCommandLineTest, AReadOnlyProjectIsRefusedAndLeftAsItIs) {
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"}, &out), 0)
      << out;
  const std::string before = ReadBytes("p.xml");
  std::filesystem::permissions(folder_ / "p.xml", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  for (const char* args : {"delete p.xml Node1", "add p.xml --type 142 --name Node2 --address 192.168.1.13 --no-define",
                           "save p.xml", "new p.xml --force"}) {
    EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
    EXPECT_NE(out.find("p.xml: the file is read-only; nothing was saved"), std::string::npos) << args << "\n" << out;
    EXPECT_EQ(out.find("[ok] save"), std::string::npos) << args << "\n" << out;
    EXPECT_EQ(ReadBytes("p.xml"), before) << args;
    struct stat st {};
    ASSERT_EQ(stat((folder_ / "p.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u) << args;
  }
  std::filesystem::permissions(folder_ / "p.xml", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  ASSERT_EQ(Run("delete p.xml Node1", &out), 0) << out;
  EXPECT_FALSE(Holds("Node1"));
}

// new never replaces a project unasked: the existing file fails the command and keeps its modules; --force
// replaces it with an empty project.
TEST_F(DriveHostCommandLineTest, NewRefusesAnExistingProjectUnlessForced) {
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"}, &out), 0)
      << out;
  EXPECT_EQ(Run("new p.xml", &out), 2) << out;
  EXPECT_NE(out.find("p.xml exists (a project of 1 module(s): Node1): new does not replace it; give --force to replace "
                     "it"),
            std::string::npos)
      << out;
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_NE(out.find("[ok] open: 1 module(s)"), std::string::npos) << out;
  ASSERT_EQ(Run("new p.xml --force", &out), 0) << out;
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_NE(out.find("[ok] open: 0 module(s)"), std::string::npos) << out;
}

// No argument that begins with "-" is a file or module name, an option of drivehost itself after the command
// says where it belongs, and a command with arguments it does not take runs nothing.
TEST_F(DriveHostCommandLineTest, NoOptionIsTakenAsANameAndEveryCommandChecksItsArguments) {
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"}, &out), 0)
      << out;
  const std::string before = ReadBytes("p.xml");
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"new -p.xml", "new: FILE expected first, not the option -p.xml (a file named so is given as ./-p.xml)"},
      {"open --import p.xml", "open: FILE expected first, not the option --import"},
      {"show --props", "show: FILE expected first, not the option --props"},
      {"run extra", "run: run takes no arguments: extra"},
      {"apply p.xml --bogus", "apply: unknown option --bogus"},
      {"delete p.xml Node1 --force", "delete: unknown option --force"},
      {"define p.xml --ui", "define: --ui needs a value"},
      {"event p.xml --all post-init", "event: unknown option --all"},
      {"show p.xml Node1 --everything", "show: unknown --everything"},
      {"add p.xml --type 142 --name --address 192.168.1.14 --no-define", "add: --name needs a value"},
      {"compare p.xml Node1 --network other.xml",
       "compare: --network is an option of drivehost itself, not of compare: give it before the command "
       "(drivehost --network VALUE compare ...)"},
      {"save p.xml --plain-extension", "save: --plain-extension is an option of drivehost itself"},
      // An empty word names no file, script or module: never the name left out.
      {"new ''", "new: FILE expected, not an empty name"},
      {"show ''", "show: FILE expected, not an empty name"},
      {"session ''", "session: one SCRIPT expected, not an empty name"},
      {"show p.xml ''", "show: an empty name (\"\") names no module"},
      {"delete p.xml ''", "delete: an empty name (\"\") names no module"},
      // An event's numbers are checked before the project is opened.
      {"event p.xml Node1 status", "event: event status takes 1 number(s)"},
      {"event p.xml Node1 child 1", "event: event child takes 2 number(s)"},
      {"event p.xml Node1 pre-init 1 2", "event: event pre-init takes 0 to 1 number(s)"},
      {"event p.xml Node1 nosuch", "event: unknown event nosuch"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args, &out), 1) << c.args << "\n" << out;
    EXPECT_NE(out.find("[usage] " + std::string(c.message)), std::string::npos) << c.args << "\n" << out;
    // Nothing ran: no step but the refusal, the road's first step included.
    EXPECT_EQ(out.find("[ok]"), std::string::npos) << c.args << "\n" << out;
  }
  EXPECT_EQ(ReadBytes("p.xml"), before);
  EXPECT_TRUE(OptionNamedFiles().empty()) << OptionNamedFiles().front();
}

// COMMAND --help prints that command's usage and runs nothing (new --help creates no file); the synopsis is the
// command's line of the full usage, and drivehost's README names every option the full usage lists.
TEST_F(DriveHostCommandLineTest, EachCommandPrintsItsOwnUsageWithHelp) {
  std::string all;
  ASSERT_EQ(Run("--help", &all), 0) << all;
  const std::vector<std::string> commands = {"register", "new", "open", "add", "define", "save", "apply", "revert",
                                             "delete", "event", "page", "diag", "path", "online", "offline",
                                             "compare", "show", "session", "run"};
  for (const std::string& command : commands) {
    for (const std::string& args : {command + " --help", command + " p.xml --help"}) {
      std::string out;
      EXPECT_EQ(Run(args, &out), 0) << args << "\n" << out;
      const std::string head = "usage: drivehost [OPTIONS] ";
      ASSERT_EQ(out.rfind(head + command + " ", 0), 0u) << args << "\n" << out;
      // The synopsis's first line is the command's line in the full usage.
      const std::string synopsis = out.substr(head.size(), out.find('\n') - head.size());
      EXPECT_NE(all.find("  " + synopsis + "\n"), std::string::npos) << synopsis << "\n" << all;
      EXPECT_EQ(out.find("== Steps"), std::string::npos) << args << "\n" << out;
    }
  }
  EXPECT_TRUE(OptionNamedFiles().empty()) << OptionNamedFiles().front();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "p.xml"));

  // drivehost's README: its synopsis, commands and options come before the main road's steps.
  std::ifstream in(std::filesystem::path(DRIVEHOST_EXAMPLES_DIR) / ".." / "README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(readme.rfind("# drivehost\n", 0), 0u) << readme.substr(0, 200);
  const std::string synopsis = readme.substr(0, readme.find("\n## The main road"));
  std::set<std::string> options;
  for (const std::string& option : text_scan::LongOptions(all)) options.insert(option);
  EXPECT_TRUE(options.count("--call-log") != 0 && options.count("--working") != 0) << all;
  // An option is named when it stands as a word: "--port" is not named by "--ports".
  const auto names = [&synopsis](const std::string& name) {
    for (size_t at = synopsis.find(name); at != std::string::npos; at = synopsis.find(name, at + 1)) {
      const char next = at + name.size() < synopsis.size() ? synopsis[at + name.size()] : ' ';
      if (!std::islower(static_cast<unsigned char>(next)) && next != '-') return true;
    }
    return false;
  };
  for (const std::string& name : options)
    EXPECT_TRUE(names(name)) << name << " is listed by --help but not in the README's synopsis";
}

// A UI script's choice that the grid does not take fails the script with the cell, the item, why and the items
// the cell takes, and the definition changes nothing; the item the list has is taken.
TEST_F(DriveHostCommandLineTest, AGridChoiceTheGridRefusesFailsTheScript) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  const std::string before = ReadBytes("p.xml");
  std::ofstream(folder_ / "bad.txt") << "dialog 153 { grid 219 { choose 1 2 \"Configuration 999\" }; press 1 }\n"
                                        "msgbox any { answer 6 }\n";
  EXPECT_EQ(Run("define p.xml Drive1 --ui bad.txt", &out), 2) << out;
  EXPECT_NE(out.find("[failed] define: UI script line 1: grid: grid 219: choose 1 2 \"Configuration 999\": the grid "
                     "refused it (cell (1, 2) has no item \"Configuration 999\" (its items: \"Configuration 1\", "
                     "\"Configuration 2\", \"Configuration 3\", \"Configuration 4\", \"Configuration 10\", "
                     "\"Configuration 11\", \"Configuration 12\", \"Configuration 13\", \"Configuration 14\", "
                     "\"Configuration 15\", \"Configuration 20\"): nothing done)"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadBytes("p.xml"), before);
  std::ofstream(folder_ / "good.txt") << "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; press 1 }\n"
                                         "msgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define p.xml Drive1 --ui good.txt", &out), 0) << out;
  ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
  EXPECT_NE(out.find("config id 10"), std::string::npos) << out;
}

// --version names the program's own version, not the version of the project files it writes.
TEST_F(DriveHostCommandLineTest, VersionNamesTheProgramNotTheProjectFormat) {
  std::string version, created;
  ASSERT_EQ(Run("--version", &version), 0) << version;
  ASSERT_EQ(Run("new p.xml", &created), 0) << created;
  using text_scan::IsDigit;
  // The project format: the first "version <digits>, controller" of what new says.
  std::string format;
  for (size_t at = created.find("version "); at != std::string::npos && format.empty();
       at = created.find("version ", at + 1)) {
    text_scan::Cursor cursor(created, at + 8);
    const std::string_view digits = cursor.TakeWhile(IsDigit);
    if (!digits.empty() && cursor.Take(", controller")) format = digits;
  }
  ASSERT_FALSE(format.empty()) << created;
  // The program's version: "drivehost <major>.<minor>.<patch>" on the first line.
  text_scan::Cursor first(version);
  ASSERT_TRUE(first.Take("drivehost ")) << version;
  const size_t programAt = first.at();
  ASSERT_TRUE(!first.TakeWhile(IsDigit).empty() && first.Take(".") && !first.TakeWhile(IsDigit).empty() &&
              first.Take(".") && !first.TakeWhile(IsDigit).empty())
      << version;
  const std::string program = version.substr(programAt, first.at() - programAt);
  ASSERT_TRUE(first.Take("\n")) << version;
  EXPECT_NE(program, format);
  EXPECT_NE(version.find("writes project files of version " + format + "\n"), std::string::npos) << version;
}

// Twenty pairs of adds run at once on one project, one of each pair through a second name of the file (a
// link): each waits for the other's lock, so both report their save and the file holds both modules; the
// link stays a link.
TEST_F(DriveHostCommandLineTest, ConcurrentAddsEachKeepTheChangeTheyReport) {
  std::string out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  std::filesystem::create_symlink("p.xml", folder_ / "link.xml");
  constexpr int kPairs = 20;
  for (int pair = 0; pair < kPairs; ++pair) {
    const std::string first = "First" + std::to_string(pair), second = "Second" + std::to_string(pair);
    Started a = Start("add p.xml --type 142 --name " + first + " --address 192.168.1." + std::to_string(2 * pair + 1) +
                      " --no-define");
    Started b = Start("add " + std::string(pair % 2 == 0 ? "link.xml" : "p.xml") + " --type 142 --name " + second +
                      " --address 192.168.1." + std::to_string(2 * pair + 2) + " --no-define");
    std::string outA, outB;
    const int codeA = Finish(a, &outA), codeB = Finish(b, &outB);
    for (const auto& [name, code, text] : {std::tuple{first, codeA, outA}, std::tuple{second, codeB, outB}}) {
      EXPECT_EQ(code, 0) << name << "\n" << text;
      if (code == 0 && text.find("[ok] save") != std::string::npos) {
        EXPECT_TRUE(Holds(name)) << name << " was reported saved";
      }
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.xml"));
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_NE(out.find("[ok] open: " + std::to_string(2 * kPairs) + " module(s)"), std::string::npos) << out;
}

// A save never writes over what a program that takes no lock wrote after the project was read: it fails with the
// file's name and leaves the other program's bytes. The same bytes written again are no change.
class ProjectFileStampTest : public host::test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("host_stamp_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ModelTest::TearDown();
  }
  std::filesystem::path folder_;
};

TEST_F(ProjectFileStampTest, ASaveRefusesAFileAnotherProgramChangedSinceItWasRead) {
  const std::string file = (folder_ / "p.xml").string();
  AddDrive();
  std::string error;
  ASSERT_TRUE(host::SaveProject(*project_, file, false, &error)) << error;
  project_ = std::make_unique<host::Project>();
  project_->extensionFactory = host::test::TestExtension::Factory(record_);
  // Read as a command that will not save reads it: without the lock, so that another program can come between.
  ASSERT_TRUE(host::OpenProject(*project_, file, false, &error, false)) << error;
  std::string saved;
  ASSERT_TRUE(host::ReadFileText(file, host::kMaxProjectFileSize, saved, &error)) << error;
  // The same bytes written again in place: the file's time changes, its content does not.
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << saved; }
  AddDrive(u"Drive2", 142, u"192.168.1.21");
  ASSERT_TRUE(host::SaveProject(*project_, file, false, &error)) << error;
  std::string withBoth;
  ASSERT_TRUE(host::ReadFileText(file, host::kMaxProjectFileSize, withBoth, &error)) << error;
  EXPECT_NE(withBoth.find("Name=\"Drive2\""), std::string::npos);
  // Another program's change after this save: the next save refuses and keeps it.
  const std::string other = withBoth + "\n";
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << other; }
  AddDrive(u"Drive3", 142, u"192.168.1.22");
  EXPECT_FALSE(host::SaveProject(*project_, file, false, &error));
  EXPECT_NE(error.find(file + ": another program changed the file after this command read it; nothing was saved"),
            std::string::npos)
      << error;
  std::string now;
  ASSERT_TRUE(host::ReadFileText(file, host::kMaxProjectFileSize, now, &error)) << error;
  EXPECT_EQ(now, other);
}

}  // namespace
