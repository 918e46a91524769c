// Splices that ask the devices, through SplicePaths against the Classic edition of the communication server
// stand-in and devicesim's default network: the drive behind the controller's Ethernet port, reached back
// through the port the workstation's requests enter the controller by.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <shared_mutex>
#include <string>

#include "DtlBindingFixture.h"
#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "messaging/ResultCodes.h"
#include "commserver/CommServerControl.h"
#include "kpl/fs/pathmap.h"
#include "kpl/win32.h"
#include "messaging/LayerStart.h"
#include "messaging/PathSegList.h"
#include "messaging/SpliceDevices.h"
#include "messaging/SplicePaths.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlWrapperManager.h"
#include "transport/EditionDetection.h"
#include "transport/EditionState.h"

namespace {

// The controller's DirectCommPath as the host stores it, and the drive's port segment from the controller.
constexpr char kSpliceControllerPath[] = "Plant1!TCP-1!!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00";
// After the segment byte 12, 0c is the number of characters in the address, and those twelve
// follow as hexadecimal ASCII, 31 being the digit 1 and 2e the dot. Twelve is even, so no pad byte
// is needed before the next segment.
constexpr char kSpliceDriveSegment[] = "12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

class SpliceDevicesTest : public dtl_binding_test::DtlBindingTest {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    Install(commserver::Edition::Classic, dtl_binding_test::kClassicBuild);
    StartWith(DetectEdition());
  }
  // The stand-in answers from the network of the file (the library stays loaded between the splices).
  void UseNetwork(const std::string& file) {
    // Binding comes first, because the manager and its module handle are used below to find the
    // export. The ASSERT macros return from this helper only, so a test that calls it goes on
    // after a failure here.
    ASSERT_EQ(SelectLibraryByEdition(kEditionClassic, false), 0u);
    std::ifstream in(std::string(SPLICE_NETWORK_DIR) + "/" + file);
    ASSERT_TRUE(in) << file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each byte becomes one UTF-16 unit without any decoding, which is right for ASCII text only.
    const std::u16string wide(text.begin(), text.end());
    CsCtl_LoadNetworkText_Fn load = nullptr;
    {
      // The lock covers the use of the manager and the look-up of the export; it is let go at the
      // end of the block, before the function is called.
      std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
      load = reinterpret_cast<CsCtl_LoadNetworkText_Fn>(
          GetProcAddress(ExistingDtlWrapperManager()->Module(), "CsCtl_LoadNetworkText"));
    }
    ASSERT_NE(load, nullptr);
    char error[256] = {};
    ASSERT_EQ(load(wide.c_str(), error, sizeof error), 0u) << file << ": " << error;
  }
  // The buffer starts full of x, so an empty result shows that the splice wrote a terminator even
  // when it failed. Returning c_str() builds a new string that ends at that terminator and drops
  // the rest of the fill. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::string Splice(const char* ws2ac, const char* ac2mod, BOOL expected) {
    std::string result(1024, 'x');
    EXPECT_EQ(SplicePathsToBuffer(ws2ac, ac2mod, result.data(), static_cast<unsigned>(result.size())), expected);
    EXPECT_EQ(GetTzOnlineStartCount(), 0) << "the layer is stopped again";
    return result.c_str();
  }
};

