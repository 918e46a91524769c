// The cached browse targets and the target lookups against the Classic edition of the communication server
// stand-in: aliases of path texts, the stored target reader, the cache's four entries, the lookups' refusals
// and the identification of a target's device.
#include <gtest/gtest.h>

#include <cstring>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "ClassicChannelFixture.h"
#include "DtlBindingFixture.h"
#include "commserver/CommServerControl.h"
#include "kpl/base/errors.h"
#include "kpl/win32.h"
#include "messaging/ResultCodes.h"
#include "transport/CachedTargets.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/StoredTarget.h"
#include "transport/TargetAlias.h"

namespace {

using Bytes = std::vector<BYTE>;

// Server name, an exclamation mark, the driver, then the route: an address followed by the
// backplane slot.
constexpr char kControllerPath[] = "WS!TCP-1\\192.168.1.10\\Backplane\\0";

// The alias is the path without its last pair of components, so Backplane\2\A\5 at the end becomes
// Backplane\2. A longer route loses one pair per call, not all of them. A path whose last pair is
// itself a backplane hop has no alias, whatever the case of the word and however many hops come
// before it.
TEST(TargetAliasTest, BridgePathsHaveTheirAliasOthersNone) {
  // A component of exactly this length is already refused, so the longest usable one is a
  // character shorter.
  const std::string longPart(kTargetPathPartMax, 'x');
  struct Case {
    std::string path;
    std::string alias;
  } const cases[] = {
      {"WS!TCP-1\\10.1.1.1\\Backplane\\2", ""},
      {"WS!TCP-1\\10.1.1.1\\Backplane\\2\\A\\5", "WS!TCP-1\\10.1.1.1\\Backplane\\2"},
      {"WS!TCP-1\\10.1.1.1\\BACKPLANE\\2", ""},
      {"WS!TCP-1\\10.1.1.1\\B\\2\\backplane\\3", ""},
      {"WS!TCP-1\\10.1.1.1\\Backplane\\2\\A\\5\\B\\7", "WS!TCP-1\\10.1.1.1\\Backplane\\2\\A\\5"},
      {"WS!TCP-1\\10.1.1.1\\A", ""},  // four components
      {"TCP-1\\10.1.1.1\\Backplane\\2\\A\\5", ""},  // no server part
      {"!TCP-1\\10.1.1.1\\Backplane\\2\\A\\5", "!TCP-1\\10.1.1.1\\Backplane\\2"},
      {"WS!TCP-1\\" + longPart + "\\Backplane\\2\\A\\5", ""},
      {longPart + "!TCP-1\\10.1.1.1\\Backplane\\2\\A\\5", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoutlistPathAlias(c.path.c_str()), c.alias) << c.path;
  // A null path gives an empty alias, the same as an empty text.
  EXPECT_EQ(ScoutlistPathAlias(nullptr), "");
}

// Builds a record in the stored layout. It starts as zeros, so a text shorter than its field ends
// in a zero without one being copied. The server is written before the driver name, so an overlong
// server runs on into the driver's field and stays there if the driver is empty.
Bytes StoredRecord(DWORD driverAt4, DWORD driverAt8, const char* server, const char* driver, BYTE pathLength) {
  Bytes bytes(dtl::kTargetRecordSize, 0);
  std::memcpy(bytes.data() + 4, &driverAt4, 4);
  std::memcpy(bytes.data() + 8, &driverAt8, 4);
  std::memcpy(bytes.data() + dtl::kTargetServerOffset, server, std::strlen(server));
  std::memcpy(bytes.data() + dtl::kTargetDriverNameOffset, driver, std::strlen(driver));
  bytes[dtl::kTargetRouteLengthOffset] = pathLength;
  // The path bytes just count up; the second condition keeps a large length from writing past the
  // record.
  for (BYTE i = 0; i < pathLength && dtl::kTargetRouteOffset + i < bytes.size(); ++i) bytes[dtl::kTargetRouteOffset + i] = i;
  return bytes;
}

// The driver id is taken from offset 4, and from offset 8 when the first is 0: 5 and 9 give 5, 0
// and 9 give 9. A path of 139 bytes is accepted and one of 140 refused even though the whole
// record is there. A server without an end is cut at the size of its field, not read on into the
// next.
TEST(StoredTargetTest, FieldsAreReadWithinTheStoredBytesOrRefused) {
  const std::string longServer(100, 's');  // runs into the driver name's field
  struct Case {
    const char* what;
    Bytes bytes;
    size_t count;
    HRESULT result;
    DWORD driverId;
    std::string server;
  } const cases[] = {
      {"whole record", StoredRecord(5, 9, "WS", "TCP-1", 16), dtl::kTargetRecordSize, S_OK, 5, "WS"},
      {"driver id at 8", StoredRecord(0, 9, "WS", "TCP-1", 2), dtl::kTargetRecordSize, S_OK, 9, "WS"},
      {"longest path", StoredRecord(5, 0, "", "TCP-1", 139), dtl::kTargetRecordSize, S_OK, 5, ""},
      {"unterminated server", StoredRecord(5, 0, longServer.c_str(), "", 1), dtl::kTargetRecordSize, S_OK, 5,
       std::string(dtl::kTargetServerRoom, 's')},
      {"path too long", StoredRecord(5, 0, "WS", "TCP-1", 140), dtl::kTargetRecordSize, E_FAIL, 0, ""},
      {"path beyond the count", StoredRecord(5, 0, "WS", "TCP-1", 16), 250, E_FAIL, 0, ""},
      {"count ends before the path length", StoredRecord(5, 0, "WS", "TCP-1", 0), 237, E_FAIL, 0, ""},
      {"empty", Bytes(1, 0), 0, E_FAIL, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredTargetFields fields;
    ASSERT_EQ(ReadStoredTarget(c.bytes.data(), c.count, &fields), c.result);
    // After a refusal just the result is checked; the fields carry no promise then.
    if (c.result != S_OK) continue;
    EXPECT_EQ(fields.driverId, c.driverId);
    EXPECT_EQ(fields.serverName, c.server);
    EXPECT_EQ(fields.pathLength, c.bytes[dtl::kTargetRouteLengthOffset]);
  }
  // A record that ends right after its (empty) path.
  const Bytes record = StoredRecord(5, 0, "WS", "ABCDEFGH", 0);
  StoredTargetFields fields;
  // The count may end exactly where the path would begin, as long as the path length is 0.
  EXPECT_EQ(ReadStoredTarget(record.data(), dtl::kTargetRouteOffset, &fields), S_OK);
  EXPECT_EQ(fields.driverName, "ABCDEFGH");
  EXPECT_EQ(ReadStoredTarget(nullptr, 10, &fields), E_FAIL);
}

// The target cache is reached through free functions and outlives a single test, so this fixture
// empties it afterwards.
class BrowseTargetCacheTest : public ClassicChannelFixture {
 protected:
  // The cache goes first and the base fixture last. The control reset is called just while the
  // wrapper manager exists, because one of the tests stops the layer itself.
  void TearDown() override {
    UpdateCachedTarget(nullptr, 0, "");
    if (ExistingDtlWrapperManager() != nullptr) Control<CsCtl_Reset_Fn>("CsCtl_Reset")();
    ClassicChannelFixture::TearDown();
  }
  // Queues one raw reply for the next request. The ASSERT leaves this helper and not the calling
  // test, which goes on after a failure.
  void RawReply(const Bytes& bytes) {
    const CsFault fault{0, kCsFaultRawReply, 0, bytes.data(), static_cast<uint32_t>(bytes.size())};
    ASSERT_EQ(Control<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 0u);
  }
  // A made-up target of `size` bytes whose first byte tells it apart.
  static Bytes Fake(BYTE mark, size_t size = 20) {
    Bytes bytes(size, 0xA5);
    bytes[0] = mark;
    return bytes;
  }
  // Takes an index from 0, while FindCachedTarget returns a number from 1 and 0 for not found. The
  // result of the lookup is dropped, so an index without data shows up as an empty vector.
  static Bytes Cached(DWORD index) {
    Bytes bytes;
    GetCachedTargetData(index, &bytes);
    return bytes;
  }
};

// The four entries are filled in turn. The fifth target goes back to the first entry, so path 1 is
// gone and path 5 is found as number 1.
TEST_F(BrowseTargetCacheTest, FiveTargetsLeaveTheLastFourAndTheSameBytesChangeNothing) {
  const char* paths[] = {"WS!A\\1", "WS!A\\2", "WS!A\\3", "WS!A\\4", "WS!A\\5"};
  for (BYTE i = 0; i < 5; ++i) {
    const Bytes target = Fake(i);
    // 0 means the target was stored; storing the same bytes again below returns 1.
    EXPECT_EQ(UpdateCachedTarget(target.data(), static_cast<WORD>(target.size()), paths[i]), 0u);
  }
  EXPECT_EQ(FindCachedTarget(paths[0]), 0u);
  EXPECT_EQ(FindCachedTarget("ws!a\\2"), 2u);  // any case
  EXPECT_EQ(FindCachedTarget(paths[3]), 4u);
  EXPECT_EQ(FindCachedTarget(paths[4]), 1u);  // the fifth took the first entry
  EXPECT_EQ(FindCachedTarget(""), 0u);
  EXPECT_EQ(Cached(0), Fake(4));

  const Bytes before[] = {Cached(0), Cached(1), Cached(2), Cached(3)};
  const Bytes again = Fake(3);
  trace_->Clear();
  // The bytes equal those in entry 4, so nothing is written and the turn does not move on. That is
  // why the sixth target below lands in index 1 and not index 2.
  EXPECT_EQ(UpdateCachedTarget(again.data(), static_cast<WORD>(again.size()), paths[3]), 1u);
  EXPECT_TRUE(trace_->Contains(" - New Target Data same as Cache #4 Target Data")) << trace_->text();
  for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(Cached(i), before[i]);
  // The next new target still goes to the entry after the last one written.
  const Bytes sixth = Fake(6);
  UpdateCachedTarget(sixth.data(), static_cast<WORD>(sixth.size()), "WS!A\\6");
  EXPECT_EQ(Cached(1), sixth);
  // Index 4 is one past the last entry; the lookup fails, and no output buffer is needed for that.
  EXPECT_FALSE(GetCachedTargetData(4, nullptr));
  EXPECT_TRUE(Cached(4).empty());

  // The empty update frees the manager; a path without target empties it the same way.
  UpdateCachedTarget(nullptr, 0, "");
  EXPECT_FALSE(IsCachedTargetManagerAlive());
  // The manager is made anew and starts again at its first entry, so the entry next in turn is
  // number 2, as the trace below says.
  UpdateCachedTarget(sixth.data(), static_cast<WORD>(sixth.size()), "WS!A\\6");
  trace_->Clear();
  UpdateCachedTarget(nullptr, 0, "WS!A\\7");
  EXPECT_TRUE(trace_->Contains(" - Target Data Cache #2 is Empty; Clearing Sollenth Path")) << trace_->text();
  EXPECT_FALSE(IsCachedTargetManagerAlive());
}

// The first lookup asks the library and stores the target as entry 1. The second gets its answer
// from there, which the trace tells apart because the size alone would be the same.
TEST_F(BrowseTargetCacheTest, LookupsResolveAPathOnceAndThenFromTheCache) {
  DWORD size = 0;
  ASSERT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), S_OK) << trace_->text();
  EXPECT_EQ(size, dtl::kTargetRecordSize);
  EXPECT_EQ(FindCachedTarget(kControllerPath), 1u);
  trace_->Clear();
  size = 0;
  ASSERT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), S_OK);
  EXPECT_EQ(size, dtl::kTargetRecordSize);
  EXPECT_TRUE(trace_->Contains("  *pSize = 0x000001f0 - from Target Data Cache #1")) << trace_->text();

  Bytes buffer(600, 0xEE);
  ASSERT_EQ(TzOnlineGetTargetData(kControllerPath, buffer.data(), static_cast<DWORD>(buffer.size())), S_OK);
  // The copy is as long as the target, 0x1F0 or 496 bytes. The 0xEE filling after it must stay,
  // which shows that the rest of the larger buffer is left alone.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), Cached(0));
  EXPECT_EQ(buffer[size], 0xEE);
  char top[dtl::kTargetTextBuffer] = {};
  // The copied bytes work as a target on their own: the library reads the original path back out
  // of them.
  ASSERT_EQ(DtlGetTargetTopPathString(buffer.data(), top), 0u);
  EXPECT_STREQ(top, kControllerPath);

  // A fresh lookup of a target larger than the buffer, and a cached one.
  EXPECT_EQ(TzOnlineGetTargetData("WS!TCP-1\\192.168.1.20", buffer.data(), 100), TzE_COMM_BUFFERTOOSMALL);
  // The cache takes any bytes as a target, so a made-up one of 20 bytes is enough to try the
  // limits: a buffer of 10 is too small, one of exactly 20 will do.
  const Bytes twenty = Fake(1, 20);
  UpdateCachedTarget(twenty.data(), 20, "WS!A\\20");
  EXPECT_EQ(TzOnlineGetTargetData("WS!A\\20", buffer.data(), 10), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(TzOnlineGetTargetData("WS!A\\20", buffer.data(), 20), S_OK);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20), twenty);
}

