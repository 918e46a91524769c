// The application base's module help: the path the host's relative help path names, the choice of file by
// locale, and the Help command that opens it.
#include "quenmoor_test_support.h"

namespace quenmoor_test {
namespace {

using ModuleHelpTest = QuenmoorTest;

// BuildHelpFilePath is static and works on the text and the locale alone, so the test creates no
// file. Separators in front of the relative path make no difference: two, one or none all lead to
// the Help folder below Program Files. The locale then picks the ending, for example 1031 turns
// Help\Mod into ModDEU.chm.
TEST_F(ModuleHelpTest, TheHelpPathLiesBelowTheProgramFilesFolder) {
  struct Row {
    const char16_t* relative;
    LCID locale;
    const char16_t* path;
  };
  const Row rows[] = {{u"\\\\Help\\Mod", 1033, u"C:\\Program Files\\Help\\ModENU.chm"},
                      {u"Help\\Mod", 1031, u"C:\\Program Files\\Help\\ModDEU.chm"},
                      {u"\\Help\\Mod", 1036, u"C:\\Program Files\\Help\\ModFRA.chm"},
                      // Paths that would leave the folder give no help at all.
                      {u"..\\Windows\\Mod", 1033, u""},
                      {u"Help\\..\\..\\Mod", 1033, u""},
                      {u"C:\\Mod", 1033, u""},
                      {u"/etc/Mod", 1033, u""}};
  // Both sides are compared as string contents, so a refused path has to come back as an empty
  // string.
  for (const Row& row : rows)
    EXPECT_EQ(std::u16string(CKplModDefWinApp::BuildHelpFilePath(row.relative, row.locale).GetString()), row.path)
        << kpl::Utf8FromUtf16(row.relative);
}

TEST_F(ModuleHelpTest, TheEnglishFileStandsInAndWithoutOneTheDefaultHelpStays) {
  EXPECT_FALSE(App().SetModuleSpecificHelp(u"\\Help\\Mod", 5));
  EXPECT_FALSE(App().HasModuleSpecificHelp());

  // The same call with the same arguments failed just before, so the only thing that changes its
  // result is the file now on disk.
  CreateFile("C:\\Program Files\\Help\\ModENU.chm");
  EXPECT_TRUE(App().SetModuleSpecificHelp(u"\\Help\\Mod", 5));
  EXPECT_TRUE(App().HasModuleSpecificHelp());
  EXPECT_EQ(std::u16string(App().ModuleSpecificHelpFile().GetString()), u"C:\\Program Files\\Help\\ModENU.chm");
  EXPECT_EQ(std::u16string(App().m_pszHelpFilePath), u"C:\\Program Files\\Help\\ModENU.chm");

  // A path out of the folder is refused even when a file is there.
  CreateFile("C:\\Windows\\ModENU.chm");
  // The refusal also drops the help set by the successful call above: HasModuleSpecificHelp goes
  // back to FALSE and ModENU.chm does not stay in force.
  EXPECT_FALSE(App().SetModuleSpecificHelp(u"..\\Windows\\Mod", 6));
  EXPECT_FALSE(App().HasModuleSpecificHelp());
}

TEST_F(ModuleHelpTest, HelpOpensTheModuleFileAtItsTopicWithOldExtensionsAsChm) {
  struct Row {
    const char16_t* stored;
    std::string opened;
  };
  const Row rows[] = {{u"C:\\Help\\Mod.HLP", "C:\\Help\\Mod.chm"},
                      {u"C:\\Help\\Mod.hLp", "C:\\Help\\Mod.chm"},
                      {u"C:\\Help\\Mod.chm", "C:\\Help\\Mod.chm"},
                      {u"C:\\Help\\Mod.txt", "C:\\Help\\Mod.txt"}};
  // Mod.chm is the only file this test creates. The .txt row still expects its own name to be
  // passed on unchanged.
  CreateFile("C:\\Help\\Mod.chm");
  for (const Row& row : rows) {
    // Without this, the calls of earlier rows would stay in the list, which must hold exactly one
    // entry.
    kpl::test::clearJournal();
    App().StoreHelp(row.stored, 0x30068);
    App().OnHelp();
    std::vector<std::string> opened;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == "help") opened.push_back(entry.api + ": " + kpl::Utf8FromUtf16(entry.text));
    // Command 0xF is HH_HELP_CONTEXT, and the journal writes its topic in decimal: 0x30068 is
    // 196712.
    EXPECT_EQ(opened, std::vector<std::string>{"HtmlHelpW: " + row.opened + " command=0xF data=" +
                                               std::to_string(0x30068)});
  }
}

TEST_F(ModuleHelpTest, ResourceIdsGiveTheirHelpContexts) {
  // Each kind of id has its own base, so equal numbers of different kinds do not share a topic.
  // 104 is 0x68, and 0x30000 + 0x68 gives the 0x30068 used as the topic above.
  EXPECT_EQ(GetResourceHelpId(104), 0x30068u);
  EXPECT_EQ(GetCommandHelpId(1), 0x10001u);
  EXPECT_EQ(GetDialogHelpId(2), 0x20002u);
  EXPECT_EQ(GetControlHelpId(3), 0x50003u);
}

}  // namespace
}  // namespace quenmoor_test
