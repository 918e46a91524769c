/*
 * Checks reading, setting and expanding environment variables through the Windows calls, where a
 * private table sits in front of the host's environment. Names are matched without regard to case,
 * and certain folder names have values although nothing sets them. The fixture resets the table
 * before and after each test, so a value set in one cannot reach the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "fs_fixture.h"

namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::resetEnvironment(); }
  void TearDown() override { kpl::test::resetEnvironment(); }
  // An unset name and an empty value both come back as an empty string; tests that must tell them
  // apart call the API and check GetLastError. Values must fit in 255 units plus the terminator.
  static std::u16string Get(const char16_t* name) {
    WCHAR buffer[256];
    DWORD n = GetEnvironmentVariableW(name, buffer, 256);
    return n == 0 ? std::u16string() : std::u16string(buffer, n);
  }
};

TEST_F(EnvironmentTest, SpecialNamesAnswerFoldersUnderTheRoot) {
  struct Case { const char16_t* name; std::u16string_view value; } cases[] = {
      {u"SystemRoot", u"C:\\Windows"},      {u"windir", u"C:\\Windows"},
      {u"PROGRAMDATA", u"C:\\ProgramData"}, {u"ProgramData", u"C:\\ProgramData"},
      {u"TEMP", u"C:\\Temp"},               {u"tmp", u"C:\\Temp"},
      {u"ProgramFiles", u"C:\\Program Files"}, {u"USERPROFILE", u"C:\\Users\\User"},
      {u"PUBLIC", u"C:\\Users\\Public"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.name), c.value) << kpl::Utf8FromUtf16(c.name);
}

TEST_F(EnvironmentTest, BufferSizesFollowTheWindowsRule) {
  WCHAR buffer[16];
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buffer, 11), 10u);  // length without the terminator
  EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buffer, 10), 11u);  // short: the size with it
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", nullptr, 0), 11u);
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"KPL_SURELY_UNSET_NAME", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  ASSERT_TRUE(SetEnvironmentVariableW(u"Empty", u""));
  // Zero is ambiguous here, so the last error decides: it must be 0, not the code left by the
  // unset name above.
  EXPECT_EQ(GetEnvironmentVariableW(u"EMPTY", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), 0u);  // set, but empty
}

TEST_F(EnvironmentTest, SettingChangesOnlyOurTable) {
  ASSERT_EQ(setenv("KPL_HOST_VALUE", "from host", 1), 0);
  EXPECT_EQ(Get(u"KPL_HOST_VALUE"), u"from host");
  ASSERT_TRUE(SetEnvironmentVariableW(u"kpl_host_value", u"ours"));
  EXPECT_EQ(Get(u"KPL_HOST_VALUE"), u"ours");
  EXPECT_STREQ(getenv("KPL_HOST_VALUE"), "from host");
  // Null deletes the name. The host still has its value, so the table must remember the deletion.
  ASSERT_TRUE(SetEnvironmentVariableW(u"KPL_HOST_VALUE", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"KPL_HOST_VALUE", nullptr, 0), 0u);  // deleted, not read again
  unsetenv("KPL_HOST_VALUE");

  ASSERT_TRUE(SetEnvironmentVariableW(u"TEMP", u"D:\\Elsewhere"));
  EXPECT_EQ(Get(u"temp"), u"D:\\Elsewhere");
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  kpl::test::resetEnvironment();
  EXPECT_EQ(Get(u"TEMP"), u"C:\\Temp");
}

TEST_F(EnvironmentTest, ExpandReplacesSetNamesOnly) {
  WCHAR buffer[64];
  const WCHAR* source = u"%SystemRoot%\\System32\\%NoSuch%\\100%";
  std::u16string expected = u"C:\\Windows\\System32\\%NoSuch%\\100%";
  EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer, 64), expected.size() + 1);
  EXPECT_EQ(std::u16string(buffer), expected);
  EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer, 5), expected.size() + 1);
  ASSERT_TRUE(SetEnvironmentVariableW(u"A", u"1"));
  // x is not set, so "%x" is copied and the second percent sign opens %A%. The result has 3 units,
  // 4 with the terminator.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%x%A%", buffer, 64), 4u);
  EXPECT_EQ(std::u16string(buffer), u"%x1");
}

}  // namespace
