// The store file: restarts, interrupted writes, two processes, malformed files, the default folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "kpl/reg/batch.h"
#include "regtest.h"

namespace {

using std::string_literals::operator""s;
using regtest::PersistentRegistryTest;
using regtest::TempFolder;

// These tests drive the registry calls against a store file in a temporary folder and check what
// survives. Results are read back through the same calls, after Restart(), from a forked child
// process, or from the raw bytes and inode of the file. Faults are staged by arming a one-time
// rename failure or by writing a prepared file over the store, with Image building binary images
// for that. The journal, the armed fault and the chosen folder are shared by the whole process, so
// the fixture's SetUp has to run before a test touches a key.
class Persistence : public PersistentRegistryTest {
 protected:
  // Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, the
  // same as an empty file.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Counts the direct entries only, whatever they are, so the lock file and leftovers count too.
  size_t FilesInFolder() {
    return std::distance(std::filesystem::directory_iterator(folder_.path()), std::filesystem::directory_iterator());
  }
  // Each comparison adds 0 or 1. SetUp empties the journal, so the count covers the current test
  // unless the test clears it again.
  static int JournalEntries(const char* api) {
    int n = 0;
    for (const auto& e : kpl::test::journal()) n += e.category == "registry" && e.api == api;
    return n;
  }
  // The status is dropped, so a missing value reads as 0. Use it where 0 is not the expected
  // answer, or where the value is known to exist.
  static DWORD Dword(HKEY key, const char16_t* name) {
    DWORD value = 0, size = sizeof value;
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return value;
  }
  // Runs `work` in a child process; true when it exits with 0.
  template <class Work>
  static bool InChild(Work work) {
    pid_t child = fork();
    // _exit ends the child inside this call. It never returns into the test body, so it does not
    // run the fixture's clean-up on the folder the parent still uses, nor flush output buffers
    // copied from the parent.
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    // The test child > 0 comes first because a failed fork gives -1, which waitpid would take as
    // "any child". A child ended by a signal counts as failure, since WIFEXITED is then false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(Persistence, SurvivesARestartWithTypesNamesAndValues) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\DrivesKPL");
  ASSERT_EQ(SetText(key, u"ImagesPath", u"C:\\Images"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Install", 1), ERROR_SUCCESS);
  // A null name addresses the key's default value, which the dump below shows as @.
  ASSERT_EQ(SetText(key, nullptr, u"default"), ERROR_SUCCESS);
  const uint8_t bytes[] = {0, 1, 2, 3, 0xFE};
  // The data starts with a zero byte and ends above 0x7F, so handling it as a C string or as ASCII
  // text would show in the dump.
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
  Make(HKEY_CLASSES_ROOT, u"CLSID\\{60ba0a4a-b8af-11d3-9495-0060b0f8e92e}\\InprocServer32");
  std::string before = kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE) + kpl::test::dumpRegistry(HKEY_CLASSES_ROOT);

  Restart();
  EXPECT_EQ(SetDword(key, u"Install", 2), ERROR_INVALID_HANDLE);  // handles do not outlive the process
  std::string after = kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE) + kpl::test::dumpRegistry(HKEY_CLASSES_ROOT);
  EXPECT_EQ(after, before);
  // Equal dumps alone would also pass if both were wrong in the same way, so the text is spelled
  // out. It also shows that values keep the order they were set in, and that the refused write of
  // 2 left Install at 1.
  EXPECT_EQ(after,
            "HKEY_LOCAL_MACHINE\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\DrivesKPL\n"
            "  \"ImagesPath\" = REG_SZ \"C:\\\\Images\"\n"
            "  \"Install\" = REG_DWORD 0x00000001\n"
            "  @ = REG_SZ \"default\"\n"
            "  \"Blob\" = REG_BINARY 00 01 02 03 fe\n"
            "HKEY_CLASSES_ROOT\n"
            "HKEY_CLASSES_ROOT\\CLSID\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60ba0a4a-b8af-11d3-9495-0060b0f8e92e}\n"
            "HKEY_CLASSES_ROOT\\CLSID\\{60ba0a4a-b8af-11d3-9495-0060b0f8e92e}\\InprocServer32\n");
  // Names keep the case they were created with, as the dump shows, but are looked up without
  // regard to case.
  EXPECT_EQ(TextAt(HKEY_LOCAL_MACHINE, u"software\\vendor\\DRIVESKPL", u"imagespath"), u"C:\\Images");
}

TEST_F(Persistence, AWriterKilledBeforeTheRenameLeavesThePreviousStore) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\App");
  ASSERT_EQ(SetText(key, u"Path", u"old"), ERROR_SUCCESS);
  // Taken after the last good write, so the comparison below is byte for byte and not just by
  // value.
  std::string previous = ReadFile(kpl::test::registryStoreFile());

