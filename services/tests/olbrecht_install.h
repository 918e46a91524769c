// The services plug-in installed under a temporary root (with its English resource library) and the registry
// in memory, so that a test can register it and create its class by class id.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "kpl/atl.h"
#include "kpl/kpltest.h"

namespace olbrecht_test {

inline constexpr char16_t kPluginPath[] = u"C:\\Program Files\\Drives\\Olbrecht.dll";

// Calls one of the plug-in's HRESULT exports without arguments (the library stays loaded for the call only).
inline HRESULT CallExport(const char* name) { return kpl::test::callLibraryExport(kPluginPath, name); }

class InstalledPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    folder_ = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Drives";
    std::filesystem::create_directories(folder_);
    for (const char* file : {"Olbrecht.dll", "OlbrechtENU.dll"}) {
      if (!withEnglishResources_ && std::string(file) == "OlbrechtENU.dll") continue;
      std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, folder_ / file);
    }
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  bool withEnglishResources_ = true;
  kpl::test::ScopedFileRoot root_;
  std::filesystem::path folder_;
};

// Installed and registered.
class RegisteredPlugin : public InstalledPlugin {
 protected:
  void SetUp() override {
    InstalledPlugin::SetUp();
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  }
};

}  // namespace olbrecht_test
