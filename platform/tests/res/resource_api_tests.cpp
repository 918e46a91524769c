// The resource calls over a module's bundle: finding by number, name and language, the bytes, strings, the
// framework's built-in resources and the optional built-in COMCTL32.DLL.
#include "support.h"

namespace {

using kpl::res::BundleWriter;
using kpl::res::ResName;
using restest::Bytes;

// Gives each test a module to which it attaches its own bundle.
class Resources : public restest::TestModule {};

// The bundle most tests here share, with data that tells which entry was picked. Resource 1 has
// three languages but no neutral one, resource 2 has French and neutral, and resource 3 has German
// alone. The last two entries have a name as their type and a name as their name.
std::shared_ptr<kpl::res::Bundle> Languages() {
  BundleWriter w;
  w.Add(ResName(10), ResName(1), 0x0409, {'e', 'n'});
  w.Add(ResName(10), ResName(1), 0x0809, {'g', 'b'});
  w.Add(ResName(10), ResName(1), 0x040C, {'f', 'r'});
  w.Add(ResName(10), ResName(2), 0x040C, {'f'});
  w.Add(ResName(10), ResName(2), 0x0000, {'n'});
  w.Add(ResName(10), ResName(3), 0x0407, {'d'});
  w.Add(ResName(std::u16string(u"REGISTRY")), ResName(101), 0, {'r'});
  w.Add(ResName(2), ResName(std::u16string(u"IDB_ELIPSIS_PRESSED")), 0, {'b'});
  return kpl::res::Bundle::FromImage(w.Image());
}

std::string Bytes0f(HMODULE module, HRSRC found) {
  if (found == nullptr) return "<none>";
  const auto* p = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return std::string(p, SizeofResource(module, found));
}

// Names and types match without regard to case, and "#101" as text means the number 101. That
// holds for the type too: "#2" finds what RT_BITMAP finds.
TEST_F(Resources, AreFoundByNumberNameAndNumberText) {
  Attach(Languages());
  EXPECT_EQ(Bytes0f(module_, FindResourceW(module_, MAKEINTRESOURCEW(101), u"REGISTRY")), "r");
  EXPECT_EQ(Bytes0f(module_, FindResourceW(module_, u"#101", u"registry")), "r");
  EXPECT_EQ(Bytes0f(module_, FindResourceW(module_, u"idb_elipsis_pressed", RT_BITMAP)), "b");
  EXPECT_EQ(Bytes0f(module_, FindResourceW(module_, u"IDB_ELIPSIS_PRESSED", u"#2")), "b");
  // The same resource gives the same handle each time.
  EXPECT_EQ(FindResourceW(module_, u"#101", u"REGISTRY"), FindResourceW(module_, u"#101", u"REGISTRY"));
  // FALSE is what FreeResource returns on success.
  EXPECT_FALSE(FreeResource(LoadResource(module_, FindResourceW(module_, u"#101", u"REGISTRY"))));
}

TEST_F(Resources, FailuresSayWhatIsMissing) {
  Attach(Languages());
  struct Case {
    HMODULE module;
    LPCWSTR name, type;
    DWORD error;
  };
  HMODULE none = LoadLibraryW(u"kplrestest.dll");  // the same module, for a second case without resources
  // The type is looked up before the name: resource 1 exists as RT_RCDATA, so asking for it as
  // RT_DIALOG reports the type. A null name, an empty one and "#0" are invalid arguments, not
  // missing names. The last case passes a handle that belongs to no loaded module.
  const Case cases[] = {
      {module_, MAKEINTRESOURCEW(1), RT_DIALOG, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {module_, MAKEINTRESOURCEW(9), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {module_, nullptr, RT_RCDATA, ERROR_INVALID_PARAMETER},
      {module_, u"#0", RT_RCDATA, ERROR_INVALID_PARAMETER},
      {module_, u"", RT_RCDATA, ERROR_INVALID_PARAMETER},
      {reinterpret_cast<HMODULE>(uintptr_t{0x7FFF0000}), MAKEINTRESOURCEW(1), RT_RCDATA,
       ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared so that a code left by the previous case cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  // Resource 3 exists in German alone. An explicit request for French finds neither its primary
  // language nor a neutral entry and fails, whereas FindResourceW accepts the German one in the
  // language test below.
  EXPECT_EQ(FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCEW(3), 0x040C), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  FreeLibrary(none);
}

TEST_F(Resources, LanguagesFollowTheThreadLocaleThenEnglish) {
  Attach(Languages());
  // Without a language the search goes through FindResourceW, which follows the thread locale;
  // with one it goes through FindResourceExW.
  auto pick = [&](LPCWSTR name, std::optional<WORD> language) {
    return Bytes0f(module_, language ? FindResourceExW(module_, RT_RCDATA, name, *language)
                                     : FindResourceW(module_, name, RT_RCDATA));
  };
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), std::nullopt), "en");  // thread locale 1033
  EXPECT_EQ(pick(MAKEINTRESOURCEW(2), std::nullopt), "n");   // the neutral one first
  EXPECT_EQ(pick(MAKEINTRESOURCEW(3), std::nullopt), "d");   // nothing better: the one there is
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), 0x040C), "fr");
  // The primary language is the low 10 bits: 0x080C and 0x040C both give 0x0C.
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), 0x080C), "fr");  // same primary language
  EXPECT_EQ(pick(MAKEINTRESOURCEW(2), 0x0409), "n");   // neutral serves every language
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), 0x0000), "en");  // a neutral request takes the default order
  ASSERT_TRUE(SetThreadLocale(0x040C));
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), std::nullopt), "fr");
  // An exact match wins over US English, which has the same primary language.
  ASSERT_TRUE(SetThreadLocale(0x0809));
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), std::nullopt), "gb");
  // Resource 1 has neither a German nor a neutral entry, so the search ends at US English.
  ASSERT_TRUE(SetThreadLocale(0x0407));
  EXPECT_EQ(pick(MAKEINTRESOURCEW(1), std::nullopt), "en");
  // The locale belongs to the thread and outlives the test, so it is put back to the value the
  // first picks rely on.
  SetThreadLocale(0x0409);
}

