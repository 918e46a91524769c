// The client library binding: loading an edition's library from the system folder, the missing-entry count,
// the forwarders' fixed answers, switching editions, the load report, and both editions of the
// communication server stand-in bound and called through the forwarders.
#include <atomic>
#include <cstring>
#include <thread>
#include <functional>
#include <vector>

#include "DtlBindingFixture.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "transport/DtlCallbacks.h"
#include "transport/DtlForwarders.h"
#include "transport/DtsaAccess.h"
#include "transport/SendContext.h"
#include "messaging/MessageEvent.h"

namespace dtl_binding_test {
namespace {

// A forwarder call wrapped so that every result type becomes an int64_t. The wide type keeps
// 0xFFFF and -1 apart as two different answers.
struct ForwarderCase {
  const char* name;
  std::function<int64_t()> call;
  int64_t missing;
};

int64_t Pointer(const void* pointer) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)); }

// Every called forwarder with the answer it gives without its entry point.
std::vector<ForwarderCase> ForwarderCases() {
  // The lambdas use these without capturing them because they are static, and they still exist
  // when the caller runs the lambdas after this function has returned.
  static BYTE dtsa[dtl::kDtsaClassicSize] = {};
  static char text[512];
  static uint16_t word = 0;
  static uint32_t value = 0;
  // Four answers occur: 45 from the calls that return a status, 0xFFFF or -1 from the lookups by
  // driver name, and 0 for pointers, counts and lengths. The void forwarders have no answer, so
  // their lambdas return a literal 0 and the test only shows that the call comes back.
  return {
      {"DtlInitKmoEx", [] { return int64_t{DtlInitKmoEx(1, kDtlAccessValue, 0x20002)}; }, 45},
      {"DtlUninit", [] { DtlUninit(0); return int64_t{0}; }, 0},
      {"DtlAsaMsgCb", [] { return int64_t{DtlAsaMsgCb(dtsa, 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr)}; }, 45},
      {"DtlCipMessageSendCb", [] { return int64_t{DtlCipMessageSendCb(dtsa, 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr)}; }, 45},
      {"DtlCipMessageSendW", [] { return int64_t{DtlCipMessageSendW(dtsa, 1, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, 10000)}; }, 45},
      {"DtlAsaOpen", [] { return int64_t{DtlAsaOpen(dtsa, nullptr, &value, nullptr, nullptr, 0, nullptr, 0)}; }, 45},
      {"DtlCipLargeConnectionOpen", [] { return int64_t{DtlCipLargeConnectionOpen(dtsa, nullptr, &value, nullptr, nullptr, 0, nullptr, 0)}; }, 45},
      {"DtlAsaClose", [] { return int64_t{DtlAsaClose(1, 0)}; }, 45},
      {"DtlCipLargeConnectionClose", [] { return int64_t{DtlCipLargeConnectionClose(1, 0)}; }, 45},
      {"DtlCConnect", [] { return int64_t{DtlCConnect(0, "", 0)}; }, 45},
      {"DtlPcccMsg", [] { return int64_t{DtlPcccMsg(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, 1)}; }, 45},
      {"DtlCreateTargetFromPathString", [] { return Pointer(DtlCreateTargetFromPathString("a!b", &value, 0)); }, 0},
      {"DtlDestroyTarget", [] { DtlDestroyTarget(nullptr); return int64_t{0}; }, 0},
      {"DtlGetTargetSrvrName", [] { return int64_t{DtlGetTargetSrvrName(nullptr, text)}; }, 45},
      {"DtlGetTargetDrvrName", [] { return int64_t{DtlGetTargetDrvrName(nullptr, text)}; }, 45},
      {"DtlGetTargetPlcFamily", [] { return int64_t{DtlGetTargetPlcFamily(nullptr, &word)}; }, 45},
      {"DtlGetTargetSrcNetType", [] { return int64_t{DtlGetTargetSrcNetType(nullptr, &word)}; }, 45},
      {"DtlGetTargetDstNetType", [] { return int64_t{DtlGetTargetDstNetType(nullptr, &word)}; }, 45},
      {"DtlGetTargetTopPathString", [] { return int64_t{DtlGetTargetTopPathString(nullptr, text)}; }, 45},
      {"DtlGetTargetSize", [] { return int64_t{DtlGetTargetSize(nullptr, &word)}; }, 45},
      {"DtlCreateDtsaFromTarget", [] { return Pointer(DtlCreateDtsaFromTarget(nullptr, &value)); }, 0},
      {"DtlCreateDtsa", [] { return Pointer(DtlCreateDtsa()); }, 0},
      {"DtlOpenDtsa", [] { return int64_t{DtlOpenDtsa(dtsa)}; }, 45},
      {"DtlCloseDtsa", [] { return int64_t{DtlCloseDtsa(dtsa)}; }, 45},
      {"DtlDestroyDtsa", [] { DtlDestroyDtsa(nullptr); return int64_t{0}; }, 0},
      {"DtlGetDriverIdByDriverName", [] { return int64_t{DtlGetDriverIdByDriverName("TCP-1")}; }, 0xFFFF},
      {"DtlGetDstDriverIdByDriverName", [] { return int64_t{DtlGetDstDriverIdByDriverName("TCP-1")}; }, 0xFFFF},
      {"DtlGetNetworkTypeByDriverName", [] { return int64_t{DtlGetNetworkTypeByDriverName("TCP-1")}; }, 0xFFFF},
      {"DtlGetHandleByDriverName", [] { return int64_t{DtlGetHandleByDriverName("TCP-1")}; }, -1},
      {"DtlSetDriverListEntryType", [] { return int64_t{DtlSetDriverListEntryType(nullptr, 271)}; }, 45},
      {"DtlDriverListEx", [] { return int64_t{DtlDriverListEx(nullptr, &value, 5000)}; }, 45},
      {"DtlDriverOpen", [] { return int64_t{DtlDriverOpen(1, "TCP-1", 5000)}; }, 45},
      {"DtlDriverClose", [] { return int64_t{DtlDriverClose(1, 5000)}; }, 45},
      {"DtlMaxDrivers", [] { return int64_t{DtlMaxDrivers()}; }, 0},
      {"DtlVersion", [] { return int64_t{DtlVersion(text, 128)}; }, 45},
      {"DtlErrorString", [] { return int64_t{DtlErrorString(18, text, sizeof text)}; }, 45},
      {"DtsaGetPathLength", [] { return int64_t{DtsaGetPathLength(dtsa, &value, &value)}; }, 0},
  };
}

