/*
 * Connects a configuration's stored browse target to the client library and sends requests to it.
 * Creation reads the stored record, checks its size, and opens it through the shared open-driver
 * table, so channels with the same server, driver and path use one DTSA. If the record no longer
 * opens, its path is resolved again and the new record stored. Sends whose owner offers Cancel
 * take a callback route with a context of their own; the others go through the base class. The
 * table is guarded by the layer library lock, and the owner's cancel flag and packet count by the
 * send context lock.
 */
#include "transport/ScoutlistChannel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "kpl/base/errors.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "transport/CachedTargets.h"
#include "transport/ChannelLocks.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlTexts.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtsaAccess.h"
#include "transport/OpenDrivers.h"
#include "transport/MessageNotify.h"
#include "transport/ReplyWait.h"
#include "transport/ScoutlistOwnerRequests.h"
#include "transport/SendContext.h"
#include "transport/StoredTarget.h"

namespace {

constexpr DWORD kScoutlistFakeDriverTestMode = 1;
constexpr DWORD kScoutlistNoDtlTestMode = 2;
constexpr DWORD kScoutlistTestTargetSize = 492;
constexpr DWORD kScoutlistSizeMismatch = 235;
constexpr DWORD kScoutlistCancelLooks = 5;
constexpr DWORD kScoutlistCancelLookPauseMs = 10;
constexpr DWORD kScoutlistDriverCloseMs = 5000;
constexpr int kScoutlistDtlLogBoth = 3;
constexpr DWORD kScoutlistReplyHeaderSize = 4;
constexpr BYTE kScoutlistReplyBit = 0x80;
constexpr BYTE kScoutlistGeneralStatusNotSupported = 0x08;
constexpr WORD kScoutlistIdlePacketId = 0x0BAD;
constexpr DWORD kScoutlistSentPauseMs = 100;

// Test mode 2 leaves the client library out altogether, so no target is opened. Mode 1 still runs
// the table logic, but builds its DTSA from the stored fields.
bool ScoutlistNoLibrary() { return GetTzOnlineTestMode() == kScoutlistNoDtlTestMode; }
bool ScoutlistFakeDrivers() { return GetTzOnlineTestMode() == kScoutlistFakeDriverTestMode; }

// Lines written together under the log file lock (never while the client library is called); a line that
// starts with " - " continues the one before it in the packet log.
void WriteScoutlistLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  TzASADiagnostics* log = GetDiagnostics();
  for (const std::string& line : lines) {
    // The second argument is false for a " - " line, which marks it as a continuation. Without a
    // packet log the lines go to the general output.
    if (log != nullptr)
      log->WriteLine(line.c_str(), line.rfind(" - ", 0) != 0);
    else
      as_OutputLine(line.c_str());
  }
}

// The open-driver table's lock for a scope.
class DriverTableGuard {
 public:
  DriverTableGuard() { EnterLayerLibraryLock(); }
  ~DriverTableGuard() { LeaveLayerLibraryLock(); }
  DriverTableGuard(const DriverTableGuard&) = delete;
  DriverTableGuard& operator=(const DriverTableGuard&) = delete;
};

// strnlen stops at the field's size, so a name that fills its field without a terminator is still
// read within bounds.
std::string EntryText(const char* field, size_t room) { return std::string(field, strnlen(field, room)); }

// A path that cannot be read equals nothing, not even another unreadable one, so a DTSA is shared
// only when both paths are known to be the same.
bool SameDtsaPath(const void* a, const void* b) {
  BYTE first[dtl::kDtsaMaxPath], second[dtl::kDtsaMaxPath];
  DWORD firstLength = sizeof first, secondLength = sizeof second;
  if (GetDtsaPathData(a, first, &firstLength) == 0 || GetDtsaPathData(b, second, &secondLength) == 0) return false;
  return firstLength == secondLength && std::memcmp(first, second, firstLength) == 0;
}

}  // namespace

// The DTSA belongs to an entry of the open-driver table and may be in use by other channels, hence
// the shared mark.
ASAScoutlistChannel::ASAScoutlistChannel() { m_bDtsaShared = TRUE; }

ASAScoutlistChannel::~ASAScoutlistChannel() {
  if (m_bOpen) Close();
  AbandonBrowseRequests(static_cast<TzPacketServerOwner*>(m_pOwnerRecord));
}