// Covers paths refused by their text, drivers the library does not know, incomplete targets, an
// exception from the library and a stopped layer. The controller path must not be resolved early
// in the test, since a cached target would answer without reaching the library.
TEST_F(BrowseTargetCacheTest, LookupsRefuseWhatMakesNoUsableTarget) {
  DWORD size = 0;
  for (const char* path : {"WS!Backplane", "ws!ETHERNET"}) {
    // Were the library asked for the path, the armed exception would come out of it.
    Control<CsCtl_ThrowOnNextTarget_Fn>("CsCtl_ThrowOnNextTarget")();
    EXPECT_EQ(TzOnlineGetTargetSize(path, &size), TzE_COMM_DTLERROR) << path;
    // This lookup does reach the library and uses up the armed exception, so the next path starts
    // with none pending.
    EXPECT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), TzE_COMM_NETWICK_EXCEPTION_HANDLED)
        << "the exception was still armed: " << path << " reached no library call";
  }
  EXPECT_EQ(TzOnlineGetTargetSize(kControllerPath, nullptr), E_INVALIDARG);
  EXPECT_EQ(TzOnlineGetTargetSize("WS!NO-SUCH-1\\10.1.1.1", &size), TzE_COMM_DTLERROR);

  // The library now hands back a target with server and driver but no path. The lookup treats it
  // as an error and traces both the path asked for and what the target holds. The setting stays on
  // until it is set back to 0.
  Control<CsCtl_SetIncompleteTargets_Fn>("CsCtl_SetIncompleteTargets")(1);
  trace_->Clear();
  EXPECT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), TzE_COMM_DTLERROR);
  EXPECT_TRUE(trace_->Contains("Sollenth Path from Client = " + std::string(kControllerPath))) << trace_->text();
  EXPECT_TRUE(trace_->Contains("DTL_CreateTargetFromPathString() - Returned Incomplete Target!\n"
                               " Server Name from Target = WS\n Driver Name from Target = TCP-1\n"
                               "Sollenth Path from Target = \n"));
  EXPECT_TRUE(trace_->Contains("sTARGET = 0x"));
  EXPECT_TRUE(trace_->Contains("TzE_COMM_DTLERROR"));
  Control<CsCtl_SetIncompleteTargets_Fn>("CsCtl_SetIncompleteTargets")(0);

  Control<CsCtl_ThrowOnNextTarget_Fn>("CsCtl_ThrowOnNextTarget")();
  trace_->Clear();
  EXPECT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), TzE_COMM_NETWICK_EXCEPTION_HANDLED);
  EXPECT_TRUE(trace_->Contains("TzOnlineCreateTargetFromPathString() - Exception Handled!")) << trace_->text();
  EXPECT_TRUE(trace_->Contains("TzE_COMM_NETWICK_EXCEPTION_HANDLED"));
  // The exception strikes once and leaves nothing behind, so the same lookup works right after it.
  EXPECT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), S_OK);

  void* target = nullptr;
  DWORD error = 0;
  EXPECT_EQ(TzOnlineCreateTargetFromPathString(nullptr, kControllerPath, &error, 0), E_INVALIDARG);
  EXPECT_EQ(TzOnlineCreateTargetFromPathString(&target, kControllerPath, nullptr, 0), E_INVALIDARG);

  StopLayer();
  // The text of the path is judged before the state of the layer, so this is still refused for its
  // name. The controller path, resolved a moment ago, now reports the missing initialization
  // instead of a cached size.
  EXPECT_EQ(TzOnlineGetTargetSize("WS!Backplane", &size), TzE_COMM_DTLERROR);
  EXPECT_EQ(TzOnlineGetTargetSize(kControllerPath, &size), TzE_NOTINITIALIZED);
}

