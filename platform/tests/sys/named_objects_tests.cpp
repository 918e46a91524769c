// Named file mappings, events and pipes shared with a second process; file mappings of files; the user
// name service and the process snapshot; injected failures of these calls.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "named_peer.h"
#include "support.h"
#include "sys/object_namespace.h"

namespace {

using systest::NamedPeer;

// Takes the length from the caller because bytes in a mapping or a pipe buffer need not end in a
// zero.
std::string Text(const void* bytes, size_t length) { return std::string(static_cast<const char*>(bytes), length); }

// Keeps the permission bits and drops the file type. A failed stat gives 0xFFFFFFFF, which no
// masked mode can equal (the largest is 07777), so a missing file fails the comparison instead of
// passing by chance.
DWORD ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<DWORD>(st.st_mode & 07777) : 0xFFFFFFFFu;
}

// Counts the entries where both category and call name match exactly; each match adds its bool as
// 1.
int JournalEntries(const std::string& category, const std::string& api) {
  int n = 0;
  for (const auto& e : kpl::test::journal()) n += e.category == category && e.api == api;
  return n;
}

// Each test has a root of its own, hence a namespace of its own that no parallel test shares.
class NamedObjects : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::clearJournal(); }
  // A failure that was armed but not used up would otherwise strike a call in a later test.
  void TearDown() override { kpl::test::faults().clear(); }

  // Its path is also handed to NamedPeer, which is how the second process comes to look for names
  // in the same namespace.
  kpl::test::ScopedFileRoot root_;
};

// --- file mappings --------------------------------------------------------------------------------------

TEST_F(NamedObjects, SecondProcessSeesTheMappingWithAlreadyExistsAndItsBytes) {
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16384, u"VoskCEMapFile");
  ASSERT_NE(map, nullptr);
  // Creating and finding a mapping both return a handle, so only the last error tells them apart:
  // 0 for a new one, ERROR_ALREADY_EXISTS for one that was there.
  EXPECT_EQ(GetLastError(), 0u);
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::memcpy(view + 100, "first", 5);

  // The peer is driven by text commands. Send returns the answer to its command: the call's
  // result, its last error and any bytes read.
  NamedPeer peer(root_.path());
  systest::PeerAnswer created = peer.Send("map-create VoskCEMapFile 32768");
  EXPECT_EQ(created.result, 1);
  EXPECT_EQ(created.lastError, static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(peer.Send("map-read 100 5").text, "first");
  // The existing size is kept: a view beyond 16,384 bytes is refused.
  EXPECT_EQ(peer.Send("map-view 16384").result, 1);
  systest::PeerAnswer beyond = peer.Send("map-view 32768");
  EXPECT_EQ(beyond.result, 0);
  EXPECT_EQ(beyond.lastError, static_cast<unsigned long>(ERROR_ACCESS_DENIED));

  // The other direction: six bytes written by the peer at offset 200 show up in the view opened
  // here earlier, without mapping again.
  EXPECT_EQ(peer.Send("map-write 200 second").result, 1);
  EXPECT_EQ(Text(view + 200, 6), "second");
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(map));
}

TEST_F(NamedObjects, MappingLivesWhileAnyProcessHoldsIt) {
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"AsaSimMapFile");
  ASSERT_NE(map, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  std::memcpy(view, "kept", 4);
  NamedPeer peer(root_.path());
  EXPECT_EQ(peer.Send("map-open AsaSimMapFile").result, 1);
  // Both have to go, because a view alone would still hold the mapping for this process. After
  // these two lines the peer is the only holder.
  UnmapViewOfFile(view);
  CloseHandle(map);

  // The peer still holds it: it is found again, with its bytes.
  map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"AsaSimMapFile");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(Text(view, 4), "kept");
  UnmapViewOfFile(view);
  CloseHandle(map);

  // When the last holder lets go, the name goes with it.
  EXPECT_EQ(peer.Send("map-close").result, 1);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"AsaSimMapFile"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"AsaSimMapFile");
  EXPECT_EQ(GetLastError(), 0u);
  view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0));
  // A zero byte instead of the k of "kept" shows that this is a new mapping with cleared memory,
  // not the old one found again.
  EXPECT_EQ(view[0], 0);
  UnmapViewOfFile(view);
  CloseHandle(map);
}