using DtlBinding = DtlBindingTest;

TEST_F(DtlBinding, WithoutLibraryFileEveryForwarderGivesItsFixedAnswer) {
  StartWith(kEditionClassic);
  // With no file every entry point counts as missing, so the result is the whole set, 86. The
  // return value, MissingCount and the report text must agree on it.
  EXPECT_EQ(SelectClassicLibrary(false, false), 86u);
  EXPECT_EQ(MissingCount(), 86u);
  EXPECT_EQ(GetLoadReportText(), "Loaded Netwick Classic Wrapper Manager from Default Configuration.  86 functions did not load!\n");
  for (const ForwarderCase& c : ForwarderCases()) EXPECT_EQ(c.call(), c.missing) << c.name;
  char text[16];
  // Filled with x so that the zeros checked below can only come from the forwarder. The
  // std::string with an explicit size compares all 16 bytes and does not stop at the first zero.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(DtlErrorString(18, text, sizeof text), 45u);
  EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '\0')) << "the whole buffer is zeroed";
}

TEST_F(DtlBinding, NoEditionInstalledReportsItAndLoadsNothing) {
  // The count is the same 86 as for an absent library file, so the report text is what tells the
  // two failures apart.
  EXPECT_EQ(SelectClassicLibrary(true, false), 86u);
  EXPECT_EQ(GetLoadReportText(), "Could not Loaded Wrapper Manager! No Netwick Components Installed.");
  EXPECT_EQ(BoundModulePath(), u"");
  EXPECT_EQ(SelectLibraryByEdition(3, false), kNoEditionSelectable);
}

struct PartialCase {
  const char* name;
  const char* build;
  DWORD missing;
};

