/*
 * Keeps one growable table of the drivers and browse targets in use, and initialises the client
 * library. An add puts the name parts into a local record, makes room, and only then copies the
 * record in and raises the count, so a refused name or a failed allocation adds nothing.
 * CloseOpenDrivers walks the same table to close and free the DTSAs it holds. The table is shared
 * state, and only CloseOpenDrivers takes the library lock around it; the functions that add, grow
 * or free expect the caller to hold that lock.
 */
#include "transport/OpenDrivers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtsaAccess.h"

namespace {

// InitializeDtl takes 39 as success and gives 185 a result code of its own.
constexpr DWORD kDtlAlreadyInitialized = 39;
constexpr DWORD kDtlInitRefused = 185;
constexpr DWORD kDtsaClosedEnterprise = 155;
constexpr DWORD kDtsaClosedClassic = 156;
constexpr DWORD kFlagsForced = 0x20002;
constexpr DWORD kFlagsUnspliced = 0x30002;

DriverInfo openDriversG_table{};

bool PacketLogOn() { return GetDiagnostics() != nullptr; }

void OpenDriversLine(const std::string& text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text.c_str(), true);
}

// The attribute lets the compiler check the arguments against the format. Text beyond 511
// characters is cut off.
std::string OpenDriversFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string OpenDriversFormat(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string EntryName(const TzDRIVERNAMES& entry) {
  return entry.ServerName[0] != '\0' ? std::string(entry.ServerName) + "!" + entry.driverName : entry.driverName;
}

// The "!" is counted once for the whole table, so the column may be one wider than needed. With
// "SRV!ETH-1" and a server-less "LOCAL-PORT" the longest sum is 10, the "!" makes it 11, and both
// names are right-aligned to 11.
size_t NameWidth(const DriverInfo& table) {
  size_t width = 0;
  bool anyServer = false;
  for (DWORD i = 0; i < table.numberOfOpenDrivers; ++i) {
    const TzDRIVERNAMES& entry = *table.entries[i];
    width = std::max(width, std::strlen(entry.ServerName) + std::strlen(entry.driverName));
    anyServer = anyServer || entry.ServerName[0] != '\0';
  }
  return width + (anyServer ? 1 : 0);
}

// Only the low 32 bits of the DTSA pointer are printed, so on a 64-bit build the value is not the
// full address.
std::string EntryLine(const TzDRIVERNAMES& entry, size_t width) {
  return OpenDriversFormat("%*s   DriverID=0x%08x   Dtsa=0x%08x", static_cast<int>(width), EntryName(entry).c_str(),
                static_cast<unsigned>(entry.driverId),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry.dtsa) & 0xFFFFFFFFu));
}

// The edition decides who frees: the library under Enterprise, the layer's own allocator with the
// fixed 256-byte size otherwise. A DTSA therefore has to be made the way the current edition frees
// it.
void OpenDriversFreeDtsa(void* dtsa) {
  if (dtsa == nullptr) return;
  if (IsEnterpriseEdition())
    DtlDestroyDtsa(dtsa);
  else
    as_Free(dtsa, kLayerDtsaBytes);
}

// Copies a part into its field; false (with the error line) when it does not fit with its terminator.
bool StorePart(char* field, size_t room, const std::string& part, const char* errorLine) {
  // The terminator needs its own byte: a 64-byte field takes 63 characters and refuses 64. A long
  // part is refused and not cut, since a shortened name could match another driver.
  if (part.size() >= room) {
    as_OutputLine(errorLine);
    return false;
  }
  std::memcpy(field, part.c_str(), part.size() + 1);
  return true;
}

}  // namespace

DriverInfo* GetDriverInfo() { return &openDriversG_table; }

void ResetDriverTable() { openDriversG_table = DriverInfo{}; }

HRESULT GrowDriverTable(DriverInfo* table) {
  if (table == nullptr) table = &openDriversG_table;
  const DWORD capacity = table->capacity + kDriverTableGrowth;
  // Both arrays are allocated before the table is touched, so a failure of either one leaves the
  // old entries usable. The trailing parentheses zero the new records.
  auto* block = new (std::nothrow) TzDRIVERNAMES[capacity]();
  auto* pointers = new (std::nothrow) TzDRIVERNAMES*[capacity]();
  if (block == nullptr || pointers == nullptr) {
    delete[] block;
    delete[] pointers;
    return E_OUTOFMEMORY;
  }
  // Pointer i refers to record i, so entries[0] is the start of the block and the pointer it is
  // freed by. Reordering the pointers would break the free below and the one in FreeDriverTable.
  for (DWORD i = 0; i < capacity; ++i) pointers[i] = &block[i];
  // The records are copied by value into the new block, so a reference to an entry taken before a
  // growth must not be used after it; fetch it again through entries.
  for (DWORD i = 0; i < table->capacity; ++i) block[i] = *table->entries[i];
  if (table->entries != nullptr) delete[] table->entries[0];  // the block the pointers point into
  delete[] table->entries;
  table->entries = pointers;
  table->capacity = capacity;
  return S_OK;
}

