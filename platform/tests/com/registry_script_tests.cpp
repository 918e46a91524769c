// The registry-script engine: what a server's script writes at registration and removes again.
#include <gtest/gtest.h>

#include <string>

#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/reg/rgs.h"

namespace {

using kpl::reg::RunRegistryScript;
using kpl::reg::ScriptReplacements;

// A server script of the usual shape: two ProgIDs, a class key replaced whole, its server path.
constexpr char16_t kServerScript[] = uR"(HKCR
{
	Kpl.Sample.1 = s 'Sample Class'
	{
		CLSID = s '{11111111-2222-3333-4444-555555555555}'
	}
	Kpl.Sample = s 'Sample Class'
	{
		CLSID = s '{11111111-2222-3333-4444-555555555555}'
		CurVer = s 'Kpl.Sample.1'
	}
	NoRemove CLSID
	{
		ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Sample Class'
		{
			ProgID = s 'Kpl.Sample.1'
			VersionIndependentProgID = s 'Kpl.Sample'
			ForceRemove 'Programmable'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			'TypeLib' = s '{11111111-2222-3333-4444-000000000000}'
		}
	}
}
)";

// The path put in for %MODULE%. Its backslashes also matter in
// BadValuesAndUnknownReplacementsWriteNothing, where it stands in a key name.
const ScriptReplacements kModule = {{u"MODULE", u"C:\\Program Files\\Kpl\\Sample.dll"}};

