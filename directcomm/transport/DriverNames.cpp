// Driver names through the client library, and the packet-log dumps of DTSAs and targets.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtsaAccess.h"
#include "transport/ControlNetChannel.h"
#include "transport/OpenDrivers.h"
#include "transport/StoredTarget.h"

namespace {

// The driver list is read as packed 64-byte entries with the name 28 bytes in, which leaves 36
// bytes for the name; the name of entry 2 starts at 2 * 64 + 28 = 156.
constexpr size_t kDriverListEntryBytes = 64;
constexpr size_t kDriverListNameOffset = 28;
constexpr DWORD kDtsaPathKind = 110;
constexpr DWORD kDtsaConnectionKind = 111;
constexpr size_t kPathRoom = 512;
constexpr size_t kTargetTextRoom = 512;
constexpr WORD kPlcFamilyControllerBit = 0x400;
constexpr DWORD kSimulatorPortA = 0;
constexpr DWORD kSimulatorPortB = 9;

std::string DriverNamesFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1,023 characters is cut off by vsnprintf, which still terminates the buffer.
std::string DriverNamesFormat(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

void Line(const std::string& text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text.c_str(), true);
}

// A text the library wrote into a buffer of `room` bytes, read within it.
std::string BoundedText(const char* buffer, size_t room) { return std::string(buffer, strnlen(buffer, room)); }

}  // namespace

// The full name is tried first. Only under the Enterprise edition, and never for "Backplane" in
// any letter case, does a miss lead to a second lookup with the driver part alone. A null name and
// a failed lookup both give kDtlMissingHandle.
int32_t GetDriverHandle(const char* name) {
  if (name == nullptr) return kDtlMissingHandle;
  if (strcasecmp(name, "Backplane") == 0 || !IsEnterpriseEdition()) return DtlGetHandleByDriverName(name);
  const int32_t handle = DtlGetHandleByDriverName(name);
  if (handle != kDtlMissingHandle) return handle;
  const DriverNameParts parts = SplitDriverName(name);
  // With neither a server part nor a '!' in the name there is no qualifier to drop, so the miss
  // stands.
  if (parts.server.empty() && std::strchr(name, '!') == nullptr) return handle;
  return DtlGetHandleByDriverName(parts.driver.c_str());
}

// Needs a started layer and initialises the client library itself. The list is emptied before the
// library is asked, so a later failure leaves it empty instead of holding old names.
HRESULT GetDriverNameList(std::vector<std::string>* list) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  if (list == nullptr) return E_INVALIDARG;
  list->clear();
  if (const HRESULT hr = InitializeDtl(1, false, false); FAILED(hr)) return hr;
  uint32_t count = DtlMaxDrivers();
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(static_cast<size_t>(count) * kDriverListEntryBytes, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The count goes in as the number of entries the buffer holds and comes back as the number the
  // library reports, so the capacity is kept apart for the check after the call.
  const uint32_t room = count;
  if (DtlDriverListEx(buffer.data(), &count, GetMessageTimeOutLocked()) != 0) return E_FAIL;
  // The library's count is outside data: never beyond the entries asked for.
  if (count > room) count = room;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(buffer.data() + i * kDriverListEntryBytes + kDriverListNameOffset);
    // A name that fills all 36 bytes has no terminator, so the read is bounded by the rest of its
    // entry.
    list->push_back(BoundedText(name, kDriverListEntryBytes - kDriverListNameOffset));
  }
  return S_OK;
}

// True only for the PCCC protocol, and then only for the CNET, ENET or ONET communication types or
// a DF1 port of 0 or 9. ParseDriverNameEx answers with fixed values in that case and does not
// touch the client library.
bool UsesPcccDriverNames() {
  if (!as_IsProtocolPccc(nullptr)) return false;
  const WORD port = as_GetDf1Comm(nullptr);
  return as_IsCommTypeCnet(nullptr) || as_IsCommTypeEnet(nullptr) || as_IsCommTypeOnet(nullptr) ||
         port == kSimulatorPortA || port == kSimulatorPortB;
}

// The layer library lock is held just for the read, so callers can pass the result to a slow
// library call without keeping others out.
DWORD GetMessageTimeOutLocked() {
  EnterLayerLibraryLock();
  const DWORD timeOut = as_GetMessageTimeOut(nullptr);
  LeaveLayerLibraryLock();
  return timeOut;
}

