// The shared-memory transport to the simulator: the map "AsaSimMapFile" with a receive and a transmit event.
#include <cstring>
#include <mutex>
#include <string>

#include "cip/ByteCursor.h"
#include "cip/ConfigBlock.h"
#include "cip/DebugStop.h"
#include "cip/HexBytesOutput.h"
#include "cip/Output.h"
#include "kpl/win32.h"
#include "transport/OpenSecurity.h"
#include "transport/SimulatorDiagnostics.h"
#include "transport/SimulatorTransports.h"

namespace {

// Process-wide: the channels that use the transport share it; the first init opens, the last exit closes.
struct SimMap {
  std::mutex lock;
  // Counts successful inits not yet matched by an exit; the objects below stay open while it is
  // above 0.
  WORD useCount = 0;
  // Used for the trace lines only.
  DWORD firstThread = 0;
  HANDLE receiveEvent = nullptr;
  HANDLE transmitEvent = nullptr;
  HANDLE map = nullptr;
  // Null means the transport is not open; the exchange functions test this and not the handles.
  BYTE* view = nullptr;
  // The last error right after the map was created, kept so that later inits in this process give
  // the same answer as the first one.
  DWORD creationError = 0;
  HANDLE savedConsoleInput = INVALID_HANDLE_VALUE;
};

SimMap& TheMap() {
  static SimMap* map = new SimMap;  // lives on during static destruction
  return *map;
}

bool SignVerbose() { return (as_GetVerbose(nullptr) & kVerboseSign) != 0; }

void TraceSimAddress(const char* label, const void* address) { as_OutputLineF("%-30s = 0x%p", label, address); }

// Opens a named event of the transport and resets it when this process made it. Null on failure.
HANDLE OpenEvent(OpenSecurity& security, const char16_t* name) {
  // A manual-reset event, created unsignalled: a wait does not clear it, so the code has to reset
  // it after each reply. One that already existed keeps its state.
  HANDLE event = CreateEventW(security.get(), TRUE, FALSE, name);
  if (event != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) ResetEvent(event);
  return event;
}

// Under the lock: closes whatever the first use opened and clears the state; false when a close failed.
bool CloseAll(SimMap& m) {
  // Turns true as soon as one handle closes, so false means that none was closed. The view is not
  // touched here; the callers unmap it themselves.
  bool closed = false;
  for (HANDLE* h : {&m.receiveEvent, &m.transmitEvent, &m.map}) {
    if (*h != nullptr && CloseHandle(*h)) closed = true;
    *h = nullptr;
  }
  m.firstThread = 0;
  m.creationError = 0;
  m.savedConsoleInput = INVALID_HANDLE_VALUE;
  return closed;
}

// Under the lock, on the first use: the events, the map and its view. 0 or the failure's result.
DWORD OpenObjects(SimMap& m) {
  OpenSecurity security;
  m.firstThread = GetCurrentThreadId();
  m.receiveEvent = OpenEvent(security, u"AsaSimRxEvent");
  if (m.receiveEvent == nullptr) {
    PrintSimError("IntrfSimInit() - hRxEvent");
    return kSimEventFailed;
  }
  m.transmitEvent = OpenEvent(security, u"AsaSimTxEvent");
  if (m.transmitEvent == nullptr) {
    PrintSimError("IntrfSimInit() - hTxEvent");
    return kSimEventFailed;
  }
  // Backed by the paging file, not a file on disk. When the name already exists, the call opens
  // that map and sets ERROR_ALREADY_EXISTS.
  m.map = CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0, kSimMapSize, u"AsaSimMapFile");
  if (m.map == nullptr) {
    PrintSimError("IntrfSimInit() - CreateMap");
    return kSimMapFailed;
  }
  // Has to be read before MapViewOfFile, which may overwrite the last error.
  m.creationError = GetLastError();
  m.view = static_cast<BYTE*>(MapViewOfFile(m.map, FILE_MAP_WRITE, 0, 0, 0));
  if (m.view == nullptr) {
    PrintSimError("IntrfSimInit() - MapView");
    return kSimViewFailed;
  }
  return 0;
}