// An unconnected send uses the shared DTSA in place and leaves `local` untouched. Every address
// made here has to go back through FreeAddress, which tells the two kinds apart by comparing with
// m_pDtsa.
void* ASAScoutlistChannel::MakeAddress(bool connected, BYTE* local, HRESULT* failure) const {
  if (connected) return ASAControlNetChannel::MakeAddress(true, local, failure);
  if (m_pDtsa == nullptr) *failure = E_POINTER;
  return m_pDtsa;
}

// Freeing the shared DTSA after one send would leave the table entry, and other channels using it,
// with a dead pointer.
void ASAScoutlistChannel::FreeAddress(void* dtsa, BYTE* local) const {
  if (dtsa != m_pDtsa) ASAControlNetChannel::FreeAddress(dtsa, local);
}

// Even the send that is not asynchronous goes through a callback function of the library, so
// `context` and its receive buffer must stay alive until `completion` has run, not just until this
// returns.
uint32_t ASAScoutlistChannel::LibrarySend(bool asynchronous, void* dtsa, BYTE service, const BYTE* path,
                                          const BYTE* data, DWORD dataLength, PostReceiveData* context,
                                          DWORD timeoutMs, DtlCompletion completion) const {
  if (asynchronous)
    return ASAControlNetChannel::LibrarySend(true, dtsa, service, path, data, dataLength, context, timeoutMs,
                                             completion);
  return DtlCipMessageSendCb(dtsa, service, path, data, dataLength, context->receiveBuffer, context->receiveLength,
                             context->receiveBuffer, context->lengthSlot, timeoutMs, completion, context);
}

const char* ASAScoutlistChannel::LibrarySendName(bool) const { return "DTL_CIP_MESSAGE_SEND_CB"; }

void ASAScoutlistChannel::LogConnectionOpen(void* dtsa, bool large, uint32_t result) const {
  LogDtsaRecord(dtsa, large ? "DTL_CIP_LARGE_CONNECTION_OPEN(%s)" : "DTL_ASA_OPEN(%s)", static_cast<int>(result),
                kScoutlistDtlLogBoth);
}

void ASAScoutlistChannel::LogConnectionClose(DWORD connectionId, DWORD timeoutMs, bool large, uint32_t result) const {
  LogDtlCall(FormatDtlLine(large ? "DTL_CIP_LARGE_CONNECTION_CLOSE(CID 0x%08x, TimeOut 0x%08x)"
                                 : "DTL_ASA_CLOSE(CID 0x%08x, TimeOut 0x%08x)",
                           static_cast<unsigned>(connectionId), static_cast<unsigned>(timeoutMs))
                 .c_str(),
             static_cast<int>(result), kScoutlistDtlLogBoth);
}

// Looks five times with a 10 ms pause after each, so an answer of false takes about 50 ms unless
// there is no owner. The lock is released before each pause, so that whoever sets the flag can get
// in between two looks.
bool ASAScoutlistChannel::CancelPressed() const {
  auto* owner = static_cast<TzPacketServerOwner*>(m_pOwnerRecord);
  if (owner == nullptr) return false;
  for (DWORD look = 0; look < kScoutlistCancelLooks; ++look) {
    EnterSendContextLock();
    const bool pressed = owner->cancelHasBeenPressed == 1;
    LeaveSendContextLock();
    if (pressed) return true;
    Sleep(kScoutlistCancelLookPauseMs);
  }
  return false;
}

// Cancel is checked before either route is chosen, and here a press is returned directly as
// TzE_COMM_CANCELLED. Once SendOwnerRequest has registered its callback, a press is reported
// through the completion instead.
HRESULT ASAScoutlistChannel::SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                                         MessageEvent* waitObject) {
  if (CancelPressed()) return TzE_COMM_CANCELLED;
  if (OwnerOffersCancel(static_cast<TzPacketServerOwner*>(m_pOwnerRecord)))
    return SendOwnerRequest(sendBuffer, sendLength, replyBuffer, replyLength, waitObject);
  return ASAControlNetChannel::SendReceive(sendBuffer, sendLength, replyBuffer, replyLength, waitObject);
}

