// The packet server of a splice and the paths it is pointed at.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "messaging/LayerStart.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SpliceDevices.h"
#include "messaging/SplicePaths.h"
#include "transport/EditionSelection.h"
#include "transport/OpenDrivers.h"

namespace {

constexpr char kSpliceForwardOpenTimeOut[] = "75";
constexpr char kSpliceAnyOnetDriver[] = "ZT_VBP-1";
constexpr WORD kSpliceOnetNetworkType = 272;
constexpr size_t kSplicePathFirstTry = 100;

bool SameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The first driver of the communication server's list on the other network; TzE_COMM_NODRIVER when none.
HRESULT FindOnetDriver(std::string* driver) {
  std::vector<std::string> names;
  const HRESULT listed = GetDriverNameList(&names);
  if (listed != S_OK) return listed;
  // An empty list is an error at once. A list without a match ends in S_FALSE instead, which lets
  // SetCommunicationTarget finish the block before it reports the missing driver.
  if (names.empty()) return TzE_COMM_NODRIVER;
  for (const std::string& name : names) {
    WORD networkType = 0;
    DWORD driverId = 0;
    const std::string parsed = ParseDriverName(name.c_str(), &networkType, &driverId);
    if (networkType == kSpliceOnetNetworkType) {
      *driver = parsed;
      return S_OK;
    }
  }
  return S_FALSE;
}

}  // namespace

// Writes path, driver and type into the block for one network. The type names are compared with
// case, so "enet" ends in E_FAIL.
HRESULT SetCommunicationTarget(AsConfigBlock* block, const char* commType, const char* path, const char* driver) {
  if (block == nullptr || commType == nullptr) return E_INVALIDARG;
  // An empty type is derived from the driver name, for example "TCP-1" gives "ENET". Without a
  // driver it stays empty and matches no branch.
  const char* type = commType[0] != '\0' || driver == nullptr ? commType : GetCommTypeFromDriver(driver);
  const char* text = path != nullptr ? path : "";
  if (SameText(type, "DF1")) {
    as_SetDf1Path(block, text);
    // Tests `path`, not `text`: an empty path sets the timeout, a null one does not.
    if (path != nullptr) as_SetForwardOpenTimeOut(block, kSpliceForwardOpenTimeOut);
    if (driver != nullptr) as_SetDf1DriverName(block, driver);
    as_SetCommTypeDf1(block);
  } else if (SameText(type, "CNET")) {
    as_SetCnetPath(block, text);
    if (driver != nullptr) as_SetCnetDriverName(block, driver);
    as_SetCommTypeCnet(block);
  } else if (SameText(type, "ENET")) {
    as_SetEnetPath(block, text);
    if (driver != nullptr) as_SetEnetDriverName(block, driver);
    as_SetCommTypeEnet(block);
  } else if (SameText(type, "ONET")) {
    std::string used = driver != nullptr ? driver : "";
    HRESULT found = S_OK;
    const DWORD testMode = GetTzOnlineTestMode();
    // In other test modes the name kSpliceAnyOnetDriver is passed on literally. Otherwise it
    // stands for the first suitable driver in the list.
    if ((testMode == 0 || testMode == 3) && used == kSpliceAnyOnetDriver) {
      found = FindOnetDriver(&used);
      if (found != S_OK && found != S_FALSE) return found;
    }
    if (found == S_OK && !used.empty()) as_SetOnetDriverName(block, used.c_str());
    as_SetOnetPath(block, text);
    as_SetCommTypeOnet(block);
    // Reported last, after path and type are set; the driver name was left alone.
    if (found == S_FALSE) return TzE_COMM_NODRIVER;
  } else if (SameText(type, "DHP")) {
    as_SetDhpPath(block, text);
    if (driver != nullptr) as_SetDhpDriverName(block, driver);
    as_SetCommTypeDhp(block);
    as_SetForwardOpenTimeOut(block, kSpliceForwardOpenTimeOut);
  } else if (SameText(type, "SCOUTLIST")) {
    return TzE_COMM_UNSUPPORTED;
  } else {
    return E_FAIL;
  }
  return S_OK;
}

// Replaces the path of a server whose type is already set, and writes it to the field of that
// type.
HRESULT SetTargetPath(TzASAPacketServer* server, const char* path) {
  if (server == nullptr) return E_INVALIDARG;
  AsConfigBlock* block = server->Config();
  if (block == nullptr) return E_NOTIMPL;
  const DWORD type = as_GetCommType(block);
  if (type == kCommTypeScoutlist) return TzE_COMM_UNSUPPORTED;
  // The refusals come before the connection is closed, so a refused call leaves it open.
  if (path == nullptr) return E_FAIL;
  // A connection leads where the old path did.
  server->CloseConnectedMessaging();
  switch (type) {
    case kCommTypeDf1: as_SetDf1Path(block, path); break;
    case kCommTypeCnet: as_SetCnetPath(block, path); break;
    case kCommTypeDhp: as_SetDhpPath(block, path); break;
    case kCommTypeEnet: as_SetEnetPath(block, path); break;
    default: as_SetOnetPath(block, path); break;
  }
  return S_OK;
}

// Points the server at `list` plus an optional segment. The extra one goes into a list of its own,
// so the caller's list is not changed.
HRESULT TzSetPathForSplicePath(TzASAPacketServer* server, const PathSegList* list, const TzPathSegment* extra) {
  if (server == nullptr || list == nullptr) return E_INVALIDARG;
  PathSegList tail;
  if (extra != nullptr) {
    const HRESULT appended = tail.Append(*extra);
    if (appended != S_OK) return appended;
  }
  std::string text(kSplicePathFirstTry, '\0');
  size_t length = text.size();
  HRESULT result = ConcatenateSegments(*list, tail, text.data(), length);
  // The retry relies on `length` now holding the length needed; 130, for instance, gives a buffer
  // of 131 characters. A second failure is returned.
  if (result == TzE_COMM_BUFFERTOOSMALL) {
    text.assign(length + 1, '\0');
    length = text.size();
    result = ConcatenateSegments(*list, tail, text.data(), length);
  }
  if (FAILED(result)) return result;
  as_OutputLineF("TzSetPathForSplicePath() setting path to \"%s\" ", text.c_str());
  // The string keeps its full buffer size, so the path is passed as C text that ends at the first
  // terminator.
  return SetTargetPath(server, text.c_str());
}

HRESULT CreateSplicePacketServer(const char* commType, const char* driver, const char* ws2ac,
                                 TzASAAcPacketServer** out) {
  if (commType == nullptr || driver == nullptr || ws2ac == nullptr || out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  SetPathSpliceInitMode();
  TzASAAcPacketServer* made = nullptr;
  HRESULT result = CreateAcPacketServer(&made, nullptr);
  if (result != S_OK) {
    // Covers a server that was handed out along with a failure.
    delete made;
    return result;
  }
  // From here each failing return deletes the server. The target has to be in the block before
  // StartCommunicating uses it, and the caller becomes the owner at the release, after a
  // successful start.
  std::unique_ptr<TzASAAcPacketServer> server(made);
  result = SetCommunicationTarget(server->Config(), commType, ws2ac, driver);
  if (result != S_OK) return result;
  result = server->StartCommunicating(true, nullptr);
  if (result != S_OK) return result;
  *out = server.release();
  return S_OK;
}
