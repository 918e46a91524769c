// Starting and stopping a packet server: the channel its configuration asks for, the proof that the target
// answers (a path check or a ping), and the stop with its connection counts and the device identity traced.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigLoad.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/ControllerRevisions.h"
#include "messaging/InitRecord.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "transport/Channel.h"
#include "transport/ControlNetChannel.h"
#include "transport/ChannelLocks.h"
#include "transport/PcccChannel.h"
#include "transport/ScoutlistChannel.h"
#include "transport/SimulatorChannel.h"

namespace {

// Brings a packet server up and takes it down again. StartCommunicating creates the channel, marks
// the server as communicating and counts it, then has CheckPath or Ping prove that the target
// answers; a failed proof goes through StopCommunicating, which undoes all three. CheckPath also
// stores the identity it reads, which the revision check uses and StopCommunicating traces and
// clears. The requests are refused unless the server is communicating, so that state begins before
// the first of them and ends only after the connection is closed.
constexpr BYTE kGetAttributesAllService = 0x01;
constexpr WORD kIdentityClassId = 1;
constexpr BYTE kConnectionFailureStatus = 0x01;
constexpr WORD kLinkAddressToSelf = 0x0318;
constexpr WORD kUnconnectedTimedOut = 0x0204;
constexpr WORD kControllerDeviceType = 14;
constexpr WORD kUncheckedProduct1 = 69;
constexpr WORD kUncheckedProduct2 = 146;
constexpr DWORD kNoLibraryTestMode = 2;
constexpr DWORD kFakeDriverTestMode = 1;

// Shared by the servers of the process: raised once by a start and lowered once by the matching
// stop.
std::atomic<LONG> gCommunicatingServers{0};

void WritePacketLog(const char* text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text, true);
}

// The first extended status word of the handle's reply, when there is one.
HRESULT FirstExtendedStatus(TzMsgHandle* handle, WORD* word) {
  BYTE bytes[10] = {};
  DWORD size = sizeof bytes;
  const HRESULT read = handle->GetExtendedStatus(bytes, &size, false);
  if (read != S_OK) return read;
  // The word is little-endian, so the bytes 18 03 give 0x0318. Fewer than two bytes hold no word
  // and count as a bad reply.
  if (size < 2) return TzE_BADREPLY;
  *word = static_cast<WORD>(bytes[0] | bytes[1] << 8);
  return S_OK;
}

}  // namespace

LONG CommunicatingPacketServers() { return gCommunicatingServers.load(); }

bool MayReloadRevisionTable(const TzASAPacketServer& self) {
  // The asking server does not count against itself: with a count of 1 and itself communicating,
  // no others are left and the reload may go on.
  const LONG others = gCommunicatingServers.load() - (self.IsCommunicating() ? 1 : 0);
  if (others == 0) return true;
  as_OutputLine("Auto Loading Revision Table skipped: another packet server is communicating");
  return false;
}

TzASAPacketServer::TzASAPacketServer() = default;

TzASAPacketServer::~TzASAPacketServer() {
  // The stop has to happen here, because the base destructor that runs next deletes the
  // configuration but closes no channel.
  if (IsCommunicating()) StopCommunicating();
  if (owner_ != nullptr) owner_->hasPacketServer = 0;
}

void TzASAPacketServer::SetOwner(TzPacketServerOwner* owner) {
  owner_ = owner;
  if (owner_ != nullptr) owner_->hasPacketServer = 1;
}

void CancelRequest(TzPacketServerOwner* owner) {
  if (owner == nullptr) return;
  EnterSendContextLock();
  // The flag is set before the event is signalled, so a waiter woken by the event finds it set.
  // The event is read under the lock but signalled after leaving it, so the woken thread does not
  // run into a lock still held here.
  owner->cancelHasBeenPressed = 1;
  HANDLE event = owner->cancelMessageEvent;
  LeaveSendContextLock();
  if (event != nullptr && event != INVALID_HANDLE_VALUE) SetEvent(event);
}

