/*
 * Checks the application object: its profile storage in the registry, its name and help path, and
 * its registration with the module. The fixture gives each test an application with a registry key
 * already set, so profile calls go to Software, then that key, then the application name, then the
 * section. Values are written through the application or, to get types and texts it would not
 * write itself, straight into the section's key. The later tests build applications of their own,
 * since a missing registry key, attachment and destruction need a different starting point.
 */
#include <cstdlib>
#include <cstring>

#include "module_fixture.h"

namespace {

class AppTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // Without this call the profile functions store nothing and answer their defaults, as the test
    // with the plain application shows.
    app_.SetRegistryKey(u"Corvane Test\\Profiles");
  }

  // Writes a raw value into the application's "Settings" section.
  void PutRaw(const char16_t* entry, DWORD type, const void* data, DWORD size) {
    // The key is opened for the caller, who has to close it.
    HKEY key = app_.GetSectionKey(u"Settings");
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(RegSetValueExW(key, entry, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void PutText(const char16_t* entry, std::u16string text) {
    // The registry counts bytes including the terminator: "60" is (2 + 1) * 2 = 6.
    PutRaw(entry, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
  }

  // The name given here becomes the last part of the profile path, before the section.
  CWinApp app_{u"Tarnwick"};
};

TEST_F(AppTest, ProfileNumbersAreDwordsOrDecimalTexts) {
  const DWORD dword = 0xFFFFFFF6;
  PutRaw(u"Dword", REG_DWORD, &dword, 4);
  // Four bytes that would read as 5, but the type is not REG_DWORD, so the default is expected.
  PutRaw(u"Binary", REG_BINARY, "\x05\x00\x00\x00", 4);
  // The default 77 marks a refused value. Decimal text may have a sign and blanks around it, and
  // -2 wraps to 0xFFFFFFFE. The limit is 32 bits: 4294967295 is taken and 4294967296 refused. Hex
  // or trailing letters refuse the whole text rather than giving the digits before them.
  struct Case {
    const char16_t* entry;
    const char16_t* text;  // null: the value was written above
    UINT expected;
  } cases[] = {
      {u"Dword", nullptr, 0xFFFFFFF6},    {u"Binary", nullptr, 77},         {u"Missing", nullptr, 77},
      {u"Decimal", u"1031", 1031},        {u"Negative", u"-2", 0xFFFFFFFE}, {u"Blanks", u" 60 ", 60},
      {u"Plus", u"+5", 5},                {u"Hex", u"0x10", 77},            {u"Word", u"ten", 77},
      {u"Empty", u"", 77},                {u"Trailing", u"12a", 77},        {u"TooLarge", u"4294967296", 77},
      {u"Largest", u"4294967295", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    if (c.text != nullptr) PutText(c.entry, c.text);
    EXPECT_EQ(app_.GetProfileInt(u"Settings", c.entry, 77), c.expected) << kpl::Utf8FromUtf16(c.entry);
  }
}

TEST_F(AppTest, ProfileLivesUnderTheRegistryKeyAndApplicationName) {
  EXPECT_EQ(app_.GetProfileInt(u"DrivePage", u"CommLossTimeoutSec", 60), 60u);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, u"Software\\Corvane Test"), "");  // reading creates nothing
  EXPECT_TRUE(app_.WriteProfileInt(u"DrivePage", u"CommLossTimeoutSec", 60));
  EXPECT_TRUE(app_.WriteProfileString(u"DrivePage", u"Title", u"Drive"));
  // The dump shows the full path and the stored types: 60 appears as a DWORD, 0x3C, not as text.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, u"Software\\Corvane Test\\Profiles\\Tarnwick"),
            "HKEY_CURRENT_USER\\Software\\Corvane Test\\Profiles\\Tarnwick\n"
            "HKEY_CURRENT_USER\\Software\\Corvane Test\\Profiles\\Tarnwick\\DrivePage\n"
            "  \"CommLossTimeoutSec\" = REG_DWORD 0x0000003C\n"
            "  \"Title\" = REG_SZ \"Drive\"\n");
  EXPECT_EQ(app_.GetProfileString(u"DrivePage", u"Title"), CString(u"Drive"));
  // The entry exists but holds a number, and a number is not converted to text: the default comes
  // back.
  EXPECT_EQ(app_.GetProfileString(u"DrivePage", u"CommLossTimeoutSec", u"text only"), CString(u"text only"));
  EXPECT_EQ(app_.GetProfileString(u"DrivePage", u"Missing"), CString());
}

TEST_F(AppTest, NullEntryDeletesTheSectionAndNullValueTheEntry) {
  ASSERT_TRUE(app_.WriteProfileString(u"A", u"x", u"1"));
  ASSERT_TRUE(app_.WriteProfileString(u"A", u"y", u"2"));
  ASSERT_TRUE(app_.WriteProfileInt(u"B", u"z", 3));
  // A null value removes one entry and leaves its neighbour y; a null entry name, further down,
  // removes the section with all it holds.
  EXPECT_TRUE(app_.WriteProfileString(u"A", u"x", nullptr));
  EXPECT_EQ(app_.GetProfileString(u"A", u"x", u"gone"), CString(u"gone"));
  EXPECT_EQ(app_.GetProfileString(u"A", u"y"), CString(u"2"));
  EXPECT_TRUE(app_.WriteProfileString(u"A", nullptr, nullptr));
  EXPECT_EQ(app_.GetProfileString(u"A", u"y", u"gone"), CString(u"gone"));
  // Deleting section A must not touch section B.
  EXPECT_EQ(app_.GetProfileInt(u"B", u"z", 0), 3u);
  // What is not there is gone already.
  EXPECT_TRUE(app_.WriteProfileString(u"A", nullptr, nullptr));
  EXPECT_TRUE(app_.WriteProfileString(u"C", u"x", nullptr));
}

TEST_F(AppTest, WithoutARegistryKeyTheProfileAnswersDefaultsAndKeepsNothing) {
  CWinApp plain(u"Plain");
  EXPECT_EQ(plain.GetProfileInt(u"Settings", u"Level", 4), 4u);
  EXPECT_FALSE(plain.WriteProfileInt(u"Settings", u"Level", 5));
  EXPECT_FALSE(plain.WriteProfileString(u"Settings", u"Name", u"x"));
  EXPECT_EQ(plain.GetProfileString(u"Settings", u"Name", u"d"), CString(u"d"));
  EXPECT_EQ(plain.GetAppRegistryKey(), nullptr);
  // Besides the refused writes, this shows that setting the registry key in SetUp creates nothing
  // by itself.
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, u"Software"), "");
}