HRESULT EnsureDriverTableRoom(DriverInfo* table) {
  if (table == nullptr) table = &openDriversG_table;
  // The table grows only when full: the first add finds 0 of 0 and gets 16 records, the
  // seventeenth finds 16 of 16 and gets 32.
  if (table->numberOfOpenDrivers < table->capacity) return S_OK;
  if (PacketLogOn()) {
    OpenDriversLine("");
    OpenDriversLine(OpenDriversFormat("pDriverInfo->numberOfOpenDrivers is %u - Allocating More Entries!",
                static_cast<unsigned>(table->numberOfOpenDrivers)));
    OpenDriversLine(OpenDriversFormat("pDriverInfo->OpenDriverId is        %u - Next Driver Id is %u", static_cast<unsigned>(table->OpenDriverId),
                static_cast<unsigned>(table->OpenDriverId + 1)));
    OpenDriversLine("Note: Since DTL_GetHandleByDriverName() is used, ID's are no longer 1-32!");
    OpenDriversLine("");
  }
  return GrowDriverTable(table);
}

void FreeDriverTable(DriverInfo* table) {
  if (table == nullptr) table = &openDriversG_table;
  // The block is reached through entries[0], so it has to go before the pointer array. DTSAs still
  // held by entries are not freed here; CloseOpenDrivers has to run first.
  if (table->entries != nullptr) delete[] table->entries[0];
  delete[] table->entries;
  *table = DriverInfo{};
}

DriverNameParts SplitDriverName(const char* name) {
  // A null name counts as empty. "A!B!C" gives "A" and "B!C"; "!B" gives an empty server part,
  // which StoreDriverName then treats like plain "B".
  const std::string text = name != nullptr ? name : "";
  const size_t bang = text.find('!');
  if (bang == std::string::npos) return {"", text};
  return {text.substr(0, bang), text.substr(bang + 1)};
}

HRESULT StoreDriverName(TzDRIVERNAMES& entry, const char* name) {
  DriverNameParts parts = SplitDriverName(name);
  if (parts.server.empty()) parts.server = GetEditionServerName();
  // Both parts are checked in a local record first, so a driver part that is too long cannot leave
  // the entry with a new server name beside its old driver name.
  TzDRIVERNAMES stored{};
  if (!StorePart(stored.ServerName, kServerNameBytes, parts.server, "ERROR: TzDRIVERNAMES[].ServerName[] too small!") ||
      !StorePart(stored.driverName, kDriverNameBytes, parts.driver, "ERROR: TzDRIVERNAMES[].driverName[] too small!"))
    return TzE_COMM_TARGETFAILED;
  std::memcpy(entry.ServerName, stored.ServerName, kServerNameBytes);
  std::memcpy(entry.driverName, stored.driverName, kDriverNameBytes);
  return S_OK;
}

HRESULT AddDriverEntry(const char* name, DWORD driverId, bool log) {
  TzDRIVERNAMES stored{};
  // The name is checked before room is made, so a refused name never grows the table.
  HRESULT hr = StoreDriverName(stored, name);
  if (SUCCEEDED(hr)) hr = EnsureDriverTableRoom(&openDriversG_table);
  if (FAILED(hr)) {
    if (PacketLogOn()) OpenDriversLine("Driver Not Added!");
    return hr;
  }
  stored.driverId = driverId;
  *openDriversG_table.entries[openDriversG_table.numberOfOpenDrivers] = stored;
  ++openDriversG_table.numberOfOpenDrivers;
  // Advances for drivers added by name only; AddBrowseTargetEntry raises numberOfOpenDrivers
  // alone, so the two counters can differ.
  ++openDriversG_table.OpenDriverId;
  if (TzASADiagnostics* packetLog = GetDiagnostics()) {
    if (log)
      packetLog->WriteLine(OpenDriversFormat("%s!%s   DriverID=0x%08x", stored.ServerName, stored.driverName,
                                  static_cast<unsigned>(driverId)).c_str(), true);
    packetLog->WriteLine(" - Successful", false);
  }
  return S_OK;
}