std::string ParseDriverName(const char* name, WORD* networkType, DWORD* driverId) {
  return ParseDriverNameEx(name, networkType, driverId, nullptr);
}

// Gives the network's name and fills whichever outputs are not null. In the PCCC case "ZT_KTC-1"
// yields type 64, id 225 and "CNET", and any other name yields 2, 163 and "DF1"; the handle is not
// written there. If the library can't be initialised the answer is "ERROR" with type 0, while the
// id and handle keep the caller's values, so set them beforehand.
std::string ParseDriverNameEx(const char* name, WORD* networkType, DWORD* driverId, int32_t* handle) {
  if (name == nullptr) name = "";
  if (UsesPcccDriverNames()) {
    const bool controlNet = std::strcmp(name, "ZT_KTC-1") == 0;
    if (networkType != nullptr) *networkType = controlNet ? 64 : 2;
    if (driverId != nullptr) *driverId = controlNet ? 225 : 163;
    return controlNet ? "CNET" : "DF1";
  }
  if (networkType != nullptr) *networkType = 0;
  if (FAILED(InitializeDtl(1, false, false))) return "ERROR";
  const int32_t found = GetDriverHandle(name);
  const WORD type = DtlGetNetworkTypeByDriverName(name);
  const DWORD id = DtlGetDriverIdByDriverName(name);
  if (handle != nullptr) *handle = found;
  if (networkType != nullptr) *networkType = type;
  if (driverId != nullptr) *driverId = id;
  const std::string text = GetNetworkName(type, id);
  // Type and id both zero are taken as an unknown name. If it starts with this edition's server
  // name and '!', the rest is parsed again and overwrites the outputs. Each pass shortens the name
  // by at least the '!', so the recursion ends.
  if (type != 0 || id != 0) return text;
  const std::string prefix = std::string(GetEditionServerName()) + "!";
  if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0)
    return ParseDriverNameEx(name + prefix.size(), networkType, driverId, handle);
  return text;
}

// Without a diagnostics log this returns S_OK before looking at the pointer, so a null DTSA is
// reported as E_INVALIDARG only while logging is on.
HRESULT DumpDtsa(const void* dtsa) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  if (GetDiagnostics() == nullptr) return S_OK;
  // Held to the end so that the lines of one dump stay together. DumpTarget calls in here with its
  // own guard on the same lock still alive, so this lock must let its owning thread enter again.
  AsLockGuard logLock(AsLockGuard::Which::LogFile);
  Line("");
  if (dtsa == nullptr) {
    Line("Dtsa Type:    <NULL>");
    return E_INVALIDARG;
  }
  if (const HRESULT hr = InitializeDtl(1, false, false); FAILED(hr)) return hr;
  const DWORD kind = GetDtsaType(dtsa);
  if (kind == kDtsaPathKind) {
    Line("Dtsa Type:    CIP Path");
    BYTE path[kPathRoom] = {};
    // The length goes in as the room in the path buffer and comes back as the path's length. The
    // byte loop checks both limits, and a failed copy leaves the baPath line with its label only.
    DWORD length = sizeof path;
    const bool copied = GetDtsaPathData(dtsa, path, &length) != 0;
    Line(DriverNamesFormat("atype:        %08x", static_cast<unsigned>(kind)));
    Line(DriverNamesFormat("driver_id:    %08x", static_cast<unsigned>(GetDtsaDriverId(dtsa))));
    Line(DriverNamesFormat("wControl:     %04x", static_cast<unsigned>(GetDtsaControl(dtsa))));
    Line(DriverNamesFormat("dwLength:     %u", static_cast<unsigned>(length)));
    std::string bytes = "baPath[]:     ";
    for (DWORD i = 0; copied && i < length && i < sizeof path; ++i) bytes += DriverNamesFormat("%02x ", path[i]);
    Line(bytes);
  } else if (kind == kDtsaConnectionKind) {
    Line("Dtsa Type:    Connection");
    Line(DriverNamesFormat("atype:        %08x", static_cast<unsigned>(kind)));
    Line(DriverNamesFormat("driver_id:    %08x", static_cast<unsigned>(GetDtsaDriverId(dtsa))));
    Line(DriverNamesFormat("dwConnection: %08x", static_cast<unsigned>(GetDtsaConnectionId(dtsa))));
  } else {
    Line(DriverNamesFormat("Dtsa Type:    Unknown - %08x", static_cast<unsigned>(kind)));
  }
  Line("");
  return S_OK;
}