// S_OK means that the outcome reaches the wait object through the completion, not that the request
// went out: a cancelled or refused send returns S_OK too. Error codes come only from the steps
// before the callback is registered, or from the registration itself.
HRESULT ASAScoutlistChannel::SendOwnerRequest(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer,
                                              DWORD* replyLength, MessageEvent* waitObject) {
  if (sendBuffer == nullptr || replyBuffer == nullptr || replyLength == nullptr || waitObject == nullptr ||
      sendLength == 0 || *replyLength == 0)
    return E_INVALIDARG;
  // The request is a service byte, a path size in words, the path, then the data. A size byte of 2
  // puts the data at 2 + 2 * 2 = 6; with a sendLength of 6 there is no data, and with 5 the
  // request is refused. A single byte has no path size, and SIZE_MAX makes the next check refuse
  // it.
  const size_t dataOffset = sendLength >= 2 ? 2 + 2 * size_t{sendBuffer[1]} : SIZE_MAX;
  // The four header bytes are subtracted from *replyLength further down; a smaller value would
  // wrap round to a huge unsigned length.
  if (dataOffset > sendLength || *replyLength < kScoutlistReplyHeaderSize) return E_INVALIDARG;
  auto* owner = static_cast<TzPacketServerOwner*>(m_pOwnerRecord);
  // The open state is read once, so that the address, the context's connected flag and the log
  // line agree even if the connection changes meanwhile.
  const bool connected = m_bOpen != FALSE;
  BYTE local[dtl::kDtsaClassicSize];
  HRESULT failure = S_OK;
  void* dtsa = MakeAddress(connected, local, &failure);
  if (dtsa == nullptr) return failure;
  // The context's buffer holds the whole reply room: the library is never told more than it holds.
  PostReceiveData* context = TakeBrowseSendContext(owner, *replyLength);
  if (context == nullptr) {
    FreeAddress(dtsa, local);
    return E_OUTOFMEMORY;
  }
  const BYTE service = sendBuffer[0];
  context->replyBuffer = replyBuffer;
  context->replyLength = replyLength;
  context->waitObject = waitObject;
  context->config = m_pConfig;
  context->service = service;
  // This id stays in the context when there is no packet log; otherwise the one given to the wait
  // object by the logging replaces it.
  context->packetId = kScoutlistIdlePacketId;
  if (connected) {
    context->connected = 1;
    context->completedEvent = CompletedEvent();
  }
  // After a failed registration neither the notifier nor a library completion will deal with the
  // context, so both parts are done by hand. The error is then returned directly, unlike later
  // failures.
  if (const HRESULT registered = AddMessageNotifyCallback(waitObject, PostReceiveOwner, context, 0);
      registered != S_OK) {
    DropBrowseCompletion(context);
    PostReceiveOwner(waitObject, context);
    FreeAddress(dtsa, local);
    return registered;
  }
  const DWORD timeoutMs = GetMessageTimeOutFor(waitObject, m_pConfig);
  TzASADiagnostics* log = GetDiagnostics();
  if (log != nullptr) {
    DWORD index = 0;
    LogTransmitPacket(log, sendBuffer, sendLength, false, connected, waitObject, &index);
    context->packetId = waitObject->packetId;
  }
  // Takes a logged request out of the transmit buffer again when it is not sent. kNoPacketId means
  // that logging gave it no id, so there is nothing to take out.
  const auto purge = [&] {
    if (log != nullptr && waitObject->packetId != kNoPacketId) log->PurgeTransmitBuffer(waitObject->packetId, false);
  };
  // Cancel may have been pressed since the check in SendReceive. The callback is registered by
  // now, so the context has to be completed: the status is stored first, then IoCallback is run by
  // hand as the library would have run it.
  if (CancelPressed()) {
    purge();
    FreeAddress(dtsa, local);
    context->ioStatus = dtl::kCancelled;
    IoCallback(context, kStatusNotSent);
    DropBrowseCompletion(context);
    return S_OK;
  }
  *replyLength -= kScoutlistReplyHeaderSize;
  // The preset is the smaller of the caller's room after the header and the context's own buffer.
  // A caller's room of 500 leaves 496, and with a buffer of 500 bytes the library is told 496.
  const DWORD preset = std::min<DWORD>(*replyLength, static_cast<DWORD>(context->buffer.size()));
  context->preset = preset;
  *context->receiveLength = preset;
  *context->lengthSlot = preset;
  // The path is passed with its size byte in front, so it starts at byte 1 and not at byte 2.
  const BYTE* path = sendBuffer + 1;
  const BYTE* data = dataOffset < sendLength ? sendBuffer + dataOffset : nullptr;
  const DWORD dataLength = data != nullptr ? sendLength - static_cast<DWORD>(dataOffset) : 0;
  const uint32_t result = DtlAsaMsgCb(dtsa, service, path, data, dataLength, context->receiveBuffer,
                                      context->receiveLength, context->receiveBuffer, context->lengthSlot, timeoutMs,
                                      CancelIoCallback, context);
  // The text is formatted twice: the doubled percent sign survives the first pass as %s, which
  // LogDtsaRecord fills with the DTSA. Service 0x01 gives "DTL_ASA_MSG_CB(%s, SCN 0x01)" in
  // between.
  LogDtsaRecord(dtsa, FormatDtlLine("DTL_ASA_MSG_CB(%%s, SCN 0x%02x)", service).c_str(), static_cast<int>(result),
                kScoutlistDtlLogBoth);
  FreeAddress(dtsa, local);
  // The library will not call back for a send it refused, so the waiting caller would run into its
  // time-out if the completion were not run here.
  if (result != 0) {
    context->ioStatus = result;
    WriteScoutlistLines({FormatDtlLine("ERROR: from Netwick DTL_ASA_MSG_CB() - retval=%d", static_cast<int>(result)),
                         DtlCodeText(result)});
    *replyLength = 0;
    // The caller gets a made-up reply that holds just a header with general status 0x08: for
    // service 0x01 the bytes are 81 00 08 00 and the length is 4. A bad path gives no reply at
    // all, with length 0.
    if (result != dtl::kBadAsaPath) {
      replyBuffer[0] = static_cast<BYTE>(service | kScoutlistReplyBit);
      replyBuffer[1] = 0;
      replyBuffer[2] = kScoutlistGeneralStatusNotSupported;
      replyBuffer[3] = 0;
      *replyLength = kScoutlistReplyHeaderSize;
    }
    purge();
    // The reply bytes, their length and ioStatus are all set before this call, since the waiter
    // can wake up and read them as soon as it runs.
    IoCallback(context, kStatusNotSent);
    DropBrowseCompletion(context);
    return S_OK;
  }
  EnterSendContextLock();
  // The count is in the owner record, which other sends can share, and it rises only for requests
  // the library accepted.
  ++owner->packetsSent;
  LeaveSendContextLock();
  // Started only after an accepted send; the paths above have already completed their context and
  // leave nothing to cancel.
  StartCancelMessageThread(context);
  Sleep(kScoutlistSentPauseMs);
  return S_OK;
}

