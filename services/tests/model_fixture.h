// The drive model bound to the real drive database server stand-in: the server installed under a temporary
// root and registered in a temporary registry, its control channel reset, a fake host module to bind to, and
// the model made on demand. Tests of the model that need a working server derive their fixture from this one.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "PVComponents/TraceLog.h"
#include "kpl/kpltest.h"
#include "cstring_utf8.h"
#include "model/DriveInterface.h"
#include "model_host_fakes.h"
#include "TraceFolder.h"

namespace model_test {

// The port of the standard drive's communication adapter.
inline constexpr int kAdapterPort = 5;

inline constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

inline HRESULT CallServerExport(const char* name) { return kpl::test::callLibraryExport(kServerPath, name); }

class BoundModelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallServerExport("DllRegisterServer"), S_OK);
    control_ = std::make_unique<drivedb::test::ControlHandle>();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    ASSERT_EQ(control().DataError(), "");
  }
  void TearDown() override {
    // Tracing ends first: a trace file left open would catch the next test's lines under this test's root.
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    model_.reset();
    if (control_ && *control_) {
      EXPECT_EQ(control().LiveObjects(), 0) << "server objects left unreleased";
    }
    control_.reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  drivedb::test::Control& control() { return **control_; }

  // The plug-in's trace file switched on for the test at a level, into "C:\Trace\Components" under the test's
  // root; TearDown switches it off.
  void TraceToFile(int level = 3) {
    CloseTraceLogFiles();
    ASSERT_TRUE(test_trace::UseTraceFolder());
    g_nDebugLogLevel = level;
    g_bDumpDebugData = 1;
  }
  // The trace written so far (the file is UTF-16LE; the traces checked are ASCII).
  std::string TraceText() {
    CloseTraceLogFiles();
    std::ifstream in(root_.path() + "/C/Trace/Components/Dump_Olbrecht.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i + 1] == 0) text += bytes[i];
    return text;
  }

  // A model bound to the module, with its server objects.
  CDriveInterface& BoundModel() {
    model_ = std::make_unique<CDriveInterface>();
    EXPECT_EQ(model_->SetIModule(module.Module()), 1);
    return *model_;
  }

  // A new drive instance of the standard drive (family 20, config 0, revision 3.1, English).
  LONG NewStandardDrive(CDriveInterface& model) {
    LONG host = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 0, 0, 3, 1, &host), S_OK);
    return host;
  }

  LONG PortInstance(CDriveInterface& model, LONG host, LONG port) {
    LONG si = -1;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, port, &si), S_OK);
    return si;
  }

  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<drivedb::test::ControlHandle> control_;
  model_fakes::FakeDriveModule module;
  std::unique_ptr<CDriveInterface> model_;
};

}  // namespace model_test