namespace {

// The two lines every target dump starts with, after an empty line.
void TargetNameLines(const std::string& server, const std::string& driver) {
  Line("");
  Line(DriverNamesFormat("Server:         %s", server.c_str()));
  Line(DriverNamesFormat("Driver:         %s", driver.c_str()));
}

// The test modes have no client library: the stored record's own fields and a DTSA of the layer's.
HRESULT DumpStoredTarget(const BYTE* target, size_t count, bool withDtsa) {
  // The record must parse before anything is printed from it. The DTSA made here belongs to this
  // function and goes back through FreeDtsa, unlike the library's own in DumpTarget, which
  // DtlDestroyDtsa releases.
  StoredTargetFields fields;
  if (ReadStoredTarget(target, count, &fields) != S_OK) {
    Line("");
    Line("Target Data: not a usable browse target record");
    return E_INVALIDARG;
  }
  TargetNameLines(StoredTargetServer(fields), fields.driverName);
  Line("");
  if (!withDtsa) return S_OK;
  void* dtsa = CreateStoredTargetDtsa(fields);
  if (dtsa == nullptr) {
    Line("Can't Create Dtsa!");
    Line("no memory for the DTSA");
    return E_OUTOFMEMORY;
  }
  DumpDtsa(dtsa);
  FreeDtsa(dtsa);
  return S_OK;
}

}  // namespace

// Writes the target's names, networks, path and family, then on request the DTSA built from it.
// Test modes 1 and 2 branch off to the stored record before any target call reaches the library;
// count is used only on that branch.
HRESULT DumpTarget(const BYTE* target, size_t count, bool withDtsa) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  AsLockGuard logLock(AsLockGuard::Which::LogFile);
  if (target == nullptr) {
    Line("");
    Line("Target Data: <NULL>");
    return E_INVALIDARG;
  }
  if (const HRESULT hr = InitializeDtl(1, false, false); FAILED(hr)) return hr;
  const DWORD testMode = GetTzOnlineTestMode();
  if (testMode == 1 || testMode == 2) return DumpStoredTarget(target, count, withDtsa);
  void* record = const_cast<BYTE*>(target);
  // The results of the target calls below are not checked. These starting values are what gets
  // printed for a field the library leaves unwritten: "unknown" for texts and 0 for numbers.
  char server[kTargetTextRoom] = "unknown";
  char driver[kTargetTextRoom] = "unknown";
  char path[kTargetTextRoom] = "unknown";
  uint16_t source = 0;
  uint16_t destination = 0;
  uint16_t family = 0;
  DtlGetTargetSrcNetType(record, &source);
  DtlGetTargetDstNetType(record, &destination);
  DtlGetTargetSrvrName(record, server);
  DtlGetTargetDrvrName(record, driver);
  DtlGetTargetTopPathString(record, path);
  DtlGetTargetPlcFamily(record, &family);
  TargetNameLines(BoundedText(server, sizeof server), BoundedText(driver, sizeof driver));
  Line(DriverNamesFormat("Local network:  %u", static_cast<unsigned>(source)));
  Line(DriverNamesFormat("Remote network: %u", static_cast<unsigned>(destination)));
  Line(DriverNamesFormat("Sollenth string: %s", BoundedText(path, sizeof path).c_str()));
  // Bit 0x400 of the family adds the controller name, so 0x0400 prints as "0400  Tessar5550" and
  // 0x0200 as "0200" alone.
  Line(DriverNamesFormat("PLC Family:     %04x", static_cast<unsigned>(family)) +
       ((family & kPlcFamilyControllerBit) != 0 ? "  Tessar5550" : ""));
  Line("");
  if (!withDtsa) return S_OK;
  uint32_t error = 0;
  void* dtsa = DtlCreateDtsaFromTarget(record, &error);
  // Whatever the library's reason, the caller gets E_OUTOFMEMORY; the actual error text goes only
  // to the log.
  if (dtsa == nullptr) {
    char text[128] = {};
    DtlErrorString(error, text, sizeof text);
    Line("Can't Create Dtsa!");
    Line(BoundedText(text, sizeof text));
    return E_OUTOFMEMORY;
  }
  DumpDtsa(dtsa);
  DtlDestroyDtsa(dtsa);
  return S_OK;
}
