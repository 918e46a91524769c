// The ATL test server installed under a temporary file root and registered by its own DllRegisterServer, with
// an in-memory registry and the thread in an apartment.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "atl_server/atl_server.h"
#include "kpl/kpltest.h"

namespace atltest {

inline constexpr char16_t kServerPath[] = u"C:\\Program Files\\Kpl Tests\\AtlTestServer.dll";

// Calls one of the server's registration exports the way a registration tool does.
inline HRESULT CallServerExport(const char* name) { return kpl::test::callLibraryExport(kServerPath, name); }

class AtlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    const std::filesystem::path folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Kpl Tests";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/AtlTestServer.dll", folder / "AtlTestServer.dll");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    if (registerServer_) {
      ASSERT_EQ(CallServerExport("DllRegisterServer"), S_OK);
    }
  }
  void TearDown() override {
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  bool registerServer_ = true;
  kpl::test::ScopedFileRoot root_;
};

}  // namespace atltest