HRESULT ASAScoutlistChannel::Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval,
                                  DWORD multiplier) {
  const HRESULT opened = ASAControlNetChannel::Open(timeoutMs, connectionSize, requestedPacketInterval, multiplier);
  // The base fails with E_FAIL only when it cannot make its state event.
  if (opened == E_FAIL) return TzE_COMM_NOTSTARTED;
  if (opened == S_OK && GetDiagnostics() != nullptr) {
    // This DTSA is built for the log alone and never used for sending. Without the library no
    // target has been opened, so there is no driver id to copy from m_pDtsa.
    BYTE connection[dtl::kDtsaClassicSize] = {};
    SetDtsaType(connection, dtl::kDtsaConnection);
    SetDtsaConnectionId(connection, m_connectionId);
    if (!ScoutlistNoLibrary()) SetDtsaDriverId(connection, GetDtsaDriverId(m_pDtsa));
    DumpDtsa(connection);
  }
  return opened;
}

HRESULT ASAScoutlistChannel::Close() { return ASAControlNetChannel::Close(); }

// Looks for an entry with the same names, driver and path and shares its DTSA; failing that, fills
// a matching entry that has none; failing that, opens the new DTSA and adds an entry. `made` is
// owned here until an entry takes it, so each way out before that must free it.
HRESULT ASAScoutlistChannel::OpenTarget(void** dtsa, const BYTE* target, size_t count) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  if (dtsa == nullptr || target == nullptr) return E_INVALIDARG;
  *dtsa = nullptr;
  // Held from the search to the adding of the entry. If it were released in between, two channels
  // could both miss the same target and each open and add it.
  DriverTableGuard tableGuard;
  DriverInfo& table = *GetDriverInfo();
  // Lines are collected and written at the exits or between library calls, because writing takes
  // the log file lock, which must not be held while the library runs.
  std::vector<std::string> lines;
  if (GetDiagnostics() != nullptr) {
    lines.push_back(FormatDtlLine("Opening Scoutlist Driver Entry Number %u",
                                  static_cast<unsigned>(table.numberOfOpenDrivers + 1)));
    lines.push_back("");
  }
  // The names stay "unknown" if the library cannot give them. They also serve as keys in the table
  // search, so such targets are told apart by driver id and path.
  std::string server = "unknown", driver = "unknown";
  void* made = nullptr;
  const bool fake = ScoutlistFakeDrivers();
  if (fake) {
    // No library to ask: the stored record's own fields, read within its bytes.
    StoredTargetFields fields;
    if (ReadStoredTarget(target, count, &fields) != S_OK) {
      lines.push_back("ERROR: the stored browse target does not hold a usable record");
      WriteScoutlistLines(lines);
      return TzE_COMM_TARGETFAILED;
    }
    server = StoredTargetServer(fields);
    driver = fields.driverName;
    made = CreateStoredTargetDtsa(fields);
  } else {
    char serverText[dtl::kTargetTextBuffer] = {}, driverText[dtl::kTargetTextBuffer] = {};
    void* record = const_cast<BYTE*>(target);
    if (DtlGetTargetSrvrName(record, serverText) == 0) server = serverText;
    if (DtlGetTargetDrvrName(record, driverText) == 0) driver = driverText;
    uint32_t error = 0;
    made = CreateDtsaFromTarget(record, &error);
    if (made == nullptr) {
      lines.push_back(FormatDtlLine("ERROR: from Netwick DTL_CreateDtsaFromTarget() - dwError=%u", error));
      lines.push_back(FormatDtlLine("       DriverName = %s!%s", server.c_str(), driver.c_str()));
      lines.push_back(DtlCodeText(error));
      WriteScoutlistLines(lines);
      return TzE_COMM_TARGETFAILED;
    }
  }
  // Only the fake route gets here with null; the library route has already returned with its own
  // message.
  if (made == nullptr) {
    WriteScoutlistLines(lines);
    return TzE_COMM_TARGETFAILED;
  }
  // Room is made before the DTSA is opened, so a failure here has only the DTSA's memory to give
  // back.
  if (const HRESULT room = EnsureDriverTableRoom(&table); FAILED(room)) {
    FreeDtsa(made);
    WriteScoutlistLines(lines);
    return room;
  }
  const DWORD madeDriver = GetDtsaDriverId(made);
  for (DWORD i = 0; i < table.numberOfOpenDrivers; ++i) {
    TzDRIVERNAMES& entry = *table.entries[i];
    if (EntryText(entry.ServerName, kServerNameBytes) != server || EntryText(entry.driverName, kDriverNameBytes) != driver ||
        entry.driverId != madeDriver)
      continue;
    // Names and driver id can match while the path differs, because one driver can lead to several
    // devices. The search then goes on to the next entry.
    if (entry.dtsa != nullptr && SameDtsaPath(entry.dtsa, made)) {
      // The entry's DTSA is the one already open, so the new copy is dropped and the channel
      // points at the entry's.
      FreeDtsa(made);
      m_pDtsa = entry.dtsa;
      m_driverID = entry.driverId;
      *dtsa = m_pDtsa;
      if (GetDiagnostics() != nullptr) {
        lines.push_back(FormatDtlLine("%s!%s   DriverID=0x%08x  Dtsa=0x%p", server.c_str(), driver.c_str(),
                                      static_cast<unsigned>(entry.driverId), entry.dtsa));
        lines.push_back(" - Already Started...");
      }
      WriteScoutlistLines(lines);
      return S_OK;
    }
  }
  // A second pass, so that an open entry with the same path wins even when an empty one stands
  // before it. The empty entry takes over `made` without a call to DTL_OpenDtsa.
  for (DWORD i = 0; i < table.numberOfOpenDrivers; ++i) {
    TzDRIVERNAMES& entry = *table.entries[i];
    if (entry.dtsa != nullptr || EntryText(entry.ServerName, kServerNameBytes) != server ||
        EntryText(entry.driverName, kDriverNameBytes) != driver || entry.driverId != madeDriver)
      continue;
    entry.dtsa = made;
    m_pDtsa = made;
    m_driverID = entry.driverId;
    *dtsa = made;
    WriteScoutlistLines(lines);
    return S_OK;
  }
  if (!fake) {
    const uint32_t opened = DtlOpenDtsa(made);
    LogDtlCall(FormatDtlLine("DTL_OpenDtsa((DTSA_TYPE*)0x%p", made).c_str(), static_cast<int>(opened),
               kScoutlistDtlLogBoth);
    LogDtsaRecord(made, "DTL_OpenDtsa(%s)", static_cast<int>(opened), kScoutlistDtlLogBoth);
    if (opened != 0) {
      // The channel may still point at a target opened earlier; after this failure it must not go
      // on sending there.
      m_pDtsa = nullptr;
      lines.push_back(FormatDtlLine("ERROR: from Netwick DTL_OpenDtsa() - retval=%d", static_cast<int>(opened)));
      lines.push_back(FormatDtlLine("       DriverName = %s!%s", server.c_str(), driver.c_str()));
      lines.push_back(DtlCodeText(opened));
      WriteScoutlistLines(lines);
      // The lines just written are cleared so that the report on closing the driver does not
      // repeat them. Writing them first also keeps them ahead of the dump in the log.
      lines.clear();
      DumpDtsa(made);
      if (opened == dtl::kDriverHeldOpen) {
        // Another client holds the driver: it is closed so that the next attempt can open it.
        const uint32_t closed = DtlDriverClose(madeDriver, kScoutlistDriverCloseMs);
        LogDtlCall(FormatDtlLine("DTL_DRIVER_CLOSE(0x%08x)", static_cast<unsigned>(madeDriver)).c_str(),
                   static_cast<int>(closed), kScoutlistDtlLogBoth);
        lines.push_back(
            FormatDtlLine("Attempting to Close Driver Id Number 0x%08x", static_cast<unsigned>(madeDriver)));
        if (closed == 0) {
          lines.push_back(" - Successful");
        } else {
          lines.push_back(FormatDtlLine("ERROR: from Netwick DTL_DRIVER_CLOSE (0x%08x, 5000L) - retval=%d",
                                        static_cast<unsigned>(madeDriver), static_cast<int>(closed)));
          lines.push_back(DtlCodeText(closed));
        }
        WriteScoutlistLines(lines);
      }
      FreeDtsa(made);
      // The result is a failure even when the driver was closed successfully. OpenStoredTarget
      // answers this code by resolving the path and calling again, and that call can then find the
      // driver free.
      return TzE_COMM_TARGETFAILED;
    }
  }
  WriteScoutlistLines(lines);
  DWORD driverId = 0;
  // The table keeps `made` from here on if the entry is added; on failure it is still owned here.
  if (const HRESULT added = AddBrowseTargetEntry(server.c_str(), driver.c_str(), made, &driverId); FAILED(added)) {
    FreeDtsa(made);
    return added;
  }
  m_pDtsa = made;
  m_driverID = driverId;
  *dtsa = made;
  return S_OK;
}