TEST_F(BrowseTargetCacheTest, PingIdentifiesTheDeviceOrExplainsTheFailure) {
  void* target = nullptr;
  DWORD error = 0;
  ASSERT_EQ(TzOnlineCreateTargetFromPathString(&target, kControllerPath, &error, 0), S_OK);
  ScoutlistIdentity identity{};
  // Starts with text in it to show that a successful ping clears the message.
  std::string text = "left over";
  DWORD extended = 0;
  ASSERT_EQ(PingTarget(target, &identity, &text, &extended), 0u) << text;
  EXPECT_EQ(text, "");
  // The plus makes a promoted copy of the field, so one of byte size is printed as a number and
  // not as a character.
  EXPECT_EQ(+identity.vendorId, 1);
  EXPECT_EQ(+identity.deviceType, 14);
  EXPECT_EQ(+identity.productCode, 100);
  EXPECT_EQ(+identity.majorRevision, 31);
  EXPECT_EQ(+identity.minorRevision, 11);
  EXPECT_EQ(DWORD{identity.serialNumber}, 0x0010A001u);
  // The name is taken by its stored length and not up to a closing zero.
  EXPECT_EQ(std::string(identity.productName, identity.productNameLength), "Plant1 controller");

  // The status returned is 0x400 plus the status byte of the reply. When the size byte is 1, a
  // 16-bit extended status follows low byte first: 04 02 gives 0x0204, which is also named in the
  // text. A status without a text of its own, such as 0x08 here, gets the unknown one.
  struct Case {
    Bytes reply;
    DWORD status;
    DWORD extended;
    const char* text;
  } const cases[] = {
      {{0x81, 0, 0x01, 1, 0x04, 0x02}, 0x401, 0x0204, "cip connection failure - 0x0204 UnConnected Message Timeout"},
      {{0x81, 0, 0x01, 1, 0x05, 0x02}, 0x401, 0x0205, "cip connection failure - 0x0205 UnConnected Send Error"},
      {{0x81, 0, 0x01, 1, 0x12, 0x03}, 0x401, 0x0312, "cip connection failure - 0x0312 Link Address invalid; bad slot number"},
      {{0x81, 0, 0x01, 1, 0x18, 0x03}, 0x401, 0x0318, "cip connection failure - 0x0318 Path to self invalid"},
      {{0x81, 0, 0x05, 0}, 0x405, 0, "cip destination unknown"},
      {{0x81, 0, 0x0A, 0}, 0x40A, 0, "cip attribute list error"},
      {{0x81, 0, 0x08, 0}, 0x408, 0, "cip error code unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RawReply(c.reply);
    // Cleared for each case so that a 0x0318 from the case before cannot be mistaken for this
    // one's value.
    extended = 0;
    EXPECT_EQ(PingTarget(target, &identity, &text, &extended), c.status);
    EXPECT_EQ(extended, c.extended);
    EXPECT_EQ(text, c.text);
  }
  // A short reply fills only the fields it holds.
  RawReply({0x81, 0, 0, 0, 0x07, 0x00, 0x0C, 0x00});
  ASSERT_EQ(PingTarget(target, &identity, &text, &extended), 0u);
  EXPECT_EQ(+identity.vendorId, 7);
  EXPECT_EQ(+identity.deviceType, 12);
  // The reply ends after vendor and device type. The remaining fields read 0, although the same
  // identity held product code 100 and a name after the first ping.
  EXPECT_EQ(+identity.productCode, 0);
  EXPECT_EQ(+identity.productNameLength, 0);

  // Bad parameters are reported with a status, a text and an extended value of their own, without
  // an exception or a crash on the null target.
  EXPECT_EQ(PingTarget(nullptr, &identity, &text, &extended), 25u);
  EXPECT_EQ(text, "Invalid Parameters");
  EXPECT_EQ(extended, 255u);
  // Right in size but all zeros, so it gets past the null check and fails when the library is
  // asked to make an address from it.
  Bytes foreign(dtl::kTargetRecordSize, 0);
  EXPECT_NE(PingTarget(foreign.data(), &identity, &text, &extended), 0u);
  EXPECT_EQ(text, "DTL_CreateDtsaFromTarget() failed!");
  // The target was created by this test and served all the pings above, so it is destroyed after
  // the last of them.
  DtlDestroyTarget(target);
}

}  // namespace