void FlushConsoleInput(SimMap& m) {
  // A failure is only traced and does not fail the init.
  m.savedConsoleInput = GetStdHandle(STD_INPUT_HANDLE);
  if (m.savedConsoleInput == INVALID_HANDLE_VALUE || !FlushConsoleInputBuffer(m.savedConsoleInput)) {
    as_OutputLine("ERROR: Flushing Input Console Buffer!");
    PrintSimError("IntrfSimInit() - hStdInput");
  } else if (SignVerbose()) {
    as_OutputLine("Input Console Buffer Flushed");
  }
}


// Waits for the simulator's next reply and takes it: 0 (copied, or none when its length is 0), 18 when none
// came in time or it does not fit. The receive side is cleared for the next one either way.
DWORD ReceiveMapReply(BYTE* view, HANDLE receiveEvent, BYTE* reply, DWORD* replyLength, DWORD timeOutMs,
                      const char* caller) {
  const DWORD wait = WaitForSingleObject(receiveEvent, timeOutMs);
  // Without this reset the event would stay signalled and the next wait would return at once.
  ResetEvent(receiveEvent);
  std::string label = std::string(caller) + " - hRxEvent";
  if (SignVerbose()) PrintWaitResult(wait, label.c_str());
  DWORD result = kSimSuccess;
  if (wait != WAIT_OBJECT_0) {
    PrintWaitResult(wait, label.c_str());
    as_OutputLineF("TimeOut Value = 0x%08x", static_cast<unsigned>(timeOutMs));
    *replyLength = 0;
    result = kSimNoReply;
  } else {
    // A length of 0 still ends as success, with an empty reply; a reply larger than the
    // transport's buffer or the caller's room is reported like a missing one.
    const WORD received = LoadU16(view + kSimReceiveLengthOffset);
    if (received == 0) {
      as_OutputLineF("%s - 0 receive length!", caller);
      as_DebugStop("");
      *replyLength = 0;
    } else if (received > kSimBufferSize || received > *replyLength) {
      as_OutputLineF("HELP: %s - Receive Length = %u but Reply Size %u", caller, static_cast<unsigned>(received),
                     static_cast<unsigned>(*replyLength));
      *replyLength = 0;
      result = kSimNoReply;
    } else {
      std::memcpy(reply, view + kSimReceiveBufferOffset, received);
      *replyLength = received;
    }
  }
  // Clearing the length makes a later signal without a new reply read as empty instead of
  // delivering this one again.
  StoreU16(view + kSimReceiveLengthOffset, 0);
  std::memset(view + kSimReceiveBufferOffset, 0, kSimBufferSize);
  return result;
}
}  // namespace

DWORD IntrfSimInit() {
  if (as_GetDf1Comm(nullptr) != 0) return kSimWrongPort;
  SimMap& m = TheMap();
  std::lock_guard<std::mutex> guard(m.lock);
  const bool first = m.useCount == 0;
  // The use is counted before the objects are opened; a failed opening sets the count back to 0,
  // which is right because only the first user opens them.
  ++m.useCount;
  if (first) {
    if (DWORD failed = OpenObjects(m)) {
      // Nothing half open is kept: the next init starts afresh.
      if (m.view != nullptr) UnmapViewOfFile(m.view);
      m.view = nullptr;
      CloseAll(m);
      m.useCount = 0;
      return failed;
    }
    TraceSimAddress("MapFileAddress", m.view);
  }
  TraceSimAddress("ReceiveLength", m.view + kSimReceiveLengthOffset);
  TraceSimAddress("TransmitLength", m.view + kSimTransmitLengthOffset);
  TraceSimAddress("ReceiveBuffer", m.view + kSimReceiveBufferOffset);
  TraceSimAddress("TransmitBuffer", m.view + kSimTransmitBufferOffset);
  as_OutputLineF("IntrfSimInit() called at %u from Thread ID 0x%08x", static_cast<unsigned>(m.useCount),
                 static_cast<unsigned>(m.firstThread));
  // A map that existed before the first init is taken as the sign of a running simulator. Success
  // below means this process created it; that caller holds a use as well and owes an IntrfSimExit.
  if (m.creationError == ERROR_ALREADY_EXISTS) return kSimPresent;
  if (first && m.savedConsoleInput == INVALID_HANDLE_VALUE) FlushConsoleInput(m);
  return kSimSuccess;
}