TEST_F(DtlBinding, CompleteAndPartialLibrariesGiveTheirMissingCount) {
  const PartialCase cases[] = {
      {"complete", kClassicBuild, 0},
      {"without DTL_GetDriverIDByDriverName", kNoDriverIdBuild, 1},
      {"without DTL_CreateDtsaFromTarget", kNoDtsaFromTargetBuild, 1},
  };
  for (const PartialCase& c : cases) {
    SCOPED_TRACE(c.name);
    Install(commserver::Edition::Classic, c.build);
    StartWith(kEditionClassic);
    EXPECT_EQ(SelectClassicLibrary(false, false), c.missing);
    // Each forwarder tests its own pointer: the neighbours of a missing name still call the library.
    const bool hasDriverId = c.build != kNoDriverIdBuild;
    EXPECT_EQ(DtlGetDriverIdByDriverName("TCP-1"), hasDriverId ? 28 : 0xFFFF);
    EXPECT_EQ(DtlGetNetworkTypeByDriverName("TCP-1"), 16);
    // c.build is compared by address, not by text, which works because the case rows hold these
    // same constants.
    EXPECT_EQ(DtlEntryPoint(DtlName::DTL_CreateDtsaFromTarget) != nullptr, c.build != kNoDtsaFromTargetBuild);
    uint32_t error = 0;
    // A null target gives null with the entry point or without it, so this call cannot tell the
    // builds apart; the check above does.
    EXPECT_EQ(DtlCreateDtsaFromTarget(nullptr, &error), nullptr);
    // A later start binds the library it kept to the same entry points, the missing ones missing again.
    std::vector<FARPROC> bound;
    for (size_t i = 0; i < kDtlNameCount; ++i) bound.push_back(DtlEntryPoint(static_cast<DtlName>(i)));
    ShutdownWrapperManager();
    // Shows that the stop cleared the table. Otherwise the comparison after the restart could pass
    // on pointers left from the first start.
    EXPECT_EQ(DtlEntryPoint(DtlName::DTL_GetNetworkTypeByDriverName), nullptr);
    StartWith(kEditionClassic);
    EXPECT_EQ(SelectClassicLibrary(false, false), c.missing);
    for (size_t i = 0; i < kDtlNameCount; ++i) EXPECT_EQ(DtlEntryPoint(static_cast<DtlName>(i)), bound[i]) << i;
    EXPECT_EQ(DtlGetNetworkTypeByDriverName("TCP-1"), 16);
    ShutdownWrapperManager();
    // A stop keeps the library for the next start, so it has to be released here before the next
    // round installs another build under the same edition.
    ReleaseDtlLibrariesAtLayerUnload();
  }
}

TEST_F(DtlBinding, SelectingTheBoundEditionAgainReportsAlreadyWithoutReloading) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(kEditionClassic);
  // The first argument marks the selection as explicit, the second as coming from the init info.
  // With both false the report names the default configuration, unless a source set earlier
  // survives, as in the switching test.
  ASSERT_EQ(SelectClassicLibrary(true, false), 0u);
  std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
  const DtlWrapperManager* first = ExistingDtlWrapperManager();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetLoadReport(false), "Loaded Netwick Classic Wrapper Manager from Explicit Initialization\n");
  // Given up before selecting again: std::shared_mutex is not recursive, and a thread that still
  // holds it must not lock it once more.
  shared.unlock();
  EXPECT_EQ(SelectClassicLibrary(false, true), 0u);
  shared.lock();
  EXPECT_EQ(ExistingDtlWrapperManager(), first) << "no new manager, no reload";
  EXPECT_EQ(first->GetLoadReport(true), "Already Loaded Netwick Classic Wrapper Manager from Explicit Initialization\n");
  EXPECT_EQ(EditionFlags(), kSourceExplicit) << "the flags are not touched";
}