HRESULT TzASAPacketServer::CreateChannel() {
  if (config_ == nullptr) return TzE_NOTINITIALIZED;
  const DWORD commType = as_GetCommType(config_);
  const DWORD protocol = as_GetProtocol(config_);
  if (commType > kCommTypeScoutlist) return TzE_COMM_UNSUPPORTED;
  if (protocol == kProtocolAsa) {
    if (commType == kCommTypeScoutlist) {
      ASAScoutlistChannel* channel = nullptr;
      const HRESULT created = CreateScoutlistChannel(config_, 0, &channel);
      if (created != S_OK) return created;
      // Only the scoutlist channel is given the owner's record. As in the other branches, channel_
      // is assigned after creation has succeeded, so a failure leaves it as it was.
      channel->SetOwnerRecord(owner_);
      channel_ = channel;
      return S_OK;
    }
    ASAControlNetChannel* channel = nullptr;
    const HRESULT created = CreateControlNetChannel(config_, 0, &channel);
    if (created != S_OK) return created;
    channel_ = channel;
    return S_OK;
  }
  if (protocol == kProtocolPccc) {
    // A PCCC request has no channel over ControlNet or Ethernet: nothing could carry a later request.
    if (commType == kCommTypeCnet || commType == kCommTypeEnet) return TzE_COMM_UNSUPPORTED;
    const DWORD port = as_GetDf1Comm(config_);
    // The port decides between two PCCC channels: the two simulator ports get the IP server
    // channel, the others the fragmenting one.
    if (port == kSimulatorChannelMapPort || port == kSimulatorChannelPipePort) {
      ASAIPServerChannel* channel = nullptr;
      const HRESULT created = CreateIPServerChannel(config_, 0, &channel);
      if (created != S_OK) return created;
      channel_ = channel;
      return S_OK;
    }
    ASAPCCCChannelFrag* channel = nullptr;
    const HRESULT created = CreatePcccFragChannel(config_, 0, &channel);
    if (created != S_OK) return created;
    channel_ = channel;
    return S_OK;
  }
  // PCCC without fragmentation has no channel on any network.
  return TzE_COMM_UNSUPPORTED;
}

HRESULT TzASAPacketServer::StartCommunicating(bool ping, TzDeviceIdentity* identity) {
  // A second start changes nothing, but the caller still gets the identity of the running server.
  if (IsCommunicating()) {
    if (identity != nullptr) GetDeviceIdentity(identity);
    return TzE_COMM_ALREADYSTARTED;
  }
  integrityRefused_ = 0;
  const HRESULT created = CreateChannel();
  if (created != S_OK) return created;
  if (GetDiagnostics() != nullptr) as_DumpConfiguration(config_);
  // Must come before CheckPath, since its requests and StoreDeviceIdentity answer
  // TzE_COMM_NOTSTARTED otherwise.
  communicating_ = 1;
  ++gCommunicatingServers;
  const DWORD testMode = GetTzOnlineTestMode();
  // In these two test modes the server counts as started without a message being sent, so the
  // identity stays empty.
  if (testMode == kFakeDriverTestMode || testMode == kNoLibraryTestMode) return S_OK;
  const HRESULT checked = CheckPath(ping, identity);
  if (checked != S_OK) {
    StopCommunicating();
    return checked;
  }
  // The test reads the identity that CheckPath has just stored. A ping stores none, so the check
  // is left out for it.
  const bool checkRevisions = !ping && as_GetUsePing(config_) == 0 && revisionCheck_ != 0 &&
                              identity_.deviceType == kControllerDeviceType &&
                              identity_.productCode != kUncheckedProduct1 &&
                              identity_.productCode != kUncheckedProduct2;
  if (!checkRevisions) return S_OK;
  BOOL newChangeLog = FALSE, newFileSystem = FALSE;
  const HRESULT revisions = CheckControllerRevisions(&newChangeLog, &newFileSystem);
  if (revisions == TzE_COMM_TIMEOUT) return revisions;
  // An unexpected result is only logged, and the start still succeeds.
  if (revisions == TzE_UNEXPECTED) {
    WritePacketLog("ERROR:  Unexpected in StartCommunicating()!");
    WritePacketLog("");
  }
  return S_OK;
}

