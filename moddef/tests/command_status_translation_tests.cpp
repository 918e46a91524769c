// The translation of the default tag names through "CommandAndStatus.xml": the file found through the
// profile's machine-wide key (only read), the XML server check, the look-up of a word, and the dialog's use of
// it with and without English tags; checked against Python's own XPath reading of the same file.
#include <cstdio>
#include <filesystem>

#include "definition/CommandStatusTranslation.h"
#include "kpl/xml/classes.h"
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// The Windows form of the folder that SetUp creates as C/Profile under root_. The registry holds
// this form and the file is copied to the other, so the two must name the same place.
constexpr char16_t kFolder[] = u"C:\\Profile";

// Every test starts from a state in which translation works: XML classes registered, folder value
// set, file copied. A test then spoils one of these and checks that the word stays as it was.
class TranslationTest : public ProbeDialogTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProbeDialogTest::SetUp());
    ASSERT_EQ(kpl::xml::RegisterXmlClasses(), ERROR_SUCCESS);
    SetFolderValue(kFolder);
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Profile";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Fixture(), folder / "CommandAndStatus.xml");
  }
  // The source copy stays untouched; tests overwrite only the copy that SetUp places under root_.
  static std::filesystem::path Fixture() {
    return std::filesystem::path(MODDEF_TESTS_DIR) / "data" / "CommandAndStatus.xml";
  }
  // Creates the key if it is missing and replaces an earlier value, so a test can call it again
  // for each folder. A failed ASSERT leaves only this function, not the calling test.
  static void SetFolderValue(const std::u16string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, command_status::kDrivesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ size is in bytes and includes the terminating null: the 10 characters of kFolder
    // give (10 + 1) * 2 = 22 bytes.
    RegSetValueExW(key, command_status::kFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  // Overwrites the unnamed default value of the class's InprocServer32 key, which is where COM
  // registers the path of a server's DLL.
  static void SetServerPath(const std::u16string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{88D969C0-F192-11D4-A65F-0040963251E5}\\InprocServer32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  // TranslateWord changes its argument in place, so the text is returned with the result: a miss
  // must give 0 and also leave the word intact.
  static std::pair<BOOL, std::u16string> Translate(int language, const std::u16string& word) {
    CString text(word.c_str());
    const BOOL result = command_status::TranslateWord(language, text);
    return {result, std::u16string(text.GetString())};
  }
};

struct WordCase {
  int language;
  std::u16string word;
  BOOL result;
  std::u16string translation;
};

// A miss is expected as result 0 with the word unchanged. The look-up is per language ("Reference"
// has a translation in 2 but none in 4) and case-sensitive ("logic command" misses). An apostrophe
// counts as part of the word: "Drive's Speed" is found, while the word full of quotes is compared
// as plain text and matches nothing.
const WordCase kWordCases[] = {
    {4, u"Logic Command", 1, u"Logikbefehl"},
    {2, u"Logic Command", 1, u"Comando l\u00f3gico"},
    {4, u"Logic Status", 1, u"Logikstatus"},
    {4, u"Reference", 0, u"Reference"},
    {2, u"Reference", 1, u"Referencia"},
    {4, u"Feedback", 1, u"R\u00fcckf\u00fchrung"},
    {4, u"Inner", 1, u"Innen"},
    {4, u"Outer", 1, u"Innen"},
    {2, u"Outer", 1, u"Exterior"},
    {4, u"Speed", 0, u"Speed"},
    {4, u"Unlisted", 0, u"Unlisted"},
    {4, u"logic command", 0, u"logic command"},
    {4, u"Drive's Speed", 1, u"Drehzahl des Antriebs"},
    {4, u"x' or '1'='1", 0, u"x' or '1'='1"},
    {4, u"", 0, u""},
};

TEST_F(TranslationTest, AListedWordIsTranslatedAndAnyOtherStaysEnglish) {
  for (const WordCase& c : kWordCases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.word));
    EXPECT_EQ(Translate(c.language, c.word), std::make_pair(c.result, c.translation));
  }
}