TEST_F(DtlBinding, SwitchingKeepsTheFlagsAndBindsOnlyTheNewSet) {
  Install(commserver::Edition::Classic, kClassicBuild);
  Install(commserver::Edition::Enterprise, kEnterpriseBuild);
  StartWith(kEditionClassic);
  ASSERT_EQ(SelectClassicLibrary(false, false), 0u);
  // Set after the first selection, so the switches that follow have flags to lose. The source and
  // the memory map mark are separate flags, and both have to come through two switches.
  SetEditionSourceEditionFile();
  SetEditionViaMemoryMap();
  ASSERT_EQ(SelectEnterpriseLibrary(false, false), 0u);
  EXPECT_EQ(EditionFlags(), kSourceEditionFile | kSourceViaMemoryMap);
  EXPECT_TRUE(IsEnterpriseEdition());
  for (size_t i = 0; i < kDtlNameCount; ++i) {
    const auto name = static_cast<DtlName>(i);
    // Checked in both directions: a name of the Enterprise set must be bound, and a name outside
    // it must be null and not keep its pointer into the Classic library.
    EXPECT_EQ(DtlEntryPoint(name) != nullptr, DtlNameInSet(name, kEditionEnterprise)) << DtlNameText(name);
  }
  EXPECT_EQ(GetLoadReportText(), "Loaded Netwick Enterprise Wrapper Manager from Edition Xml via Memory Map\n");
  ASSERT_EQ(SelectClassicLibrary(false, false), 0u);
  EXPECT_EQ(EditionFlags(), kSourceEditionFile | kSourceViaMemoryMap);
  EXPECT_TRUE(IsEditionViaMemoryMap());
  for (size_t i = 0; i < kDtlNameCount; ++i) EXPECT_NE(DtlEntryPoint(static_cast<DtlName>(i)), nullptr);
  EXPECT_EQ(BoundModulePath(), u"C:\\Windows\\System32\\ostrand32.dll");
}

TEST_F(DtlBinding, FlagQueriesAnswerZeroWithoutManager) {
  SetEditionFlags(kSourceExplicit | kSourceViaMemoryMap);
  EXPECT_FALSE(IsEditionExplicitlyInitialized());
  EXPECT_FALSE(IsEditionViaMemoryMap());
  StartWith(kEditionClassic);
  SelectClassicLibrary(false, true);
  EXPECT_TRUE(IsEditionFromInitInfo());
  EXPECT_FALSE(IsEditionExplicitlyInitialized());
  SetEditionSourceRuntime();
  EXPECT_TRUE(IsEditionFromRuntimeConfiguration());
  EXPECT_FALSE(IsEditionFromInitInfo());
  SetEditionSourceDefault();
  EXPECT_EQ(EditionFlags(), kSourceDefault);
}

TEST_F(DtlBinding, CopyLoadReportCopiesOnlyIntoARoomierBuffer) {
  StartWith(kEditionClassic);
  const std::string report = GetLoadReportText();
  // The length goes in as the buffer size and comes out as the length of the report without its
  // terminator, copied or not. A report of n characters needs n + 1 bytes: size n gets no copy,
  // size n + 1 does.
  struct Room {
    DWORD size;
    bool copied;
  } rooms[] = {{static_cast<DWORD>(report.size()), false}, {static_cast<DWORD>(report.size() + 1), true}};
  for (const Room& room : rooms) {
    // Four extra bytes lie outside the size passed; the first of them still has to be x
    // afterwards, which catches a write just past the end.
    std::vector<char> buffer(room.size + 4, 'x');
    DWORD length = room.size;
    CopyLoadReport(buffer.data(), &length);
    EXPECT_EQ(length, report.size());
    EXPECT_EQ(std::string(buffer.data(), report.size()) == report, room.copied) << room.size;
    EXPECT_EQ(buffer[room.size], 'x') << "nothing past the buffer";
  }
  DWORD length = 0;
  CopyLoadReport(nullptr, &length);
  EXPECT_EQ(length, report.size());
}

// Succeeds with an empty name, the case in which the forwarder supplies the name of its edition.
// It takes the place of a library entry point, so its parameters and return type have to match
// what the forwarder calls through the pointer.
uint32_t EmptyServerName(void*, char* buffer) {
  buffer[0] = '\0';
  return 0;
}
uint32_t FailingVersion(char* buffer, uint32_t) {
  buffer[0] = '\0';
  return 7;
}