TEST_F(NamedObjects, AViewKeepsItsMappingAfterTheHandleCloses) {
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Held");
  auto* view = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  CloseHandle(map);
  std::memcpy(view, "x", 1);
  // Opening by name succeeds only while something holds the mapping, and here that is the view
  // alone. The new handle is closed again at once, or it would keep the name alive past the
  // unmapping below.
  HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Held");
  EXPECT_NE(again, nullptr);
  CloseHandle(again);
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address was given up by the call before, so a second unmapping finds no view there and
  // must say so.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Held"), nullptr);
}

TEST_F(NamedObjects, MappingArgumentsAreChecked) {
  // Each case has one thing wrong. A mapping without a file needs a size, since there is no file
  // to take it from; the second asks for a protection that is not accepted; the third passes a
  // handle that is no file.
  struct Case {
    HANDLE file;
    DWORD protect;
    DWORD size;
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, u"NoSize", ERROR_INVALID_PARAMETER},
      {INVALID_HANDLE_VALUE, 0x40, 4096, u"Executable", ERROR_INVALID_PARAMETER},
      {reinterpret_cast<HANDLE>(0x7777), PAGE_READONLY, 0, nullptr, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.size, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 131072, nullptr);
  ASSERT_NE(map, nullptr);
  // An offset has to be a multiple of 65536, so 4096 is refused although it lies well within the
  // 131072 bytes. 65536 is taken, and the view then covers the remaining 65536 bytes.
  EXPECT_EQ(MapViewOfFile(map, FILE_MAP_READ, 0, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
  void* tail = MapViewOfFile(map, FILE_MAP_READ, 0, 65536, 0);
  EXPECT_NE(tail, nullptr);
  UnmapViewOfFile(tail);
  // One byte more than the mapping holds. Going past the end is reported as ERROR_ACCESS_DENIED,
  // not as a bad parameter.
  EXPECT_EQ(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 131073), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(map);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Nowhere"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(NamedObjects, ObjectsAreTheUsersAlone) {
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Private");
  ASSERT_NE(map, nullptr);
  std::string folder;
  ASSERT_EQ(kpl::named::NamespaceFolder(folder), 0u);
  // Only the owner may enter the folder or list it, and the object file made for the mapping is
  // readable and writable by the owner alone.
  EXPECT_EQ(ModeOf(folder), 0700u);
  std::string path;
  ASSERT_EQ(kpl::named::ObjectPath("map", u"Private", path), 0u);
  EXPECT_EQ(ModeOf(path), 0600u);
  CloseHandle(map);

  // Names stay inside the namespace folder, whatever they hold.
  ASSERT_EQ(kpl::named::ObjectPath("map", u"../../etc/x", path), 0u);
  // The last slash stands right behind the folder, so exactly one path component follows it. With
  // a folder of 5 characters such as /r/ns, the path /r/ns/abc has its last slash at index 5; a
  // slash let through from the name would move it further right.
  EXPECT_EQ(path.rfind('/'), folder.size());

  // What another could have put in an object's place is refused: a link, a file others may write.
  ASSERT_EQ(kpl::named::ObjectPath("map", u"Planted", path), 0u);
  ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Planted"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  unlink(path.c_str());
  // The file has a fitting size and is a regular file, so its mode is what gets it refused. The
  // mode is set with chmod because the umask could take bits away from a file as it is created.
  std::ofstream(path) << std::string(4096, 'x');
  chmod(path.c_str(), 0666);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Planted"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  unlink(path.c_str());

  // An object, or the namespace itself, that belongs to another user is refused (only root can plant one).
  if (geteuid() == 0) {
    // The mode is the accepted 0600 this time, which leaves the owner as the only reason to
    // refuse.
    std::ofstream(path) << std::string(4096, 'x');
    chmod(path.c_str(), 0600);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Planted"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    unlink(path.c_str());
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Elsewhere"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The folder has to be given back to root, or the mapping created further down would be
    // refused as well.
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
  }

  // Security attributes are accepted and change nothing.
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  // A DACL that is present but null grants everyone full access on Windows. The object file must
  // still come out as 0600.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  map = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, u"Open");
  ASSERT_EQ(kpl::named::ObjectPath("map", u"Open", path), 0u);
  EXPECT_EQ(ModeOf(path), 0600u);
  CloseHandle(map);
}

TEST_F(NamedObjects, FileMappingsHaveTheFilesSize) {
  // The C folder under the root stands for drive C:, so this file is the one opened as
  // C:\edition.xml below.
  const std::string posix = root_.path() + "/C/edition.xml";
  std::ofstream(posix) << "<NetwickEdition>";
  HANDLE file = CreateFileW(u"C:\\edition.xml", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The file was opened for reading only, so a writable mapping of it is denied. The read-only
  // mapping that follows in turn refuses a view for writing.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE map = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  auto* view = static_cast<const char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Text(view, 16), "<NetwickEdition>");
  // The text is 16 bytes long and the mapping, created with size 0, took that length from the
  // file. A view of 17 bytes therefore goes one past the end.
  EXPECT_EQ(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 17), nullptr);
  UnmapViewOfFile(view);
  CloseHandle(map);
  CloseHandle(file);

  // A writable mapping grows the file to its size and writes through.
  file = CreateFileW(u"C:\\grown.xml", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // CREATE_ALWAYS leaves the file empty, so size 0 finds nothing to map and fails. With an
  // explicit size of 10 the file is extended instead.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  map = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 10, nullptr);
  ASSERT_NE(map, nullptr);
  auto* out = static_cast<char*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  std::memcpy(out, "0123456789", 10);
  UnmapViewOfFile(out);
  CloseHandle(map);
  CloseHandle(file);
  std::ifstream in(root_.path() + "/C/grown.xml");
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "0123456789");
}

// --- events ---------------------------------------------------------------------------------------------

TEST_F(NamedObjects, EventSetInOneProcessEndsAWaitInTheOther) {
  NamedPeer peer(root_.path());
  EXPECT_EQ(peer.Send("event-create AsaSimTxEvent 1").lastError, 0u);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"AsaSimTxEvent");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  DWORD result = WAIT_FAILED;
  // It does not matter whether the peer sets the event before or after this wait begins, because a
  // manual-reset event stays set. The result is read only after join, so the two threads do not
  // race on it.
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  EXPECT_EQ(peer.Send("event-set").result, 1);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // manual reset: stays set
  EXPECT_TRUE(ResetEvent(event));
  // The reset was made in this process, and the peer's wait of 0 ms times out: both share one
  // state, not a copy each.
  EXPECT_EQ(peer.Send("event-wait 0").result, static_cast<long>(WAIT_TIMEOUT));

  // And the other way round.
  peer.Post("event-wait 4294967295");
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(peer.Receive("event-wait").result, static_cast<long>(WAIT_OBJECT_0));
  CloseHandle(event);
}

TEST_F(NamedObjects, AutoResetEventReleasesOneWaitAcrossProcesses) {
  NamedPeer peer(root_.path());
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Pulse");
  EXPECT_EQ(peer.Send("event-open Pulse").result, 1);
  HANDLE local = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[2] = {local, event};
  DWORD result = WAIT_FAILED;
  // The shared event is at index 1, so its signal must end the wait with WAIT_OBJECT_0 + 1; the
  // local event is never set. If the peer sets the event before the wait begins, the signal is
  // kept until this wait takes it.
  std::thread waiter([&] { result = WaitForMultipleObjects(2, both, FALSE, INFINITE); });
  EXPECT_EQ(peer.Send("event-set").result, 1);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the wait took the signal
  EXPECT_EQ(peer.Send("event-wait 0").result, static_cast<long>(WAIT_TIMEOUT));
  // Set here and taken by the peer's wait, so the wait in this process then finds nothing: one
  // signal releases one wait, whichever process it is in.
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(peer.Send("event-wait 0").result, static_cast<long>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(local);
  CloseHandle(event);
}

TEST_F(NamedObjects, WaitForAllRefusesAnEventSharedAcrossProcesses) {
  // Both events start out set, so the wait for all cannot fail for want of a signal; it is refused
  // because one of them has a name. Waiting for any of the same two works and returns the lowest
  // index, 0.
  HANDLE shared = CreateEventW(nullptr, TRUE, TRUE, u"Shared");
  HANDLE local = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE both[2] = {local, shared};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refusal also leaves exactly one journal entry, so an unsupported wait can be noticed even
  // if the caller ignores the result.
  EXPECT_EQ(JournalEntries("sync", "WaitForMultipleObjects"), 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  CloseHandle(local);
  CloseHandle(shared);
}

TEST_F(NamedObjects, ASegmentThatIsNoEventIsRefused) {
  std::string path;
  ASSERT_EQ(kpl::named::ObjectPath("event", u"Forged", path), 0u);
  {
    // The inner block closes the stream, so the 64 bytes are in the file before the event is
    // opened.
    std::ofstream forged(path);
    forged << std::string(64, '\xFF');
  }
  // With the right mode and owner the file passes the access checks, so its content is what is
  // refused. That gives ERROR_INVALID_HANDLE, where a wrong mode gives ERROR_ACCESS_DENIED.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Forged"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  unlink(path.c_str());
}

// --- pipes ----------------------------------------------------------------------------------------------

TEST_F(NamedObjects, PipeKeepsMessageBoundariesBetweenProcesses) {
  NamedPeer peer(root_.path());
  ASSERT_EQ(peer.Send("pipe-server \\\\.\\pipe\\Quandel").result, 1);
  // The name has its server: a second one is busy.
  EXPECT_EQ(CreateNamedPipeW(u"\\\\.\\pipe\\Quandel", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                             4096, 4096, 150, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

  // Posted, not sent: the connect may wait for a client, and the client is opened only on the next
  // line.
  peer.Post("pipe-connect");
  HANDLE client = CreateFileW(u"\\\\.\\pipe\\Quandel", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  EXPECT_EQ(peer.Receive("pipe-connect").result, 1);
  // One instance: a second client finds it busy while the first is served.
  EXPECT_EQ(CreateFileW(u"\\\\.\\pipe\\Quandel", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

  DWORD written = 0;
  ASSERT_TRUE(WriteFile(client, "abc", 3, &written, nullptr));
  // An empty message counts as a message of its own. The peer puts brackets around what it read,
  // so this one comes back as [] between [abc] and [defgh] and is not lost or merged.
  ASSERT_TRUE(WriteFile(client, "", 0, &written, nullptr));
  ASSERT_TRUE(WriteFile(client, "defgh", 5, &written, nullptr));
  EXPECT_EQ(peer.Send("pipe-read 100").text, "[abc]");
  systest::PeerAnswer empty = peer.Send("pipe-read 100");
  EXPECT_EQ(empty.result, 1);
  EXPECT_EQ(empty.text, "[]");
  EXPECT_EQ(peer.Send("pipe-read 100").text, "[defgh]");

  EXPECT_EQ(peer.Send("pipe-write 0123456789").result, 1);
  char buffer[16] = {};
  DWORD read = 0, available = 0, left = 0;
  // The message may still be on its way: peek until it is there (bounded only against a hang).
  for (int tries = 0; tries < 60000 && available == 0; ++tries) {
    // Peeking copies up to 4 bytes and removes nothing. Of the 10 bytes, 4 are copied and 6 are
    // reported as left in the message, and the read further down still starts at 0.
    ASSERT_TRUE(PeekNamedPipe(client, buffer, 4, &read, &available, &left));
    if (available == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(available, 10u);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(left, 6u);
  // A buffer smaller than the message makes the read return FALSE, yet the 4 bytes are delivered.
  // The rest stays queued, and the next read returns 456789. A caller must not take this FALSE for
  // a lost message.
  EXPECT_FALSE(ReadFile(client, buffer, 4, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(Text(buffer, read), "0123");
  ASSERT_TRUE(ReadFile(client, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(Text(buffer, read), "456789");

  // Without waiting: no message is ERROR_NO_DATA, an empty message is read as such.
  DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
  EXPECT_FALSE(ReadFile(client, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
  EXPECT_EQ(peer.Send("pipe-write -").result, 1);
  BOOL gotEmpty = FALSE;
  // Only ERROR_NO_DATA is a reason to try again; another error ends the test. Success with 0 bytes
  // read is what sets an empty message apart from none at all.
  for (int tries = 0; tries < 60000 && !gotEmpty; ++tries) {
    gotEmpty = ReadFile(client, buffer, sizeof buffer, &read, nullptr);
    if (!gotEmpty) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(gotEmpty);
  EXPECT_EQ(read, 0u);
  // Back to waiting mode, so that the read after the peer has closed its end reports the broken
  // pipe in the mode a normal client uses.
  mode = PIPE_READMODE_MESSAGE | PIPE_WAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));

  EXPECT_EQ(peer.Send("pipe-close").result, 1);
  EXPECT_FALSE(ReadFile(client, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(client);

  // The server gone, the name is free again.
  HANDLE server = CreateNamedPipeW(u"\\\\.\\pipe\\Quandel", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 4096, 4096, 150,
                                   nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
  CloseHandle(server);
}

TEST_F(NamedObjects, PipeNamesAndMachinesAreChecked) {
  // A server may only be created under the local pipe prefix and with a name after it. The client
  // side tells two cases apart: another machine is a bad network path, while a local name without
  // a server is not found.
  struct Case {
    const char16_t* name;
    DWORD error;
  } servers[] = {
      {u"\\\\.\\notpipe\\Quandel", ERROR_INVALID_NAME},
      {u"\\\\server\\pipe\\Quandel", ERROR_INVALID_NAME},
      {u"\\\\.\\pipe\\", ERROR_INVALID_NAME},
      {u"Quandel", ERROR_INVALID_NAME},
  };
  for (const Case& c : servers) {
    EXPECT_EQ(CreateNamedPipeW(c.name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 4096, 4096, 150, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  Case clients[] = {
      {u"\\\\server\\pipe\\Quandel", ERROR_BAD_NETPATH},
      {u"\\\\.\\pipe\\Nobody", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : clients) {
    EXPECT_EQ(CreateFileW(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Only the instance count differs from the calls that succeed: asking for 2 is refused openly
  // rather than reduced to 1.
  EXPECT_EQ(CreateNamedPipeW(u"\\\\.\\pipe\\Two", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 2, 4096, 4096, 150, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  // An unconnected server end neither reads nor writes.
  HANDLE server = CreateNamedPipeW(u"\\\\.\\pipe\\Alone", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 4096, 4096, 150,
                                   nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // ConnectNamedPipe was not called and no client has opened the pipe, so the write fails at once
  // instead of keeping the byte for a later client.
  EXPECT_FALSE(WriteFile(server, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
  CloseHandle(server);
}

// --- users and processes ----------------------------------------------------------------------------------

TEST_F(NamedObjects, SamCompatibleUserNameIsComputerBackslashUser) {
  WCHAR computer[64];
  DWORD computerSize = 64;
  ASSERT_TRUE(GetComputerNameW(computer, &computerSize));
  WCHAR user[256];
  DWORD userSize = 256;
  ASSERT_TRUE(GetUserNameW(user, &userSize));
  // Built from the two separate calls, so the test holds on a machine with any computer and user
  // name.
  const std::u16string expected = std::u16string(computer) + u"\\" + std::u16string(user);

  WCHAR name[300];
  ULONG size = 300;
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, name, &size));
  EXPECT_EQ(std::u16string(name), expected);
  // On success the size leaves out the terminating zero, but when the buffer is too small it
  // includes it, as the length to allocate. For PC\ann that is 6 on success and 7 on failure.
  EXPECT_EQ(size, expected.size());
  size = 3;
  EXPECT_FALSE(GetUserNameExW(NameSamCompatible, name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(size, expected.size() + 1);
  // The failed call overwrote the size with the length needed. It is set back so that the next
  // error comes from the name format and not from a short buffer.
  size = 300;
  EXPECT_FALSE(GetUserNameExW(NameDisplay, name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
}

// Walks the whole snapshot and also checks that the walk ended with ERROR_NO_MORE_FILES, which
// holds for an empty list too. It uses EXPECT rather than ASSERT because ASSERT can only return
// from a function that returns void.
std::vector<kpl::test::ProcessListEntry> Snapshot() {
  std::vector<kpl::test::ProcessListEntry> listed;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  // The size has to be filled in before the first call, which rejects an entry that is too small.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    listed.push_back({entry.th32ProcessID, entry.szExeFile});
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snapshot);
  return listed;
}

TEST_F(NamedObjects, SnapshotListsTheInjectedProcessesThenTheSystems) {
  kpl::test::setProcessList({{10, u"Netwick.exe"}, {11, u"TessarDesigner.exe"}});
  std::vector<kpl::test::ProcessListEntry> listed = Snapshot();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].processId, 10u);
  EXPECT_EQ(listed[0].exeFile, u"Netwick.exe");
  EXPECT_EQ(listed[1].exeFile, u"TessarDesigner.exe");
  // An empty injected list is still an injected list and gives an empty snapshot. Only
  // useRealProcessList goes back to the system's processes.
  kpl::test::setProcessList({});
  EXPECT_TRUE(Snapshot().empty());

  kpl::test::useRealProcessList();
  bool self = false;
  for (const auto& p : Snapshot()) {
    // Expects the test program to be named platform_sys_tests, so renaming the executable breaks
    // this check.
    self |= p.processId == static_cast<DWORD>(getpid()) && p.exeFile == u"platform_sys_tests";
    // A process without an executable is named by its command name: the kernel's thread starter (2) stays, and
    // keeps its name (a process that ends meanwhile loses its executable; a kernel worker's name follows its work).
    if (p.processId == 2) {
      std::ifstream comm("/proc/2/comm");
      std::string name;
      if (std::getline(comm, name)) EXPECT_EQ(kpl::Utf8FromUtf16(p.exeFile), name);
    }
  }
  EXPECT_TRUE(self);

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  // 8 bytes is less than the structure, so the first call must fail with ERROR_BAD_LENGTH and not
  // write an entry.
  entry.dwSize = 8;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  CloseHandle(snapshot);
  EXPECT_EQ(CreateToolhelp32Snapshot(0x8, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// --- injected failures ----------------------------------------------------------------------------------

TEST_F(NamedObjects, EachNewCallFailsWhenToldAndIsJournaled) {
  // Created before a failure is armed, because the cases for OpenFileMappingW and MapViewOfFile
  // need a real mapping. Without the injected failure those two calls would succeed.
  HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Faults");
  struct Case {
    // Serves both as the name the failure is armed for and as the name looked up in the journal,
    // so it must match the call made by the function beside it.
    const char* api;
    // The calls show failure in different ways, as null, INVALID_HANDLE_VALUE or FALSE. Each
    // function turns its own into true, which lets one loop check them all.
    std::function<bool()> failed;  // the call, answering whether it failed
  } cases[] = {
      {"CreateFileMappingW",
       [] { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"F") == nullptr; }},
      {"OpenFileMappingW", [] { return OpenFileMappingW(FILE_MAP_READ, FALSE, u"Faults") == nullptr; }},
      {"MapViewOfFile", [&] { return MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0) == nullptr; }},
      {"CreateEventW", [] { return CreateEventW(nullptr, TRUE, FALSE, u"E") == nullptr; }},
      {"OpenEventW", [] { return OpenEventW(EVENT_ALL_ACCESS, FALSE, u"E") == nullptr; }},
      {"UnmapViewOfFile", [&] { return !UnmapViewOfFile(reinterpret_cast<void*>(0x1000)); }},
      {"ConnectNamedPipe", [] { return !ConnectNamedPipe(reinterpret_cast<HANDLE>(0x7777), nullptr); }},
      {"PeekNamedPipe", [] { return !PeekNamedPipe(reinterpret_cast<HANDLE>(0x7777), nullptr, 0, nullptr, nullptr, nullptr); }},
      {"CreateNamedPipeW",
       [] {
         return CreateNamedPipeW(u"\\\\.\\pipe\\F", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 4096, 4096, 150,
                                 nullptr) == INVALID_HANDLE_VALUE;
       }},
      {"CreateToolhelp32Snapshot", [] { return CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) == INVALID_HANDLE_VALUE; }},
      {"GetUserNameExW",
       [] {
         WCHAR name[300];
         ULONG size = 300;
         return !GetUserNameExW(NameSamCompatible, name, &size);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api);
    // Cleared for each case so that the count of 1 below belongs to this call alone.
    kpl::test::clearJournal();
    kpl::test::faults().failNext(c.api, 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(c.failed());
    // Some cases pass made-up handles or addresses that would fail anyway. Only this error shows
    // that the injected failure was the one that took effect.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(JournalEntries("fault", c.api), 1);
  }
  CloseHandle(map);
}

}  // namespace

namespace {

TEST(Console, StandardStreamsAreHandlesAndInputFlushes) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  // Asking again must give the same handle, so a caller may fetch it whenever needed and compare
  // it.
  EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), input);
  EXPECT_TRUE(FlushConsoleInputBuffer(input));
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  EXPECT_NE(output, input);
  // Flushing applies to the input handle only; the output handle is a valid one but is refused
  // here.
  EXPECT_FALSE(FlushConsoleInputBuffer(output));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD written = 0;
  // Writing no bytes shows that the error stream is open for writing without adding anything to
  // the test output.
  EXPECT_TRUE(WriteFile(GetStdHandle(STD_ERROR_HANDLE), "", 0, &written, nullptr));
  // 7 is none of the three standard stream numbers, so no handle is returned.
  EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
