/*
 * Records requests as they are sent and writes each one to the packet log together with its reply.
 * LogTransmitBuffer stores a copy in a free table entry and hands out its index; AddTransmitNote
 * and StampReplyTime add to that entry, and LogReceiveBuffer decodes it, writes the whole exchange
 * and frees it. PurgeTransmitBuffer ends an entry that gets no reply, while LogSendBuffer and
 * WriteLine bypass the table and write at once. The table is guarded by tableLock_ and the output
 * by the lock of as_EnterLfCs; where both are needed, the table lock is taken first. Recording and
 * writing require logging to be on.
 */
#include "messaging/AsaDiagnostics.h"

#include <cstdio>
#include <new>

#include "cip/CipConstants.h"
#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "cip/ReplyDisplay.h"
#include "cip/TraceDumps.h"
#include "kpl/base/ids.h"
#include "messaging/LoggedRequest.h"
#include "messaging/ResultCodes.h"

namespace {

constexpr size_t kClaNameRoom = 128;
// The largest length the WORD in a table entry can hold.
constexpr size_t kLongestRecorded = 0xFFFF;
constexpr size_t kSuppressFrom = 4;     // a reply zero from here on is shown by its header only
constexpr size_t kAsaDiagnosticsSuppressAbove = 25;
// A request of exactly these two bytes is logged as a server shutdown and not decoded.
constexpr BYTE kShutdownMarker[] = {0xAD, 0xDE};
// Passed to LogReceiveBuffer in place of a real reply when an entry is purged, since that method
// refuses a null or empty reply.
constexpr BYTE kPurgedReply[] = {0x81, 0x00, 0x1F, 0x00};
// Serves the same purpose for synchronous entries still waiting when the log is destroyed.
constexpr BYTE kNoReply[] = {0x00, 0x00, 0xFF, 0x00};

// "Www Mmm dd hh:mm:ss yyyy" of the local time: the first 19 characters and the year are shown.
std::string TimeText(const __timeb64& time) {
  // Names are packed three characters each and picked by offset: weekday 2 starts at 6, "Tue". The
  // index checks below keep the offsets inside the tables.
  static constexpr char kDays[] = "SunMonTueWedThuFriSat";
  static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  struct tm local {};
  const __time64_t seconds = time.time;
  if (_localtime64_s(&local, &seconds) != 0 || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11)
    return "??? ??? ?? ??:??:?? ????";
  char text[48];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays + 3 * local.tm_wday,
                kMonths + 3 * local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                1900 + local.tm_year);
  return text;
}


