// drivehost run as a user runs it, each case in a file root and registry folder of its own: the built program
// with the case's folder as its working folder.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace host::testing {

class DriveHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("drivehost_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
    std::filesystem::create_directories(folder_ / "root");
    std::filesystem::create_directories(folder_ / "registry");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A drivehost process started and not yet waited for; its output (stderr included) is read at Finish.
  struct Started {
    FILE* pipe = nullptr;
  };
  // Starts drivehost (the built one unless `program` is given) with `args` in the case's folder.
  Started Start(const std::string& args, const std::string& program = std::string(KPL_BIN_DIR) + "/drivehost") {
    const std::string command = "cd '" + folder_.string() + "' && KPL_ROOT='" + (folder_ / "root").string() +
                                "' KPL_REGISTRY_DIR='" + (folder_ / "registry").string() + "' " + environment_ +
                                " '" + program + "' " + args + " 2>&1";
    return Started{popen(command.c_str(), "r")};
  }
  // Waits for a started drivehost: its exit code, and its output in *out.
  static int Finish(Started started, std::string* out = nullptr) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, started.pipe)) > 0) text.append(buffer, n);
    const int status = pclose(started.pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs drivehost with `args` in the case's folder: the exit code, and the output in *out.
  int Run(const std::string& args, std::string* out = nullptr,
          const std::string& program = std::string(KPL_BIN_DIR) + "/drivehost") {
    return Finish(Start(args, program), out);
  }

  // The default network the build installs beside the programs, as text (a case's own network starts from it).
  static std::string DefaultNetworkText() {
    std::ifstream in(std::string(KPL_BIN_DIR) + "/DefaultNetwork.xml");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Replaces the first `from` in `text` with `to`; fails the case when `text` lacks it.
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  std::filesystem::path folder_;
  std::string environment_;  // more VARIABLE=value settings (or "env -u VARIABLE") for drivehost
};

}  // namespace host::testing
