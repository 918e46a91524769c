// The open-driver table: every communication-server driver and browse target a channel opens while the layer
// runs, so that a second channel on the same driver reuses its id and the layer's stop closes every DTSA it
// opened. Also the client library's initialisation call and the names of networks and connection states.
//
// The table is touched under the layer's library lock (EnterLayerLibraryLock); packet-log lines are written
// after it, under the log lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kpl/base/types.h"

inline constexpr size_t kServerNameBytes = 64;
inline constexpr size_t kDriverNameBytes = 160;
inline constexpr DWORD kDriverTableGrowth = 16;
inline constexpr size_t kLayerDtsaBytes = 256;  // a DTSA the layer makes itself (Classic edition)

struct TzDRIVERNAMES {
  char ServerName[kServerNameBytes];
  char driverName[kDriverNameBytes];
  DWORD driverId;
  void* dtsa;  // the opened DTSA of a browse target; null for drivers added by name
};

struct DriverInfo {
  DWORD OpenDriverId;
  DWORD capacity;
  DWORD numberOfOpenDrivers;
  TzDRIVERNAMES** entries;
};

// The layer's table.
DriverInfo* GetDriverInfo();
// The start's reset of the layer's table (the record zeroed; call FreeDriverTable first when it holds entries).
void ResetDriverTable();
// 16 entries more, the old ones kept (their addresses too); E_OUTOFMEMORY leaves the table as it was.
HRESULT GrowDriverTable(DriverInfo* table = nullptr);
// Room for one more entry (grown with the four lines when full).
HRESULT EnsureDriverTableRoom(DriverInfo* table = nullptr);
void FreeDriverTable(DriverInfo* table = nullptr);

// Splits "server!driver" at the first "!" (a name without one is all driver part).
struct DriverNameParts {
  std::string server;
  std::string driver;
};
DriverNameParts SplitDriverName(const char* name);
// Stores the name's parts; an empty server part becomes the edition's server name. A part too long for its
// field is written as the error line and refused: 0x80042538 (the entry is not added).
HRESULT StoreDriverName(TzDRIVERNAMES& entry, const char* name);
// Adds a driver opened by name: S_OK, the name's refusal, or the table's growth failure ("Driver Not Added!").
HRESULT AddDriverEntry(const char* name, DWORD driverId, bool log);
// Adds a browse target with its opened DTSA; its driver id comes from the DTSA.
HRESULT AddBrowseTargetEntry(const char* server, const char* driver, void* dtsa, DWORD* driverId);
// 0 when the entry names the driver (server given: the name must have no server part of its own; else an
// empty server part stands for the edition's server name); E_FAIL otherwise.
HRESULT MatchDriverEntry(const TzDRIVERNAMES& entry, const char* server, const char* name);
// Closes and frees every browse target's DTSA: 0, or E_FAIL with the count of failures (155 under Enterprise
// and 156 under Classic are tolerated).
HRESULT CloseOpenDrivers(DWORD* failures);
// The "Open Driver Info" listing (with the packet log on).
HRESULT DumpOpenDrivers(DriverInfo* table = nullptr);

// The client library's initialisation: 0 (also for 39), 0x8004252E for 185, 0x80042534 for other failures,
// 0x80042533 while the layer is stopped. `forceSplice` chooses the flags by the splice mode, `force` always
// initialises with 0x20002; without either an initialised library is left alone.
HRESULT InitializeDtl(DWORD maxDefines, bool forceSplice, bool force);
// The library's text of a failure code as a packet-log line.
void LogDtlError(DWORD code);

const char* GetNetworkName(WORD networkType, DWORD driverId);
const char* GetConnectionStateName(DWORD state);

// ---- Driver names and the packet-log dumps of DTSAs and targets ----

// The server's handle of a driver name, -1 when it knows none. Under Enterprise a name other than
// "Backplane" is asked again without its server part when the whole name is unknown.
int32_t GetDriverHandle(const char* name);
// The server's driver names in its order: 0, 0x80042533 (layer stopped), E_INVALIDARG (no list), the
// library initialisation's failure, E_FAIL (the list call failed) or E_OUTOFMEMORY.
HRESULT GetDriverNameList(std::vector<std::string>* list);
// The network name of a driver name ("ERROR" when the library cannot be initialised), with its network type
// and driver id (and handle); a name the server knows only without the edition's server prefix is resolved
// on a second pass.
std::string ParseDriverName(const char* name, WORD* networkType, DWORD* driverId);
std::string ParseDriverNameEx(const char* name, WORD* networkType, DWORD* driverId, int32_t* handle);
// PCCC protocol with the communication type CNET, ENET or ONET, or the simulator ports (DF1COMM 0 or 9).
bool UsesPcccDriverNames();
// The message time-out of the default configuration, read under the library lock.
DWORD GetMessageTimeOutLocked();
// The DTSA's lines in the packet log: E_INVALIDARG for none, 0x80042533 while the layer is stopped, 0 when
// the packet log is off.
HRESULT DumpDtsa(const void* dtsa);
// The target's lines (and, with `withDtsa`, a DTSA made from it): E_INVALIDARG for none, 0x80042533 while
// the layer is stopped, E_OUTOFMEMORY when no DTSA can be made. `count` bounds the stored record, which the
// test modes 1 and 2 read themselves (E_INVALIDARG when it holds no usable record).
HRESULT DumpTarget(const BYTE* target, size_t count, bool withDtsa);