TEST_F(TranslationTest, PythonsXPathReadingGivesTheSameTranslations) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // The encoding is forced because the script writes to a pipe and its lines are compared with
  // UTF-8 text, accented letters included.
  std::string command = "PYTHONIOENCODING=utf-8 python3 '" +
                        (std::filesystem::path(MODDEF_TESTS_DIR) / "command_status_reference.py").string() + "' '" +
                        Fixture().string() + "'";
  // Keeps the words in the order of the command's arguments, since the output carries no words and
  // is matched line by line.
  std::vector<const WordCase*> asked;
  for (const WordCase& c : kWordCases) {
    // The expression cannot hold a word with an apostrophe, nor look up the empty word as a word.
    if (c.word.empty() || c.word.find(u'\'') != std::u16string::npos) continue;
    command += " " + std::to_string(c.language) + " '" + kpl::Utf8FromUtf16(c.word) + "'";
    asked.push_back(&c);
  }
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  // The exit status is checked before parsing, so a failed script shows its output instead of a
  // string of mismatches.
  ASSERT_EQ(pclose(pipe), 0) << output;
  size_t start = 0;
  for (const WordCase* c : asked) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c->word));
    const size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string reference = output.substr(start, end - start);
    start = end + 1;
    const auto [result, word] = Translate(c->language, c->word);
    // The script prints "-" for a word without a translation; TranslateWord must then return 0 and
    // leave the word as it was asked.
    EXPECT_EQ(result, reference == "-" ? 0 : 1);
    EXPECT_EQ(kpl::Utf8FromUtf16(word), reference == "-" ? kpl::Utf8FromUtf16(c->word) : reference);
  }
}

TEST_F(TranslationTest, TheFileIsOnlyARegularFileInAnAbsoluteFolderOfAKeyThatIsOnlyRead) {
  CString path;
  ASSERT_EQ(command_status::FindTranslationFile(path), 1);
  EXPECT_EQ(path, u"C:\\Profile\\CommandAndStatus.xml");

  // A directory bearing the file's name: the path exists under C:\Dir, but it is no regular file.
  std::filesystem::create_directories(std::filesystem::path(root_.path()) / "C" / "Dir" / "CommandAndStatus.xml");
  // In order: a relative folder, one without a drive, one relative to the drive's current folder,
  // one whose entry is a directory, one that does not exist, and an empty value.
  for (const char16_t* folder : {u"Profile", u"\\Profile", u"C:Profile", u"C:\\Dir", u"C:\\Missing", u""}) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(folder));
    SetFolderValue(folder);
    EXPECT_EQ(Translate(4, u"Logic Command"), std::make_pair(BOOL{0}, std::u16string(u"Logic Command")));
  }

  // A missing value, and a missing key: nothing is created.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, command_status::kDrivesKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, command_status::kFolderValue), ERROR_SUCCESS);
  RegCloseKey(key);
  // Comparing the whole hive before and after shows that a look-up without the value writes
  // nothing anywhere under it.
  const std::string before = kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(Translate(4, u"Logic Command").first, 0);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE), before);
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, command_status::kDrivesKey), ERROR_SUCCESS);
  EXPECT_EQ(Translate(4, u"Logic Command").first, 0);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE, command_status::kDrivesKey), "");
  EXPECT_TRUE(Traced(u"Registry Key could not be opened: Software\\Corvane Software\\DrivesKPL"));
  EXPECT_TRUE(Traced(u"ERROR: Registry Key has no value: StatusAndCommandPath"));
}

TEST_F(TranslationTest, TheXmlServerMustBeVersionFourOrLater) {
  EXPECT_EQ(command_status::IsXmlServerInstalled(), 1);
  // The digit after "msxml" decides: 3 is refused, 4 and 6 are accepted, with or without a folder.
  // A name without a digit, or one that does not start with "msxml", is refused too.
  const std::pair<const char16_t*, BOOL> servers[] = {
      {u"C:\\Windows\\System32\\msxml3.dll", 0}, {u"C:\\Windows\\System32\\msxml4.dll", 1},
      {u"C:\\Windows\\System32\\msxml6.dll", 1}, {u"msxml6.dll", 1},
      {u"C:\\Windows\\System32\\msxml.dll", 0},  {u"C:\\Windows\\System32\\xml4.dll", 0},
      {u"", 0},
  };
  for (const auto& [server, installed] : servers) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(server));
    SetServerPath(server);
    EXPECT_EQ(command_status::IsXmlServerInstalled(), installed);
    // The word is listed for language 4, so the result depends on the server check alone.
    EXPECT_EQ(Translate(4, u"Logic Command").first, installed);
  }
  // Registry key names ignore case, so this lower-case spelling deletes the key that SetServerPath
  // wrote. The tree call is needed because the key has a subkey.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{88d969c0-f192-11d4-a65f-0040963251e5}"), ERROR_SUCCESS);
  EXPECT_EQ(command_status::IsXmlServerInstalled(), 0);
  EXPECT_TRUE(Traced(u"Error: MSXML 4.0 is not installed."));
}

