// The server library installed under a temporary root with its data files, registered by its own
// DllRegisterServer, with the test control of its state.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/atl.h"
#include "kpl/kpltest.h"

namespace drivedb::testing {

// Installs the server library into a temporary root for each test and registers it in an in-memory
// registry. SetUp lays out the files, starts COM, registers through the library's own export and
// opens the control handle; TearDown looks for leftover objects and broken invariants before it
// lets go of these. A derived fixture runs the base SetUp first and the base TearDown last,
// because creating objects needs the registration and the leak check needs them released.
inline constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

inline HRESULT CallServerExport(const char* name) { return kpl::test::callLibraryExport(kServerPath, name); }

// Takes ownership of the BSTR and frees it after the conversion, so the caller must not use or
// free it again.
inline std::string Text(BSTR text) {
  std::string result = kpl::Utf8FromUtf16(kpl::com::BstrView(text));
  SysFreeString(text);
  return result;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    folder_ = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(test::InstallServer(KPL_BIN_DIR, folder_));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallServerExport("DllRegisterServer"), S_OK);
    control_ = std::make_unique<test::ControlHandle>();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
  }
  void TearDown() override {
    if (control_ && *control_) {
      EXPECT_EQ((*control_)->LiveObjects(), 0) << "objects left unreleased";
      EXPECT_EQ((*control_)->CheckInvariants(), std::vector<std::string>{});
    }
    // The handle is dropped while COM is still initialised, before unused libraries are unloaded.
    control_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  test::Control& control() { return **control_; }

  // A failed creation is a non-fatal failure and yields a null pointer, so callers that go on to
  // use the object check it first, as ManagersTest does.
  template <class Interface>
  CComPtr<Interface> Make(const CLSID& clsid) {
    CComPtr<Interface> object;
    EXPECT_EQ(object.CoCreateInstance(clsid, nullptr, CLSCTX_ALL), S_OK);
    return object;
  }

  kpl::test::ScopedFileRoot root_;
  std::filesystem::path folder_;
  std::unique_ptr<test::ControlHandle> control_;
};

// The schema manager and the database manager, made for every test and released before the server's checks.
class ManagersTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    schema_ = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    manager_ = Make<IQXDriveDBManager>(CLSID_QXDriveDBManager);
    ASSERT_TRUE(schema_ && manager_);
  }
  void TearDown() override {
    schema_.Release();
    manager_.Release();
    ServerTest::TearDown();
  }

  CComPtr<IQXDriveSchemaManager> schema_;
  CComPtr<IQXDriveDBManager> manager_;
};

}  // namespace drivedb::testing