// Unlike AddDriverEntry, an empty server part is stored as it is. On success the table holds the
// DTSA until CloseOpenDrivers frees it; on failure it is not freed here and stays with the caller,
// and driverId is left unwritten.
HRESULT AddBrowseTargetEntry(const char* server, const char* driver, void* dtsa, DWORD* driverId) {
  TzDRIVERNAMES stored{};
  HRESULT hr = S_OK;
  if (!StorePart(stored.ServerName, kServerNameBytes, server != nullptr ? server : "",
                 "ERROR: TzDRIVERNAMES[].ServerName[] too small!") ||
      !StorePart(stored.driverName, kDriverNameBytes, driver != nullptr ? driver : "",
                 "ERROR: TzDRIVERNAMES[].driverName[] too small!"))
    hr = TzE_COMM_TARGETFAILED;
  if (SUCCEEDED(hr)) hr = EnsureDriverTableRoom(&openDriversG_table);
  if (FAILED(hr)) {
    if (PacketLogOn()) OpenDriversLine("Driver Not Added!");
    return hr;
  }
  stored.dtsa = dtsa;
  stored.driverId = GetDtsaDriverId(dtsa);
  if (driverId != nullptr) *driverId = stored.driverId;
  *openDriversG_table.entries[openDriversG_table.numberOfOpenDrivers] = stored;
  ++openDriversG_table.numberOfOpenDrivers;
  if (TzASADiagnostics* packetLog = GetDiagnostics()) {
    packetLog->WriteLine(OpenDriversFormat("%s!%s   DriverID=0x%08x  Dtsa=0x%p", stored.ServerName, stored.driverName,
                                static_cast<unsigned>(stored.driverId), dtsa).c_str(), true);
    packetLog->WriteLine(" - Successful", false);
  }
  return S_OK;
}

HRESULT MatchDriverEntry(const TzDRIVERNAMES& entry, const char* server, const char* name) {
  // Without a server, "ETH-1" matches an entry stored under the edition's server name. With server
  // "SRV", the name "X!ETH-1" is refused at once, because it would name two servers. The
  // comparison is case-sensitive.
  DriverNameParts parts = SplitDriverName(name);
  if (server != nullptr) {
    if (name != nullptr && std::strchr(name, '!') != nullptr) return E_FAIL;
    parts.server = server;
  } else if (parts.server.empty()) {
    parts.server = GetEditionServerName();
  }
  // The fields are read within their size whether or not they are terminated.
  const std::string stored(entry.ServerName, strnlen(entry.ServerName, kServerNameBytes));
  const std::string driver(entry.driverName, strnlen(entry.driverName, kDriverNameBytes));
  return stored == parts.server && driver == parts.driver ? S_OK : E_FAIL;
}

HRESULT CloseOpenDrivers(DWORD* failures) {
  if (failures != nullptr) *failures = 0;
  // The library lock comes first and the log lock second; code that took them the other way round
  // could deadlock with this.
  EnterLayerLibraryLock();
  AsLockGuard logLock(AsLockGuard::Which::LogFile);
  // The listing's result is ignored, so closing goes on even when the start count is 0. It runs
  // before any entry reference is taken because it may grow the table and move the records.
  DumpOpenDrivers(&openDriversG_table);
  HRESULT result = S_OK;
  bool anyDtsa = false;
  for (DWORD i = 0; i < openDriversG_table.numberOfOpenDrivers; ++i) anyDtsa = anyDtsa || openDriversG_table.entries[i]->dtsa != nullptr;
  if (anyDtsa) {
    const size_t width = NameWidth(openDriversG_table);
    if (PacketLogOn()) {
      OpenDriversLine("");
      OpenDriversLine("Closing Drivers Opened for Scoutlist");
      OpenDriversLine("");
    }
    for (DWORD i = 0; i < openDriversG_table.numberOfOpenDrivers; ++i) {
      TzDRIVERNAMES& entry = *openDriversG_table.entries[i];
      if (PacketLogOn()) OpenDriversLine(EntryLine(entry, width));
      if (entry.dtsa == nullptr) continue;
      DWORD closed = 0;
      // In a test mode the library is not called and closed stays 0, which counts as success; the
      // DTSA is still freed below.
      if (GetTzOnlineTestMode() == 0) {
        LogDtsaRecord(entry.dtsa, "DTL_CloseDtsa(%s)", -1, 3);
        closed = DtlCloseDtsa(entry.dtsa);
        LogDtlCall(OpenDriversFormat("DTL_CloseDtsa((DTSA_TYPE*)0x%p)", entry.dtsa).c_str(), static_cast<int>(closed), 3);
      }
      // Each edition tolerates one code: 155 under Enterprise is no failure, while 155 under
      // Classic is logged, counted and turns the result into E_FAIL. The loop still goes on to the
      // remaining entries.
      const DWORD tolerated = IsEnterpriseEdition() ? kDtsaClosedEnterprise : kDtsaClosedClassic;
      if (closed != 0 && closed != tolerated) {
        LogDtlError(closed);
        result = E_FAIL;
        if (failures != nullptr) ++*failures;
      }
      // The DTSA is freed even when its close failed. Nulling the pointer keeps a second call from
      // closing or freeing it again; the entry itself stays in the table.
      OpenDriversFreeDtsa(entry.dtsa);
      entry.dtsa = nullptr;
    }
  }
  LeaveLayerLibraryLock();
  return result;
}