  // The fault hits one rename only. It is armed after the setup writes, so that the next SetText
  // is the one that meets it.
  kpl::test::failRegistryRenameOnce();
  EXPECT_EQ(SetText(key, u"Path", u"new"), ERROR_CANTWRITE);
  EXPECT_EQ(ReadFile(kpl::test::registryStoreFile()), previous);
  EXPECT_EQ(FilesInFolder(), 3u);  // store, lock and the orphaned temporary file
  EXPECT_EQ(Text(key, u"Path"), u"old");  // this process returned to the stored state
  EXPECT_EQ(JournalEntries("write"), 1);

  Restart();
  EXPECT_EQ(TextAt(HKEY_CURRENT_USER, u"Software\\App", u"Path"), u"old");
  // The handle from before Restart() is dead. Creating a key that exists opens it, so Path is
  // still there.
  HKEY reopened = Create(HKEY_CURRENT_USER, u"Software\\App");
  EXPECT_EQ(SetText(reopened, u"Path", u"newer"), ERROR_SUCCESS);  // the leftover does not get in the way
  // A second restart makes the check read the file and not what this process holds in memory.
  Restart();
  EXPECT_EQ(TextAt(HKEY_CURRENT_USER, u"Software\\App", u"Path"), u"newer");
}

// Only the store's own temporary files, "registry.kplreg.tmp.<pid>.<count>", are a killed writer's debris: a
// file whose name merely begins alike stays through every write.
TEST_F(Persistence, OnlyTheStoresOwnTemporaryFilesAreRemoved) {
  const std::string temp = kpl::test::registryStoreFile() + ".tmp";
  // Each suffix misses the pattern in one way: no dot before the pid, no count, an empty count,
  // text after the count, a pid that is not a number, a pid of 0, nothing at all, or a letter
  // before the first dot.
  const char* const kept[] = {"-notes", ".notes", ".12", ".12.", ".12.3.bak", ".x.3", ".0.3", "", "x.12.3"};
  for (const char* suffix : kept) WriteFile(temp + suffix, "the user's");
  // This one fits the pattern, with 12 as the pid and 3 as the count, so the writes below must
  // remove it.
  WriteFile(temp + ".12.3", "half a store");
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\App");
  ASSERT_EQ(SetText(key, u"Path", u"written"), ERROR_SUCCESS);
  // The content is compared, not just existence, so a file that was emptied or overwritten fails
  // as well.
  for (const char* suffix : kept) EXPECT_EQ(ReadFile(temp + suffix), "the user's") << suffix;
  EXPECT_FALSE(std::filesystem::exists(temp + ".12.3"));
}

TEST_F(Persistence, AnInterruptedFirstWriteLeavesNoStore) {
  // The folder is new, so creating the key is the first write and there is no earlier store to
  // fall back on.
  kpl::test::failRegistryRenameOnce();
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_CANTWRITE);
  EXPECT_EQ(key, nullptr);
  // The key must be gone from memory at once. The same check after Restart() shows that it did not
  // reach the disk either.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"New", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  Restart();
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"New", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Persistence, WritingBackAnUnchangedValueLeavesTheFileAlone) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Profile\\Settings");
  ASSERT_EQ(SetDword(key, u"DebugLevel", 1), ERROR_SUCCESS);
  struct stat first, second;
  ASSERT_EQ(stat(kpl::test::registryStoreFile().c_str(), &first), 0);
  // The name differs only in case, so it means the same value, and the data is equal. Nothing is
  // left to write.
  ASSERT_EQ(SetDword(key, u"DEBUGLEVEL", 1), ERROR_SUCCESS);
  ASSERT_EQ(stat(kpl::test::registryStoreFile().c_str(), &second), 0);
  // A write puts a new file in place by renaming it over the store. That file exists beside the
  // old one, so its inode must differ; an equal inode means no write took place.
  EXPECT_EQ(first.st_ino, second.st_ino);
  RegCloseKey(key);
}

