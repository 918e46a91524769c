// Version information: compiled by kplrc, read with GetFileVersionInfo and VerQueryValue from bundle files,
// from a deliverable's embedded resources and from loaded modules; malformed blocks are refused.
#include <dlfcn.h>

#include "support.h"

namespace {

using restest::Assembler;
using restest::Bytes;

constexpr char kVersionSource[] =
    "language 0x0409\n"
    "version\n"
    "  fileversion 4.11.2.0\n"
    "  productversion 4.11.2.0\n"
    "  block \"040904b0\"\n"
    "    value \"CompanyName\" \"Kpl\"\n"
    "    value \"FileVersion\" \"4.11.02.0\"\n"
    "    value \"ProductVersion\" \"4.11.02.0\"\n"
    "    value \"OLESelfRegister\" \"\"\n"
    "  end\n"
    "end\n";

// Returns a text value without its terminator, or "<missing>" when the path is not found, so that
// an absent value differs from an empty one.
std::u16string QueryText(const void* block, const char16_t* path) {
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, path, &value, &length)) return u"<missing>";
  return std::u16string(static_cast<const char16_t*>(value), length > 0 ? length - 1 : 0);
}

// Reads a module file's version block the way code does: size, block, then queries.
Bytes VersionBlockOf(const char16_t* fileName) {
  // Starts at 1 so that the check below proves the call itself writes a zero.
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeW(fileName, &handle);
  EXPECT_EQ(handle, 0u);
  // An empty result stands for "no version information"; callers check for it before they query
  // the block.
  if (size == 0) return {};
  Bytes block(size);
  EXPECT_TRUE(GetFileVersionInfoW(fileName, 0, size, block.data()));
  return block;
}

// Files are placed with host paths below root_ and read back with drive paths: <root>/C/Program
// Files/Kpl/x.dll is C:\Program Files\Kpl\x.dll to the version calls.
class VersionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    std::filesystem::create_directories(root_.path() + "/C/Program Files/Kpl");
    kpl::test::faults().clear();
  }
  std::string Posix(const std::string& relative) const { return root_.path() + "/" + relative; }

  kpl::test::ScopedFileRoot root_;
  restest::TempDir dir_;
};

TEST_F(VersionFiles, FileVersionReadsBackFromACompiledBundle) {
  std::filesystem::copy_file(restest::CompileBundle(dir_, kVersionSource), Posix("C/Program Files/Kpl/KplENU.dll"));
  const Bytes block = VersionBlockOf(u"C:\\Program Files\\Kpl\\KplENU.dll");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion"), u"4.11.02.0");
  // Block names and value names are matched without regard to case.
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904B0\\fileversion"), u"4.11.02.0");
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\CompanyName"), u"Kpl");
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\OLESelfRegister"), u"");
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\Comments"), u"<missing>");
  // The source has only the 0409 table; a query for another language must not fall back to it.
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040704b0\\FileVersion"), u"<missing>");

  LPVOID value = nullptr;
  UINT length = 0;
  // The path "\" selects the fixed information of the root, which is binary, so its length is a
  // count of bytes.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  // Each half packs two numbers, the first in the high word: 4 << 16 | 11 is 0x0004000B.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x0004000Bu);  // 4.11
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00020000u);  // .2.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x0004000Bu);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // The language is the low word and the code page the high one, so the bytes 09 04 B0 04 read as
  // 0x04B00409.
  EXPECT_EQ(restest::U32At(static_cast<const uint8_t*>(value), 0), 0x04B00409u);  // 0x0409, code page 1200
}

TEST_F(VersionFiles, FileVersionReadsBackFromADeliverableWithEmbeddedResources) {
  std::filesystem::copy_file(KPL_RES_SAMPLE, Posix("C/Program Files/Kpl/KplResSample.dll"));
  const Bytes block = VersionBlockOf(u"C:\\Program Files\\Kpl\\KplResSample.dll");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion"), u"4.11.02.0");
  // This company name differs from the one in kVersionSource, which shows that the block comes
  // from the deliverable.
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\CompanyName"), u"Sample");
}