TEST_F(SpliceDevicesTest, TheDefaultNetworksDriveIsReachedDirectlyThroughTheReflectionAtTheController) {
  // Taken before the splice, so that the comparison after it shows whether counted memory was left
  // behind.
  const DWORD countedBefore = as_GetMemoryCounters().amount;
  TraceCapture trace;
  // The controller's segment and its slot 01 00 are gone from the result: the driver TCP-1 reaches
  // the drive with the drive's own segment alone.
  EXPECT_EQ(Splice(kSpliceControllerPath, kSpliceDriveSegment, TRUE),
            std::string("!!!CIPPATH!!!TCP-1!") + kSpliceDriveSegment);
  for (const char* line : {"TzSplicePath() complete. Status = Success",
                           "Path-splicing reflection exists at the Controller: Incoming port matches outgoing port",
                           "Path-splicing there is a loopback in path from the workstation to the controller, the "
                           "bridge before the controller is the controller",
                           "IP Address read was 192.168.1.10",
                           "Path-splicing target device IP address matches IP address in path"})
    EXPECT_TRUE(trace.Contains(line)) << line << "\n" << trace.text();
  // The layer's stop let the library go: bound again, it shows what the splice left.
  ASSERT_EQ(SelectLibraryByEdition(kEditionClassic, false), 0u);
  CsCounters counters{};
  Control<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&counters);
  EXPECT_EQ(counters.initNesting, 0u) << "the client library is released again";
  EXPECT_EQ(counters.outstanding, 0u);
  EXPECT_EQ(as_GetMemoryCounters().amount, countedBefore) << "no counted memory left";
  EXPECT_GT(counters.requests, 5u);
  // A result that cannot fit the splice's 1,024 characters is refused before anything is asked.
  const uint32_t asked = counters.requests;
  // Each segment is 2 + 240 bytes, f0 being 240, written as two digits and a space per byte. Two
  // of them make 1,451 characters, well over the splice's 1,024.
  std::string longModule;
  for (int segment = 0; segment < 2; ++segment) {
    longModule += segment == 0 ? "12 f0" : " 12 f0";
    for (int i = 0; i < 0xF0; ++i) longModule += " 31";
  }
  // This buffer could hold the long path, so the refusal comes from the splice's own limit and not
  // from the size passed in.
  std::string result(2048, 'x');
  EXPECT_EQ(SplicePathsToBuffer(kSpliceControllerPath, longModule.c_str(), result.data(), 2048), FALSE);
  ASSERT_EQ(SelectLibraryByEdition(kEditionClassic, false), 0u);
  Control<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&counters);
  // An unchanged count proves that the refusal came before any request was sent.
  EXPECT_EQ(counters.requests, asked);
}

TEST_F(SpliceDevicesTest, WithThePacketLogOnTheSplicesRepliesAreDecodedThere) {
  // The log folder as a user sets it: the layer's registry item.
  CreateDirectoryW(u"C:\\SpliceLogs", nullptr);
  HKEY key = nullptr;
  // The folder has to be in the registry before the splice runs, since the splice starts the layer
  // that uses it. The null value name further down sets the key's default value.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\LogFilePath 2.0",
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string folder = "C:\\SpliceLogs";
  // The size of a REG_SZ value includes its terminator, hence the + 1.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Splice(kSpliceControllerPath, kSpliceDriveSegment, TRUE),
            std::string("!!!CIPPATH!!!TCP-1!") + kSpliceDriveSegment);
  std::string log;
  // The log is read through the host path that the Windows folder maps to. The files come in no
  // fixed order, so the checks below search the joined text and do not rely on sequence.
  for (const auto& entry : std::filesystem::directory_iterator(kpl::fs::MapPath(u"C:\\SpliceLogs").posix)) {
    std::ifstream file(entry.path());
    log += std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(log.find("Message transmitted"), std::string::npos) << "the splice's requests are logged\n" << log;
  // The identities the splice reads, decoded below their hex: the controller's and the drive's.
  size_t decoded = 0;
  // The newline in the pattern counts only names at the start of a line, and going on from at + 1
  // keeps the same hit from being found twice.
  for (size_t at = log.find("\nProduct Name "); at != std::string::npos; at = log.find("\nProduct Name ", at + 1)) ++decoded;
  EXPECT_GE(decoded, 2u) << log;
}

