// A fresh file root and registry per test, the stand-in deliverables copied under the root, and helpers to
// bind their exports and read what their application objects reported.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kpl/afx.h"
#include "kpl/kpltest.h"

class ModuleTest : public ::testing::Test {
 protected:
  static constexpr const char* kTestFolder = "C/Program Files/Kpl Tests";

  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useRegistryDir(root_.path() + "/registry");
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    kpl::dl::SetHostExecutable(u"");
    kpl::dl::SetInstallFolder(u"");
  }
  void TearDown() override {
    kpl::test::useInMemoryRegistry();
    kpl::dl::SetHostExecutable(u"");
    kpl::dl::SetInstallFolder(u"");
  }

  // Copies a file of the build folder to `folder` (relative to the root, created when missing) under the
  // name `as`; answers the copy's Windows-form path.
  std::u16string Install(const std::string& file, const std::string& folder = kTestFolder, std::string as = "") {
    if (as.empty()) as = file;
    std::filesystem::create_directories(root_.path() + "/" + folder);
    std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/" + file, root_.path() + "/" + folder + "/" + as,
                               std::filesystem::copy_options::overwrite_existing);
    std::u16string windows = kpl::Utf16FromUtf8(folder);
    windows.insert(1, u":");
    for (char16_t& c : windows)
      if (c == u'/') c = u'\\';
    return windows + u"\\" + kpl::Utf16FromUtf8(as);
  }

  template <class Function>
  static Function Bind(HMODULE module, const char* name) {
    FARPROC address = GetProcAddress(module, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
  }

  // "InitInstance ModProbeA", ... as the probes' application objects journaled them.
  static std::vector<std::string> AppEvents() {
    std::vector<std::string> events;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == "probe") events.push_back(entry.api + " " + kpl::Utf8FromUtf16(entry.text));
    return events;
  }

  static std::u16string FileNameOf(HMODULE module) {
    WCHAR buffer[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH + 1);
    return std::u16string(buffer, length);
  }

  kpl::test::ScopedFileRoot root_;
};
