// The host stand-in's library installed under a temporary root and registered, so that its type library
// PSINTERFACESLib (which describes the host's events) is found by the extension's sinks.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kpl/atl.h"
#include "kpl/kpltest.h"

namespace olbrecht_test {

// Copies host.dll under `root` (the file root of the test) and runs its registration.
inline void InstallHostLibrary(const std::string& root) {
  const auto folder = std::filesystem::path(root) / "C" / "Program Files" / "Host";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / "host.dll", folder / "host.dll");
  HMODULE host = LoadLibraryW(u"C:\\Program Files\\Host\\host.dll");
  ASSERT_NE(host, nullptr);
  auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  EXPECT_EQ(registerServer(), S_OK);
  FreeLibrary(host);
}

class WithHostTypeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::clearKplLog();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_NO_FATAL_FAILURE(InstallHostLibrary(root_.path()));
  }
  void TearDown() override {
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  kpl::test::ScopedFileRoot root_;
};

}  // namespace olbrecht_test