TEST_F(AppTest, RegistryFailuresGiveTheDefault) {
  ASSERT_TRUE(app_.WriteProfileInt(u"Settings", u"Level", 3));
  // Only the next open fails. The second read gives 3 again, so the default stood in for one call
  // and the stored value was not changed.
  kpl::test::faults().failNext("RegOpenKeyExW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(app_.GetProfileInt(u"Settings", u"Level", 1), 1u);
  EXPECT_EQ(app_.GetProfileInt(u"Settings", u"Level", 1), 3u);
  kpl::test::faults().failNext("RegSetValueExW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(app_.WriteProfileInt(u"Settings", u"Level", 4));
}

TEST_F(AppTest, AttachmentNamesTheApplicationByItsModuleAndSetsTheHelpPath) {
  // The application name is this path without folder and extension; the help file keeps the folder
  // and changes the extension.
  kpl::dl::SetHostExecutable(u"C:\\Program Files\\X\\Quenmoor.dll");
  struct Case {
    bool htmlHelp;
    const char16_t* help;
  } cases[] = {{true, u"C:\\Program Files\\X\\Quenmoor.chm"}, {false, u"C:\\Program Files\\X\\Quenmoor.hlp"}};
  for (const Case& c : cases) {
    CWinApp app;
    // Has to come before the preparation, which picks .chm or .hlp by this setting.
    if (c.htmlHelp) app.EnableHtmlHelp();
    kpl::ui::PrepareApp(&app, GetModuleHandleW(nullptr));
    EXPECT_EQ(std::u16string(app.m_pszAppName), u"Quenmoor");
    EXPECT_EQ(std::u16string(app.m_pszExeName), u"Quenmoor");
    EXPECT_EQ(std::u16string(app.m_pszHelpFilePath), c.help);
    EXPECT_EQ(app.m_hInstance, GetModuleHandleW(nullptr));
    // The help path belongs to the application: a caller replaces it with a heap copy of its own.
    std::free(const_cast<WCHAR*>(app.m_pszHelpFilePath));
    app.m_pszHelpFilePath = _wcsdup(u"C:\\Other.chm");
  }
  // A name given at construction stays.
  CWinApp named(u"Named");
  kpl::ui::PrepareApp(&named, GetModuleHandleW(nullptr));
  EXPECT_EQ(std::u16string(named.m_pszAppName), u"Named");
  // The profile name comes from the application's name, not from the key passed here.
  named.SetRegistryKey(u"K");
  EXPECT_EQ(std::u16string(named.m_pszProfileName), u"Named");
}

TEST_F(AppTest, TheApplicationObjectIsTheModulesUntilItIsDestroyed) {
  // Makes the module's own state current until the end of the test, so the application below and
  // the lookups after its block refer to the same state.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  {
    CWinApp app(u"Local");
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(std::u16string(AfxGetAppName()), u"Local");
  }
  // The fixture's application still exists here, yet the lookup gives null: destroying an
  // application does not bring another one back.
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxGetAppName(), nullptr);
}

}  // namespace
