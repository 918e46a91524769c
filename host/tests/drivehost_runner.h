// drivehost run as a user runs it, for the tests of one behaviour across commands: each case in a file root and
// registry of its own, each command a process of its own.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace drivehost_test {

class DriveHostRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("drivehost_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "root");
    std::filesystem::create_directories(folder_ / "registry");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs drivehost (the built one unless `program` is given) with `args` in the case's folder; the exit code,
  // and the output in *out.
  int Run(const std::string& args, std::string* out = nullptr,
          const std::string& program = std::string(KPL_BIN_DIR) + "/drivehost") {
    const std::string command = "cd '" + folder_.string() + "' && KPL_ROOT='" + (folder_ / "root").string() +
                                "' KPL_REGISTRY_DIR='" + (folder_ / "registry").string() + "' " + environment_ +
                                " '" + program + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path folder_;
  std::string environment_;  // more VARIABLE=value settings (or "env -u VARIABLE") for drivehost
};

}  // namespace drivehost_test