HRESULT TzASAPacketServer::CheckPath(bool ping, TzDeviceIdentity* identity) {
  pathGeneralStatus_ = 0;
  pathExtendedStatus_ = 0;
  messagePacketId_ = kInitialPacketId;
  // A ping brings back no identity, so a caller who asks for one gets the full attribute read even
  // when pinging is configured.
  if ((ping || (config_ != nullptr && as_GetUsePing(config_) != 0)) && identity == nullptr) return Ping();
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  TzMsgHandle* handle = nullptr;
  HRESULT result = CreateMsgHandle(&handle);
  if (result != S_OK) return result;
  TzASAInternalObjectID* objectId = nullptr;
  result = CreateObjectID(&objectId);
  if (result == S_OK) result = objectId->SetClass(kIdentityClassId);
  if (result == S_OK) result = objectId->SetInstance(1);
  if (result == S_OK) result = GetAttributesAll(handle, objectId, true);
  // Taken before the result is looked at, so the packet id is known for a failed check as well.
  if (handle->Record() != nullptr) messagePacketId_ = handle->Record()->PacketID;
  if (result == S_OK) {
    const BYTE* request = nullptr;
    const BYTE* reply = nullptr;
    DWORD requestSize = 0, replySize = 0;
    BYTE record[kIdentityRecordBytes] = {};
    BYTE data[kIdentityRecordBytes] = {};
    DWORD dataSize = sizeof data;
    if (handle->GetBuffers(&request, &requestSize, &reply, &replySize, false) == S_OK &&
        handle->GetReplyData(data, &dataSize) == S_OK) {
      oa_CopyIdentityRecord(data, dataSize, record, sizeof record);
      TzDeviceIdentity found{};
      found.vendorId = static_cast<WORD>(record[0] | record[1] << 8);
      found.deviceType = static_cast<WORD>(record[2] | record[3] << 8);
      found.productCode = static_cast<WORD>(record[4] | record[5] << 8);
      found.majorRevision = record[6];
      found.minorRevision = record[7];
      found.status = static_cast<WORD>(record[8] | record[9] << 8);
      // The record is little-endian throughout: serial bytes 78 56 34 12 become 0x12345678.
      found.serialNumber = DWORD{record[10]} | DWORD{record[11]} << 8 | DWORD{record[12]} << 16 |
                           DWORD{record[13]} << 24;
      found.productNameLength = std::min<BYTE>(record[14], kProductNameMax);
      std::memcpy(found.productName, record + 15, found.productNameLength);
      // Vendor 0 stands for no identity, here and in StopCommunicating, so such a record does not
      // replace what is stored.
      if (found.vendorId != 0) StoreDeviceIdentity(&found);
    }
    // Gives the stored identity, which is the earlier one when this reply could not be used.
    if (identity != nullptr) GetDeviceIdentity(identity);
  } else if (result == TzE_COMM_CIPERROR) {
    BYTE general = 0;
    handle->GetGeneralStatus(&general);
    pathGeneralStatus_ = general;
    WORD extended = 0;
    // Only general status 0x01 has its extended word looked at. 0x0318 then becomes
    // TzE_COMM_ADDRESSTOSELF, and other words or a missing one become TzE_COMM_BADPATH.
    if (general == kConnectionFailureStatus && FirstExtendedStatus(handle, &extended) == S_OK) {
      pathExtendedStatus_ = extended;
      result = extended == kLinkAddressToSelf ? TzE_COMM_ADDRESSTOSELF : TzE_COMM_BADPATH;
    } else {
      result = TzE_COMM_BADPATH;
    }
  } else if (result == TzE_COMM_TIMEOUT) {
    // No reply came, so the status pair of an unconnected request that timed out, 0x01 with
    // 0x0204, is filled in for whoever reads the path status later.
    pathGeneralStatus_ = kConnectionFailureStatus;
    pathExtendedStatus_ = kUnconnectedTimedOut;
    result = TzE_COMM_BADPATH;
  }
  delete objectId;
  handle->Release();
  return result;
}