// `bytes` must have room for kStoredTargetMax bytes, as that is the size offered to the
// configuration. `count` is set even when the check fails.
HRESULT ASAScoutlistChannel::ReadStoredTargetBytes(BYTE* bytes, size_t* count) {
  size_t stored = kStoredTargetMax;
  as_GetScoutlistData(m_pConfig, bytes, &stored);
  *count = stored;
  DWORD expected = 0;
  uint32_t failure = 0;
  if (ScoutlistFakeDrivers()) {
    expected = kScoutlistTestTargetSize + 4;
  } else {
    uint16_t size = 0;
    failure = DtlGetTargetSize(bytes, &size);
    LogDtlCall(
        FormatDtlLine("DTL_GetTargetSize(0x%p, %u)", static_cast<void*>(bytes), static_cast<unsigned>(size)).c_str(),
        static_cast<int>(failure), kScoutlistDtlLogBoth);
    // The stored record has to be exactly four bytes longer than the size the library reports: a
    // size of 492 needs 496 stored bytes. The test mode applies the same rule with its fixed size.
    expected = DWORD{size} + 4;
  }
  if (failure == 0 && expected == stored) return S_OK;
  // A mismatch has no library error of its own, so 235 stands in for one and gives the log line a
  // code and a text.
  if (failure == 0) failure = kScoutlistSizeMismatch;
  if (GetDiagnostics() != nullptr)
    WriteScoutlistLines(
        {FormatDtlLine("ERROR: from Netwick DTL_GetTargetSize() - retval=%d", static_cast<int>(failure)),
         DtlCodeText(failure)});
  return E_FAIL;
}