// Holds the table lock for a scope, so that the many early returns of the methods below cannot
// leave it taken.
class TableLock {
 public:
  explicit TableLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~TableLock() { LeaveCriticalSection(&section_); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

void WriteRequestLine(const std::string& prefix, const LoggedRequest& request) {
  // A line longer than this buffer is cut by snprintf, not written past its end.
  char text[320];
  if (request.hasTimeOut)
    std::snprintf(text, sizeof text, "%s%s %s  TimeOut:%u", prefix.c_str(), request.serviceName.c_str(),
                  request.pathText.c_str(), request.timeOut);
  else
    std::snprintf(text, sizeof text, "%s%s %s", prefix.c_str(), request.serviceName.c_str(),
                  request.pathText.c_str());
  as_Output(text);
}

// The decoded entries of a Multiple Service Packet's reply, beside the request (without its trailer when it is
// the high integrity form).
void ShowMultipleServiceReply(const LoggedRequest& shown, const BYTE* request, size_t requestLength,
                              const BYTE* reply, size_t length) {
  constexpr BYTE kHighIntegrityMultipleService = 0x38;
  constexpr size_t kRequestTrailerBytes = 24;
  if (shown.classId != cip::class_id::kMessageRouter) return;
  if (shown.service != cip::service::kMultipleServicePacket && shown.service != kHighIntegrityMultipleService) return;
  // Checked before the subtraction, which is unsigned and would wrap to a huge length.
  if (shown.offset > requestLength) return;
  size_t shownLength = requestLength - shown.offset;
  // The trailer is not part of the services to be matched with the reply. From 40 bytes 16 remain;
  // with 24 or fewer the length becomes 0 and does not wrap.
  if (shown.service == kHighIntegrityMultipleService)
    shownLength = shownLength > kRequestTrailerBytes ? shownLength - kRequestTrailerBytes : 0;
  cm_DisplayReplyPacket(shown.classId, shown.instance, kNoAttribute, 0, reply, length, request + shown.offset,
                        shownLength);
}

}  // namespace

HRESULT CreateDiagnostics(AsConfigBlock* config, TzASADiagnostics** out) {
  if (out == nullptr) return E_INVALIDARG;
  char name[kClaNameRoom] = {};
  as_GetClaFileName(config, name, sizeof name);
  // Without a configured name the log is still opened, under this fixed one.
  if (name[0] == '\0') std::snprintf(name, sizeof name, "%s", "TzOnline");
  // The file is opened before the object exists, so a failed allocation below has to undo it with
  // as_ResetOutput. `out` is written only on success; on failure the caller's pointer keeps its
  // old value.
  if (as_OpenPacketLogFile(name) != 0) return TzE_LOG_OPENFAILED;
  auto* log = new (std::nothrow) TzASADiagnostics();
  if (log == nullptr) {
    as_ResetOutput();
    return E_OUTOFMEMORY;
  }
  log->LoggingOn();
  as_SetPacketLogSink(1);
  *out = log;
  return S_OK;
}

TzASADiagnostics::TzASADiagnostics() { InitializeCriticalSection(&tableLock_); }

TzASADiagnostics::~TzASADiagnostics() {
  for (DWORD index = 0; index < kTransmitEntries; ++index) {
    if (!m_transmitBufs[index].inUse) continue;
    // Asynchronous entries are dropped without a line. A synchronous request is still written,
    // with a note and a substitute reply, provided logging is on.
    if (m_transmitBufs[index].asynchronous) {
      PurgeTransmitBuffer(index, true);
    } else {
      AddTransmitNote("No reply logged for this message -- ", index, true);
      LogReceiveBuffer(nullptr, kNoReply, sizeof kNoReply, index);
    }
  }
  // The lock may go only after the loop, whose calls take it, and the output is reset last so that
  // the closing lines still reach the log.
  DeleteCriticalSection(&tableLock_);
  as_ResetOutput();
}

// Entries already in the table stay there. A second call changes nothing and answers
// TzE_LOG_ALREADYOFF, so as_SuspendOutput runs once for each switch from on to off.
HRESULT TzASADiagnostics::LoggingOff() {
  if (!logging_) return TzE_LOG_ALREADYOFF;
  logging_ = 0;
  as_SuspendOutput();
  return S_OK;
}

HRESULT TzASADiagnostics::LoggingOn() {
  if (logging_) return TzE_LOG_ALREADYON;
  logging_ = 1;
  as_ResumeOutput();
  return S_OK;
}

HRESULT TzASADiagnostics::LogTransmitBuffer(const BYTE* bytes, size_t length, DWORD* index, bool asynchronous) {
  if (bytes == nullptr || index == nullptr || length == 0) return E_INVALIDARG;
  if (!logging_) return TzE_LOG_NOTACTIVE;
  TableLock lock(tableLock_);
  // The first free entry is taken, so an index is used again once its exchange is written or
  // purged. A caller must not use it after that, as it may then belong to another request.
  for (DWORD i = 0; i < kTransmitEntries; ++i) {
    TransmitEntry& entry = m_transmitBufs[i];
    if (entry.inUse) continue;
    _ftime64(&entry.transmitTime);
    entry.asynchronous = asynchronous ? 1 : 0;
    entry.inUse = 1;
    // The entry's length is 16 bits: a longer request is kept up to that length.
    const size_t kept = length < kLongestRecorded ? length : kLongestRecorded;
    // The bytes are copied, so the caller's buffer need not last until the reply arrives.
    entry.buffer.assign(bytes, bytes + kept);
    entry.bufLength = static_cast<WORD>(kept);
    *index = i;
    return S_OK;
  }
  // With every entry in use the request is not recorded and `index` is left as it was.
  return TzE_LOG_TABLEFULL;
}

HRESULT TzASADiagnostics::AddTransmitNote(const char* text, DWORD index, bool newLine) {
  if (text == nullptr) return E_INVALIDARG;
  if (!logging_) return TzE_LOG_NOTACTIVE;
  TableLock lock(tableLock_);
  if (index >= kTransmitEntries || !m_transmitBufs[index].inUse) return TzE_LOG_NOENTRY;
  // Storing the note allocates memory; a failure is turned into a result code so that logging does
  // not throw into the caller.
  try {
    m_transmitBufs[index].notes.push_back(Note{text, newLine});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The stamp is used only for asynchronous entries, whose reply may be logged later than it
// arrived. For an entry not in use the call does nothing and still answers S_OK.
HRESULT TzASADiagnostics::StampReplyTime(DWORD index) {
  if (index >= kTransmitEntries) return E_INVALIDARG;
  if (!logging_) return TzE_LOG_NOTACTIVE;
  TableLock lock(tableLock_);
  if (m_transmitBufs[index].inUse) _ftime64(&m_transmitBufs[index].replyTime);
  return S_OK;
}

HRESULT TzASADiagnostics::WriteLine(const char* text, bool newLine) {
  if (text == nullptr) return E_INVALIDARG;
  if (!logging_) return TzE_LOG_NOTACTIVE;
  if (!as_EnterLfCs()) return E_FAIL;
  if (newLine)
    as_OutputLine(text);
  else
    as_Output(text);
  as_LeaveLfCs();
  return S_OK;
}

// Must be called with the table lock held, as it makes the entry available to LogTransmitBuffer.
// Clearing a vector keeps its storage, so shrink_to_fit asks for the memory of a large request to
// be given back.
void TzASADiagnostics::FreeEntry(TransmitEntry& entry) {
  entry.buffer.clear();
  entry.buffer.shrink_to_fit();
  entry.notes.clear();
  entry.bufLength = 0;
  entry.inUse = 0;
  entry.asynchronous = 0;
}

void TzASADiagnostics::WriteBadTransmitBuffer(const BYTE* reply, size_t length, DWORD index,
                                              const TransmitEntry& entry, size_t offset) {
  // The failing offset can lie past the stored bytes. With 10 bytes stored and offset 12, the
  // address shown is the end of the buffer and the remaining length is 0, not a wrapped number.
  const size_t at = offset < entry.bufLength ? offset : entry.bufLength;
  as_OutputLine("ERROR: TzASADiagnostics::LogReceiveBuffer() - Bad Transmit Buffer!");
  as_OutputLineF("pBuf = 0x%p  bufLength = %u  bufId = %u", static_cast<const void*>(reply),
                 static_cast<unsigned>(length), index);
  as_OutputLineF("&m_transmitBufs[%u].m_buffer[%u] = 0x%p  m_transmitBufs[%u].m_bufLength-i = %u", index,
                 static_cast<unsigned>(offset), static_cast<const void*>(entry.buffer.data() + at), index,
                 static_cast<unsigned>(entry.bufLength - at));
  as_OutputLine("");
}

void TzASADiagnostics::WriteReplyHex(const BYTE* reply, size_t length) {
  // Only replies above 25 bytes are shortened. One of 30 bytes that is zero from byte 4 on shows 4
  // bytes and "suppressed 26 bytes"; a single other byte in that tail brings the full dump.
  bool zeroTail = length > kAsaDiagnosticsSuppressAbove;
  for (size_t i = kSuppressFrom; zeroTail && i < length; ++i) zeroTail = reply[i] == 0;
  if (!zeroTail) {
    as_DumpHexBlock('R', reply, length);
    return;
  }
  as_DumpHexBlock('R', reply, kSuppressFrom);
  char text[64];
  std::snprintf(text, sizeof text, " - suppressed %d bytes of all zeroes", static_cast<int>(length - kSuppressFrom));
  as_Output(text);
}

HRESULT TzASADiagnostics::LogReceiveBuffer(AsConfigBlock* config, const BYTE* reply, size_t length, DWORD index) {
  const HRESULT result = WriteReceivedEntry(config, reply, length, index);
  // A pause a reply display asked for (a device reset) waits until no lock of the log is held.
  cm_RunPendingDisplayPause();
  return result;
}

HRESULT TzASADiagnostics::WriteReceivedEntry(AsConfigBlock* config, const BYTE* reply, size_t length, DWORD index) {
  if (reply == nullptr || static_cast<WORD>(length) == 0) return E_INVALIDARG;
  if (!logging_) return TzE_LOG_NOTACTIVE;
  if (index >= kTransmitEntries) return TzE_LOG_NOENTRY;
  TableLock lock(tableLock_);
  TransmitEntry& entry = m_transmitBufs[index];
  if (!entry.inUse) return TzE_LOG_NOENTRY;
  __timeb64 received{};
  // An asynchronous entry shows the time set by StampReplyTime; for a synchronous one the reply is
  // taken to arrive now.
  if (entry.asynchronous)
    received = entry.replyTime;
  else
    _ftime64(&received);
  // If the output lock cannot be had, the entry stays in use and its reply can be logged in a
  // later call. The table lock is already held here, so code holding the output lock must not wait
  // for the table lock, or two threads could block each other.
  if (!as_EnterLfCs()) return E_FAIL;
  as_OutputLineF("\nMessage transmitted: %s  Thread ID 0x%08x", StampText(entry.transmitTime).c_str(),
                 GetCurrentThreadId());
  for (const Note& note : entry.notes) {
    if (note.newLine)
      as_OutputLine(note.text.c_str());
    else
      as_Output(note.text.c_str());
  }
  entry.notes.clear();
  // Points into the entry's own buffer, so FreeEntry may run only after the last use of `request`.
  const BYTE* request = entry.buffer.data();
  const size_t requestLength = entry.bufLength;
  if (requestLength == sizeof kShutdownMarker && request[0] == kShutdownMarker[0] &&
      request[1] == kShutdownMarker[1]) {
    as_Output(" 0bad - Shutdown Server");
    FreeEntry(entry);
    as_LeaveLfCs();
    return S_OK;
  }
  LoggedExchange exchange;
  if (!DecodeLoggedRequest(config, request, requestLength, &exchange)) {
    // A request that cannot be decoded still gives up its entry after the error lines; otherwise
    // it would occupy the table for good.
    WriteBadTransmitBuffer(reply, length, index, entry, exchange.failedOffset);
    FreeEntry(entry);
    as_LeaveLfCs();
    return E_FAIL;
  }
  WriteRequestLine(exchange.prefix, exchange.shown);
  DumpLoggedRequest(exchange.shown, request, requestLength, 0);
  as_OutputLineF("           received: %s", StampText(received).c_str());
  WriteReplyHex(reply, length);
  WriteLoggedReplyStatus(exchange, reply, length);
  ShowMultipleServiceReply(exchange.shown, request, requestLength, reply, length);
  FreeEntry(entry);
  as_LeaveLfCs();
  return S_OK;
}

void TzASADiagnostics::PurgeTransmitBuffer(DWORD index, bool silently) {
  if (index >= kTransmitEntries) return;
  {
    // The lock ends with this block, before LogReceiveBuffer runs, because that call may carry out
    // a display pause and would otherwise hold up other users of the table.
    TableLock lock(tableLock_);
    if (!m_transmitBufs[index].inUse) return;
    // This path does not depend on logging being on, so entries can be freed while the log is off.
    if (silently) {
      FreeEntry(m_transmitBufs[index]);
      return;
    }
  }
  // Added without a line end, so the word stands directly before the request it belongs to.
  AddTransmitNote("Purged - ", index, false);
  LogReceiveBuffer(nullptr, kPurgedReply, sizeof kPurgedReply, index);
}

// Logs a request for which no reply is awaited: no entry is taken, so there is nothing to free,
// and only the output lock is needed.
HRESULT TzASADiagnostics::LogSendBuffer(AsConfigBlock* config, const BYTE* bytes, size_t length, bool connected,
                                        DWORD connectionId) {
  if (bytes == nullptr || length == 0) return E_INVALIDARG;
  if (!logging_) return TzE_LOG_NOTACTIVE;
  if (!as_EnterLfCs()) return E_FAIL;
  LoggedRequest request;
  HRESULT result = S_OK;
  if (DecodeSentRequest(config, bytes, length, &request)) {
    WriteRequestLine(std::string(), request);
    if (connected) as_OutputLineF("     Connection ID %x", connectionId);
    DumpLoggedRequest(request, bytes, length, request.offset);
  } else {
    as_OutputLine("ERROR: TzASADiagnostics::LogSendBuffer() - Bad Transmit Buffer!");
    // The result is kept and not returned here, so that both outcomes pass the as_LeaveLfCs below.
    result = E_FAIL;
  }
  as_LeaveLfCs();
  return result;
}

std::string StampText(const __timeb64& time) {
  const std::string text = TimeText(time);
  char out[64];
  // Puts the milliseconds between the time and the year: "Mon Jan  5 10:20:30 2015" with 7 ms
  // becomes "Mon Jan  5 10:20:30.007 2015". The year is read from position 20, and only if the
  // text is long enough.
  std::snprintf(out, sizeof out, "%.19s.%03hu %.4s", text.c_str(), static_cast<unsigned short>(time.millitm),
                text.size() > 20 ? text.c_str() + 20 : "");
  return out;
}