HRESULT TzASAPacketServer::Ping() {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  TzMsgHandle* handle = nullptr;
  HRESULT result = CreateMsgHandle(&handle);
  if (result != S_OK) return result;
  // Sends Get Attributes All to instance 1 of the identity class, as CheckPath does, but looks
  // only at the outcome and leaves the stored identity alone.
  result = SendServiceRequest(handle, kGetAttributesAllService, 0, nullptr, kIdentityClassId, 1);
  if (handle->Record() != nullptr) messagePacketId_ = handle->Record()->PacketID;
  WritePacketLog("Ping() (not CheckPath()) - Online Device Info not changed!");
  if (result == TzE_COMM_CIPERROR) {
    // The device answered: the path works, whatever it thought of the request.
    BYTE general = 0;
    handle->GetGeneralStatus(&general);
    pathGeneralStatus_ = general;
    result = S_OK;
    if (general == kConnectionFailureStatus) {
      WORD extended = 0;
      // A connection failure must come with an extended word; if that cannot be read, the reading
      // error becomes the result of the ping.
      const HRESULT read = FirstExtendedStatus(handle, &extended);
      if (read != S_OK) {
        result = read;
      } else {
        pathExtendedStatus_ = extended;
        if (extended == kLinkAddressToSelf) result = TzE_COMM_ADDRESSTOSELF;
      }
    }
  } else if (result == TzE_COMM_TIMEOUT) {
    result = TzE_COMM_BADPATH;
  }
  handle->Release();
  return result;
}

HRESULT TzASAPacketServer::StopCommunicating() {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  // The connection is closed while the channel still exists and the server still counts as
  // communicating, both of which CloseConnectedMessaging requires. Its result is not looked at, so
  // the stop goes on after a failed close.
  if (channel_ != nullptr && channel_->IsOpen()) CloseConnectedMessaging();
  delete channel_;
  channel_ = nullptr;
  if (identity_.vendorId != 0) {
    // Lays the identity out again at the same offsets that CheckPath reads, because the display
    // function takes the raw record and not the structure.
    BYTE record[kIdentityRecordBytes] = {};
    record[0] = static_cast<BYTE>(identity_.vendorId);
    record[1] = static_cast<BYTE>(identity_.vendorId >> 8);
    record[2] = static_cast<BYTE>(identity_.deviceType);
    record[3] = static_cast<BYTE>(identity_.deviceType >> 8);
    record[4] = static_cast<BYTE>(identity_.productCode);
    record[5] = static_cast<BYTE>(identity_.productCode >> 8);
    record[6] = identity_.majorRevision;
    record[7] = identity_.minorRevision;
    record[8] = static_cast<BYTE>(identity_.status);
    record[9] = static_cast<BYTE>(identity_.status >> 8);
    // The lowest byte goes first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i) record[10 + i] = static_cast<BYTE>(identity_.serialNumber >> (8 * i));
    record[14] = std::min<BYTE>(identity_.productNameLength, kProductNameMax);
    std::memcpy(record + 15, identity_.productName, record[14]);
    oa_DisplayOnlineDeviceInfo(record, sizeof record);
  }
  communicating_ = 0;
  --gCommunicatingServers;
  // Cleared so that a later start cannot show the previous device; the hardware status returns to
  // the value the constructor gave it.
  identity_ = {};
  hardwareStatus_ = TzE_NOTDETERMINED;
  return S_OK;
}

HRESULT TzASAPacketServer::CloseConnectedMessaging() {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (channel_ == nullptr) return TzE_COMM_NOTCONNECTED;
  DWORD connectionId = 0;
  // The id is fetched before the close, because the trace afterwards still needs it. The counts
  // are traced and closed only when the channel closed with S_OK.
  channel_->GetConnectionId(&connectionId);
  const HRESULT closed = channel_->Close();
  if (closed == S_OK) {
    TraceConnectionCounts(connectionId);
    CloseConnectionCounts();
  }
  return closed;
}
