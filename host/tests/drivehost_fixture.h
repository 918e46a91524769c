// drivehost run as a user runs it, each case in a file root and registry folder of its own: the built program
// with the case's folder as its working folder.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace host::testing {

// How drivehost prefixes a difference the account adds, one the comparison's own lines ("compare report: ") did
// not name.
inline constexpr char kAccountLine[] = "compare account (not named by the comparison): ";
// What a run's result adds where the comparison called the drive in sync and the account found a difference.
inline constexpr char kInSyncOverruled[] = "the comparison called the drive in sync; the account found what differs";

class DriveHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised case's names hold '/': kept, they would make folders below folders that the end of the case
    // does not remove.
    std::string name = "drivehost_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder_ / "root");
    std::filesystem::create_directories(folder_ / "registry");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A drivehost process started and not yet waited for; its output (stderr included) is read at Finish.
  struct Started {
    FILE* pipe = nullptr;
  };
  // Starts drivehost (the built one unless `program` is given) with `args` in the case's folder.
  Started Start(const std::string& args, const std::string& program = BuiltProgram()) {
    return StartIn(folder_, environment_, args, program);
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
  int Run(const std::string& args, std::string* out = nullptr, const std::string& program = BuiltProgram()) {
    if (args == "register" && program == BuiltProgram() && environment_.empty() && IsEmptyFolder(folder_ / "root") &&
        IsEmptyFolder(folder_ / "registry"))
      return RegisterFromFirstInstall(out);
    return Finish(Start(args, program), out);
  }

  // The drivehost command lines `lines` run as one `session` in the case's folder, with the options `options` (such
  // as "--network FILE") before it: the exit code, and the output in *out. For the steps that make a case's
  // starting project, one process rather than one a step; where a case checks what a command does in a process
  // of its own (its exit code, what a later process reads back), it runs that command itself.
  int RunSession(const std::string& options, const std::vector<std::string>& lines, std::string* out = nullptr) {
    const std::string script = "session_steps.txt";
    {
      std::ofstream file(folder_ / script, std::ios::binary);
      for (const std::string& line : lines) file << line << "\n";
    }
    const int code = Run(options + (options.empty() ? "" : " ") + "session " + script, out);
    std::filesystem::remove(folder_ / script);
    return code;
  }

  // A `compare` of `module` in `file` on the network file `network` with `engine`, in a process of its own.
  struct CompareOutcome {
    int code = -1;
    std::string out;
    std::string result;                    // the compare step's line
    std::vector<std::string> reportLines;   // the comparison's own, without "compare report: "
    std::vector<std::string> accountLines;  // those the account adds, which the comparison did not name
  };
  CompareOutcome Compare(const std::string& network, const std::string& module, const std::string& engine,
                         const std::string& file = "p.xml") {
    CompareOutcome outcome;
    outcome.code = Run("--network " + network + " compare " + file + " " + module + " --engine " + engine, &outcome.out);
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("compare report: ", 0) == 0) outcome.reportLines.push_back(line.substr(16));
      if (line.rfind(kAccountLine, 0) == 0) outcome.accountLines.push_back(line.substr(std::strlen(kAccountLine)));
      if (line.find("] compare: " + module + ": ") != std::string::npos &&
          line.find(": question ") == std::string::npos)
        outcome.result = line;
    }
    return outcome;
  }

  // The case's starting files made by `prepare` (files it writes into folder_, drivehost commands it runs there:
  // register, new, add, ...): the first case of this test program that asks for `key` runs it in a folder of the
  // key's own, and every case of the key gets a copy of that folder, file by file (nothing is shared between
  // cases), for the cost of a copy rather than of its processes. The cases of one suite run in one process
  // (host/tests/suite_shards.cpp). A preparation that failed is never copied: each case then runs it itself in
  // its own folder, and fails there as it would.
  void Prepare(const std::string& key, const std::function<void()>& prepare) {
    static std::map<std::string, Preparation> preparations;
    Preparation& made = preparations[key];
    if (made.folder.empty()) {
      made.folder = std::filesystem::temp_directory_path() /
                    ("drivehost_" + std::to_string(::getpid()) + "_prepared_" + key);
      std::filesystem::remove_all(made.folder);
      std::filesystem::create_directories(made.folder / "root");
      std::filesystem::create_directories(made.folder / "registry");
      const bool failedBefore = ::testing::Test::HasFailure();
      const std::filesystem::path own = folder_;
      folder_ = made.folder;
      prepare();
      folder_ = own;
      made.ok = !failedBefore && !::testing::Test::HasFailure();
      if (!made.ok) return;
    }
    if (!made.ok) {
      prepare();
      return;
    }
    CopyKeepingTimes(made.folder, folder_, std::filesystem::copy_options::overwrite_existing);
  }

  // The standard drive of the default network (Drive1: type 123, code 276, at 192.168.1.20) in p.xml, with the
  // communication module its new model puts at port 5, not yet defined: prepared once for the cases that start
  // from it.
  void PrepareStandardDrive() {
    Prepare("standard_drive", [this] {
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 "
                                             "--no-define"},
                           &out),
                0)
          << out;
    });
  }

  // A recursive copy whose files keep their modification times, as what register installed is recorded with them.
  static void CopyKeepingTimes(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::filesystem::copy_options options = {}) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | options);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from))
      if (entry.is_regular_file())
        std::filesystem::last_write_time(to / entry.path().lexically_relative(from), entry.last_write_time(), ignored);
  }

  // register, then `new FILE` on the default network: prepared once (Prepare) for the cases that start from it.
  void PrepareNewProject(const std::string& file = "p.xml") {
    Prepare("new_" + file, [this, &file] {
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(Run("new " + file, &out), 0) << out;
    });
  }

  // The project p.xml with the drive of the default network, Drive1 (type 123, code 276) at 192.168.1.20, added
  // and defined, registered: prepared once (Prepare) for the cases that start from it.
  void PrepareDefaultDrive() {
    Prepare("default_drive", [this] {
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(Run("new p.xml", &out), 0) << out;
      ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
    });
  }

  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
  // A UI script with each "%box%" in it replaced by the step that answers the box of a download which left `port`
  // as the drive holds it ("Not downloaded, the drive keeping its own values: port N.").
  static std::string WithPortLeftBoxes(std::string script, const std::string& port) {
    const std::string box =
        "msgbox text~\"Not downloaded, the drive keeping its own values: port " + port + ".\" { answer 1 }\n";
    for (size_t at; (at = script.find("%box%")) != std::string::npos;) script.replace(at, 5, box);
    return script;
  }
  // The bytes of the case's file `name` ("" when it cannot be read), and a file written there.
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // The file as two saves of the same choices can be compared: without the configuration signatures, which each
  // save draws anew.
  std::string ReadComparable(const std::string& name) const {
    std::string text = ReadFile(name);
    const std::string signature = "<Signature Id=\"100\"";
    for (size_t at = text.find(signature); at != std::string::npos; at = text.find(signature, at)) {
      const size_t close = text.find('>', at);
      if (close == std::string::npos) break;
      if (text[close - 1] == '/') text.erase(at, close + 1 - at);
      else at = close;
    }
    return text;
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

 private:
  // The drivehost of this build, unless KPL_DRIVEHOST_PROGRAM names another (a release build's, for long local
  // runs of generated cases).
  static std::string BuiltProgram() {
    const char* other = std::getenv("KPL_DRIVEHOST_PROGRAM");
    return other != nullptr && *other != 0 ? std::string(other) : std::string(KPL_BIN_DIR) + "/drivehost";
  }

  static Started StartIn(const std::filesystem::path& folder, const std::string& environment, const std::string& args,
                         const std::string& program) {
    const std::string command = "cd '" + folder.string() + "' && KPL_ROOT='" + (folder / "root").string() +
                                "' KPL_REGISTRY_DIR='" + (folder / "registry").string() + "' " + environment + " '" +
                                program + "' " + args + " 2>&1";
    return Started{popen(command.c_str(), "r")};
  }

  static bool IsEmptyFolder(const std::filesystem::path& folder) {
    std::error_code code;
    return std::filesystem::is_directory(folder, code) && std::filesystem::is_empty(folder, code) && !code;
  }

  // A folder Prepare made, removed when the program ends.
  struct Preparation {
    std::filesystem::path folder;
    bool ok = false;
    ~Preparation() {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  };

  // The first install of this test program: a real `register` into a folder of its own, made at the first case
  // that registers into an empty root, removed when the program ends.
  struct FirstInstall {
    std::filesystem::path folder;
    int code = -1;
    std::string output;
    ~FirstInstall() {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  };

  // `register` into the case's empty root and registry: what it would install there is what it installed into
  // the first install's empty ones, so the case gets a copy of those, file by file (nothing is shared between
  // cases), with the same exit code and output. Installing takes a sanitized process about a second and writes
  // and syncs every library; a copy costs a fraction of that. A failed first install is never copied: each
  // case then runs its own.
  int RegisterFromFirstInstall(std::string* out) {
    static FirstInstall first;
    if (first.folder.empty()) {
      first.folder = std::filesystem::temp_directory_path() / ("drivehost_" + std::to_string(::getpid()) + "_install");
      std::filesystem::remove_all(first.folder);
      std::filesystem::create_directories(first.folder / "root");
      std::filesystem::create_directories(first.folder / "registry");
      first.code = Finish(StartIn(first.folder, std::string(), "register", BuiltProgram()), &first.output);
    }
    if (first.code != 0) return Finish(Start("register"), out);
    for (const char* part : {"root", "registry"})
      CopyKeepingTimes(first.folder / part, folder_ / part);
    if (out != nullptr) {
      *out = first.output;
      // The install's own folder, should the output name it, is the case's.
      const std::string from = first.folder.string(), to = folder_.string();
      for (size_t at = out->find(from); at != std::string::npos; at = out->find(from, at + to.size()))
        out->replace(at, from.size(), to);
    }
    return first.code;
  }
};

}  // namespace host::testing
