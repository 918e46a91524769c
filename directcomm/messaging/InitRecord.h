// The optional initialization record of the layer start and its option record. Fields follow each other
// without gaps; a field is honoured only when the record's size covers it (the fields from the test mode to the
// class revision list only when the size covers the list). Text and list fields are pointers of the caller.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

#pragma pack(push, 1)
struct TzOnlineInitOption {
  WORD item;          // the configuration item number (traced; entries are applied by position)
  const char* value;  // null: the entry is skipped
};

struct TzOnlineInitOptions {
  DWORD revision;
  DWORD size;
  // In this order: ADF template folder, log file maximum size, log file folder, DF1COMM, communication type,
  // protocol, connection size, the paths of ControlNet, DF1, DHP, Ethernet and other networks, their driver
  // names in the same order, message time-out, clear-memory time-out, time-out multiplier, requested packet
  // interval, verbose flags, thread optimization ("0" off).
  TzOnlineInitOption entries[23];
};

struct TzOnlineInitInfo {
  DWORD revision;
  DWORD size;
  DWORD testMode;      // 1 fake driver ids and targets, 2 no client library, 3 browse target's driver first
  DWORD cipObjectSet;  // application type 0-4
  char libraryType[8];
  const char* applicationName;
  const char* topLevelKey;
  const char* secondLevelKey;
  const WORD* classRevisions;  // a count, then that many (class, revision) pairs
  const TzOnlineInitOptions* options;
  HKEY registryHive;
  DWORD consoleWindow;  // 1 = disabled
  WORD usePing;
  DWORD testDriverId;
  DWORD editionMode;  // written back with the chosen edition in the automatic mode
};
#pragma pack(pop)

// Edition selection modes.
inline constexpr DWORD kEditionNotInstalled = 0;
inline constexpr DWORD kEditionClassic = 1;
inline constexpr DWORD kEditionEnterprise = 2;
inline constexpr DWORD kEditionAutomatic = 5;
inline constexpr DWORD kEditionFromXmlFile = 6;
// "Not Installed", "Classic", ..., "Undefined Enumeration" for a value outside 0-6.
const char* EditionModeName(DWORD mode);

// Application types (the CIP object set): names of types 0-4, "UnSupported" above.
const char* ApplicationTypeName(DWORD type);
// The number of a named type; any other text reads as the user-defined type 3.
DWORD GetApplicationType(const char* name);

// The fields of a record that its size covers.
struct InitInfoFields {
  DWORD revision = 0;
  DWORD size = 0;
  std::string libraryType;
  // Covered together (the first group):
  std::optional<DWORD> testMode;
  std::optional<DWORD> cipObjectSet;
  std::optional<std::string> applicationName;  // at most 127 characters
  std::optional<std::string> topLevelKey;
  std::optional<std::string> secondLevelKey;
  std::optional<std::vector<WORD>> classRevisions;  // the (class, revision) pairs, flattened
  std::optional<const TzOnlineInitOptions*> options;
  std::optional<HKEY> registryHive;
  std::optional<DWORD> consoleWindow;
  std::optional<WORD> usePing;
  std::optional<DWORD> testDriverId;
  std::optional<DWORD> editionMode;
};
InitInfoFields DecodeInitInfo(const TzOnlineInitInfo& record);

// Whether the record's size covers a field (offset and width of the field).
bool InitRecordCovers(DWORD size, size_t fieldOffset, size_t fieldWidth);
inline constexpr size_t kInitInfoFirstGroupEnd = offsetof(TzOnlineInitInfo, options);

// The option entries with a value, by position (0-22), honoured while the option record's size covers them.
struct InitOptionValue {
  size_t position;
  WORD item;
  std::string value;
};
std::vector<InitOptionValue> DecodeInitOptions(const TzOnlineInitOptions& options);
inline constexpr size_t kThreadOptimizationPosition = 22;
inline constexpr WORD kThreadOptimizationItem = 257;

// Writes the record (and its option record) to the trace. The configured object set text stands for the
// user-defined type 3; the current edition is traced for the edition-file mode.
void DumpInitInfo(const InitInfoFields& fields, const std::string& configuredVolCommSetup, DWORD currentEdition);
void DumpInitOptions(const TzOnlineInitOptions& options);
