// The bed of the dialog tests: an in-memory registry and a file root of the test's own, COM, the drive
// database stand-in installed and registered with its database and schema managers, a recording drive model,
// the plug-in's English resources attached to the executable and a window standing for the page. A dialog runs
// modally on the test's thread; `act` is the user, run once when the dialog shows (message boxes are answered
// by `boxAnswer`); a dialog still open after it is cancelled, and the test learns so.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/kpltest.h"
#include "kpl/res/testing.h"
#include "kpl/test/driver.h"
#include "kpl/test/files.h"
#include "kpl/test/grid_view.h"
#include "panels/testing/RecordingDriveModule.h"
#include "TraceFolder.h"

namespace selection_test {

inline constexpr char16_t kSelectionServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

class SelectionBed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(kpl::test::callLibraryExport(kSelectionServerPath, "DllRegisterServer"), S_OK);
    control_ = std::make_unique<drivedb::test::ControlHandle>();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    ASSERT_EQ((*control_)->DataError(), "");
    ASSERT_EQ(schemaManager_.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
    ASSERT_EQ(dbManager_.CoCreateInstance(CLSID_QXDriveDBManager), S_OK);
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("selection_testsENU.dll")));
    page_ = CreateWindowExW(0, u"STATIC", u"Drive page", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_, nullptr);
    kpl::test::driver().clear();
    kpl::test::driver().install([this](kpl::test::Session& session) { Handle(session); });
  }
  void TearDown() override {
    kpl::test::driver().clear();
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    if (page_ != nullptr) DestroyWindow(page_);
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    dbManager_.Release();
    schemaManager_.Release();
    control_.reset();
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
  }

  drivedb::test::Control& control() { return **control_; }
  CWnd* Page() { return CWnd::FromHandle(page_); }

  // A new offline instance of a device of brand 1, language 0.
  LONG Device(LONG family, LONG config, LONG major, LONG minor) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si), S_OK);
    return si;
  }

  // Tracing on, at level 3, into C:\Trace\Components.
  void TraceOn() {
    ASSERT_TRUE(test_trace::UseTraceFolder());
    g_nDebugLogLevel = 3;
    g_bDumpDebugData = 1;
  }
  // The trace written so far (ASCII part), tracing then off.
  std::string TraceText() {
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    std::ifstream in(root_.path() + "/C/Trace/Components/Dump_TarnwickSelectionTest.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i + 1] == 0) text += bytes[i];
    return text;
  }
  // Every text of the drive database stand-in's call log, inputs and outputs.
  std::string ServerLogText() {
    std::string text;
    for (const drivedb::test::CallRecord& call : control().Calls()) {
      text += call.operation + "(";
      for (const std::string& input : call.inputs) text += input + ",";
      text += ") ";
      for (const std::string& output : call.outputs) text += output + ",";
      text += "\n";
    }
    return text;
  }
  // The next dialog gets its own user turn.
  void ResetActed() { acted_ = false; }
  int Beeps() {
    int beeps = 0;
    for (const auto& entry : kpl::test::driver().journal())
      if (entry.api == "MessageBeep") ++beeps;
    return beeps;
  }

  // The user's turn: `act` once, then a dialog still open is cancelled.
  std::function<void(kpl::test::Session&)> act_;
  int boxAnswer_ = IDNO;
  std::vector<std::u16string> boxes_;
  bool stayedOpen_ = false;

  kpl::test::ScopedFileRoot root_;
  std::unique_ptr<drivedb::test::ControlHandle> control_;
  CComPtr<IQXDriveSchemaManager> schemaManager_;
  CComPtr<IQXDriveDBManager> dbManager_;
  host::panels::testing::RecordingDriveModule model_;
  CWinApp app_{u"Tarnwick", AfxGetModuleState()};
  HWND page_ = nullptr;

 private:
  void Handle(kpl::test::Session& session) {
    if (session.info().kind == kpl::test::ModalKind::MessageBox) {
      boxes_.push_back(session.info().text);
      session.answer(boxAnswer_);
      return;
    }
    if (acted_) {
      stayedOpen_ = true;
      session.answer(IDCANCEL);
      return;
    }
    acted_ = true;
    if (act_) act_(session);
  }
  bool acted_ = false;
};

}  // namespace selection_test