TEST_F(Persistence, AnotherProcessSeesWhatOneWrites) {
  HKEY shared = Create(HKEY_CURRENT_USER, u"Shared");
  HKEY doomed = Create(shared, u"Doomed");
  ASSERT_EQ(SetText(shared, u"Who", u"parent"), ERROR_SUCCESS);
  ASSERT_EQ(Text(shared, u"Who"), u"parent");  // this process has read the store

  // The child is a fork, so it starts with the registry as the parent had loaded it. The parent's
  // own copy is out of date once the child has written.
  EXPECT_TRUE(InChild([] {
    HKEY key = nullptr;
    // The chain stops at the first failure, which becomes exit status 1. RegSetValueW creates the
    // subkey FromChild and sets its default value, which is why the parent reads it with a null
    // name.
    return RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS &&
           SetText(key, u"Who", u"child") == ERROR_SUCCESS && RegDeleteKeyW(key, u"Doomed") == ERROR_SUCCESS &&
           RegSetValueW(key, u"FromChild", REG_SZ, u"made by the child", 0) == ERROR_SUCCESS;
  }));

  EXPECT_EQ(Text(shared, u"Who"), u"child");  // handles opened before stay valid
  EXPECT_EQ(TextAt(shared, u"FromChild", nullptr), u"made by the child");
  // The handle was open when the child deleted the key, so the error says the key is deleted, not
  // that the handle is invalid. It still has to be closed.
  EXPECT_EQ(SetDword(doomed, u"V", 1), ERROR_KEY_DELETED);
  RegCloseKey(doomed);
  RegCloseKey(shared);
}

