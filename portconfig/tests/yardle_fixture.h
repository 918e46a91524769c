// Yardle.dll installed under a file root of the test's own (with the tests' German bundle as YardleDEU.dll), an
// in-memory registry, COM and the host's call log and fault table on this thread.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "CallLog.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"
#include "panels/testing/InstalledPlugIn.h"
#include "TraceFolder.h"

namespace yardle_test {

inline constexpr CLSID kPageClass = kpl::com::GuidLiteral("{60BA0A58-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr char16_t kProfileKey[] =
    u"Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Yardle\\Settings";

class YardleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearJournal();
    kpl::test::clearKplLog();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_TRUE(plugIn_.Install());
  }
  void TearDown() override {
    plugIn_.Unload();
    CoUninitialize();
    kpl::test::useInMemoryRegistry();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
  }

  // A value of the plug-in's profile, or nothing when it is not there.
  static std::optional<DWORD> ProfileValue(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
  }
  static void SetProfileValue(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The trace files go to C:\Trace\Components.
  static void SetTraceFolder() {
    ASSERT_TRUE(test_trace::UseTraceFolder());
  }
  // The trace file as text (UTF-16 read as its code units), or nothing when there is none.
  std::optional<std::u16string> TraceFile() const {
    std::ifstream in(root_.path() + "/C/Trace/Components/Dump_Yardle.txt", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
  }

  kpl::test::ScopedFileRoot root_;
  host::panels::testing::InstalledPlugIn plugIn_{KPL_BIN_DIR, "Yardle", {{"YardleTestDEU.dll", "YardleDEU.dll"}}};
};

}  // namespace yardle_test