// The lock covers only copying the handles, so a long wait does not hold up init or exit. The
// caller must therefore keep its use of the transport until the call returns, as a channel does
// until its destructor.
DWORD IntrfPacketOutServer(const BYTE* request, DWORD requestLength, BYTE* reply, DWORD* replyLength, DWORD* status,
                           DWORD timeOutMs) {
  SimMap& m = TheMap();
  BYTE* view;
  HANDLE receiveEvent;
  HANDLE transmitEvent;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    view = m.view;
    receiveEvent = m.receiveEvent;
    transmitEvent = m.transmitEvent;
  }
  // Status and result are the same here, whereas the pipe can return success with a non-zero
  // status.
  auto finish = [&](DWORD result) {
    if (status != nullptr) *status = result;
    return result;
  };
  if (view == nullptr) {
    as_OutputLine("IntrfPacketOutServer() - the transport is not open");
    return finish(ERROR_INVALID_HANDLE);
  }
  if ((as_GetVerbose(nullptr) & kVerboseRequestBytes) != 0 && request != nullptr)
    as_OutputHexBytes(request, requestLength);
  // The length is checked before the copy into the map and before it is narrowed to 16 bits.
  if (requestLength > kSimBufferSize || (request == nullptr && requestLength != 0) || reply == nullptr ||
      replyLength == nullptr) {
    as_OutputLineF("IntrfPacketOutServer() - Request Length = %u but Transmit Size %u",
                   static_cast<unsigned>(requestLength), static_cast<unsigned>(kSimBufferSize));
    return finish(static_cast<DWORD>(E_FAIL));
  }
  // A reply that comes late for an earlier exchange must not be taken for this one's.
  ResetEvent(receiveEvent);
  if (requestLength > 0) std::memcpy(view + kSimTransmitBufferOffset, request, requestLength);
  StoreU16(view + kSimTransmitLengthOffset, static_cast<WORD>(requestLength));
  // Signalled last, so that a simulator woken by it finds both the bytes and their length in
  // place.
  SetEvent(transmitEvent);

  const DWORD result = ReceiveMapReply(view, receiveEvent, reply, replyLength, timeOutMs, "IntrfPacketOutServer()");
  // Done after a time-out too, so no old request stays in the map.
  StoreU16(view + kSimTransmitLengthOffset, 0);
  std::memset(view + kSimTransmitBufferOffset, 0, kSimBufferSize);
  return finish(result);
}

// Sends nothing and does not reset the event first: a reply signalled since the last one was taken
// ends the wait immediately.
DWORD IntrfAwaitServerReply(BYTE* reply, DWORD* replyLength, DWORD* status, DWORD timeOutMs) {
  SimMap& m = TheMap();
  BYTE* view;
  HANDLE receiveEvent;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    view = m.view;
    receiveEvent = m.receiveEvent;
  }
  // Stays the result when the transport is closed or an argument is null.
  DWORD result = static_cast<DWORD>(E_FAIL);
  if (view == nullptr || reply == nullptr || replyLength == nullptr)
    as_OutputLine("IntrfAwaitServerReply() - the transport is not open");
  else
    result = ReceiveMapReply(view, receiveEvent, reply, replyLength, timeOutMs, "IntrfAwaitServerReply()");
  if (status != nullptr) *status = result;
  return result;
}

void IntrfSimExit() {
  SimMap& m = TheMap();
  std::lock_guard<std::mutex> guard(m.lock);
  as_OutputLineF("IntrfSimExit() called at %u from Thread ID 0x%08x", static_cast<unsigned>(m.useCount),
                 static_cast<unsigned>(m.firstThread));
  // Raising the count to 1 lets the decrement below reach 0; from 0 the 16-bit count would wrap to
  // 65535.
  if (m.useCount == 0) {
    m.useCount = 1;
    as_OutputLine("WARNING: Should not be called at 0!");
  }
  // With two channels the count is 2: the first exit lowers it to 1 and returns, the second
  // reaches 0 and closes the objects.
  if (--m.useCount != 0) return;
  if (!CloseAll(m)) as_OutputLine("IntrfSimExit() - CloseHandle() Error!");
  // Windows keeps the mapping alive while a view exists, so unmapping after the map handle was
  // closed is allowed.
  if (!UnmapViewOfFile(m.view)) PrintSimError("IntrfSimExit() - UnmapView");
  // Makes later exchanges refuse with "not open" instead of using the old address.
  m.view = nullptr;
}