TEST_F(SpliceDevicesTest, TheEnterpriseEditionSplicesAlike) {
  // SetUp has already started the Classic edition. Its manager and libraries have to go before the
  // other build is installed, or the splice could still run on the old binding.
  ShutdownWrapperManager();
  ReleaseDtlLibrariesAtLayerUnload();
  Install(commserver::Edition::Enterprise, dtl_binding_test::kEnterpriseBuild);
  StartWith(kEditionEnterprise);
  TraceCapture trace;
  EXPECT_EQ(Splice(kSpliceControllerPath, kSpliceDriveSegment, TRUE),
            std::string("!!!CIPPATH!!!TCP-1!") + kSpliceDriveSegment);
  EXPECT_TRUE(trace.Contains("TzSplicePath() complete. Status = Success")) << trace.text();
}

TEST_F(SpliceDevicesTest, AnUnreachableDriveGivesNoPath) {
  TraceCapture trace;
  // It is the controller's address that differs here, ending in 39 39 where the usual path has 31
  // 30; the drive's segment is the usual one. The failure has to leave an empty text, not the fill
  // of the buffer.
  EXPECT_EQ(Splice("Plant1!TCP-1!!12 0c 31 39 32 2e 31 36 38 2e 31 2e 39 39 01 00", kSpliceDriveSegment, FALSE),
            "");
}

TEST_F(SpliceDevicesTest, EachTopologyGivesItsPathAndSaysWhy) {
  // The controller's own slot (01 00) is a loopback the splice drops first.
  const std::string concatenated =
      std::string("!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 ") + kSpliceDriveSegment;
  // The two outcomes most rows choose between: the driver followed by the drive's segment alone,
  // or the controller's segment kept in front of it.
  const std::string direct = std::string("!!!CIPPATH!!!TCP-1!") + kSpliceDriveSegment;
  struct Case {
    const char* file;
    const char* ws2ac;
    std::string result;
    const char* decision;
    // Rows that leave this out ask for the drive. The bridge row sets it to the first hop of its
    // own workstation path, so the second hop is dropped from the result.
    const char* ac2mod = kSpliceDriveSegment;
  } cases[] = {
      {"host_name.xml", "Plant1!TCP-1!!12 04 70 6c 63 31 01 00",
       std::string("!!!CIPPATH!!!TCP-1!12 04 70 6c 63 31 ") + kSpliceDriveSegment,
       "Path-splicing target device IP address does not match path because hostname specified in path"},
      {"nat.xml", kSpliceControllerPath, concatenated,
       "Path-splicing has determined a NAT case exists, a spliced path that takes advantage of reflection will be "
       "created"},
      {"unknown_address.xml", kSpliceControllerPath, direct,
       "Path-splicing target device IP address is unknown, taken as matching the path"},
      {"legacy_bridge.xml", kSpliceControllerPath, concatenated,
       "Path-splicing device is a legacy EtherNet/IP bridge (vendor 1, device type 12, product code 20)"},
      // The module is the bridge on the way: the path ends there.
      {"self_hop_bridge.xml",
       "Plant1!TCP-1!!12 0c 31 39 32 2e 31 36 38 2e 31 2e 33 30 12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30",
       "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 33 30",
       "Loopback exists: message status was ACEXT_ADDRESS_TO_SELF_INVALID",
       "12 0c 31 39 32 2e 31 36 38 2e 31 2e 33 30"},
      {"no_port_object.xml", kSpliceControllerPath, concatenated,
       "Reflection does not exist at Controller: Incoming link is serial. Outgoing port of node before controller "
       "== 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    UseNetwork(c.file);
    // A new capture for each case, so that the decision looked for cannot come from the splice
    // before.
    TraceCapture trace;
    EXPECT_EQ(Splice(c.ws2ac, c.ac2mod, TRUE), c.result);
    EXPECT_TRUE(trace.Contains(c.decision)) << trace.text();
  }
}

// The first number goes into the highest byte: 192, 168, 1, 20 become C0, A8, 01, 14. Four zeros
// are a valid address of value 0, so the answer has to be taken from the return value and not from
// the number. A trailing space or a part of four digits is refused.
TEST(SpliceAddressText, OnlyTheStrictDottedFormIsAnAddress) {
  struct Case {
    const char* text;
    bool address;
    DWORD value;
  } cases[] = {
      {"192.168.1.20", true, 0xC0A80114}, {"0.0.0.0", true, 0},          {"255.255.255.255", true, 0xFFFFFFFF},
      {"256.1.1.1", false, 0},            {"1.2.3", false, 0},           {"1.2.3.4.5", false, 0},
      {"drive1", false, 0},               {"1..2.3", false, 0},          {"1.2.3.4 ", false, 0},
      {"0001.2.3.4", false, 0},           {"", false, 0},
  };
  for (const Case& c : cases) {
    DWORD value = 0;
    EXPECT_EQ(IsDottedIpAddress(c.text, std::char_traits<char>::length(c.text), &value), c.address) << c.text;
    if (c.address) { EXPECT_EQ(value, c.value) << c.text; }
  }
  EXPECT_FALSE(IsDottedIpAddress(nullptr, 0, nullptr));
}

}  // namespace