// Gives each test an empty in-memory registry. Planned faults are cleared on both sides of a test,
// so one left unused cannot hit a later test.
class RegistryScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::faults().clear();
    kpl::test::clearJournal();
  }
  void TearDown() override {
    kpl::test::faults().clear();
    kpl::test::useInMemoryRegistry();
  }
  // Lists a key below HKEY_CLASSES_ROOT with its values and subkeys. A key that does not exist
  // gives an empty string, which the tests use to show that it is absent.
  static std::string Dump(const char16_t* path = u"") { return kpl::test::dumpRegistry(HKEY_CLASSES_ROOT, path); }
  // Plants a text value the way another program would, creating the missing keys of `path` as
  // well. A null `name` writes the key's default value.
  static void Write(const char16_t* path, const char16_t* name, const char16_t* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string value(text);
    // The size is in bytes and includes the terminating null: "x" is stored as (1 + 1) * 2 = 4
    // bytes.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

// The dump covers the whole root, so a key or value too many fails the comparison just as a
// missing one does.
TEST_F(RegistryScriptTest, RegistrationWritesExactlyTheScriptsKeysAndUnregistrationRemovesThem) {
  ASSERT_EQ(RunRegistryScript(kServerScript, kModule, true), S_OK);
  EXPECT_EQ(Dump(),
            "HKEY_CLASSES_ROOT\n"
            "HKEY_CLASSES_ROOT\\CLSID\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\n"
            "  @ = REG_SZ \"Sample Class\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32\n"
            "  @ = REG_SZ \"C:\\\\Program Files\\\\Kpl\\\\Sample.dll\"\n"
            "  \"ThreadingModel\" = REG_SZ \"Apartment\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\ProgID\n"
            "  @ = REG_SZ \"Kpl.Sample.1\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\Programmable\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\TypeLib\n"
            "  @ = REG_SZ \"{11111111-2222-3333-4444-000000000000}\"\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\VersionIndependentProgID\n"
            "  @ = REG_SZ \"Kpl.Sample\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample\n"
            "  @ = REG_SZ \"Sample Class\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample\\CLSID\n"
            "  @ = REG_SZ \"{11111111-2222-3333-4444-555555555555}\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample\\CurVer\n"
            "  @ = REG_SZ \"Kpl.Sample.1\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample.1\n"
            "  @ = REG_SZ \"Sample Class\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample.1\\CLSID\n"
            "  @ = REG_SZ \"{11111111-2222-3333-4444-555555555555}\"\n");

  ASSERT_EQ(RunRegistryScript(kServerScript, kModule, false), S_OK);
  EXPECT_EQ(Dump(), "HKEY_CLASSES_ROOT\nHKEY_CLASSES_ROOT\\CLSID\n");  // NoRemove keeps CLSID
  // Unregistering what is not there is no failure.
  EXPECT_EQ(RunRegistryScript(kServerScript, kModule, false), S_OK);
}

// A key of the script goes only when nothing foreign is left in it. Kpl.Sample loses its default
// value and its subkeys but stays for Note, and Kpl.Sample.1 stays without values as the parent of
// Extra. The other class survives because CLSID is marked NoRemove and only the script's own class
// key is deleted below it.
TEST_F(RegistryScriptTest, UnregistrationKeepsWhatOthersWroteBesideTheScriptsKeys) {
  Write(u"CLSID\\{99999999-2222-3333-4444-555555555555}", nullptr, u"Other Class");
  ASSERT_EQ(RunRegistryScript(kServerScript, kModule, true), S_OK);
  Write(u"Kpl.Sample", u"Note", u"someone else's value");
  Write(u"Kpl.Sample.1\\Extra", nullptr, u"someone else's key");

  ASSERT_EQ(RunRegistryScript(kServerScript, kModule, false), S_OK);
  EXPECT_EQ(Dump(),
            "HKEY_CLASSES_ROOT\n"
            "HKEY_CLASSES_ROOT\\CLSID\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{99999999-2222-3333-4444-555555555555}\n"
            "  @ = REG_SZ \"Other Class\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample\n"
            "  \"Note\" = REG_SZ \"someone else's value\"\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample.1\n"
            "HKEY_CLASSES_ROOT\\Kpl.Sample.1\\Extra\n"
            "  @ = REG_SZ \"someone else's key\"\n");
}

TEST_F(RegistryScriptTest, ForceRemoveReplacesTheKeyWholeAndDeleteRemovesOne) {
  // The script never mentions Stale, so it can only vanish because ForceRemove deletes the whole
  // class key before writing it anew.
  Write(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale", nullptr, u"left from an old version");
  Write(u"Obsolete\\Child", nullptr, u"x");
  // A script may hold several root blocks, even for the same root; here the second follows the
  // first without a separator other than the line end.
  const std::u16string script = std::u16string(kServerScript) + u"HKCR { Delete Obsolete }";
  ASSERT_EQ(RunRegistryScript(script, kModule, true), S_OK);
  EXPECT_EQ(Dump(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"), "");
  EXPECT_EQ(Dump(u"Obsolete"), "");
  // Shows that the class key was written again after its removal, not merely deleted.
  EXPECT_NE(Dump(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Programmable"), "");
}

TEST_F(RegistryScriptTest, ValueTypesAndReplacements) {
  // Names match without regard to case: %module% finds MODULE and %COUNT% finds Count. The quote
  // and the percent sign in the path are taken as they are, so inserted text neither ends the
  // value nor starts another replacement. "0x10" is read as hexadecimal and gives 16.
  const ScriptReplacements replacements = {{u"MODULE", u"C:\\It's 100%\\x.dll"}, {u"Count", u"0x10"}};
  // Within the script a doubled sign stands for a single one: '100%% sure' becomes 100% sure and
  // 'it''s' becomes it's. The binary text takes two hex digits for a byte in either case, so 0aFF
  // gives the bytes 0a and ff.
  ASSERT_EQ(RunRegistryScript(u"HKCU { Software { Kpl { val Path = s '%module%' val Count = d '%COUNT%' "
                              u"val Small = d '7' val Bytes = b '0aFF' val Literal = s '100%% sure' "
                              u"val Quoted = s 'it''s' } } }",
                              replacements, true),
            S_OK);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, u"Software\\Kpl"),
            "HKEY_CURRENT_USER\\Software\\Kpl\n"
            "  \"Path\" = REG_SZ \"C:\\\\It's 100%\\\\x.dll\"\n"
            "  \"Count\" = REG_DWORD 0x00000010\n"
            "  \"Small\" = REG_DWORD 0x00000007\n"
            "  \"Bytes\" = REG_BINARY 0a ff\n"
            "  \"Literal\" = REG_SZ \"100% sure\"\n"
            "  \"Quoted\" = REG_SZ \"it's\"\n");
}

TEST_F(RegistryScriptTest, BadValuesAndUnknownReplacementsWriteNothing) {
  // The key A comes before the bad part in these scripts and still must not exist afterwards. The
  // number 4294967296 is 2^32, one more than a REG_DWORD can hold.
  const char16_t* const scripts[] = {
      u"HKCR { A { val V = s '%NOSUCH%' } }",        // unknown replacement
      u"HKCR { A { val V = s '50% off' } }",          // '%' without its closing one
      u"HKCR { A { B = d '4294967296' } }",           // more than 32 bits
      u"HKCR { A { B = d '12ab' } }",                 // not a number
      u"HKCR { A { B = b 'abc' } }",                  // odd number of hex digits
      u"HKCR { A { B = b 'zz' } }",                   // no hex digits
      u"HKCR { A { '%MODULE%' } }",                   // a replacement that makes a path of a key name
  };
  for (const char16_t* script : scripts) {
    EXPECT_EQ(RunRegistryScript(script, kModule, true), DISP_E_EXCEPTION) << kpl::Utf8FromUtf16(script);
    EXPECT_EQ(Dump(u"A"), "") << kpl::Utf8FromUtf16(script);
  }
}

// Parses each script directly to compare the message, then runs it, because RunRegistryScript
// reports the same failure only as DISP_E_EXCEPTION.
TEST_F(RegistryScriptTest, MalformedScriptsAreRefusedWithTheirLine) {
  struct Case {
    const char16_t* script;
    const char* message;
  };
  const Case cases[] = {
      {u"HKCR\n{\n  A\n", "line 4: '}' is missing"},
      {u"HKXX { }", "line 1: unknown root key 'HKXX'"},
      {u"HKCR A", "line 1: '{' is expected after a root key"},
      {u"HKCR { val X = s 'y' }", "line 1: 'val' outside a key"},
      {u"HKCR {\n A = s 'unterminated }", "line 2: text without closing quote"},
      {u"HKCR { A = 'no type' }", "line 1: a value type (s, d or b) is expected"},
      {u"HKCR { A = s unquoted }", "line 1: a value is written in quotes"},
      {u"HKCR { A { val = s 'x' } }", "line 1: a name is expected"},
      {u"HKCR { '' }", "line 1: a name is empty"},
      {u"{ }", "line 1: a root key is expected"},
  };
  for (const Case& c : cases) {
    kpl::reg::RegistryScript script;
    std::string error;
    EXPECT_FALSE(kpl::reg::ParseRegistryScript(c.script, script, &error)) << kpl::Utf8FromUtf16(c.script);
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(RunRegistryScript(c.script, kModule, true), DISP_E_EXCEPTION);
  }
  // Deep nesting is refused rather than followed.
  std::u16string deep = u"HKCR {";
  // The braces are left open on purpose: a parser that followed all 200 levels would complain
  // about a missing '}' instead of the depth.
  for (int i = 0; i < 200; ++i) deep += u" K {";
  kpl::reg::RegistryScript script;
  std::string error;
  EXPECT_FALSE(kpl::reg::ParseRegistryScript(deep, script, &error));
  EXPECT_EQ(error, "line 1: keys nested too deeply");
}

TEST_F(RegistryScriptTest, AFailedRegistrationRemovesWhatItWrote) {
  // Makes the script's only value write fail. By then the keys Kpl.A and Kpl.B may already exist,
  // and both have to be gone afterwards. The result comes from the Win32 code given here, not from
  // E_FAIL.
  kpl::test::faults().failNext("RegSetValueExW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RunRegistryScript(u"HKCR { Kpl.A { Kpl.B = s 'x' } }", kModule, true),
            HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Dump(), "HKEY_CLASSES_ROOT\n");
}

TEST_F(RegistryScriptTest, ScriptTextsAreDecodedFromUtf8AndUtf16) {
  std::u16string text;
  // Starts with the UTF-8 byte order mark, which must not appear in the text. The bytes C3 A9 are
  // the two-byte form of U+00E9.
  const char utf8[] = "\xEF\xBB\xBFHKCR { K\xC3\xA9y }";
  // The literal ends in a null that is not part of the script, hence the - 1. The
  // brace-initialized arrays below have none.
  ASSERT_TRUE(kpl::reg::DecodeRegistryScript(utf8, sizeof utf8 - 1, text));
  EXPECT_EQ(text, u"HKCR { K\u00e9y }");
  // FF FE marks little-endian UTF-16, so the pair E9 00 is the unit 0x00E9.
  const unsigned char utf16[] = {0xFF, 0xFE, 'H', 0, 'K', 0, 0xE9, 0};
  ASSERT_TRUE(kpl::reg::DecodeRegistryScript(utf16, sizeof utf16, text));
  EXPECT_EQ(text, u"HK\u00e9");
  // A single byte after the mark is only half a UTF-16 unit.
  const unsigned char odd[] = {0xFF, 0xFE, 'H'};
  EXPECT_FALSE(kpl::reg::DecodeRegistryScript(odd, sizeof odd, text));
  // C3 opens a two-byte UTF-8 sequence, but the text ends before its second byte.
  const char invalid[] = "HKCR \xC3";
  EXPECT_FALSE(kpl::reg::DecodeRegistryScript(invalid, sizeof invalid - 1, text));
}

}  // namespace
