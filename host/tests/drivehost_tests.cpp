// drivehost as a user runs it: its sections, its exit codes, sessions and the call log, each case in a file
// root and registry of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class DriveHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("drivehost_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "root");
    std::filesystem::create_directories(folder_ / "registry");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs drivehost with `args` in the case's folder; the exit code, and the output in *out.
  int Run(const std::string& args, std::string* out = nullptr) {
    const std::string command = "cd '" + folder_.string() + "' && KPL_ROOT='" + (folder_ / "root").string() +
                                "' KPL_REGISTRY_DIR='" + (folder_ / "registry").string() + "' '" + KPL_BIN_DIR +
                                "/drivehost' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path folder_;
};

TEST_F(DriveHostTest, TheMainRoadRunsAsFarAsThePlugInsExist) {
  std::string out;
  EXPECT_EQ(Run("", &out), 0) << out;
  for (const char* expected : {"== Steps", "[ok] register: host classes", "[ok] add: Drive1",
                               "[ok] reopen: the committed layer reads back unchanged", "== Output window",
                               "== Dialogs", "== Module", "module Drive1", "== Result", "success (exit 0)"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
  EXPECT_NE(out.find("[n/a]"), std::string::npos) << "missing plug-ins are reported, not faked";
}

TEST_F(DriveHostTest, ExitCodesTellUsageFromFailedSteps) {
  struct Case {
    const char* args;
    int code;
  };
  const Case cases[] = {
      {"bogus", 1},
      {"add p.xml --type 142", 1},
      {"--fault 'IModule.get_UserName=WHAT' show p.xml", 1},
      {"open missing.xml", 2},
      {"new p.xml --controller 9lives", 2},
      {"new p.xml", 0},
      {"add p.xml --type 142 --name 1bad --address 10.0.0.1 --no-define", 2},
      {"add p.xml --type 142 --name Drive1 --address 10.0.0.300 --no-define", 2},
      {"add p.xml --type 142 --name Drive1 --address 10.0.0.1 --no-define", 0},
      {"show p.xml Drive1 --props --scripts --tags --instance-xml", 0},
      {"event p.xml Drive1 post-init", 0},
      {"event p.xml Drive1 component 0x200010", 0},
      {"event p.xml Drive1 nonsense", 1},
      {"event p.xml Missing post-init", 2},
      {"delete p.xml Drive1", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
  }
}

TEST_F(DriveHostTest, ASessionRunsItsLinesInOneProcessAndStopsAtAFailure) {
  std::ofstream(folder_ / "good.txt") << "# a session\n"
                                          "new s.xml\n"
                                          "add s.xml --type 110 --name Node1 --address 12 --no-define\n"
                                          "fault IModule.get_UserName=E_FAIL\n"
                                          "state mode=3\n"
                                          "event s.xml Node1 data-changed\n"
                                          "save s.xml\n"
                                          "show s.xml --calls\n";
  std::string out;
  EXPECT_EQ(Run("--call-log calls.jsonl session good.txt", &out), 0) << out;
  EXPECT_NE(out.find("mode 3"), std::string::npos) << out;
  std::ifstream log(folder_ / "calls.jsonl");
  std::string first;
  ASSERT_TRUE(std::getline(log, first));
  EXPECT_EQ(first.rfind("{\"seq\":1,", 0), 0u) << first;
  std::ofstream(folder_ / "bad.txt") << "new t.xml\nadd t.xml --type 142 --name X --address nowhere --no-define\nsave t.xml\n";
  EXPECT_EQ(Run("session bad.txt", &out), 2) << out;
  EXPECT_NE(out.find("line 2 failed"), std::string::npos) << out;
}

TEST_F(DriveHostTest, ShowMasksTheSafetyPassword) {
  ASSERT_EQ(Run("new p.xml"), 0);
  // A stored project whose password script carries data.
  std::string text;
  {
    std::ifstream in(folder_ / "p.xml");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(Run("add p.xml --type 142 --name Drive1 --address 10.0.0.1 --no-define"), 0);
  {
    std::ifstream in(folder_ / "p.xml");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string marker = "<ExtendedProperties><public/><private/></ExtendedProperties>";
  const size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + marker.size(),
              "<ConfigScript><Script Id=\"50\" Kind=\"8\"><Immediate Service=\"16\" Path=\"2001\" "
              "Data=\"7365637265743132\"/></Script></ConfigScript>");
  std::ofstream(folder_ / "p.xml", std::ios::trunc) << text;
  std::string out;
  ASSERT_EQ(Run("show p.xml --scripts", &out), 0) << out;
  EXPECT_NE(out.find("script 50"), std::string::npos);
  EXPECT_NE(out.find("****"), std::string::npos);
  EXPECT_EQ(out.find("73 65 63"), std::string::npos) << out;
}

}  // namespace