namespace {

TEST(SpliceTarget, TheCommunicationTypeChoosesWhereThePathAndDriverGo) {
  using Getter = size_t (*)(AsConfigBlock*, char*, size_t);
  // The getters name the fields in which path and driver must turn up for a type. A time-out of 0
  // in a row means that the block's default has to stay; DF1 and DHP set 75 instead.
  struct Case {
    const char* type;
    const char* driver;
    DWORD commType;
    Getter path;
    Getter driverName;
    WORD forwardOpenTimeOut;
  } cases[] = {
      {"DF1", "ZT_DF1-1", kCommTypeDf1, as_GetDf1PathText, as_GetDf1DriverName, 75},
      {"CNET", "ZT_KTC-1", kCommTypeCnet, as_GetCnetPathText, as_GetCnetDriverName, 0},
      {"ENET", "TCP-1", kCommTypeEnet, as_GetEnetPathText, as_GetEnetDriverName, 0},
      {"DHP", "ZT_KT-1", kCommTypeDhp, as_GetDhpPathText, as_GetDhpDriverName, 75},
      {"", "TCP-2", kCommTypeEnet, as_GetEnetPathText, as_GetEnetDriverName, 0},  // derived from the driver
      {"ONET", "AB ETH-1", kCommTypeOnet, as_GetOnetPathText, as_GetOnetDriverName, 0},
  };
  for (const Case& c : cases) {
    AsConfigBlock block{};
    as_InitConfigBlock(&block);
    // Read before the target is set, because setting it can replace the value.
    const WORD defaultTimeOut = as_GetForwardOpenTimeOut(&block);
    ASSERT_EQ(SetCommunicationTarget(&block, c.type, "01 02", c.driver), S_OK) << c.driver;
    EXPECT_EQ(as_GetCommType(&block), c.commType) << c.driver;
    char text[64] = {};
    c.path(&block, text, sizeof text);
    EXPECT_STREQ(text, "01 02") << c.driver;
    c.driverName(&block, text, sizeof text);
    EXPECT_STREQ(text, c.driver) << c.driver;
    EXPECT_EQ(as_GetForwardOpenTimeOut(&block), c.forwardOpenTimeOut != 0 ? c.forwardOpenTimeOut : defaultTimeOut)
        << c.driver;
  }
  AsConfigBlock block{};
  as_InitConfigBlock(&block);
  // A type that is known but cannot be used has its own code, while one that matches nothing, such
  // as the lower-case name below, gives E_FAIL.
  EXPECT_EQ(SetCommunicationTarget(&block, "SCOUTLIST", "01 02", "x"), TzE_COMM_UNSUPPORTED);
  EXPECT_EQ(SetCommunicationTarget(&block, "enet", "01 02", "TCP-1"), E_FAIL) << "the comparison is exact";
  EXPECT_EQ(SetCommunicationTarget(nullptr, "ENET", "01 02", "TCP-1"), E_INVALIDARG);
  EXPECT_EQ(SetTargetPath(nullptr, "01 02"), E_INVALIDARG);
  EXPECT_EQ(TzSetPathForSplicePath(nullptr, nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