// One attempt with the stored bytes and at most one more with a freshly resolved record. The
// second is made only for TzE_COMM_TARGETFAILED and not with fake drivers, which have no library
// to resolve a path.
HRESULT ASAScoutlistChannel::OpenStoredTarget(BYTE* bytes, size_t count) {
  DumpTarget(bytes, count, false);
  void* dtsa = nullptr;
  HRESULT opened = OpenTarget(&dtsa, bytes, count);
  if (opened == S_OK) {
    DumpDtsa(dtsa);
    return S_OK;
  }
  if (opened != TzE_COMM_TARGETFAILED || ScoutlistFakeDrivers()) return opened;
  // The stored target no longer opens (its device moved): resolve its path again and store what it gives.
  char path[dtl::kTargetTextBuffer] = {};
  const uint32_t read = DtlGetTargetTopPathString(bytes, path);
  LogDtlCall(FormatDtlLine("DTL_GetTargetTopPathString(0x%p)", static_cast<void*>(bytes)).c_str(),
             static_cast<int>(read), kScoutlistDtlLogBoth);
  UpdateCachedTarget(nullptr, 0, "");
  DWORD size = 0;
  // `opened` still holds the first failure, so giving up at one of these steps reports why the
  // stored target did not open and not why resolving it failed. The size is checked against
  // kStoredTargetMax, the room of the buffer below.
  if (read != 0 || TzOnlineGetTargetSize(path, &size) != S_OK || size == 0 || size > kStoredTargetMax) return opened;
  std::vector<BYTE> fresh(kStoredTargetMax, 0);
  if (TzOnlineGetTargetData(path, fresh.data(), static_cast<DWORD>(fresh.size())) != S_OK) return opened;
  // The new record replaces the old one before it has been tried, and it stays in the
  // configuration even if the second open fails.
  as_SetScoutlistData(m_pConfig, fresh.data(), size);
  size_t stored = kStoredTargetMax;
  std::vector<BYTE> check(kStoredTargetMax, 0);
  as_GetScoutlistData(m_pConfig, check.data(), &stored);
  // Reading the record back shows whether the configuration took all of it; only the length is
  // compared.
  if (stored != size) return opened;
  DumpTarget(fresh.data(), size, false);
  opened = OpenTarget(&dtsa, fresh.data(), size);
  if (opened == S_OK) DumpDtsa(dtsa);
  return opened;
}

