// The edition manager: the shared edition map with a second process, the user's edition file, the change
// prompt and the dump text.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cstdio>
#include <thread>
#include <fstream>
#include <sstream>

#include "ConfigFixture.h"
#include "SimulatorPeerProcess.h"
#include "kpl/test/driver.h"
#include "kpl/test/files.h"
#include "transport/EditionFile.h"
#include "transport/EditionManager.h"

namespace edition_manager_tests {
namespace {

using namespace edition;
using edition::kEditionClassic;  // not the initialisation record's code of the same name

// The second process: attaches with a name, prints its entry index, creation error and source bits.
class EditionPeer {
 public:
  // Starts the peer and blocks until its first line arrives, so its attach is over when the
  // constructor returns and the test can look at the map at once. If the spawn fails, the read
  // meets end of file, the line is empty and attached stays false.
  EditionPeer(const std::string& root, const std::string& name) {
    int toPeer[2];
    int fromPeer[2];
    // Close-on-exec keeps the raw pipe ends out of the peer, which gets just the two copies made
    // by dup2. Were it to inherit the write end of its own input, closing in_ here would never
    // give it an end of file.
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    std::string args[] = {EDITION_PEER_PATH, root, name};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    // The parent's copy of the peer's output end has to go, or ReadLine would wait forever on a
    // peer that died without printing.
    close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
    std::istringstream line(ReadLine());
    std::string word;
    line >> word >> entryIndex >> creationError >> sourceBits;
    attached = word == "attached";
  }
  // Closes the peer's input, then waits for one more line or the end of its output before reaping
  // it. The peer is therefore still attached for as long as the EditionPeer object is in scope,
  // provided it stays until its input ends.
  ~EditionPeer() {
    close(in_);
    ReadLine();
    close(out_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
  }
  pid_t pid() const { return pid_; }

  bool attached = false;
  // Starts at -2 because -1 is a real answer: the index of the process that created the map.
  int entryIndex = -2;
  DWORD creationError = 0;
  DWORD sourceBits = 0;

 private:
  // Reads one byte at a time so that nothing after the newline is swallowed. End of file or an
  // error also ends the line, and what came so far is returned.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// The state of the machine that the environment hooks report. By default both editions are
// installed and the current one is 1, Classic; 2 is Enterprise.
struct Installed {
  bool classic = true;
  bool enterprise = true;
  DWORD current = 1;
};

class EditionManagerTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    root_ = std::make_unique<kpl::test::ScopedFileRoot>();
    // The edition file lives in this folder, so it has to exist before a manager is made.
    CreateDirectoryW(u"C:\\ProgramData", nullptr);
    Install(Installed{});
  }
  void TearDown() override {
    // Releases until the count is 0, since a test may hold several references and the manager
    // would otherwise live on into the next test. This comes first, while the environment hooks
    // and the file root it may use are still there.
    while (ReleaseEditionManager() > 0) {
    }
    // The hooks capture this, so they must be dropped before the fixture is destroyed.
    SetEditionEnvironment({});
    kpl::test::driver().clear();
    kpl::test::setProcessList({});
    kpl::test::useRealProcessList();
    kpl::test::Clock::useReal();
    root_.reset();
    ConfigFixture::TearDown();
  }

  // The hooks read installed_ and bits_ when they are called, not when they are set. A test can
  // therefore call Install again before making its manager to describe another machine.
  void Install(Installed installed) {
    installed_ = installed;
    EditionEnvironment e;
    e.currentEdition = [this] { return installed_.current; };
    e.classicInstalled = [this] { return installed_.classic; };
    e.enterpriseUsable = [this] { return installed_.enterprise; };
    e.setSourceBit = [this](DWORD bit) {
      // The memory-map bit is added to whatever is set, while another bit replaces the rest and
      // keeps only the memory-map bit. Starting from 0x01, setting kEditionSourceFile leaves
      // kEditionSourceFile alone.
      bits_ = bit == kEditionSourceViaMemoryMap ? bits_ | bit : (bits_ & kEditionSourceViaMemoryMap) | bit;
    };
    e.sourceFlags = [this] { return bits_; };
    SetEditionEnvironment(e);
  }

