// The in-process tests of the module definition plug-in: an application object of the test's own (a
// CKplModDefWinApp), the test's texts attached to the executable, a file root with a registry in memory, COM,
// the host's call log on this thread, and the plug-in's trace file captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "CallLog.h"
#include "ModDefCore/ModDefWinApp.h"
#include "PVComponents/TraceLog.h"
#include "kpl/kpltest.h"

namespace quenmoor_test {

// The test's application object: the plug-in's application base with its protected state in reach.
class TestApp : public CKplModDefWinApp {
 public:
  void StoreHelp(const CString& path, int id) {
    m_csModuleSpecificHelpFile = path;
    m_nHelpContextId = id;
    m_bModuleSpecificHelpAvailable = true;
  }
  void ForgetHelp() {
    m_csModuleSpecificHelpFile.Empty();
    m_nHelpContextId = 0;
    m_bModuleSpecificHelpAvailable = false;
  }
};
TestApp& App();

// The plug-in's trace file, switched on at level 3 under the file root `root` ("C:\Trace\Components").
class PluginTrace {
 public:
  explicit PluginTrace(std::string root) : m_root(std::move(root)) {
    HKEY key = nullptr;
    const std::u16string folder = u"C:\\Trace";
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire\\Common", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * 2));
    RegCloseKey(key);
    std::filesystem::create_directories(std::filesystem::path(m_root) / "C" / "Trace" / "Components");
    CloseTraceLogFiles();
    g_bDumpDebugData = 1;
    g_nDebugLogLevel = 3;
  }
  ~PluginTrace() {
    CloseTraceLogFiles();
    g_bDumpDebugData = 0;
  }
  PluginTrace(const PluginTrace&) = delete;
  PluginTrace& operator=(const PluginTrace&) = delete;

  std::u16string Text() const {
    CloseTraceLogFiles();
    std::ifstream in(std::filesystem::path(m_root) / "C" / "Trace" / "Components" / "Dump_TarnwickModeDefDlg.txt",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
  }
  bool Has(std::u16string_view text) const { return Text().find(text) != std::u16string::npos; }

 private:
  std::string m_root;
};

// The test application's profile under a registry key of its own while it lives (the application has none).
// It lives in the test's namespace, shared by the tests of the dialogs' settings.
class ScopedProfile {
 public:
  ScopedProfile() {
    App().SetRegistryKey(u"Test Profiles");
    if (App().m_pszAppName == nullptr && App().m_pszProfileName == nullptr) {
      static constexpr char16_t kName[] = u"Quenmoor tests";
      auto* name = static_cast<char16_t*>(malloc(sizeof kName));
      memcpy(name, kName, sizeof kName);
      App().m_pszProfileName = name;
      m_ownsName = true;
    }
  }
  ~ScopedProfile() {
    free(const_cast<WCHAR*>(App().m_pszRegistryKey));
    App().m_pszRegistryKey = nullptr;
    if (m_ownsName) {
      free(const_cast<WCHAR*>(App().m_pszProfileName));
      App().m_pszProfileName = nullptr;
    }
  }
  ScopedProfile(const ScopedProfile&) = delete;
  ScopedProfile& operator=(const ScopedProfile&) = delete;

 private:
  bool m_ownsName = false;
};

// The application's name, which message boxes without a caption of their own show, while it lives.
class ScopedAppName {
 public:
  ScopedAppName() : m_previous(AfxGetStaticModuleState()->m_lpszCurrentAppName) {
    if (m_previous == nullptr) AfxGetStaticModuleState()->m_lpszCurrentAppName = u"Quenmoor tests";
  }
  ~ScopedAppName() { AfxGetStaticModuleState()->m_lpszCurrentAppName = m_previous; }
  ScopedAppName(const ScopedAppName&) = delete;
  ScopedAppName& operator=(const ScopedAppName&) = delete;

 private:
  LPCWSTR m_previous;
};

class QuenmoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    kpl::test::driver().clear();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("moddef_testsENU.dll")));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    App().ForgetHelp();
    trace_.emplace(root_.path());
  }
  void TearDown() override {
    trace_.reset();
    kpl::test::driver().clear();
    CoUninitialize();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    kpl::test::useInMemoryRegistry();
  }

  // An empty file at a Windows path below the file root.
  void CreateFile(const std::string& windowsPath) const {
    std::string posix = windowsPath;
    for (char& c : posix) c = c == '\\' ? '/' : c;
    const std::filesystem::path path = std::filesystem::path(root_.path()) / posix.substr(0, 1) / posix.substr(3);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "help";
  }
  bool Traced(std::u16string_view text) const { return trace_->Has(text); }

  kpl::test::ScopedFileRoot root_;
  // The test runs as the plug-in's code does: in the executable's own module state, whose application object
  // is the test's.
  AFX_MAINTAIN_STATE2 moduleState_{AfxGetStaticModuleState()};

  std::optional<PluginTrace> trace_;
};

}  // namespace quenmoor_test