TEST_F(DtlBinding, ServerNameAndVersionForwardersAddTheirOwnTexts) {
  struct Case {
    DWORD edition;
    commserver::Edition installed;
    const char* build;
    const char* serverName;
    const char* failedVersion;
  } cases[] = {
      {kEditionClassic, commserver::Edition::Classic, kClassicBuild, "Netwick API", ""},
      {kEditionEnterprise, commserver::Edition::Enterprise, kEnterpriseBuild, "Netwick Enterprise",
       kEnterpriseFallbackVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverName);
    Install(c.installed, c.build);
    StartWith(c.edition);
    ASSERT_EQ(SelectLibraryByEdition(c.edition, false), 0u);
    char text[512];
    EXPECT_EQ(DtlVersion(text, 128), 0u);
    EXPECT_EQ(std::string(text).rfind("2.57.00.14 ", 0), 0u) << text;
    {
      // The entry table is written under the exclusive lock, and the block ends that lock before
      // the forwarders run on this same thread.
      std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
      SetDtlEntryPoint(DtlName::DTL_GetTargetSrvrName, reinterpret_cast<FARPROC>(&EmptyServerName));
      SetDtlEntryPoint(DtlName::DTL_VERSION, reinterpret_cast<FARPROC>(&FailingVersion));
    }
    EXPECT_EQ(DtlGetTargetSrvrName(nullptr, text), 0u);
    EXPECT_STREQ(text, c.serverName);
    EXPECT_EQ(DtlVersion(text, 128), 7u);
    EXPECT_STREQ(text, c.failedVersion);
    ShutdownWrapperManager();
  }
}

// A request through the forwarders to the default network's drive, its completion through
// MessageCompletionCallback.
void SendIdentityRequest(void* dtsa) {
  // The second byte is the length of what follows: 0x0c for the 12 address characters. A longer or
  // shorter address needs another length byte.
  const BYTE route[] = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};
  SetDtsaType(dtsa, dtl::kDtsaPath);
  SetDtsaDriverId(dtsa, 1);
  ASSERT_EQ(SetDtsaPathData(dtsa, route, sizeof route), 1u);
  // A CIP path: 2 words follow, class 1 (0x20 0x01) and instance 1 (0x24 0x01), the Identity
  // object. Service 0x01 reads its attributes in one reply.
  const uint8_t path[] = {2, 0x20, 0x01, 0x24, 0x01};
  MessageEvent waitObject{};
  waitObject.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  PostReceiveData* context = TakeSendContext(false, 510);
  ASSERT_NE(context, nullptr);
  uint8_t reply[510] = {};
  DWORD replyLength = 0;
  context->replyBuffer = reply;
  context->replyLength = &replyLength;
  context->waitObject = &waitObject;
  context->service = 0x01;
  // Any value but 0 would do: the check for 0 after the wait then proves that the completion wrote
  // the status.
  context->ioStatus = 0xFFFF;
  // 510 - 4 = 506: four bytes of the reply buffer stay free for the header that comes ahead of the
  // data.
  context->preset = *context->receiveLength = *context->lengthSlot = sizeof reply - 4;
  ASSERT_EQ(DtlAsaMsgCb(dtsa, 0x01, path, nullptr, 0, context->receiveBuffer, context->receiveLength,
                        context->receiveBuffer, context->lengthSlot, 5000, MessageCompletionCallback, context),
            0u);
  // There is no timeout, because the context points at reply, replyLength and waitObject in this
  // stack frame; returning while the request is pending would leave it with dangling pointers.
  EXPECT_EQ(WaitForSingleObject(waitObject.event, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(context->ioStatus, 0u);
  EXPECT_EQ(*context->lengthSlot, 0u);
  PostReceive(&waitObject, context);  // the reply behind its header in the caller's buffer
  ASSERT_GE(replyLength, 20u);
  EXPECT_EQ(reply[0], 0x81);
  // The name starts 15 bytes into the data: vendor, device type, product code, revision and status
  // take 2 bytes each, the serial number 4, the name's length byte 1. The 4 is the reply header.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 4 + 15, 8), "Drive 20");
  CloseHandle(waitObject.event);
}

TEST_F(DtlBinding, BothEditionsOfTheStandInThroughTheForwarders) {
  struct Case {
    DWORD edition;
    commserver::Edition installed;
    const char* build;
    const char16_t* path;
  } cases[] = {
      {kEditionClassic, commserver::Edition::Classic, kClassicBuild, u"C:\\Windows\\System32\\ostrand32.dll"},
      {kEditionEnterprise, commserver::Edition::Enterprise, kEnterpriseBuild, u"C:\\Windows\\System32\\ostrande.dll"},
  };
  for (const Case& c : cases) {
    Install(c.installed, c.build);
    StartWith(c.edition);
    // The second round starts on the library kept by the first stop, with no new StartWith or
    // Install, so edition and mapping both have to outlast the stop.
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "first start" : "start after a stop");
      ASSERT_EQ(SelectLibraryByEdition(c.edition, false), 0u);
      EXPECT_EQ(BoundModulePath(), c.path);
      ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
      // Classic works on a zeroed record of known size owned by the caller. For Enterprise the
      // library creates the record and has to destroy it, after the reply has arrived.
      if (c.edition == kEditionClassic) {
        BYTE dtsa[dtl::kDtsaClassicSize] = {};
        SendIdentityRequest(dtsa);
      } else {
        void* dtsa = DtlCreateDtsa();
        ASSERT_NE(dtsa, nullptr);
        SendIdentityRequest(dtsa);
        DtlDestroyDtsa(dtsa);
      }
      DtlUninit(0);
      ShutdownWrapperManager();
      // GetModuleHandleW finds only modules already mapped and never loads one, so a non-null
      // handle is the proof.
      EXPECT_NE(GetModuleHandleW(reinterpret_cast<LPCWSTR>(c.path)), nullptr) << "stays mapped after a stop";
      EXPECT_EQ(CurrentEdition(), c.edition);
    }
  }
}

