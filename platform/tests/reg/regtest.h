// Helpers shared by the registry tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kpl/kpltest.h"

namespace regtest {

// A fresh folder under the temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kpl-reg-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each test starts with an empty in-memory registry, no pending faults and an empty journal.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    kpl::test::clearJournal();
  }
  void TearDown() override { kpl::test::useInMemoryRegistry(); }

  HKEY Create(HKEY parent, const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << "creating a key";
    return key;
  }
  // Creates (or opens) the key and closes it again.
  void Make(HKEY parent, const char16_t* path) { EXPECT_EQ(RegCloseKey(Create(parent, path)), ERROR_SUCCESS); }

  static LSTATUS SetText(HKEY key, const char16_t* name, std::u16string_view text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>((text.size() + 1) * 2));
  }
  static LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // The text of a value, or "<error N>".
  static std::u16string Text(HKEY key, const char16_t* name) {
    char16_t buffer[512] = {};
    DWORD size = sizeof buffer - 2, type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS) {
      std::string text = "<error " + std::to_string(status) + ">";
      return std::u16string(text.begin(), text.end());
    }
    return std::u16string(buffer);
  }
  // The text of a value of the key at `path`, opened for the read.
  static std::u16string TextAt(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
      std::string text = "<open error " + std::to_string(status) + ">";
      return std::u16string(text.begin(), text.end());
    }
    std::u16string text = Text(key, name);
    RegCloseKey(key);
    return text;
  }
  static std::vector<std::u16string> SubkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }
};

// A registry in a temporary folder.
class PersistentRegistryTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_FALSE(folder_.path().empty());
    kpl::test::useRegistryDir(folder_.path());
  }
  // What a process started now would see.
  void Restart() { kpl::test::useRegistryDir(folder_.path()); }
  TempFolder folder_;
};

}  // namespace regtest
