// The host library (string servers) installed under a temporary root and registered in the test's registry
// store, a host window, and a properties session whose dialog manager is the host's; the UI driver, the
// platform journal, the trace and the host's call log cleared.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CallLog.h"
#include "host_log_readers.h"
#include "kpl/atl.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"
#include "panels/PropertiesSession.h"

namespace moddef_test {

class HostDialogTest : public ::testing::Test, protected HostLogReaders {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    kpl::test::clearKplLog();
    kpl::test::driver().clear();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Host";
    std::filesystem::create_directories(folder);
    for (const char* file : {"host.dll", "HostPrompts.txt", "HostStrings.txt"})
      std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / file, folder / file);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(kpl::test::callLibraryExport(u"C:\\Program Files\\Host\\host.dll", "DllRegisterServer"), S_OK);
    hostWindow_ = CreateWindowExW(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(hostWindow_, nullptr);
    session_ = host::panels::CPropertiesSession::Create("Drive1", nullptr, hostWindow_, 1033);
    ASSERT_NE(session_, nullptr);
    host::Runtime().log.Clear();
  }
  void TearDown() override {
    kpl::test::driver().clear();
    if (session_ != nullptr) session_->Release();
    if (IsWindow(hostWindow_)) DestroyWindow(hostWindow_);
    CoUninitialize();
    kpl::test::faults().clear();
    kpl::test::useInMemoryRegistry();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
  }

  // The session as the parent component of a module definition dialog.
  IUnknown* ParentComponent() const { return static_cast<IPVParent*>(session_); }
  host::panels::CDialogManager* HostManager() const { return session_->DialogManager(); }

  static size_t HostCalls(const std::string& name) { return host::Runtime().log.Count(name); }
  static size_t TraceCount(const std::u16string& message) {
    const std::vector<std::u16string> messages = TraceMessages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
  }
  // The platform journal's entries of `category` (and `api`, when given).
  static std::vector<kpl::test::JournalEntry> Journal(const std::string& category, const std::string& api = "") {
    std::vector<kpl::test::JournalEntry> entries;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == category && (api.empty() || entry.api == api)) entries.push_back(entry);
    return entries;
  }

  kpl::test::ScopedFileRoot root_;
  HWND hostWindow_ = nullptr;
  host::panels::CPropertiesSession* session_ = nullptr;
};

}  // namespace moddef_test