TEST_F(DtlBinding, ALibraryBesideTheHostOrTheDeliverablesIsNotLoaded) {
  kpl::dl::SetHostExecutable(u"C:\\Program Files\\Host\\Host.exe");
  kpl::dl::SetInstallFolder(u"C:\\Program Files\\Deliverables");
  // Enterprise builds under the Classic file name serve as decoys: the count tells what was
  // loaded, 86 for nothing, 6 for a decoy, 0 for the real library.
  PlaceFile(kEnterpriseBuild, u"C:\\Program Files\\Host\\ostrand32.dll");
  PlaceFile(kEnterpriseBuild, u"C:\\Program Files\\Deliverables\\ostrand32.dll");
  StartWith(kEditionClassic);
  EXPECT_EQ(SelectClassicLibrary(false, false), 86u) << "nothing in the system folder";
  EXPECT_EQ(BoundModulePath(), u"");
  ShutdownWrapperManager();
  Install(commserver::Edition::Classic, kClassicBuild);
  EXPECT_EQ(SelectClassicLibrary(false, false), 0u) << "the Enterprise files beside the host would lack six";
  EXPECT_EQ(BoundModulePath(), u"C:\\Windows\\System32\\ostrand32.dll");
}

// Forwarders run on any thread while a start or stop switches editions: each answer is the library's or,
// while nothing is bound, the fixed one; never a call through a cleared table.
TEST_F(DtlBinding, ForwardersOnAnotherThreadWhileSwitching) {
  Install(commserver::Edition::Classic, kClassicBuild);
  Install(commserver::Edition::Enterprise, kEnterpriseBuild);
  StartWith(kEditionClassic);
  ASSERT_EQ(SelectClassicLibrary(false, false), 0u);
  const uint32_t maxDrivers = DtlMaxDrivers();
  // 0 is the answer while nothing is bound, so the library's own must differ from it. The loop
  // below accepts these two values only, which also requires both editions to report the same
  // number.
  ASSERT_NE(maxDrivers, 0u);
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::thread caller([&] {
    while (!stop.load()) {
      const uint32_t answer = DtlMaxDrivers();
      if (answer != maxDrivers && answer != 0) ++unexpected;
    }
  });
  for (int i = 0; i < 50; ++i) {
    // EXPECT, not ASSERT: returning early would destroy a std::thread that is still joinable, and
    // that ends the process.
    EXPECT_EQ(i % 2 == 0 ? SelectEnterpriseLibrary(false, false) : SelectClassicLibrary(false, false), 0u);
    // At 0, 10, 20, 30 and 40 Enterprise has just been bound; the stop leaves the table empty
    // until the next round, so the caller can meet the unbound state too.
    if (i % 10 == 0) ShutdownWrapperManager();
  }
  stop.store(true);
  caller.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
}  // namespace dtl_binding_test
