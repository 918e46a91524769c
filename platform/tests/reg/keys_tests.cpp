// Keys: paths, creation, opening, enumeration, deletion and handles.
#include <memory>

#include "base/handles.h"
#include "regtest.h"

namespace {

using regtest::RegistryTest;

// Exercises the key half of the registry calls by building small trees, walking them and deleting
// them again. The tests share no state of their own: each creates its keys through the fixture's
// helpers and checks status codes, output handles and the listed subkey names. Many are tables run
// from top to bottom, and in the deletion table a row relies on what earlier rows removed. The one
// type defined here is a kernel object that is no registry key, used to show that handles of
// another kind are refused.
struct NotAKey : kpl::KernelObject {
  const char* Kind() const override { return "test"; }
};

class Keys : public RegistryTest {};

TEST_F(Keys, CreateMakesIntermediateKeysAndTellsWhetherTheKeyWasNew) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\Product", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY middle = nullptr;
  // Software\\Vendor was never created by a call of its own; that it opens shows that the longer
  // path made it.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor", 0, KEY_READ, &middle), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(middle), std::vector<std::u16string>{u"Product"});
  EXPECT_EQ(RegCreateKeyExW(middle, u"Product", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  RegCloseKey(middle);
}

TEST_F(Keys, OpenFailsForMissingKeysAndLeavesANullHandle) {
  Make(HKEY_CURRENT_USER, u"A");
  // Starts as a non-null marker, so the null check proves that the failed open wrote to it.
  HKEY key = reinterpret_cast<HKEY>(0x1234);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\B", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Missing\\B", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The key A exists, but under HKEY_CURRENT_USER, so the same name in another root is not found.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// Only letters fold: ASCII signs whose codes differ from each other as a lower-case letter's from its capital
// ('@' and '`', '[' and '{'), and a sharp s against "ss", name other keys.
TEST_F(Keys, NamesThatDifferInOtherThanCaseStayApart) {
  // '@' is 0x40 and '`' is 0x60, the same distance of 0x20 as between 'A' and 'a'. Folding by that
  // bit alone would merge the two names.
  Make(HKEY_CURRENT_USER, u"Signs\\at@[x]\\Stra\u00dfe");
  struct Case {
    const char16_t* path;
    LSTATUS opened;
  } const cases[] = {
      {u"SIGNS\\AT@[X]\\STRA\u00dfE", ERROR_SUCCESS},
      {u"Signs\\at`[x]", ERROR_FILE_NOT_FOUND},
      {u"Signs\\at@{x]", ERROR_FILE_NOT_FOUND},
      {u"Signs\\at@[x]\\Strasse", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), c.opened)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    if (key != nullptr) RegCloseKey(key);
  }
}

TEST_F(Keys, PathSyntax) {
  Make(HKEY_CURRENT_USER, u"Root\\Child");
  // The limit applies to one path component, not to the whole path: 255 characters pass and 256 do
  // not.
  std::u16string longest(255, u'n'), tooLong(256, u'n');
  struct Case {
    std::u16string path;
    LSTATUS create;  // RegCreateKeyExW under HKCU
  } cases[] = {
      {u"Root\\Child", ERROR_SUCCESS},
      {u"\\Root\\Child", ERROR_SUCCESS},   // leading backslash tolerated
      {u"Root\\Child\\", ERROR_SUCCESS},   // trailing backslash tolerated
      {u"Root\\\\Child", ERROR_INVALID_PARAMETER},
      {u"\\\\Root", ERROR_INVALID_PARAMETER},
      {u"Root\\Child\\\\", ERROR_INVALID_PARAMETER},
      {u"Root\\" + longest, ERROR_SUCCESS},
      {u"Root\\" + tooLong, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              c.create)
        << std::string(c.path.begin(), c.path.end());
    // Opening gives the same code as creating. Accepted paths exist by now, and malformed ones are
    // refused for their syntax, not reported as missing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, KEY_READ, &key), c.create);
    RegCloseKey(key);
  }
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Root", 0, KEY_READ, &root), ERROR_SUCCESS);
  // Just two subkeys are left: the spellings with one leading or trailing backslash reached the
  // same Child, and the refused paths added nothing here.
  EXPECT_EQ(SubkeyNames(root), (std::vector<std::u16string>{u"Child", longest}));
  RegCloseKey(root);
}

TEST_F(Keys, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  Make(HKEY_CLASSES_ROOT, u"CLSID\\{60ba0a4a-b8af-11d3-9495-0060b0f8e92e}\\InprocServer32");
  // Finds the existing keys in spite of the other case, so no second InProcServer32 appears and
  // the first spelling stays.
  Make(HKEY_CLASSES_ROOT, u"clsid\\{60BA0A4A-B8AF-11D3-9495-0060B0F8E92E}\\InProcServer32");
  Make(HKEY_CLASSES_ROOT, u"Zeichen\\\u00dcber\\\u0416\u0451\u0446");  // Latin-1 and Cyrillic letters
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{60Ba0a4A-B8AF-11d3-9495-0060B0F8E92E}", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{u"InprocServer32"});
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"zeichen\\\u00fcBER", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{u"\u0416\u0451\u0446"});
  HKEY inner = nullptr;
  // The middle letter shows that folding is not a fixed offset: U+0451 and U+0401 are 0x50 apart,
  // while the letters on either side differ from their partners by 0x20.
  EXPECT_EQ(RegOpenKeyExW(key, u"\u0436\u0401\u0426", 0, KEY_READ, &inner), ERROR_SUCCESS);
  RegCloseKey(inner);
  RegCloseKey(key);
  HKEY rootKey = nullptr;
  // A null subkey opens the root itself, which lets its direct children be listed.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &rootKey), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(rootKey), (std::vector<std::u16string>{u"CLSID", u"Zeichen"}));
  RegCloseKey(rootKey);
}

// On Windows HKEY_CLASSES_ROOT also shows the classes under HKEY_LOCAL_MACHINE; here it does not,
// so a class must be written to the root from which it will be read.
TEST_F(Keys, RootsAreSeparateTrees) {
  Make(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{X}");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_USERS, HKEY_CURRENT_CONFIG})
    EXPECT_EQ(RegOpenKeyExW(root, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Keys, EnumerationIsInNameOrderAndEndsWithNoMoreItems) {
  HKEY parent = Create(HKEY_CURRENT_USER, u"Parent");
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"Delta"}) Make(parent, name);
  // The order ignores case. Sorting by character code would put Delta before beta.
  EXPECT_EQ(SubkeyNames(parent), (std::vector<std::u16string>{u"Alpha", u"beta", u"Delta", u"gamma"}));
  char16_t name[16];
  DWORD length = 16;
  // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end, where a walk stops.
  EXPECT_EQ(RegEnumKeyExW(parent, 4, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyW(parent, 1, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"beta");
  // "beta" needs five characters with its terminator, so a buffer of four is too short.
  EXPECT_EQ(RegEnumKeyW(parent, 1, name, 4), ERROR_MORE_DATA);
  RegCloseKey(parent);
}

// A walk that deletes subkeys with a 128-character buffer must stop at a longer name.
TEST_F(Keys, EnumerationWithAShortBufferGivesMoreData) {
  struct Case {
    size_t nameLength;
    LSTATUS result;
  } cases[] = {{127, ERROR_SUCCESS}, {128, ERROR_MORE_DATA}, {129, ERROR_MORE_DATA}};
  for (const Case& c : cases) {
    // Set up again for each row, because index 0 must be this row's child. A 127-character name
    // left from the first row would sort ahead of the longer ones and be returned in their place.
    SetUp();
    HKEY parent = Create(HKEY_CLASSES_ROOT, u"CLSID\\{Owner}");
    std::u16string child(c.nameLength, u'k');
    Make(parent, child.c_str());
    char16_t name[128];
    DWORD length = 128;
    // The terminator needs room too: 127 characters and a null fill the 128 exactly, while a name
    // of 128 no longer fits. On success the length comes back without the terminator.
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), c.result)
        << c.nameLength;
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(length, c.nameLength);
      EXPECT_EQ(std::u16string(name), child);
    }
    RegCloseKey(parent);
  }
}

TEST_F(Keys, DeleteKeyRefusesKeysWithSubkeysAndMissingKeys) {
  Make(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32");
  HKEY clsid = Create(HKEY_CLASSES_ROOT, u"CLSID");
  struct Case {
    const char16_t* subKey;
    LSTATUS result;
  } cases[] = {
      {u"{A}", ERROR_ACCESS_DENIED},  // still has InprocServer32
      {u"{B}", ERROR_FILE_NOT_FOUND},
      {u"{a}\\INPROCSERVER32", ERROR_SUCCESS},
      {u"{A}\\InprocServer32", ERROR_FILE_NOT_FOUND},
      {u"{A}", ERROR_SUCCESS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RegDeleteKeyW(clsid, c.subKey), c.result) << std::string(c.subKey, c.subKey + 3);
  EXPECT_TRUE(SubkeyNames(clsid).empty());
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);  // a root stays
  EXPECT_EQ(RegDeleteKeyW(clsid, u""), ERROR_SUCCESS);                    // the key itself
  // The key behind clsid is already deleted here, yet the answer is about the null name: that
  // argument is checked first. Null is an error, while an empty name means the key itself.
  EXPECT_EQ(RegDeleteKeyW(clsid, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(clsid);
}

TEST_F(Keys, DeleteTreeRemovesASubtreeOrEmptiesAKey) {
  HKEY top = Create(HKEY_CURRENT_USER, u"Top");
  Make(top, u"A\\B\\C");
  Make(top, u"D");
  EXPECT_EQ(SetDword(top, u"V", 1), ERROR_SUCCESS);
  // With a name, the named key goes along with all below it, unlike RegDeleteKeyW, which refuses a
  // key that has subkeys.
  EXPECT_EQ(RegDeleteTreeW(top, u"a"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(top), std::vector<std::u16string>{u"D"});
  EXPECT_EQ(RegDeleteTreeW(top, u"A"), ERROR_FILE_NOT_FOUND);
  // With null, the subkeys and values go but the key stays, so its handle can still be queried
  // below.
  EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
  // Both start at 9, so the zeros must come from the call.
  DWORD subKeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(top);
}

TEST_F(Keys, HandleOfADeletedKeyAnswersKeyDeleted) {
  HKEY doomed = Create(HKEY_CURRENT_USER, u"Parent\\Doomed");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Parent\\Doomed"), ERROR_SUCCESS);
  // A handle stays bound to the key it was opened on and does not look the path up again, so the
  // new key does not revive it.
  Make(HKEY_CURRENT_USER, u"Parent\\Doomed");  // a new key of the same name is another key
  char16_t name[8];
  DWORD length = 8, size = 0;
  HKEY child = nullptr;
  EXPECT_EQ(RegQueryValueExW(doomed, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(doomed, u"V", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(doomed, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExW(doomed, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // A handle to a deleted key is still open and has to be closed like any other.
  EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
}

TEST_F(Keys, BadHandles) {
  HKEY closed = Create(HKEY_CURRENT_USER, u"K");
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  HANDLE other = kpl::handles::Insert(std::make_shared<NotAKey>());
  // In turn: null, a handle already closed, a live object of another kind, a number never handed
  // out, a sign-extended value close to the predefined roots that is no root here, and all bits
  // set.
  HKEY cases[] = {nullptr, closed, reinterpret_cast<HKEY>(other), reinterpret_cast<HKEY>(uintptr_t(0x7654320)),
                  reinterpret_cast<HKEY>(uintptr_t(LONG(0x80000004))), reinterpret_cast<HKEY>(~uintptr_t(0))};
  for (HKEY bad : cases) {
    HKEY key = nullptr;
    DWORD size = 0;
    EXPECT_EQ(RegOpenKeyExW(bad, u"K", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(bad, u"V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(CloseHandle(other), TRUE);  // closing a foreign handle as a key left it alone
}

TEST_F(Keys, PredefinedRootsCloseAsNoOpsAndAcceptTheirZeroExtendedForm) {
  Make(HKEY_LOCAL_MACHINE, u"Software");
  // On a 64-bit build HKEY_LOCAL_MACHINE is sign-extended to 0xFFFFFFFF80000002. This is the form
  // left after a trip through an unsigned 32-bit integer, and it must name the same root.
  HKEY truncated = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(truncated, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(truncated), ERROR_SUCCESS);
  // Closing a root reports success but releases nothing, so the root still opens keys afterwards.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The old calls give back the caller's own handle when there is no subkey name, so closing both
// would close one handle twice. RegOpenKeyExW gives a new handle that needs its own close. That is
// why same is closed only once it refers to Sub.
TEST_F(Keys, OldCallsHandBackTheSameHandleForAnEmptySubkey) {
  HKEY key = Create(HKEY_CURRENT_USER, u"K");
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyW(key, nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, key);
  EXPECT_EQ(RegCreateKeyW(key, u"", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, key);
  HKEY fresh = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, u"", 0, KEY_READ, &fresh), ERROR_SUCCESS);
  EXPECT_NE(fresh, key);
  EXPECT_EQ(RegCreateKeyW(key, u"Sub", &same), ERROR_SUCCESS);
  EXPECT_NE(same, key);
  RegCloseKey(same);
  RegCloseKey(fresh);
  RegCloseKey(key);
}

TEST_F(Keys, QueryInfoGivesCountsAndLongestNames) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Info");
  Make(key, u"ab");
  Make(key, u"abcdef");
  EXPECT_EQ(SetText(key, u"Name", u"0123456789"), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, u"LongerName", 7), ERROR_SUCCESS);
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  FILETIME written{1, 1};
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                             &maxValue, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  // Name lengths are in characters without the terminator: 6 for "abcdef" and 10 for "LongerName".
  EXPECT_EQ(maxSubKey, 6u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, 10u);
  // Data is measured in bytes with the terminator: ten characters and a null, two bytes each, make
  // 22, more than the 4 of the DWORD.
  EXPECT_EQ(maxValue, 22u);
  // The field began as 1, so a zero shows that the call filled it in.
  EXPECT_EQ(written.dwLowDateTime, 0u);
  RegCloseKey(key);
}

TEST_F(Keys, NestingIsLimited) {
  std::u16string path;
  // Builds a path of exactly KPL_REG_MAX_DEPTH components; a limit of 3 would give n\\n\\n.
  for (unsigned i = 0; i < KPL_REG_MAX_DEPTH; ++i) path += i == 0 ? u"n" : u"\\n";
  HKEY deepest = Create(HKEY_CURRENT_USER, path.c_str());
  HKEY deeper = nullptr;
  // The new path has just one component, so the refusal shows that depth is counted from the root
  // and not from the handle passed in.
  EXPECT_EQ(RegCreateKeyExW(deepest, u"one-more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(deepest);
}

}  // namespace
