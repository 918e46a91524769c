// The platform calls the configuration reads: the process facts and the narrow registry forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kpl/kpltest.h"

namespace {

// The command line, debugger flag and priority class set here hold for the whole process, so they
// are put back after each test. Otherwise a later test would see the values of an earlier one.
class ProcessFacts : public ::testing::Test {
 protected:
  void TearDown() override {
    kpl::test::useRealCommandLine();
    kpl::test::setDebuggerPresent(false);
    kpl::test::setPriorityClass(NORMAL_PRIORITY_CLASS);
  }
};

TEST_F(ProcessFacts, TheRealCommandLineStartsWithTheProgram) {
  const std::u16string line = GetCommandLineW();
  EXPECT_NE(line.find(u"directcomm_tests"), std::u16string::npos);
  EXPECT_NE(std::string(GetCommandLineA()).find("directcomm_tests"), std::string::npos);
}

// Callers may keep the pointer they were given, as with the real Windows calls. A new command line
// must therefore not overwrite or free the earlier texts, in either the narrow or the wide form.
TEST_F(ProcessFacts, TestsSetTheCommandLineAndEarlierTextsStayValid) {
  kpl::test::setCommandLine(u"host.exe -m5000");
  const char* first = GetCommandLineA();
  const WCHAR* firstWide = GetCommandLineW();
  kpl::test::setCommandLine(u"host.exe \u00e9t\u00e9");
  EXPECT_STREQ(first, "host.exe -m5000");
  EXPECT_EQ(std::u16string(firstWide), u"host.exe -m5000");
  // Each accented letter is the single byte 0xE9 here, where UTF-8 would need two. The hex escape
  // ends before the t because that is not a hex digit; a following letter from a to f would be
  // read as part of it.
  EXPECT_STREQ(GetCommandLineA(), "host.exe \xe9t\xe9") << "the ANSI code page";
}

TEST_F(ProcessFacts, DebuggerAndPriorityClass) {
  EXPECT_EQ(IsDebuggerPresent(), FALSE);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
  kpl::test::setDebuggerPresent(true);
  kpl::test::setPriorityClass(REALTIME_PRIORITY_CLASS);
  EXPECT_EQ(IsDebuggerPresent(), TRUE);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), REALTIME_PRIORITY_CLASS);
  // Clearing the last error first proves that the code checked below was set by the failing call.
  SetLastError(0);
  // The handle value 42 is not the current process, so the call must return 0 and not the class
  // set above.
  EXPECT_EQ(GetPriorityClass(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(42))), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ProcessFacts, ComputerAndUserNamesAskForTheirSize) {
  // Room for one character holds only the terminator, so the call fails and puts the size it needs
  // into the same variable.
  DWORD size = 1;
  WCHAR name[64];
  EXPECT_EQ(GetComputerNameW(name, &size), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  const DWORD needed = size;
  ASSERT_LE(needed, MAX_COMPUTERNAME_LENGTH + 1u);
  size = 64;
  ASSERT_EQ(GetComputerNameW(name, &size), TRUE);
  // The size has two meanings: with the terminator on failure, without it on success. A name of 4
  // letters asks for 5 and then reports 4.
  EXPECT_EQ(size + 1, needed) << "the length without terminator";
  // The computer name must come back without lower-case ASCII letters.
  for (DWORD i = 0; i < size; ++i) EXPECT_FALSE(name[i] >= u'a' && name[i] <= u'z');

  size = 0;
  // A null buffer goes with size 0, so this call only asks for the size.
  EXPECT_EQ(GetUserNameW(nullptr, &size), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  const DWORD userNeeded = size;
  size = 64;
  ASSERT_EQ(GetUserNameW(name, &size), TRUE);
  // Unlike the computer name, the user name's size includes the terminator on success as well, so
  // both calls give the same number.
  EXPECT_EQ(size, userNeeded) << "the characters written with the terminator";
}

// The in-memory registry is chosen before each test makes its first registry call, so the keys the
// tests create do not depend on the machine's own.
class NarrowRegistry : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::useInMemoryRegistry(); }
};

// Key name, value name and text are written through the narrow calls, read back through the wide
// ones and then through the narrow ones again. A conversion that is wrong in the same way in both
// directions would pass a narrow round trip, but not the wide check in the middle.
TEST_F(NarrowRegistry, TextsGoThroughTheAnsiCodePage) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Caf\xe9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const char text[] = "na\xefve";
  // sizeof counts the terminator, so 6 bytes are stored for the five letters. Reading the text
  // back as a string relies on that terminator.
  ASSERT_EQ(RegSetValueExA(key, "N\xe4me", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  const DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // The wide side sees UTF-16.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Caf\u00e9", 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR wide[16] = {};
  // Registry sizes are in bytes for the wide calls too: 16 characters make 32.
  DWORD size = sizeof wide;
  ASSERT_EQ(RegQueryValueExW(key, u"N\u00e4me", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"na\u00efve");
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Caf\xe9", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  size = 0;
  // Without a data buffer the query succeeds and reports type and size. The size must be that of
  // the narrow text, 6, and not the 12 bytes of its UTF-16 form.
  EXPECT_EQ(RegQueryValueExA(key, "N\xe4me", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text) << "bytes of the ANSI text with its terminator";
  char narrow[16];
  // Three bytes are too few for the text. The call must report this and still give the full 6, so
  // that a caller can allocate and ask again.
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "N\xe4me", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  // The size is overwritten by each query, so it has to be set to the buffer's room again before
  // the next one.
  size = sizeof narrow;
  EXPECT_EQ(RegQueryValueExA(key, "N\xe4me", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(narrow, text);
  DWORD read = 0;
  size = sizeof read;
  // Only texts go through the code page; a number's four bytes must come back unchanged.
  EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read, number);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(NarrowRegistry, OwnFaultNamesAndMissingKeys) {
  // The handle starts with a value that is not null, so the check below proves that a failed open
  // clears it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // A fault is registered under the name of the narrow call itself, and the error code given here
  // is what the next such call returns. If the narrow form answered only to the wide call's name,
  // this fault would not take effect.
  kpl::test::faults().failNext("RegOpenKeyExA", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
  kpl::test::faults().failNext("RegCreateKeyExA", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
}

}  // namespace