TEST_F(VersionFiles, MissingFilesAndResourcesAreReported) {
  // A file that exists but is no module at all, as opposed to Str.dll below, which has resources
  // but none of the version type.
  restest::WriteFile(Posix("C/Program Files/Kpl/plain.dll"), std::string(4000, 'x'));
  std::filesystem::copy_file(restest::CompileBundle(dir_, "string 1 \"one\"\n"), Posix("C/Program Files/Kpl/Str.dll"));
  struct Case {
    const char16_t* file;
    DWORD error;
  };
  // The rows go from the outside in: file missing, folder missing, no resource data, no version
  // resource. Each has its own error code, and an empty name is refused as a parameter.
  const Case cases[] = {
      {u"C:\\Program Files\\Kpl\\Missing.dll", ERROR_FILE_NOT_FOUND},
      {u"C:\\Nowhere\\Missing.dll", ERROR_PATH_NOT_FOUND},
      {u"C:\\Program Files\\Kpl\\plain.dll", ERROR_RESOURCE_DATA_NOT_FOUND},
      {u"C:\\Program Files\\Kpl\\Str.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Clears the last error so that a code left by the previous row cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(c.file, nullptr), 0u) << kpl::Utf8FromUtf16(c.file);
    EXPECT_EQ(GetLastError(), c.error) << kpl::Utf8FromUtf16(c.file);
  }
  Bytes block(16);
  EXPECT_FALSE(GetFileVersionInfoW(u"C:\\Program Files\\Kpl\\Missing.dll", 0, 16, block.data()));
  // Without the injected fault this file gives ERROR_RESOURCE_TYPE_NOT_FOUND, as in the table
  // above, so the access error can only come from the fault.
  kpl::test::faults().failNext("GetFileVersionInfoSizeW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Program Files\\Kpl\\Str.dll", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(VersionFiles, AShortBufferGetsABlockThatQueriesCannotLeave) {
  std::filesystem::copy_file(restest::CompileBundle(dir_, kVersionSource), Posix("C/Program Files/Kpl/KplENU.dll"));
  const char16_t* file = u"C:\\Program Files\\Kpl\\KplENU.dll";
  const DWORD size = GetFileVersionInfoSizeW(file, nullptr);
  const DWORD cut = 120;  // the fixed information fits, the texts do not
  ASSERT_GT(size, cut);
  // The buffer is exactly `cut` bytes, so the sanitizer sees any read past it.
  std::unique_ptr<uint8_t[]> block(new uint8_t[cut]);
  ASSERT_TRUE(GetFileVersionInfoW(file, 0, cut, block.get()));
  // VerQueryValueW is given no buffer size and has only the length in the block's first word to go
  // by. That word must therefore hold the 120 bytes copied, not the full length.
  EXPECT_EQ(restest::U16At(block.get(), 0), cut);
  LPVOID value = nullptr;
  UINT length = 0;
  // The root header and its key take 38 bytes, padded to 40, and the fixed information 52 more, so
  // it ends at 92, within the 120.
  EXPECT_TRUE(VerQueryValueW(block.get(), u"\\", &value, &length));
  EXPECT_FALSE(VerQueryValueW(block.get(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
}

TEST(ModuleResources, EmbeddedBlockOfADeliverableIsReadable) {
  void* library = dlopen(KPL_RES_SAMPLE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Both symbols are addresses inside the library, so the size must be read through its pointer
  // before dlclose.
  const auto* image = static_cast<const uint8_t*>(dlsym(library, "KplModuleResources"));
  const auto* size = static_cast<const size_t*>(dlsym(library, "KplModuleResourcesSize"));
  ASSERT_TRUE(image != nullptr && size != nullptr);
  auto bundle = kpl::res::OpenBundleMemory(image, *size);
  dlclose(library);  // the bundle keeps its own copy
  ASSERT_NE(bundle, nullptr);

  kpl::dl::RegisterPseudoModule(u"kplressample.dll", {});
  HMODULE module = LoadLibraryW(u"kplressample.dll");
  kpl::test::attachBundle(module, bundle);
  HRSRC script = FindResourceW(module, MAKEINTRESOURCEW(101), u"REGISTRY");
  ASSERT_NE(script, nullptr);
  // The text is built with the resource's size, since raw data need not end with a NUL.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, script))),
                         SizeofResource(module, script));
  EXPECT_EQ(text, "HKCR\r\n{\r\n\tNoRemove CLSID\r\n\t{\r\n\t}\r\n}\r\n");  // stored as given
  HRSRC typeLibrary = FindResourceW(module, MAKEINTRESOURCEW(1), u"TYPELIB");
  ASSERT_NE(typeLibrary, nullptr);
  EXPECT_EQ(SizeofResource(module, typeLibrary), 7u);
  WCHAR buffer[32];
  // The result counts characters without the terminator: "from the module" has 15.
  EXPECT_EQ(LoadStringW(module, 7, buffer, 32), 15);
  EXPECT_EQ(std::u16string(buffer), u"from the module");

  // A loaded module answers the version calls by its file name.
  const Bytes block = VersionBlockOf(u"kplressample.dll");
  EXPECT_EQ(QueryText(block.data(), u"\\StringFileInfo\\040904b0\\ProductVersion"), u"4.11.02.0");
  // The bundle is detached while the module handle is still valid, and the name is unregistered
  // last.
  kpl::test::detachBundle(module);
  FreeLibrary(module);
  kpl::dl::UnregisterPseudoModule(u"kplressample.dll");
}

TEST(ModuleResources, LanguageBundlesLieBesideTheDeliverable) {
  const std::string folder = std::filesystem::path(KPL_RES_SAMPLE).parent_path().string();
  struct Case {
    const char* file;
    std::u16string seven;
    LANGID language;
  };
  const Case cases[] = {{"/KplResSampleENU.dll", u"English seven", 0x0409},
                        {"/KplResSampleFRA.dll", u"Sept en fran\u00e7ais", 0x040C}};
  for (const Case& c : cases) {
    std::string error;
    auto bundle = kpl::res::ReadBundleFile(folder + c.file, &error);
    ASSERT_NE(bundle, nullptr) << c.file << ": " << error;
    // Type 6 is a string table. Strings are stored in blocks of 16 numbered from 1, so string 7
    // lies in block 7 / 16 + 1 = 1.
    auto block = bundle->Languages(kpl::res::ResName(6), kpl::res::ResName(1));
    // One entry means that each bundle holds this block in its own language only.
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0]->language, c.language);
    auto text = kpl::res::StringFromBlock(block[0]->data, block[0]->size, 7);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(*text), c.seven);
  }
}

TEST(VersionBlocks, MalformedBlocksAreRefused) {
  // A valid root with one text child, then broken variants of it.
  auto build = [](uint16_t rootLength, uint16_t childLength, uint16_t childType, uint16_t childValueLength,
                  bool terminateKey) {
    Assembler a;
    // Each node starts with three words: length, value length and type. The root takes 6 bytes
    // plus 32 for its key, padded from 38 to 40, so the child starts at 40.
    a.u16(rootLength).u16(0).u16(0).text(u"VS_VERSION_INFO").pad4();
    // The child's header and its terminated key end at 50, padded to 52; the value takes 4 bytes.
    // That gives a child of 16 bytes and a root of 56, the numbers of the valid block.
    a.u16(childLength).u16(childValueLength).u16(childType).u16('K');
    if (terminateKey) a.u16(0);
    a.pad4().u16('v').u16(0);
    return a.bytes();
  };
  const Bytes good = build(56, 16, 1, 2, true);
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(kpl::res::QueryVersionValue(good.data(), good.size(), u"\\K", &value, &length));
  // The length of a text value is in characters and includes the NUL: 'v' and 0.
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(value[0], 'v');
  struct Case {
    const char* name;
    Bytes block;
    size_t size;
  };
  // Each row breaks one rule of the valid block. A child of 24 bytes from offset 40 would end at
  // 64, past the root's 56. For the key without a terminator the block is cut at 48, right after
  // the 'K', so a search for the NUL would run off the end.
  const Case cases[] = {
      {"root longer than the block", build(60, 16, 1, 2, true), 56},
      {"root shorter than a header", build(4, 16, 1, 2, true), 56},
      {"child past its parent", build(56, 24, 1, 2, true), 56},
      {"child key not terminated", build(48, 8, 1, 0, false), 48},
      {"child value past the child", build(56, 16, 1, 40, true), 56},
      {"child of an unknown type", build(56, 16, 7, 2, true), 56},
      {"block cut short", good, 20},
  };
  for (const Case& c : cases) {
    // The copy holds only the bytes the row allows, so reading further leaves the vector's own
    // storage. The minimum keeps the end iterator inside the source.
    const Bytes block(c.block.begin(), c.block.begin() + static_cast<ptrdiff_t>(std::min(c.size, c.block.size())));
    EXPECT_FALSE(kpl::res::QueryVersionValue(block.data(), block.size(), u"\\K", &value, &length)) << c.name;
  }
  EXPECT_FALSE(kpl::res::QueryVersionValue(nullptr, 0, u"\\", &value, &length));
}

}  // namespace