TEST_F(Persistence, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 20;
  HKEY key = Create(HKEY_CURRENT_USER, u"Counter");
  // Both processes run this with their own prefix and open their own handle after the fork, so the
  // names never collide.
  auto writeMany = [](const char16_t* prefix) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Counter", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return false;
    for (int i = 0; i < kEach; ++i) {
      // With i from 0 to 19 the last letter runs from A to T, giving childA to childT and parentA
      // to parentT.
      std::u16string name = prefix + std::u16string(1, char16_t(u'A' + i));
      if (SetDword(k, name.c_str(), i) != ERROR_SUCCESS) return false;
    }
    return RegCloseKey(k) == ERROR_SUCCESS;
  };
  pid_t child = fork();
  if (child == 0) _exit(writeMany(u"child") ? 0 : 1);
  // An EXPECT, not an ASSERT, so that the child is still waited for when the parent's writes fail.
  EXPECT_TRUE(writeMany(u"parent"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // 2 * 20 = 40 distinct names. A process that wrote from an outdated copy would drop values the
  // other had just stored, and the count would fall short.
  EXPECT_EQ(values, 2u * kEach);
  RegCloseKey(key);
}

// Builds store file images, following the layout the store documents.
class Image {
 public:
  // The builders return the image itself so that calls can be chained in file order. Nothing is
  // checked here, which is what lets the tests build broken images.
  Image& Raw(std::string_view bytes) {
    out.append(bytes);
    return *this;
  }
  Image& U16(uint16_t v) { return Le(v, 2); }
  Image& U32(uint32_t v) { return Le(v, 4); }
  Image& U64(uint64_t v) { return Le(v, 8); }
  // The length is stored in UTF-16 units, not bytes, and no terminator follows. "V" becomes 01 00
  // 56 00.
  Image& Name(std::u16string_view name) {
    U16(static_cast<uint16_t>(name.size()));
    for (char16_t c : name) U16(c);
    return *this;
  }
  // The header takes 8 + 4 + 4 + 8 + 8 + 8 + 4 = 44 bytes. Key ids in the image must stay below
  // nextId: with the default of 100, ids 16 and 17 are fine and 100 is refused.
  Image& Header(uint32_t roots, uint64_t nextId = 100, uint32_t version = 1) {
    return Raw("KPLREGST").U32(version).U32(0).U64(7).U64(1).U64(nextId).U32(roots);
  }
  // A key record up to its values: id, name and value count.
  Image& Key(uint64_t id, std::u16string_view name, uint32_t values = 0) { return U64(id).Name(name).U32(values); }
  // The data size is in bytes. After the last value of a key the caller must add the subkey count
  // with U32, even when it is 0, and then the subkeys' own records.
  Image& Value(std::u16string_view name, uint32_t type, std::string_view data) {
    return Name(name).U32(type).U32(static_cast<uint32_t>(data.size())).Raw(data);
  }
  Image& End() { return Raw("END."); }
  std::string out;

 private:
  // Writes the low byte first whatever the host's byte order: 0x80000002 with n = 4 gives 02 00 00
  // 80.
  Image& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
};

// A root is written as its handle value followed by a key record with an empty name. The id of
// that record is fixed for each root; HKEY_LOCAL_MACHINE with id 1 is refused below.
constexpr uint32_t kHklm = 0x80000002u, kHklmId = 3;

// HKLM\Software with "V" = 4 bytes.
std::string WellFormed() {
  // The root has no values and one subkey, Software, which has one value and no subkeys. The data
  // needs its explicit length of 4, because a plain literal would end at the first zero byte. The
  // whole image is 120 bytes.
  return Image()
      .Header(1)
      .U32(kHklm)
      .Key(kHklmId, u"")
      .U32(1)
      .Key(16, u"Software", 1)
      .Value(u"V", REG_DWORD, std::string("\x05\0\0\0", 4))
      .U32(0)
      .End()
      .out;
}

// HKLM with the given subkeys (each empty).
std::string WithChildren(std::initializer_list<std::pair<uint64_t, std::u16string>> children) {
  Image image;
  // The count always matches the list, and names and ids go in as given, so a refusal comes from
  // the children themselves.
  image.Header(1).U32(kHklm).Key(kHklmId, u"").U32(static_cast<uint32_t>(children.size()));
  for (const auto& [id, name] : children) image.Key(id, name).U32(0);
  return image.End().out;
}

std::string NestedTooDeep() {
  Image image;
  // The raised nextId leaves room for the ids 16 + depth, so that the depth is at fault and not an
  // id out of range.
  image.Header(1, 10000).U32(kHklm).Key(kHklmId, u"").U32(1);
  // Each level holds one subkey, and the comparison turns into 0 at the last. With a limit of 3
  // this would write four keys with the counts 1, 1, 1, 0, one level too many.
  for (unsigned depth = 1; depth <= KPL_REG_MAX_DEPTH + 1; ++depth) image.Key(16 + depth, u"n").U32(depth <= KPL_REG_MAX_DEPTH);
  return image.End().out;
}

TEST_F(Persistence, TheDocumentedLayoutLoads) {
  std::string reason;
  // The image is checked in memory first, because this call can say why it refuses.
  ASSERT_TRUE(kpl::test::checkRegistryStoreImage(WellFormed(), &reason)) << reason;
  WriteFile(kpl::test::registryStoreFile(), WellFormed());
  EXPECT_TRUE(kpl::test::reloadRegistry());
  DWORD value = 0, size = sizeof value;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  // The bytes 05 00 00 00 are the number 5 with its low byte first.
  EXPECT_EQ(value, 5u);
  RegCloseKey(key);
}

TEST_F(Persistence, MalformedStoreFilesAreRefusedAndTheRegistryStaysAsItWas) {
  std::string good = WellFormed();
  // Claims over four billion subkeys and then ends. The count must be refused against the bytes
  // that remain, before anything is read or reserved for it.
  std::string hugeCount = Image().Header(1).U32(kHklm).Key(kHklmId, u"").U32(0xFFFFFFFFu).out;
  std::string hugeValue = Image().Header(1).U32(kHklm).Key(kHklmId, u"", 1).Name(u"v").U32(REG_BINARY).U32(2u << 20).out;
  // The 2 MiB the size field promises are really there, so the size limit is the reason for
  // refusal and not a truncated file.
  hugeValue.append(size_t(2) << 20, 'x');
  // The reason is a part of the expected message, so a case cannot pass by being refused for
  // another cause. It pins the order of checks too: the text file is shorter than a header, yet
  // must be reported as foreign and not as truncated.
  struct Case {
    const char* what;
    std::string image;
    const char* reason;
  } cases[] = {
      {"empty", "", "truncated"},
      {"other file", "not a registry store, just text", "not a registry store file"},
      {"newer version", Image().Header(1, 100, 3).out, "unknown version"},
      {"data after the end", good + "x", "data after the trailer"},
      {"no trailer", good.substr(0, good.size() - 4) + "FIN.", "bad trailer"},
      {"keys differing in case", WithChildren({{16, u"Name"}, {17, u"NAME"}}), "duplicate key name"},
      {"shared id", WithChildren({{16, u"A"}, {16, u"B"}}), "duplicate key id"},
      {"id not yet handed out", WithChildren({{100, u"A"}}), "key id out of range"},
      {"empty key name", WithChildren({{16, u""}}), "empty key name"},
      {"backslash in a name", WithChildren({{16, u"A\\B"}}), "backslash"},
      {"null in a name", WithChildren({{16, std::u16string(u"A\0B", 3)}}), "null character"},
      {"name too long", WithChildren({{16, std::u16string(256, u'n')}}), "name too long"},
      {"values differing in case",
       Image().Header(1).U32(kHklm).Key(kHklmId, u"", 2).Value(u"v", 4, "1234").Value(u"V", 4, "1234").U32(0).End().out,
       "duplicate value name"},
      {"unknown root", Image().Header(1).U32(0x80000004u).Key(5, u"").U32(0).End().out, "unknown or repeated root"},
      {"repeated root",
       Image().Header(2).U32(kHklm).Key(kHklmId, u"").U32(0).U32(kHklm).Key(kHklmId, u"").U32(0).End().out,
       "unknown or repeated root"},
      {"root with a wrong id", Image().Header(1).U32(kHklm).Key(1, u"").U32(0).End().out, "bad root id"},
      {"too many roots", Image().Header(6).out, "too many roots"},
      {"subkey count beyond the file", hugeCount, "subkey count beyond the file"},
      {"value over the size limit", hugeValue, "value too large"},
      {"nested too deep", NestedTooDeep(), "nested too deep"},
  };

  // This value stands for the last good state. No image below contains it, so it would vanish if
  // one of them were loaded.
  HKEY key = Create(HKEY_CURRENT_USER, u"Kept");
  ASSERT_EQ(SetText(key, u"V", u"last good"), ERROR_SUCCESS);
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(kpl::test::checkRegistryStoreImage(c.image, &reason)) << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    // Cleared for each case, so that the single "load" entry expected below belongs to this image.
    kpl::test::clearJournal();
    WriteFile(kpl::test::registryStoreFile(), c.image);
    EXPECT_FALSE(kpl::test::reloadRegistry()) << c.what;
    EXPECT_EQ(JournalEntries("load"), 1) << c.what;
    EXPECT_EQ(Text(key, u"V"), u"last good") << c.what;
  }
  // Every cut of a good file is refused as well.
  for (size_t length = 0; length < good.size(); ++length)
    EXPECT_FALSE(kpl::test::checkRegistryStoreImage(good.substr(0, length))) << length;

  // The next change writes the registry as this process knows it and keeps the bad file aside.
  std::string bad = ReadFile(kpl::test::registryStoreFile());
  // The file on disk is still the image of the last case. The write moves it aside before the new
  // store takes its name.
  ASSERT_EQ(SetText(key, u"V", u"rewritten"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(kpl::test::registryStoreFile() + ".corrupt"), bad);
  Restart();
  EXPECT_EQ(TextAt(HKEY_CURRENT_USER, u"Kept", u"V"), u"rewritten");
}

TEST_F(Persistence, AFlippedByteAnywhereInAWrittenStoreIsRefused) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Checked");
  ASSERT_EQ(SetText(key, u"Data", u"precious value data"), ERROR_SUCCESS);
  const std::string good = ReadFile(kpl::test::registryStoreFile());
  // The untouched file has to pass, or the refusals below would prove nothing.
  ASSERT_TRUE(kpl::test::checkRegistryStoreImage(good));
  // Text is stored as UTF-16 with the low byte first, so "prec" appears with zero bytes between
  // its letters. The s suffix keeps those zeros in the search string.
  const size_t inValue = good.find("p\0r\0e\0c"s);
  ASSERT_NE(inValue, std::string::npos);
  // The three places are a header field right after the version, the second letter of the text,
  // and the last byte of the file.
  for (size_t at : {size_t{12}, inValue + 2, good.size() - 1}) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    std::string reason;
    EXPECT_FALSE(kpl::test::checkRegistryStoreImage(flipped, &reason)) << at;
    // Flipping the lowest bit turns r (0x72) into s (0x73), which is still well-formed text, so
    // only the checksum can notice it. The other two places may be refused by a different check,
    // so their reason is left open.
    if (at == inValue + 2) {
      EXPECT_NE(reason.find("checksum"), std::string::npos) << reason;
    }
  }
}

