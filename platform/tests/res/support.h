// Shared helpers of the resource tests: temporary folders, running kplrc, hand-assembled bytes, and a built-in
// test module that answers with chosen resources.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kpl/kpltest.h"
#include "kpl/res/res.h"
#include "kpl/res/testing.h"
#include "sys/modules.h"

// POSIX leaves the declaration of this variable to the program; RunKplrc hands it to posix_spawn
// so that kplrc inherits the environment of the test.
extern char** environ;

namespace restest {

using Bytes = std::vector<uint8_t>;

// A fresh folder removed with the object.
class TempDir {
 public:
  // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable string.
  // If it fails, path_ stays empty.
  TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kplres-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    // An empty path means that no folder was made, so nothing is removed. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}
inline void WriteFile(const std::string& path, const Bytes& bytes) { WriteFile(path, std::string(bytes.begin(), bytes.end())); }
// A file that cannot be opened reads as an empty string, not as an error.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// exitCode keeps -1 when the process could not be started, and gets -1 when a signal ended it, so
// 0 always means a normal, successful exit.
struct RunResult {
  int exitCode = -1;
  std::string errors;  // standard error
};

// Runs kplrc with `args`, standard error captured.
inline RunResult RunKplrc(const std::vector<std::string>& args, const TempDir& dir) {
  const std::string errorsPath = dir / "kplrc.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is opened in the child only. O_TRUNC drops the messages of an earlier run that
  // used the same folder.
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all{KPLRC_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must not change from here until the spawn. The
  // closing null pointer marks the end of the list.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, KPLRC_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waiting for the exit comes before ReadFile below, so the captured messages are complete.
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.errors = ReadFile(errorsPath);
  return result;
}

// Compiles one source text (saved as <dir>/<name>) into a bundle file; fails the test on errors.
inline std::string CompileBundle(const TempDir& dir, const std::string& source, const std::string& name = "test.kplrc") {
  WriteFile(dir / name, source);
  // The default name gives "test.kplrc.dll". A second call with the same folder and name
  // overwrites both the source and the bundle.
  const std::string output = dir / (name + ".dll");
  RunResult run = RunKplrc({"bundle", "-o", output, dir / name}, dir);
  // EXPECT is used because gtest's ASSERT macros cannot return from a function with a result; the
  // path is therefore returned even after a failed run.
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  return output;
}

inline std::shared_ptr<kpl::res::Bundle> CompileAndRead(const TempDir& dir, const std::string& source) {
  std::string error;
  auto bundle = kpl::res::ReadBundleFile(CompileBundle(dir, source), &error);
  EXPECT_NE(bundle, nullptr) << error;
  return bundle;
}

// Little-endian bytes assembled by hand: numbers of a given width and UTF-16 texts.
class Assembler {
 public:
  Assembler& u8(uint8_t v) { bytes_.push_back(v); return *this; }
  // The low byte goes first: u16(0x0409) appends 09 04. The wider and signed forms all build on
  // this one, so the order is decided here.
  Assembler& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Assembler& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Assembler& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
  Assembler& text(std::u16string_view s) {  // with the NUL terminator
    for (char16_t c : s) u16(c);
    return u16(0);
  }
  // Pads to a multiple of four counted from the first assembled byte, for example from 38 to 40.
  Assembler& pad4() {
    while (bytes_.size() % 4 != 0) u8(0);
    return *this;
  }
  Assembler& raw(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline uint16_t U16At(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
// The upper half is widened before the shift, so a value with its top bit set does not shift into
// the sign of an int. The caller must make sure that four bytes are there.
inline uint32_t U32At(const uint8_t* p, size_t at) { return U16At(p, at) | static_cast<uint32_t>(U16At(p, at + 2)) << 16; }

// A built-in module "kplrestest.dll", loaded, whose resources a test chooses.
class TestModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name must be registered before LoadLibraryW can find it.
    kpl::dl::RegisterPseudoModule(u"kplrestest.dll", {});
    module_ = LoadLibraryW(u"kplrestest.dll");
    ASSERT_NE(module_, nullptr);
    // Faults and journal are shared by the whole process, so what an earlier test left there is
    // dropped.
    kpl::test::faults().clear();
    kpl::test::clearJournal();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the bundle goes while the handle is still valid, and the name goes
    // after the module is freed.
    kpl::test::detachBundle(module_);
    FreeLibrary(module_);
    kpl::dl::UnregisterPseudoModule(u"kplrestest.dll");
    kpl::test::faults().clear();
  }
  void Attach(std::shared_ptr<kpl::res::Bundle> bundle) { kpl::test::attachBundle(module_, std::move(bundle)); }
  void AttachSource(const std::string& source) { Attach(CompileAndRead(dir_, source)); }

  TempDir dir_;
  HMODULE module_ = nullptr;
};

}  // namespace restest