TEST_F(TranslationTest, AMalformedFileTranslatesNothing) {
  for (const char* text : {"<CommandAndStatus><Words><Word English=\"Logic Command\">", "", "\xff\xfe<",
                           "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Words><Word English=\"Logic "
                           "Command\"><Translate Language=\"4\">&e;</Translate></Word></Words>"}) {
    std::FILE* file = std::fopen((std::filesystem::path(root_.path()) / "C" / "Profile" / "CommandAndStatus.xml").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
    const auto [result, word] = Translate(4, u"Logic Command");
    // The last text is well-formed apart from its external entity, so the word may be found, but
    // then only with an empty translation. With result 0 the word must be unchanged.
    EXPECT_TRUE(result == 0 || word.empty()) << text;
    if (result == 0) { EXPECT_EQ(word, u"Logic Command"); }
  }
}

TEST_F(TranslationTest, TheDialogTranslatesIntoTheLanguageOfItsTagInstanceUnlessEnglishTagsAreShown) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  LONG own = 0;
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 4, 20, 0, 0, 3, 1, &own), S_OK);
  dialog_->m_nCachedSchemaInstance = static_cast<int>(own);

  // English tags: neither the registry nor any file nor the XML server is touched.
  dialog_->ShowEnglishTags(TRUE);
  // The armed failures serve as detectors: each stays pending until its function is called, so a
  // count of 1 afterwards proves that no call was made.
  kpl::test::faults().failNext("CreateFileW", 1, E_FAIL);
  kpl::test::faults().failNext("CoCreateInstance", 1, E_FAIL);
  Server().ClearCalls();
  CString word = u"Logic Command";
  // With English tags shown the result is 1 although the word is unchanged; 0 is kept for a
  // translation that failed, as at the end of this test.
  EXPECT_EQ(dialog_->TranslateCommandStatusWord(word), 1);
  EXPECT_EQ(word, u"Logic Command");
  EXPECT_EQ(kpl::test::faults().pending("CreateFileW"), 1);
  EXPECT_EQ(kpl::test::faults().pending("CoCreateInstance"), 1);
  EXPECT_TRUE(Server().Calls("GetDeviceAttribute").empty());
  // Left armed, these failures would hit the real look-up that follows.
  kpl::test::faults().clear();

  dialog_->ShowEnglishTags(FALSE);
  EXPECT_EQ(dialog_->TranslateCommandStatusWord(word), 1);
  EXPECT_EQ(word, u"Logikbefehl");
  EXPECT_TRUE(Traced(u"Translating Logic Command"));

  // The default tags show the translation and keep the English names.
  model_.Answer("GetPredefinedTag", S_OK, {}, u"Logic Command");
  ASSERT_EQ(dialog_->UpdateDefaultTags(), TRUE);
  EXPECT_EQ(Grid().cell(1, 2).value, u"Logikbefehl");
  EXPECT_EQ(dialog_->m_csDefaultTag[0], u"Logic Command");

  // A language the instance cannot tell: the word stays.
  Server().AddFault({.operation = "GetDeviceAttribute", .hr = E_FAIL});
  word = u"Logic Command";
  EXPECT_EQ(dialog_->TranslateCommandStatusWord(word), 0);
  EXPECT_EQ(word, u"Logic Command");
  dialog_->ReleaseDriveDBInterfaces();
}

}  // namespace
}  // namespace quenmoor_test
