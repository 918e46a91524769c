// Failures injected into the registry calls.
#include <functional>

#include "regtest.h"

namespace {

using regtest::RegistryTest;

// Makes registry calls fail on purpose and checks what a caller then sees. SetUp builds one key
// with a value and a child, so that each listed call would succeed without the fault. A test arms
// a fault by function name, makes the call, and compares the return code, last error, journal,
// output handle and a dump of the hive. Faults are counted, so each one must be used up before the
// next call that should work.
class InjectedFaults : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    key_ = Create(HKEY_LOCAL_MACHINE, u"Software\\DrivesKPL");
    ASSERT_EQ(SetText(key_, u"Path", u"C:\\X"), ERROR_SUCCESS);
    Make(key_, u"Child");
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegistryTest::TearDown();
  }
  HKEY key_ = nullptr;
};

TEST_F(InjectedFaults, EachCallReturnsTheInjectedCodeAndChangesNothing) {
  // Taken once, before the first fault: a call that changed the tree would also fail the
  // comparison in the later rows.
  std::string before = kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE);
  HKEY out = reinterpret_cast<HKEY>(0x4321);
  char16_t text[16];
  LONG textSize = sizeof text;
  DWORD size = sizeof text;
  struct Case {
    const char* api;
    std::function<LSTATUS()> call;
  } cases[] = {
      {"RegOpenKeyExW", [&] { return RegOpenKeyExW(key_, u"Child", 0, KEY_READ, &out); }},
      {"RegOpenKeyW", [&] { return RegOpenKeyW(key_, u"Child", &out); }},
      {"RegCreateKeyExW",
       [&] { return RegCreateKeyExW(key_, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr); }},
      {"RegCreateKeyW", [&] { return RegCreateKeyW(key_, u"New", &out); }},
      {"RegQueryValueExW",
       [&] { return RegQueryValueExW(key_, u"Path", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size); }},
      {"RegQueryValueW", [&] { return RegQueryValueW(key_, u"Child", text, &textSize); }},
      {"RegSetValueExW", [&] { return SetText(key_, u"Path", u"changed"); }},
      {"RegSetValueW", [&] { return RegSetValueW(key_, u"Child", REG_SZ, u"changed", 0); }},
      {"RegDeleteKeyW", [&] { return RegDeleteKeyW(key_, u"Child"); }},
      {"RegDeleteValueW", [&] { return RegDeleteValueW(key_, u"Path"); }},
  };
  for (const Case& c : cases) {
    kpl::test::clearJournal();
    // The marker is put back for each row, because a failed open or create sets the handle to
    // null.
    out = reinterpret_cast<HKEY>(0x4321);
    kpl::test::faults().failNext(c.api, 1, E_FAIL, ERROR_CANTOPEN);
    EXPECT_EQ(c.call(), ERROR_CANTOPEN) << c.api;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTOPEN)) << c.api;
    auto journal = kpl::test::journal();
    ASSERT_EQ(journal.size(), 1u) << c.api;
    EXPECT_EQ(journal[0].category, "fault");
    EXPECT_EQ(journal[0].api, c.api);
    // Open and create clear the output handle on failure; the other calls have no such handle, so
    // the marker must survive.
    bool handsOutAKey = std::string(c.api).find("Key") != std::string::npos && std::string(c.api) != "RegDeleteKeyW";
    EXPECT_EQ(out, handsOutAKey ? nullptr : reinterpret_cast<HKEY>(0x4321)) << c.api;
    EXPECT_EQ(kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE), before) << c.api;
  }
  // The fault was used up: the next call goes through.
  EXPECT_EQ(RegOpenKeyExW(key_, u"Child", 0, KEY_READ, &out), ERROR_SUCCESS);
  RegCloseKey(out);
}

TEST_F(InjectedFaults, AFailedCloseIsReportedButReleasesTheHandle) {
  HKEY child = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key_, u"Child", 0, KEY_READ, &child), ERROR_SUCCESS);
  kpl::test::faults().failNext("RegCloseKey", 1, E_FAIL, ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
  DWORD subKeys = 0;
  // The injected code equals the one a dead handle gives, so the close alone proves nothing. This
  // query has no fault armed and shows that the handle is really gone.
  EXPECT_EQ(RegQueryInfoKeyW(child, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);  // nothing left to close
}

TEST_F(InjectedFaults, LastErrorIsLeftAloneWithoutAFault) {
  // Registry calls report through their return value; 1234 is a marker that these ordinary
  // failures must not overwrite.
  SetLastError(1234);
  HKEY out = nullptr;
  DWORD size = 0;
  EXPECT_EQ(RegOpenKeyExW(key_, u"Missing", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key_, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