// Mode 0 gives a channel that sends unconnected, and mode 1 also tries to open a connection. `out`
// is null after any failure past the argument check, and on success the caller owns the channel.
HRESULT CreateScoutlistChannel(AsConfigBlock* config, DWORD mode, ASAScoutlistChannel** out) {
  if (out == nullptr || mode > 1) return E_INVALIDARG;
  *out = nullptr;
  auto* channel = new (std::nothrow) ASAScoutlistChannel;
  if (channel == nullptr) return E_OUTOFMEMORY;
  channel->m_pConfig = config;
  HRESULT result = channel->Init(true);
  if (result == S_OK && !ScoutlistNoLibrary()) {
    // Every browse channel initialises the client library once more; its destructor uninitialises it.
    result = InitializeDtl(1, true, false);
    // Set at once, because the later steps can still fail and the delete below must undo the
    // initialisation only if it succeeded.
    channel->m_dtlInitialized = result == S_OK;
  }
  if (result == S_OK && !ScoutlistNoLibrary()) {
    if (as_GetCommType(config) != kCommTypeScoutlist) {
      result = E_INVALIDARG;
    } else {
      std::vector<BYTE> stored(kStoredTargetMax, 0);
      size_t count = 0;
      result = channel->ReadStoredTargetBytes(stored.data(), &count);
      if (result == S_OK) result = channel->OpenStoredTarget(stored.data(), count);
    }
  }
  // Whatever step failed, deleting the channel gives back what the earlier ones set up, so the
  // steps above only have to set `result`.
  if (result != S_OK) {
    delete channel;
    return result;
  }
  if (mode == 1 && !ScoutlistNoLibrary()) {
    // A connection that does not open leaves a channel that sends unconnected.
    channel->Open(as_GetMessageTimeOut(config), channel->GetMaxDataSize(kCommTypeScoutlist, true),
                  as_GetRequestedPacketInterval(config), as_GetTimeOutMultiplier(config));
  }
  *out = channel;
  return S_OK;
}