TEST_F(Persistence, EveryRefusedStoreIsKeptUnderItsOwnName) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Kept");
  const std::string copies[] = {"first bad file", "second bad file"};
  for (const std::string& bad : copies) {
    WriteFile(kpl::test::registryStoreFile(), bad);
    EXPECT_FALSE(kpl::test::reloadRegistry());
    // This write is what sets the refused file aside. The text differs in each round, because an
    // unchanged value would not be written at all.
    ASSERT_EQ(SetText(key, u"V", kpl::Utf16FromUtf8(bad).c_str()), ERROR_SUCCESS);
  }
  EXPECT_EQ(ReadFile(kpl::test::registryStoreFile() + ".corrupt"), copies[0]);
  // The second copy gets a number, so it does not replace the first.
  EXPECT_EQ(ReadFile(kpl::test::registryStoreFile() + ".corrupt.1"), copies[1]);
}

TEST_F(Persistence, ALinkAtTheOldTemporaryNameNeitherBlocksWritesNorIsFollowed) {
  const std::string target = folder_.path() + "/elsewhere";
  WriteFile(target, "not the registry");
  // The link sits at the bare ".tmp" name, without a pid and a count.
  ASSERT_EQ(symlink(target.c_str(), (kpl::test::registryStoreFile() + ".tmp").c_str()), 0);
  HKEY key = Create(HKEY_CURRENT_USER, u"Linked");
  ASSERT_EQ(SetText(key, u"V", u"written"), ERROR_SUCCESS);
  // Writing through the link would have replaced this text with a store.
  EXPECT_EQ(ReadFile(target), "not the registry");
  Restart();
  EXPECT_EQ(TextAt(HKEY_CURRENT_USER, u"Linked", u"V"), u"written");
}