  // The map as another process sees it.
  struct MapAccess {
    // Opens the map by name and never creates it, so both members are null when no map exists.
    // While the object lives it also keeps the mapping alive, which lets a test read the map after
    // the manager has let go.
    MapAccess() {
      mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"VoskCEMapFile");
      view = mapping != nullptr ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    }
    ~MapAccess() {
      if (view != nullptr) UnmapViewOfFile(view);
      if (mapping != nullptr) CloseHandle(mapping);
    }
    MapView map() { return MapView(view); }
    HANDLE mapping;
    BYTE* view;
  };

  std::string FileText() {
    // Binary, so that the line ends are compared byte for byte. A missing file gives an empty
    // string.
    std::ifstream in(PosixEditionFile(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::string PosixEditionFile() {
    std::u16string path = EditionFilePath();  // "C:\ProgramData\NetwickEdition.<user>.xml"
    // substr(3) drops the drive prefix, and index 11 is the backslash right after the 11 letters
    // of ProgramData. This fits a file directly in that folder; with the vendor folder in the path
    // a second backslash would remain.
    return root_->path() + "/C/" + kpl::Utf8FromUtf16(path.substr(3)).replace(11, 1, "/");
  }
  // The temporary stream is destroyed at the end of the statement, so the text is on disk when the
  // method returns.
  void WriteFileText(const std::string& text) { std::ofstream(PosixEditionFile(), std::ios::binary) << text; }

  std::unique_ptr<kpl::test::ScopedFileRoot> root_;
  Installed installed_;
  DWORD bits_ = 0x01;
};

// --- the shared map ------------------------------------------------------------------------------------------

TEST_F(EditionManagerTest, FirstProcessCreatesTheMapAndTheSecondAttachesIntoEntry0) {
  NetwickClassicEnterpriseManager* manager = GetEditionManager("TessarDesigner", false);
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->hasMap());
  EXPECT_EQ(manager->creationError(), 0u);
  // The creator takes no entry. It is described by the header's created fields, which is why the
  // attached count below is still 0 and the second process gets entry 0.
  EXPECT_EQ(manager->entryIndex(), -1);
  {
    MapAccess access;
    MapView map = access.map();
    EXPECT_TRUE(map.HeaderIsValid());
    EXPECT_EQ(map.Word(offset::kCreatedProcessId), static_cast<DWORD>(getpid()));
    EXPECT_EQ(map.Name(offset::kCreatedClientName), "TessarDesigner");
    EXPECT_EQ(map.Word(offset::kAttachedCount), 0u);
    EXPECT_EQ(map.Word(offset::kHostProcessIds), static_cast<DWORD>(getpid()));
    // A lock word of 0 means free; otherwise it holds the id of the process that has the lock.
    EXPECT_EQ(map.Word(offset::kLockWord), 0u);
  }
  EditionPeer peer(root_->path(), "SecondTool");
  ASSERT_TRUE(peer.attached);
  EXPECT_EQ(peer.entryIndex, 0);
  // The system gives this error when a mapping of that name exists, so the peer has joined the map
  // made here and not one of its own.
  EXPECT_EQ(peer.creationError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(peer.sourceBits & kEditionSourceViaMemoryMap, kEditionSourceViaMemoryMap);
  MapAccess access;
  MapView map = access.map();
  EXPECT_EQ(map.Word(offset::kAttachedCount), 1u);
  EXPECT_EQ(map.Word(MapView::EntryAt(0) + offset::kEntryProcessId), static_cast<DWORD>(peer.pid()));
  EXPECT_EQ(map.Name(MapView::EntryAt(0) + offset::kEntryClientName), "SecondTool");
  EXPECT_EQ(map.Word(offset::kRecentProcessId), static_cast<DWORD>(peer.pid()));
}

TEST_F(EditionManagerTest, The133rdAttachReusesEntry0) {
  ASSERT_NE(GetEditionManager("TessarDesigner", false), nullptr);
  {
    MapAccess access;
    MapView map = access.map();
    // Stands in for 131 earlier attaches, so that two peers are enough to reach the end of the
    // table and go round it.
    map.SetWord(offset::kAttachedCount, 131);
    map.SetWord(offset::kNextEntry, 131);
  }
  EditionPeer last(root_->path(), "Tool132");
  // Entries run from 0 to 131, so this is the last one and the next index goes back to 0.
  EXPECT_EQ(last.entryIndex, 131);
  EditionPeer wrapped(root_->path(), "Tool133");
  EXPECT_EQ(wrapped.entryIndex, 0);
  MapAccess access;
  // The count stops at 132, the number of entries, while the next index goes on round: 131, then
  // 0, then 1 after the second peer.
  EXPECT_EQ(access.map().Word(offset::kAttachedCount), 132u);
  EXPECT_EQ(access.map().Word(offset::kNextEntry), 1u);
}

TEST_F(EditionManagerTest, TamperedHeaderMakesTheMapUnused) {
  NetwickClassicEnterpriseManager* manager = GetEditionManager("Tool", false);
  EXPECT_EQ(manager->GetConfiguredEdition(), kEditionClassic);
  // Each row spoils one word of a header that was valid. The attached count may reach 132 and the
  // next entry 131, as the reuse of entry 0 shows, so 133 and 132 are the first values out of
  // range.
  struct Case {
    size_t word;
    DWORD value;
  } cases[] = {
      {offset::kMapSizeWord, 16383}, {offset::kEntrySizeWord, 117}, {offset::kFixedWord, 0},
      {offset::kCapacityWord, 133},  {offset::kAttachedCount, 133}, {offset::kNextEntry, 132},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // A manager that has refused its map reports hasMap() as false, so each row needs a new one.
    while (ReleaseEditionManager() > 0) {
    }
    manager = GetEditionManager("Tool", false);
    ASSERT_TRUE(manager->hasMap());
    {
      // Opened before the check, so the map can still be read once the manager has dropped it.
      MapAccess access;
      access.map().SetWord(c.word, c.value);
      trace().Clear();
      // The header is checked again on each read of the edition, not just at attach: this manager
      // had accepted the map a moment earlier.
      EXPECT_EQ(manager->GetConfiguredEdition(), kEditionNotConfigured);
      EXPECT_FALSE(manager->hasMap());
      EXPECT_TRUE(trace().Contains("the edition map is not used")) << trace().text();
      EXPECT_EQ(access.map().Word(c.word), c.value);  // nothing written
      access.map().WriteHeader();
    }
  }
}

TEST_F(EditionManagerTest, LockOfADeadProcessIsTakenOver) {
  pid_t dead = 0;
  char truePath[] = "/bin/true";
  char* argv[] = {truePath, nullptr};
  ASSERT_EQ(posix_spawn(&dead, truePath, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  // Reaping matters: until then the ended process is a zombie whose id still exists, and the lock
  // could pass for one held by a live process.
  waitpid(dead, &status, 0);
  NetwickClassicEnterpriseManager* manager = GetEditionManager("Tool", false);
  MapAccess access;
  access.map().SetWord(offset::kLockWord, static_cast<DWORD>(dead));
  EXPECT_EQ(manager->GetConfiguredEdition(), kEditionClassic);
  EXPECT_TRUE(trace().Contains("lock left by process " + std::to_string(dead) + ", which has ended, taken over"));
  // The takeover ends like an ordinary use of the lock, with the word back at 0.
  EXPECT_EQ(access.map().Word(offset::kLockWord), 0u);
}

TEST_F(EditionManagerTest, LockHeldByALiveProcessForTenSecondsGivesUp) {
  // With the manual clock the ten seconds pass without a real wait, and the time spent can be
  // compared exactly.
  kpl::test::Clock::useManual(1709622489000);
  NetwickClassicEnterpriseManager* manager = GetEditionManager("Tool", false);
  MapAccess access;
  access.map().SetWord(offset::kLockWord, static_cast<DWORD>(getppid()));  // a live process that is not us
  const int64_t before = kpl::test::Clock::now();
  EXPECT_EQ(manager->GetConfiguredEdition(), kEditionNotConfigured);
  EXPECT_EQ(kpl::test::Clock::now() - before, 9900);  // 99 sleeps of 100 ms between 100 looks
  EXPECT_TRUE(trace().Contains("held by process " + std::to_string(getppid()) + " for 10 seconds"));
  EXPECT_TRUE(manager->hasMap());  // only that operation went without it
  access.map().SetWord(offset::kLockWord, 0);
  EXPECT_EQ(manager->GetConfiguredEdition(), kEditionClassic);
}

TEST_F(EditionManagerTest, MapThatCannotBeMadeLeavesAManagerWithoutMap) {
  // Must be armed before the manager is made, since it makes one call fail, the next one to
  // CreateFileMappingW.
  kpl::test::faults().failNext("CreateFileMappingW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  NetwickClassicEnterpriseManager* manager = GetEditionManager("Tool", false);
  // A missing map is not a failure to get a manager. Callers receive one that answers "not
  // configured" and can still build a dump, with the times shown as unknown.
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(manager->hasMap());
  EXPECT_EQ(manager->GetConfiguredEdition(), kEditionNotConfigured);
  const std::string dump = manager->BuildEditionManagerDump();
  EXPECT_NE(dump.find("Created Attached Time: unknown"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Netwick Edition: Edition Xml Not Read"), std::string::npos);
}

TEST_F(EditionManagerTest, ReferencesCountAndTheLastReleaseDetaches) {
  ASSERT_NE(GetEditionManager("TessarDesigner", false), nullptr);
  // The second call adds a reference to the same manager, so the first release below returns 1 and
  // detaches nothing.
  ASSERT_NE(GetEditionManager(nullptr, false), nullptr);
  EXPECT_EQ(ReleaseEditionManager(), 1);
  MapAccess access;  // keeps the map after the manager lets go
  // A detach time of 0 means still attached; it is filled in when the last reference goes.
  EXPECT_EQ(access.map().Time(offset::kCreatedDetached).seconds, 0);
  EXPECT_EQ(ReleaseEditionManager(), 0);
  EXPECT_NE(access.map().Time(offset::kCreatedDetached).seconds, 0);
  EXPECT_NE(access.map().Time(offset::kRecentDetached).seconds, 0);
  bool valid = false;
  // The text of the last dump outlives the manager, and the flag says that there is one.
  EXPECT_NE(LastEditionManagerDump(&valid).find("- Classic/Enterprise Configuration -"), std::string::npos);
  EXPECT_TRUE(valid);
  // One release too many stays at 0 and does not go negative. The loop in TearDown relies on this
  // to stop.
  EXPECT_EQ(ReleaseEditionManager(), 0);
}

// --- the edition file -----------------------------------------------------------------------------------------

TEST_F(EditionManagerTest, NoEditionFileWithBothInstalledIsCreatedClassic) {
  // Making the manager is what creates the file, so it is there before the edition has been asked
  // for.
  NetwickClassicEnterpriseManager* manager = GetEditionManager("Tool", false);
  EXPECT_EQ(FileText(), EditionFileContent("Classic"));
  EXPECT_EQ(ReadEditionFile(), 1u);
  EXPECT_EQ(manager->GetConfiguredEdition(), kEditionClassic);
  EXPECT_EQ(bits_, kEditionSourceFile);
  struct stat st {};
  ASSERT_EQ(stat(PosixEditionFile().c_str(), &st), 0);
  // Readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(EditionManagerTest, EditionFileContentDecidesTheEdition) {
  struct Case {
    const char* content;
    DWORD edition;
  } cases[] = {
      {"<NetwickEdition>\r\nClassic\r\n</NetwickEdition>", 1},
      {"<NetwickEdition>\r\nEnterprise\r\n</NetwickEdition>", 2},
      {"Enterprise or Classic", 1},  // the Classic test comes first
      {"classic", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    WriteFileText(c.content);
    EXPECT_EQ(ReadEditionFile(), c.edition);
  }
}

TEST_F(EditionManagerTest, WritingTheEditionTheFileNamesWritesNothing) {
  // The "(kept)" mark makes this text differ from what a write would produce, so even a rewrite
  // with the same edition would be seen.
  const std::string kept = "<NetwickEdition>\r\nClassic (kept)\r\n</NetwickEdition>\r\n";
  WriteFileText(kept);
  // Unlike the reading of the file, the comparison with the wanted edition ignores case. It
  // reports 0, the same result as a real write, because the file already says what was asked.
  EXPECT_EQ(WriteEditionFile("classic"), 0u);
  EXPECT_EQ(FileText(), kept);
  EXPECT_EQ(WriteEditionFile("Enterprise"), 0u);
  EXPECT_EQ(FileText(), EditionFileContent("Enterprise"));
}

TEST_F(EditionManagerTest, EditionFileBytesAndFolder) {
  const std::string expected =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<NetwickEdition>\r\nClassic\r\n</NetwickEdition>\r\n";
  EXPECT_EQ(EditionFileContent("Classic"), expected);
  // The parts of the text: 24 for the three byte-order mark bytes and the 21 characters of the
  // declaration, four line ends of 2, 16 and 17 for the opening and closing tags, and 7 for the
  // name, 72 in all.
  EXPECT_EQ(expected.size(), 24u + 4 * 2 + 16 + 17 + 7);
  // The vendor folder is preferred when it exists; the older shared file is deleted.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\ProgramData\\Corvane", nullptr));
  std::ofstream(root_->path() + "/C/ProgramData/Corvane/NetwickEdition.xml") << "old";
  // Asking for the path is not a pure query: this call also deletes the older shared file, as the
  // last check shows.
  const std::u16string path = EditionFilePath();
  EXPECT_EQ(path.rfind(u"C:\\ProgramData\\Corvane\\NetwickEdition.", 0), 0u);
  // 23 is the length of the folder part with its final backslash, so the search covers the file
  // name alone.
  EXPECT_EQ(path.find(u'\\', 23), std::u16string::npos);  // the user's backslash became a dot
  EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\Corvane\\NetwickEdition.xml"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EditionManagerTest, EditionFileIsNeverWrittenThroughALink) {
  const std::string target = root_->path() + "/C/target.txt";
  std::ofstream(target) << "untouched";
  ASSERT_EQ(symlink(target.c_str(), PosixEditionFile().c_str()), 0);
  // The link sits exactly where the edition file belongs. The write must refuse with 5 instead of
  // following it and replacing the target's text.
  EXPECT_EQ(WriteEditionFile("Enterprise"), 5u);
  std::ifstream in(target);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "untouched");
}

// A write of the edition file that fails half way (a file size limit, as a full disk or a kill would stop it)
// leaves the file the user had, never an empty one, and no temporary file.
TEST_F(EditionManagerTest, AnEditionWriteThatFailsLeavesTheFileWhole) {
  const std::string kept = "<NetwickEdition>\r\nClassic\r\n</NetwickEdition>\r\n";
  WriteFileText(kept);
  // The limit and the ignored signal belong to a whole process, so a child takes them and the test
  // process can still write files afterwards.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal kills the process that exceeds its file size limit. Ignored, it lets
    // the write return an error that WriteEditionFile can handle.
    signal(SIGXFSZ, SIG_IGN);
    // Ten bytes is less than the new content, so the write starts but cannot finish.
    const struct rlimit limit = {10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Ends the child at once, without running the exit handlers and static destructors it copied
    // from the test process. The result travels back as the exit code.
    _exit(WriteEditionFile("Enterprise") == 5 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail";
  EXPECT_EQ(FileText(), kept);
  const std::string folder = PosixEditionFile().substr(0, PosixEditionFile().rfind('/'));
  const std::string name = PosixEditionFile().substr(folder.size() + 1);
  // A leftover would carry the edition file's name followed by a dot and a suffix. The edition
  // file itself has no such dot at its end and does not match.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind(name + ".", 0), std::string::npos) << entry.path();
  // The failed attempt must not block a later one: without the limit the same write goes through.
  EXPECT_EQ(WriteEditionFile("Enterprise"), 0u);
  EXPECT_EQ(FileText(), EditionFileContent("Enterprise"));
}

// External check: the file is well-formed XML whose root holds the edition name.
TEST_F(EditionManagerTest, XmllintReadsTheEditionFile) {
  if (system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  ASSERT_EQ(WriteEditionFile("Enterprise"), 0u);
  // normalize-space strips the line ends that surround the name inside the root element.
  const std::string command = "xmllint --xpath 'normalize-space(/NetwickEdition)' '" + PosixEditionFile() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[128] = {};
  const size_t read = fread(buffer, 1, sizeof buffer - 1, pipe);
  EXPECT_EQ(pclose(pipe), 0);
  std::string name(buffer, read);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  EXPECT_EQ(name, "Enterprise");
}

// --- the dump text --------------------------------------------------------------------------------------------

TEST_F(EditionManagerTest, DumpShowsTimesAndNaForZeroMilliseconds) {
  const char* oldTz = std::getenv("TZ");
  // Copied, because the text getenv points to may change or vanish when setenv replaces the
  // variable.
  const std::string savedTz = oldTz != nullptr ? oldTz : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the new zone, so the expected times do not depend on where the
  // test runs.
  tzset();
  NetwickClassicEnterpriseManager* manager = GetEditionManager("TessarDesigner", false);
  {
    MapAccess access;
    // The second number is the milliseconds. With 0 there the time prints as n/a although the
    // seconds are set, and with 7 the same second prints as 07:08:09.007.
    access.map().SetTime(offset::kCreatedAttached, MapTime{1709622489, 0, 0, 0});
    access.map().SetTime(offset::kRecentAttached, MapTime{1709622489, 7, 0, 0});
  }
  const std::string dump = manager->BuildEditionManagerDump();
  EXPECT_NE(dump.find("            Created Attached Time: n/a\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("        Most Recent Attached Time: Tue Mar 05 07:08:09.007 2024\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("     (Client) Created Application: TessarDesigner\n"), std::string::npos);
  EXPECT_NE(dump.find("                   Netwick Edition: Classic\n                  Configured Type: Classic\n"),
            std::string::npos);
  // The creating process is not counted as attached, so the count is 0 and the list under the
  // heading is empty.
  EXPECT_NE(dump.find("                   Attached Count: 0\n\n- Classic/Enterprise Attached Processes -\n\n"),
            std::string::npos);
  if (oldTz != nullptr)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The process-wide dump buffer is built one build at a time (run under ThreadSanitizer in CI).
TEST_F(EditionManagerTest, DumpsBuiltOnSeveralThreadsAreWholeTexts) {
  NetwickClassicEnterpriseManager* manager = GetEditionManager("TessarDesigner", false);
  // Built before the threads start. Nothing changes the map while they run, so each of their dumps
  // has to equal this text, and one mixed from two builds would not.
  const std::string expected = manager->BuildEditionManagerDump();
  std::vector<std::thread> builders;
  std::atomic<int> whole{0};
  for (int t = 0; t < 4; ++t)
    builders.emplace_back([&] {
      // The comparison adds 1 for a whole text and 0 otherwise, so four threads with 25 rounds
      // each must reach 100.
      for (int i = 0; i < 25; ++i) whole += manager->BuildEditionManagerDump() == expected;
    });
  for (std::thread& builder : builders) builder.join();
  EXPECT_EQ(whole.load(), 100);
  EXPECT_EQ(LastEditionManagerDump(nullptr), expected);
}

// --- the change prompt ----------------------------------------------------------------------------------------

struct PromptCase {
  const char* name;
  Installed installed;
  int hostPrograms;       // running "TessarDesigner.exe" processes attached to the map
  const char16_t* caption;
  // Only the beginning of the message is compared, so its remaining wording may change without
  // breaking a case.
  const char16_t* textStart;
  UINT icon;
  int answer;
  // With no file, making the manager creates one for the current edition. That is why several rows
  // start with "" and still expect an edition after a Cancel.
  const char* fileBefore;  // the edition file's edition before the manager is made ("" for no file)
  const char* fileAfter;   // and afterwards
};

class EditionPrompt : public EditionManagerTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(EditionPrompt, ShowsItsCaseAndActsOnlyOnOk) {
  const PromptCase& c = GetParam();
  Install(c.installed);
  // Written before the manager is made, since the manager would otherwise create the file itself.
  if (c.fileBefore[0] != '\0') WriteFileText(EditionFileContent(c.fileBefore));
  ASSERT_NE(GetEditionManager("TessarDesigner", false), nullptr);
  std::vector<kpl::test::ProcessListEntry> processes;
  // This id matches the one the manager put in the map's first host slot when it created the map.
  if (c.hostPrograms >= 1) processes.push_back({static_cast<DWORD>(getpid()), u"TessarDesigner.exe"});
  if (c.hostPrograms >= 2) {
    // The second host has its name in other letter case and must still count as the same program.
    processes.push_back({4242, u"tessardesigner.EXE"});
    MapAccess access;
    // The host ids are four bytes each, so this is the second slot. The process has to be in both
    // the map and the process list to stand for a running, attached host.
    access.map().SetWord(offset::kHostProcessIds + 4, 4242);
  }
  kpl::test::setProcessList(processes);
  kpl::test::ModalInfo shown;
  // The handler plays the user: it records the message box and gives the row's answer. It must be
  // in place before the call below, which does not return until the box is answered.
  kpl::test::driver().install([&](kpl::test::Session& session) {
    shown = session.info();
    session.answer(c.answer);
  });
  // The true argument asks for the prompt. The call also takes a second reference, which the loop
  // in TearDown gives back.
  GetEditionManager(nullptr, true);
  EXPECT_EQ(shown.kind, kpl::test::ModalKind::MessageBox);
  EXPECT_EQ(shown.caption, c.caption);
  EXPECT_EQ(shown.text.rfind(c.textStart, 0), 0u) << kpl::Utf8FromUtf16(shown.text);
  EXPECT_EQ(shown.style, static_cast<UINT>(MB_OKCANCEL | c.icon));
  // Read from the file and not from the manager, so the check covers what was really stored. A
  // row's fileAfter is either Classic or Enterprise, hence 1 or 2.
  EXPECT_EQ(ReadEditionFile(), std::string(c.fileAfter) == "Classic" ? 1u : 2u);
  EXPECT_TRUE(kpl::test::driver().mismatches().empty());
}

// OK changes the file when the question icon is shown, and Cancel leaves it. With the other
// edition missing, OK changes nothing either. With two hosts running, OK leaves a file that names
// an edition alone. The row names become part of the test names, so they must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditionPrompt,
    ::testing::Values(
        PromptCase{"ClassicCurrentOk", {}, 1, u"Change Netwick Edition to Enterprise", u"Change to Netwick Enterprise",
                   MB_ICONQUESTION, IDOK, "", "Enterprise"},
        PromptCase{"ClassicCurrentCancel", {}, 1, u"Change Netwick Edition to Enterprise",
                   u"Change to Netwick Enterprise", MB_ICONQUESTION, IDCANCEL, "", "Classic"},
        PromptCase{"EnterpriseMissingOk", {true, false, 1}, 1, u"Change Netwick Edition to Enterprise",
                   u"Netwick Enterprise components are not installed", MB_ICONERROR, IDOK, "", "Classic"},
        PromptCase{"EnterpriseCurrentOk", {true, true, 2}, 1, u"Change Netwick Edition to Classic",
                   u"Change to Netwick Classic", MB_ICONQUESTION, IDOK, "Enterprise", "Classic"},
        PromptCase{"ClassicMissingOk", {false, true, 2}, 1, u"Change Netwick Edition to Classic",
                   u"Netwick Classic components are not installed", MB_ICONERROR, IDOK, "", "Enterprise"},
        PromptCase{"EnterpriseMissingCancel", {true, false, 1}, 1, u"Change Netwick Edition to Enterprise",
                   u"Netwick Enterprise components are not installed", MB_ICONERROR, IDCANCEL, "", "Classic"},
        PromptCase{"EnterpriseCurrentCancel", {true, true, 2}, 1, u"Change Netwick Edition to Classic",
                   u"Change to Netwick Classic", MB_ICONQUESTION, IDCANCEL, "Enterprise", "Enterprise"},
        PromptCase{"ClassicMissingCancel", {false, true, 2}, 1, u"Change Netwick Edition to Classic",
                   u"Netwick Classic components are not installed", MB_ICONERROR, IDCANCEL, "", "Enterprise"},
        // An edition file that names neither edition leaves the edition unread: OK on the warning then writes
        // the other edition's file.
        PromptCase{"SeveralHostsUnreadFileOk", {}, 2, u"Change Netwick Edition to Enterprise",
                   u"Netwick Editon cannot be changed", MB_ICONWARNING, IDOK, "neither", "Enterprise"},
        PromptCase{"SeveralHostsOk", {}, 2, u"Change Netwick Edition to Enterprise",
                   u"Netwick Editon cannot be changed", MB_ICONWARNING, IDOK, "", "Classic"},
        PromptCase{"SeveralHostsCancel", {}, 2, u"Change Netwick Edition to Enterprise",
                   u"Netwick Editon cannot be changed", MB_ICONWARNING, IDCANCEL, "", "Classic"}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace edition_manager_tests