HRESULT DumpOpenDrivers(DriverInfo* table) {
  if (table == nullptr) table = &openDriversG_table;
  // Checked before the log, so a stopped layer is reported even when the packet log is off.
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  if (!PacketLogOn()) return S_OK;
  EnsureDriverTableRoom(table);
  const size_t width = NameWidth(*table);
  OpenDriversLine("");
  OpenDriversLine("Open Driver Info");
  OpenDriversLine("");
  for (DWORD i = 0; i < table->numberOfOpenDrivers; ++i) {
    OpenDriversLine(EntryLine(*table->entries[i], width));
    if (table->entries[i]->dtsa != nullptr) LogDtsaRecord(table->entries[i]->dtsa, "%s", -1, 1);
  }
  return S_OK;
}

HRESULT InitializeDtl(DWORD maxDefines, bool forceSplice, bool force) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  // The flags stay 0x20002 except when forceSplice is set, force is not, and splice mode is off,
  // which gives 0x30002. Only a call with neither switch returns early for an initialised library;
  // the others reach the library again and may get 39.
  DWORD flags = kFlagsForced;
  if (!force) {
    if (forceSplice)
      flags = as_IsSpliceMode() ? kFlagsForced : kFlagsUnspliced;
    else if (IsDtlInitialized())
      return S_OK;
  }
  const DWORD answer = DtlInitKmoEx(maxDefines, kDtlAccessValue, flags);
  LogDtlCall(OpenDriversFormat("DTL_INIT_KMO_EX(MaxDefines=%u, Flags=0x%08x)", static_cast<unsigned>(maxDefines),
                    static_cast<unsigned>(flags)).c_str(),
             static_cast<int>(answer), 3);
  if (answer == 0 || answer == kDtlAlreadyInitialized) {
    // The lock covers the flag only, not the library call before it.
    EnterLayerLibraryLock();
    SetDtlInitialized(true);
    LeaveLayerLibraryLock();
    return S_OK;
  }
  if (PacketLogOn()) {
    OpenDriversLine("");
    OpenDriversLine(OpenDriversFormat("ERROR: Netwick DTL_INIT_KMO_EX() - retval=%d", static_cast<int>(answer)));
    LogDtlError(answer);
  }
  return answer == kDtlInitRefused ? TzE_DTL_ALREADYINIT : TzE_DTL_INITFAILED;
}

void LogDtlError(DWORD code) {
  if (code == 0 || !PacketLogOn()) return;
  char text[128] = {};
  DtlErrorString(code, text, sizeof text);
  // Ends the text within the buffer whatever the library wrote, so the line cannot run past 128
  // bytes.
  text[sizeof text - 1] = '\0';
  OpenDriversLine(text);
}

const char* GetNetworkName(WORD networkType, DWORD driverId) {
  // For some types the driver id decides too: type 16 with id 28 or 22 gives "ENET" and with
  // another id "OTHER", while type 512 is "DF1" for every id.
  switch (networkType) {
    case 0: return "ERROR";
    case 2: return driverId == 163 ? "DF1" : "DHP";
    case 16: return driverId == 28 || driverId == 22 ? "ENET" : "OTHER";
    case 64: return driverId == 225 ? "CNET" : "OTHER";
    case 512: return "DF1";
    default: return "OTHER";
  }
}

const char* GetConnectionStateName(DWORD state) {
  static const char* const kNames[] = {
      "connection successfully opened", "error establishing connection", "connection failed", "connection timed out",
      "connection successfully closed", "duplicate packet received",     "packet lost",       "ACK received",
      "NAK - unspecified type received", "NAK - Bad Command received",   "NAK - Sequence Error received",
      "NAK - Not Enough Memory received",
  };
  // States count from 1 and the array from 0: state 4 reads kNames[3], "connection timed out". The
  // bound of 12 has to follow the array when a name is added.
  return state >= 1 && state <= 12 ? kNames[state - 1] : "unknown - see dtl.h";
}