TEST_F(Persistence, AProcessStartingOnAMalformedFileSeesAnEmptyRegistry) {
  // 40 bytes end just before the root count, inside the 44-byte header.
  WriteFile(kpl::test::registryStoreFile(), WellFormed().substr(0, 40));
  Restart();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(JournalEntries("load"), 1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(JournalEntries("load"), 1);  // reported once per version of the file
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The name is kept as a pointer, so it must outlive the object; the callers pass literals. A
  // null value removes the variable for the time being.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    // Copied, because the text getenv returns may change or go away with the setenv below.
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was not set from one that was set to an empty string, so that each is
  // restored as it was.
  bool had_ = false;
};

TEST_F(Persistence, DefaultFolderIsTheConfiguredOneOrAPrivateTempFolder) {
  TempFolder temp;
  {
    ScopedEnv configured("KPL_REGISTRY_DIR", (folder_.path() + "/configured").c_str());
    // Called after the variable is set, since the folder is chosen from the environment. The same
    // holds for the calls below.
    kpl::test::useDefaultRegistry();
    EXPECT_EQ(kpl::test::registryStoreFile(), folder_.path() + "/configured/registry.kplreg");
  }
  // The end of the block restores any value the test run itself was started with, so the variable
  // has to be removed explicitly here.
  ScopedEnv unset("KPL_REGISTRY_DIR", nullptr);
  ScopedEnv tmp("TMPDIR", temp.path().c_str());
  kpl::test::useDefaultRegistry();
  std::string privateFolder = temp.path() + "/kpl-registry-" + std::to_string(geteuid());
  EXPECT_EQ(kpl::test::registryStoreFile(), privateFolder + "/registry.kplreg");
  // Creating a key forces a write, which brings the private folder into being so that its mode can
  // be checked.
  Make(HKEY_CURRENT_USER, u"Anything");
  struct stat st;
  ASSERT_EQ(stat(privateFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder of that name that others may enter is not used.
  ASSERT_EQ(chmod(privateFolder.c_str(), 0777), 0);
  // Choosing the default again makes the changed mode count. The path is the same as before, but
  // the folder must now be turned down.
  kpl::test::useDefaultRegistry();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Anything", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  // Two calls were refused, yet the problem is journaled once.
  EXPECT_EQ(JournalEntries("open"), 1);
}

// A process that has read the registry keeps it loaded, and still sees every commit another process makes,
// however many come between two of its reads.
TEST_F(Persistence, ALoadedRegistrySeesEachCommitOfAnotherProcess) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Seen");
  ASSERT_EQ(SetDword(key, u"Round", 0), ERROR_SUCCESS);
  const std::string folder = folder_.path();
  // In round 1 the parent reads 0, the child commits 1000 and then 1, and the parent must read 1.
  // Reading 0 would mean a stale copy, and 1000 a missed second commit.
  for (DWORD round = 1; round <= 3; ++round) {
    ASSERT_EQ(Dword(key, u"Round"), round - 1);  // read, and kept loaded
    EXPECT_TRUE(InChild([round, folder] {
      kpl::test::useRegistryDir(folder);  // as a process of its own would start
      HKEY k = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Seen", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
      // Two commits: the count of commits moves on by more than one.
      return SetDword(k, u"Round", 1000) == ERROR_SUCCESS && SetDword(k, u"Round", round) == ERROR_SUCCESS;
    }));
    EXPECT_EQ(Dword(key, u"Round"), round);
  }
  RegCloseKey(key);
}

// A batch writes the store once at its end; until then another process sees the registry as it was, and
// reads there do not wait for the batch.
TEST_F(Persistence, ABatchIsWrittenOnceAndSeenWholeByAnotherProcess) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Batch");
  struct stat before {}, during {}, after {};
  // Creating the key has already written a store, so there is an inode to compare with.
  ASSERT_EQ(stat(kpl::test::registryStoreFile().c_str(), &before), 0);
  const std::string folder = folder_.path();
  // Returns the check to run in the child, which counts how many of A, B and C exist. 0 is the
  // state before the batch and 3 the state after it; 1 or 2 would be a batch seen in part.
  auto childSees = [folder](DWORD expected) {
    return [folder, expected] {
      // The fork copies the parent's memory, with the unwritten changes in it. Choosing the folder
      // again makes the child read the file instead.
      kpl::test::useRegistryDir(folder);
      HKEY k = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Batch", 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
      DWORD found = 0;
      for (const char16_t* name : {u"A", u"B", u"C"}) {
        DWORD value = 0, size = sizeof value;
        found += RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
      }
      return found == expected;
    };
  };
  {
    kpl::reg::ChangeBatch batch;
    ASSERT_EQ(SetDword(key, u"A", 1), ERROR_SUCCESS);
    {
      kpl::reg::ChangeBatch inner;  // nested: only the outermost writes
      ASSERT_EQ(SetDword(key, u"B", 2), ERROR_SUCCESS);
      EXPECT_EQ(inner.End(), ERROR_SUCCESS);
    }
    // Set after the inner batch has ended, to show that its End() left the outer one open.
    ASSERT_EQ(SetDword(key, u"C", 3), ERROR_SUCCESS);
    EXPECT_EQ(Dword(key, u"B"), 2u);  // this process sees its own changes
    ASSERT_EQ(stat(kpl::test::registryStoreFile().c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);
    // The parent waits for this child while its batch is open, so a read that waited for the batch
    // would hang the test here.
    EXPECT_TRUE(InChild(childSees(0)));
    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
  }
  ASSERT_EQ(stat(kpl::test::registryStoreFile().c_str(), &after), 0);
  // One write happened after the first stat, so the inode must have changed.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_TRUE(InChild(childSees(3)));
  RegCloseKey(key);
  Restart();
  HKEY reopened = Create(HKEY_CURRENT_USER, u"Batch");
  EXPECT_EQ(Dword(reopened, u"C"), 3u);
  RegCloseKey(reopened);
}

// A batch whose write fails is undone whole, and says so.
TEST_F(Persistence, ABatchThatCannotBeWrittenIsUndoneWhole) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Batch");
  ASSERT_EQ(SetText(key, u"Kept", u"before"), ERROR_SUCCESS);
  kpl::reg::BeginChangeBatch();
  ASSERT_EQ(SetText(key, u"Kept", u"during"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"New", 1), ERROR_SUCCESS);
  // Armed only now because the calls inside the batch do not write; the rename that fails is the
  // one at the end of the batch.
  kpl::test::failRegistryRenameOnce();
  EXPECT_EQ(kpl::reg::EndChangeBatch(), ERROR_CANTWRITE);
  // Both kinds of change must go: the overwritten value returns to its old text, and the added one
  // no longer exists.
  EXPECT_EQ(Text(key, u"Kept"), u"before");
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, u"New", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  // The folder's lock was given back: the next change is written.
  EXPECT_EQ(SetText(key, u"Kept", u"after"), ERROR_SUCCESS);
  // Reading from the file again shows that the change made after the failed batch was really
  // stored.
  Restart();
  EXPECT_EQ(TextAt(HKEY_CURRENT_USER, u"Batch", u"Kept"), u"after");
}

}  // namespace