// A handle may outlive the bundle it came from. The calls must then fail cleanly and not reach
// into the freed data.
TEST_F(Resources, HandlesOfAGoneBundleAreRefused) {
  Attach(Languages());
  HRSRC found = FindResourceW(module_, u"#101", u"REGISTRY");
  ASSERT_NE(found, nullptr);
  kpl::test::detachBundle(module_);  // the last reference to the bundle
  SetLastError(0);
  EXPECT_EQ(LoadResource(module_, found), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LockResource(found), nullptr);
  EXPECT_EQ(SizeofResource(module_, found), 0u);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

// Finding a resource repeatedly gives the same handle, so a remembered handle can go stale when a
// caller closes it. The next search must notice this and make a new one.
TEST_F(Resources, AHandleClosedByMistakeIsMadeAgain) {
  Attach(Languages());
  HRSRC first = FindResourceW(module_, u"#101", u"REGISTRY");
  ASSERT_TRUE(CloseHandle(first));
  // Created between the two searches, so it may be given the handle value that was just released.
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // another object, left alone when the bundle goes
  HRSRC again = FindResourceW(module_, u"#101", u"REGISTRY");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(static_cast<HANDLE>(again), other);
  EXPECT_EQ(SizeofResource(module_, again), 1u);
  kpl::test::detachBundle(module_);  // the bundle goes, and with it only its own handles
  // The event still works, so detaching did not close it in place of the handle that was closed
  // before.
  EXPECT_TRUE(SetEvent(other));
  EXPECT_TRUE(CloseHandle(other));
}

// Covers the return value of LoadStringW, which counts characters without the terminator, for
// whole, cut, direct and missing texts.
TEST_F(Resources, StringsLoadThroughABundle) {
  restest::TempDir dir;
  AttachSource(
      "language 0x0409\n"
      "string 15 \"Fifteen\"\n"
      "string 16 \"Sixteen \\u00e9\"\n"
      "string 61446 \"Unable to find panel dialog resource.\"\n");
  WCHAR buffer[64];
  EXPECT_EQ(LoadStringW(module_, 15, buffer, 64), 7);
  EXPECT_EQ(std::u16string(buffer), u"Fifteen");
  EXPECT_EQ(LoadStringW(module_, 16, buffer, 64), 9);
  EXPECT_EQ(std::u16string(buffer), u"Sixteen \u00e9");
  EXPECT_EQ(LoadStringW(module_, 61446, buffer, 64), 37);

  // Cut to the buffer, always terminated.
  EXPECT_EQ(LoadStringW(module_, 15, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Fif");
  // Size 0: a read-only pointer to the text itself.
  const WCHAR* text = nullptr;
  // With size 0 the buffer argument is taken as the place to store a pointer, hence the cast. The
  // returned 9 is the only way to know the length, because strings in a block are not terminated.
  EXPECT_EQ(LoadStringW(module_, 16, reinterpret_cast<LPWSTR>(&text), 0), 9);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 9), u"Sixteen \u00e9");

  // Missing strings, in a present block and in a missing one, leave an empty text.
  for (UINT missing : {14u, 17u, 4000u, 70000u}) {
    // Filled beforehand, so the check below shows that the call itself wrote the terminator.
    buffer[0] = u'x';
    EXPECT_EQ(LoadStringW(module_, missing, buffer, 64), 0) << missing;
    EXPECT_EQ(buffer[0], 0) << missing;
  }
  EXPECT_EQ(LoadStringW(module_, 15, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Resources, TruncatedStringBlocksGiveNoText) {
  BundleWriter w;
  // Sixteen 2-byte lengths of zero make up a valid block with no text in it.
  Bytes block(32, 0);  // 16 empty entries
  // Byte 2 is the low byte of the second length. The claimed 40 characters need 80 bytes, and 28
  // are left after the length.
  block[2] = 40;       // entry 1 claims 40 characters that are not there
  w.Add(ResName(6), ResName(1), 0, block);
  Attach(kpl::res::Bundle::FromImage(w.Image()));
  WCHAR buffer[8] = {u'x'};
  EXPECT_EQ(LoadStringW(module_, 1, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  // Damaged data has its own error code, distinct from that of a string that is not there.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(Resources, InjectedFailuresAreJournaled) {
  Attach(Languages());
  // Fails just the next call: the same search succeeds a few lines further on.
  kpl::test::faults().failNext("FindResourceW", 1, E_FAIL, ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(module_, u"#101", u"REGISTRY"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  HRSRC found = FindResourceW(module_, u"#101", u"REGISTRY");
  ASSERT_NE(found, nullptr);
  kpl::test::faults().failNext("LoadResource", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LoadResource(module_, found), nullptr);
  kpl::test::faults().failNext("LockResource", 1, E_FAIL, ERROR_INVALID_HANDLE);
  // LoadResource runs first to supply the argument. Its own fault was used up above, so it
  // succeeds and the null comes from LockResource.
  EXPECT_EQ(LockResource(LoadResource(module_, found)), nullptr);
  kpl::test::faults().failNext("LoadStringW", 1, E_FAIL, ERROR_RESOURCE_NAME_NOT_FOUND);
  WCHAR buffer[4] = {u'x'};
  EXPECT_EQ(LoadStringW(module_, 1, buffer, 4), 0);
  // An injected failure leaves an empty text too, as a real one does.
  EXPECT_EQ(buffer[0], 0);
  size_t faults = 0;
  for (const auto& entry : kpl::test::journal()) faults += entry.category == "fault";
  // One entry for each of the four faults set above: the search, the load, the lock and the
  // string.
  EXPECT_EQ(faults, 4u);
}

// A null module stands for the framework's built-in resources, so no bundle is attached here.
TEST(FrameworkResources, HoldTheHelpFailureTextAndTheSystemIcons) {
  WCHAR buffer[64];
  EXPECT_GT(LoadStringW(nullptr, AFX_IDP_FAILED_TO_LAUNCH_HELP, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"Failed to launch help.");
  std::set<uint32_t> colours;
  for (LPCWSTR icon : {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
    auto image = kpl::res::LoadIconBits(nullptr, icon);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->color.width, 32);
    EXPECT_EQ(image->color.height, 32);
    EXPECT_FALSE(image->Transparent(16, 16));
    // The centre pixel stands for the whole icon; the set drops repeated colours, so its size is
    // the number of distinct ones.
    colours.insert(image->color.Pixel(16, 16));
  }
  EXPECT_EQ(colours.size(), 4u);  // four different icons
  // Icons exist, but not with this number, so the error concerns the name and not the type.
  EXPECT_FALSE(kpl::res::LoadIconBits(nullptr, MAKEINTRESOURCEW(32512)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// Loads the library before, during and after its installation. The final removal also leaves later
// tests without it, as this one found things.
TEST(CommonControls, DialogFontIsThereOnlyWhenInstalled) {
  EXPECT_EQ(LoadLibraryExW(u"COMCTL32.DLL", nullptr, 0x22), nullptr);
  kpl::test::installCommonControls();
  HMODULE library = LoadLibraryExW(u"COMCTL32.DLL", nullptr, 0x22);
  ASSERT_NE(library, nullptr);
  HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(1006), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const void* bytes = LockResource(LoadResource(library, found));
  auto sheet = kpl::res::ParseDialogTemplate(bytes, SizeofResource(library, found));
  // The font is optional in a template, so its presence is checked before its fields are read.
  ASSERT_TRUE(sheet && sheet->font);
  EXPECT_EQ(sheet->font->pointSize, 8);
  EXPECT_EQ(sheet->font->face, u"MS Shell Dlg");
  EXPECT_TRUE(FreeLibrary(library));
  kpl::test::removeCommonControls();
  EXPECT_EQ(LoadLibraryExW(u"COMCTL32.DLL", nullptr, 0x22), nullptr);
}

// Checks size, depth and row length as well as colour, and finds one bitmap by name and the others
// by number.
TEST_F(Resources, BitmapAndIconPixelsComeFromTheBundle) {
  AttachSource(
      "bitmap IDB_ELIPSIS_PRESSED solid 12 10 0xFF00FF\n"
      "bitmap 204 solid 3 2 0x102030\n"
      "icon 206 solid 16 0x00FF00\n");
  auto named = kpl::res::LoadBitmapBits(module_, u"IDB_ELIPSIS_PRESSED");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->width, 12);
  EXPECT_EQ(named->height, 10);
  EXPECT_EQ(named->bitCount, 24);
  // The last pixel of a 12 x 10 image, which a wrong row length or height would miss.
  EXPECT_EQ(named->Pixel(11, 9), 0xFF00FFu);
  auto numbered = kpl::res::LoadBitmapBits(module_, MAKEINTRESOURCEW(204));
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->stride, 12u);  // 9 bytes of pixels padded to 12
  EXPECT_EQ(numbered->Pixel(2, 1), 0x102030u);
  auto icon = kpl::res::LoadIconBits(module_, MAKEINTRESOURCEW(206));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->color.width, 16);
  EXPECT_EQ(icon->color.Pixel(3, 3), 0x00FF00u);
  // A missing bitmap gives an empty result, not an image without pixels.
  EXPECT_FALSE(kpl::res::LoadBitmapBits(module_, MAKEINTRESOURCEW(999)));
}

}  // namespace
