// The configuration block: every setting of the direct communication layer in one record. The library owns
// one default instance; each packet server works from its own copy. A setting is an item with a number, a
// registry value name, a maximum text length and a command-line switch (sign and lower-case letter); items
// arrive as text and are turned into field values by one setter per item.
//
// Every setter and getter takes the block first. A null block means the default block, and the library
// data lock is then held for the access; with a real block the caller provides the exclusion. Setters never
// fail towards their caller: a problem is a trace line and the field keeps its old value, is cleared or is
// truncated.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

inline constexpr size_t kConfigPathTextSize = 1024;
inline constexpr size_t kConfigPathBytesMax = 510;
inline constexpr size_t kConfigDriverNameSize = 512;
inline constexpr size_t kConfigClaFileNameSize = 64;
inline constexpr size_t kConfigVolCommSetupSize = 256;
inline constexpr size_t kConfigDirectorySize = 1024;
inline constexpr size_t kConfigPipeMachineNameSize = 64;

// A counted byte field: u16 count and up to 510 bytes.
struct AsConfigBytes {
  WORD count;
  BYTE bytes[kConfigPathBytesMax];
};

// Communication types and protocols.
inline constexpr DWORD kCommTypeDf1 = 0;
inline constexpr DWORD kCommTypeCnet = 1;
inline constexpr DWORD kCommTypeDhp = 2;
inline constexpr DWORD kCommTypeEnet = 3;
inline constexpr DWORD kCommTypeOnet = 4;
inline constexpr DWORD kCommTypeScoutlist = 5;
inline constexpr DWORD kProtocolPccc = 1;
inline constexpr DWORD kProtocolAsa = 2;
inline constexpr DWORD kProtocolPcccNoFrag = 3;

// Verbose bit: request paths are encoded in the order their segments were recorded.
inline constexpr WORD kVerboseSequentialIoi = 0x2000;
// Verbose bit: the packet log is written in detail (decoded replies, handle dumps, keyed hashes).
inline constexpr WORD kVerboseDetailedLogging = 0x0040;

// Limits the setters keep. The message time-out times three must fit in 32 bits; the connection time-out is
// the packet interval shifted left by (multiplier + 2), so the multiplier is 0 to 7; the connection size
// must leave room for the 50-byte fragment overhead of signed requests and for a receive buffer of the size
// plus 10 within 16 bits.
inline constexpr DWORD kMaxMessageTimeOut = 0x55555555;
inline constexpr DWORD kMaxTimeOutMultiplier = 7;
inline constexpr DWORD kMinConnectionSize = 51;
inline constexpr DWORD kMaxConnectionSize = 65525;

struct AsConfigBlock {
  DWORD commType;
  DWORD protocol;
  char cnetPathText[kConfigPathTextSize];
  AsConfigBytes cnetPath;
  char df1PathText[kConfigPathTextSize];
  AsConfigBytes df1Path;
  char dhpPathText[kConfigPathTextSize];
  AsConfigBytes dhpPath;
  char enetPathText[kConfigPathTextSize];
  AsConfigBytes enetPath;
  char onetPathText[kConfigPathTextSize];
  AsConfigBytes onetPath;
  char cnetDriverName[kConfigDriverNameSize];
  char enetDriverName[kConfigDriverNameSize];
  char df1DriverName[kConfigDriverNameSize];
  char dhpDriverName[kConfigDriverNameSize];
  char onetDriverName[kConfigDriverNameSize];
  WORD dtlStation;
  WORD df1Comm;
  char claFileName[kConfigClaFileNameSize];
  DWORD altMessageTimeOut;
  WORD verbose;
  DWORD waitDelay;
  WORD forwardOpenTimeOut;
  WORD changeLogStartRecord;
  WORD changeLogReadCount;
  DWORD changeLogAllocation;
  WORD revisionWarningCount;
  char volCommSetup[kConfigVolCommSetupSize];
  char adfTemplatePath[kConfigDirectorySize];
  char logFilePath[kConfigDirectorySize];
  WORD logPathSet;
  WORD claNameSet;
  WORD adfPathSet;
  DWORD messageTimeOut;
  DWORD connectionSize;
  DWORD requestedPacketInterval;
  DWORD timeOutMultiplier;
  DWORD debugOverride;
  DWORD debugMessageTimeOut;
  DWORD debugRequestedPacketInterval;
  DWORD debugTimeOutMultiplier;
  char pipeMachineName[kConfigPipeMachineNameSize];
  DWORD readExecRungThreshold;
  DWORD logFileMaximumSize;
  AsConfigBytes scoutlistData;
  DWORD clearMemoryMessageTimeOut;
  DWORD transactionMessageTimeOut;
  WORD usePing;
  DWORD dtlDiagnostics;
  DWORD connectionSizeOverride;
};

// Fills a block with the defaults of the library's default block.
void as_InitConfigBlock(AsConfigBlock* block);
// The default block (touch it through the accessors, which take the library data lock).
AsConfigBlock* as_GetDefaultConfiguration();
// Copies the default block's verbose flags to the word as_GetVerbose(nullptr) reads without the library data
// lock (a plain word read by the packet paths and each template load); called under the lock after every
// change of the default block.
void as_PublishDefaultVerbose();
WORD as_GetDefaultVerbose();
// Back to the state of a freshly loaded library: the default block's defaults, and the ADF directory that
// as_GetAdfDirectory keeps. Other process-wide state has its own reset (configuration loading, class revision
// table, packet log).
void as_ResetDefaultConfiguration();

// ---- Items ----
struct AsOptionItem {
  char sign;    // '-' or '+'
  char letter;  // the switch letter ('J' for item 1, which no switch reaches)
  WORD item;
  const char* registryName;
  WORD maxLength;
};
inline constexpr WORD kConfigItemCount = 33;
inline constexpr WORD kThreadOptimizationItemNumber = 257;  // carried by the init record; no row
// The item table, 33 rows in table order.
const AsOptionItem* as_GetOptionItemTable();
// The row of an item number, or null.
const AsOptionItem* as_FindOptionItem(WORD item);
// 0, or 0xFFFF when no row has the number.
WORD as_GetOptionItem(WORD item, char* sign, char* letter, const char** registryName, WORD* maxLength);

// ---- Text numbers ----
// Hexadecimal when the text starts "0x" or "0X" (the digits after it), else decimal; an empty text or a bare
// prefix gives 0. False when the conversion stored nothing (its status went to the trace).
bool as_ParseConfigNumber(const char* text, DWORD* value);
bool as_ParseConfigNumber16(const char* text, WORD* value);

// ---- Paths and browse-target data ----
// Parses a hex-byte path text ("02 01 01 03") into the text field (1,024 bytes) and the counted bytes.
void as_ParsePathText(const char* text, char* textField, AsConfigBytes* bytes);
// A browse-target file name, or the browse-target bytes as hexadecimal pairs without separators.
void as_ParseScoutlistText(AsConfigBlock* block, const char* text);
// A browse-target file: hexadecimal byte values separated by white space, at most 512, whose count must be
// the little-endian u16 at bytes 2-3 plus 4. 0 with the bytes; 1 too many; 2 count mismatch; 3 no file.
int as_ReadScoutlistFile(const char* fileName, BYTE* bytes, size_t room, size_t* count);

// ---- Setters ----
void as_SetCnetPath(AsConfigBlock* block, const char* text);
void as_SetDf1Path(AsConfigBlock* block, const char* text);
void as_SetDhpPath(AsConfigBlock* block, const char* text);
void as_SetEnetPath(AsConfigBlock* block, const char* text);
void as_SetOnetPath(AsConfigBlock* block, const char* text);
void as_ClearCnetPath(AsConfigBlock* block);
void as_ClearDf1Path(AsConfigBlock* block);
void as_ClearDhpPath(AsConfigBlock* block);
void as_ClearEnetPath(AsConfigBlock* block);
void as_ClearOnetPath(AsConfigBlock* block);
void as_SetCnetDriverName(AsConfigBlock* block, const char* text);
void as_SetDf1DriverName(AsConfigBlock* block, const char* text);
void as_SetDhpDriverName(AsConfigBlock* block, const char* text);
void as_SetEnetDriverName(AsConfigBlock* block, const char* text);
void as_SetOnetDriverName(AsConfigBlock* block, const char* text);
void as_SetCommType(AsConfigBlock* block, const char* text);
void as_SetCommTypeSwitch(AsConfigBlock* block, const char* text);
void as_SetCommTypeCnet(AsConfigBlock* block);
void as_SetCommTypeDf1(AsConfigBlock* block);
void as_SetCommTypeDhp(AsConfigBlock* block);
void as_SetCommTypeEnet(AsConfigBlock* block);
void as_SetCommTypeOnet(AsConfigBlock* block);
void as_SetCommTypeScoutlist(AsConfigBlock* block);
void as_SetProtocol(AsConfigBlock* block, const char* text);
void as_CheckProtocolText(AsConfigBlock* block, const char* text);
void as_SetDtlStation(AsConfigBlock* block, const char* text);
void as_SetDf1Comm(AsConfigBlock* block, const char* text);
void as_SetDf1CommNumber(AsConfigBlock* block, const char* text);
void as_SetClaFileName(AsConfigBlock* block, const char* text);
void as_SetAltMessageTimeOut(AsConfigBlock* block, const char* text);
void as_SetVerbose(AsConfigBlock* block, const char* text);
void as_SetWaitDelay(AsConfigBlock* block, const char* text);
void as_SetForwardOpenTimeOut(AsConfigBlock* block, const char* text);
void as_SetChangeLogStartRecord(AsConfigBlock* block, const char* text);
void as_SetChangeLogReadCount(AsConfigBlock* block, const char* text);
void as_SetRevisionWarningCount(AsConfigBlock* block, const char* text);
void as_SetChangeLogAllocation(AsConfigBlock* block, const char* text);
void as_SetVolCommSetup(AsConfigBlock* block, const char* text);
void as_SetAdfTemplatePath(AsConfigBlock* block, const char* text);
void as_SetLogFilePath(AsConfigBlock* block, const char* text);
void as_SetMessageTimeOut(AsConfigBlock* block, const char* text);
void as_SetMessageTimeOutValue(AsConfigBlock* block, DWORD value);
void as_SetConnectionSize(AsConfigBlock* block, const char* text);
void as_SetRequestedPacketInterval(AsConfigBlock* block, const char* text);
void as_SetDebugOverride(AsConfigBlock* block, const char* text);
void as_SetDebugMessageTimeOut(AsConfigBlock* block, const char* text);
void as_SetDebugRequestedPacketInterval(AsConfigBlock* block, const char* text);
void as_SetReadExecRungThreshold(AsConfigBlock* block, const char* text);
void as_SetLogFileMaximumSize(AsConfigBlock* block, const char* text);
void as_SetClearMemoryMessageTimeOut(AsConfigBlock* block, const char* text);
void as_SetTransactionMessageTimeOut(AsConfigBlock* block, const char* text);
void as_SetDtlDiagnostics(AsConfigBlock* block, const char* text);
void as_SetTimeOutMultiplier(AsConfigBlock* block, const char* text);
void as_SetDebugTimeOutMultiplier(AsConfigBlock* block, const char* text);
void as_SetPipeMachineName(AsConfigBlock* block, const char* text);
void as_SetUsePing(AsConfigBlock* block, const char* text);
void as_SetScoutlistDataText(AsConfigBlock* block, const char* text);
void as_SetScoutlistData(AsConfigBlock* block, const BYTE* bytes, size_t count);

// ---- Getters ----
// Texts are copied into the caller's buffer (cut to fit, terminated); the buffer is left untouched when the
// field is empty or (CLA file name, ADF and log directories) not set. Each answers the field's length.
// Path bytes: at most `size` bytes are copied; the stored count is answered.
DWORD as_GetCommType(AsConfigBlock* block);
DWORD as_GetProtocol(AsConfigBlock* block);
size_t as_GetCnetPathText(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetDf1PathText(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetDhpPathText(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetEnetPathText(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetOnetPathText(AsConfigBlock* block, char* buffer, size_t size);
WORD as_GetCnetPathBytes(AsConfigBlock* block, BYTE* buffer, size_t size);
WORD as_GetDf1PathBytes(AsConfigBlock* block, BYTE* buffer, size_t size);
WORD as_GetDhpPathBytes(AsConfigBlock* block, BYTE* buffer, size_t size);
WORD as_GetEnetPathBytes(AsConfigBlock* block, BYTE* buffer, size_t size);
WORD as_GetOnetPathBytes(AsConfigBlock* block, BYTE* buffer, size_t size);
size_t as_GetCnetDriverName(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetDf1DriverName(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetDhpDriverName(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetEnetDriverName(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetOnetDriverName(AsConfigBlock* block, char* buffer, size_t size);
WORD as_GetDtlStation(AsConfigBlock* block);
WORD as_GetDf1Comm(AsConfigBlock* block);
size_t as_GetClaFileName(AsConfigBlock* block, char* buffer, size_t size);
DWORD as_GetAltMessageTimeOut(AsConfigBlock* block);
// The block's verbose flags; of the default block (null) as last published, without taking the lock.
WORD as_GetVerbose(AsConfigBlock* block);
// The detailed-logging bit of the default block's verbose flags.
bool as_IsDetailedLogging();
DWORD as_GetWaitDelay(AsConfigBlock* block);
WORD as_GetForwardOpenTimeOut(AsConfigBlock* block);
WORD as_GetChangeLogStartRecord(AsConfigBlock* block);
WORD as_GetChangeLogReadCount(AsConfigBlock* block);
DWORD as_GetChangeLogAllocation(AsConfigBlock* block);
WORD as_GetRevisionWarningCount(AsConfigBlock* block);
size_t as_GetVolCommSetup(AsConfigBlock* block, char* buffer, size_t size);
size_t as_GetAdfTemplatePath(AsConfigBlock* block, char* buffer, size_t size);
WORD as_IsAdfTemplatePathSet(AsConfigBlock* block);
size_t as_GetLogFilePath(AsConfigBlock* block, char* buffer, size_t size);
WORD as_IsLogFilePathSet(AsConfigBlock* block);
WORD as_IsClaFileNameSet(AsConfigBlock* block);
DWORD as_GetMessageTimeOut(AsConfigBlock* block);
DWORD as_GetConnectionSize(AsConfigBlock* block);
DWORD as_GetRequestedPacketInterval(AsConfigBlock* block);
DWORD as_GetTimeOutMultiplier(AsConfigBlock* block);
DWORD as_GetDebugOverride(AsConfigBlock* block);
DWORD as_GetDebugMessageTimeOut(AsConfigBlock* block);
DWORD as_GetDebugRequestedPacketInterval(AsConfigBlock* block);
DWORD as_GetDebugTimeOutMultiplier(AsConfigBlock* block);
size_t as_GetPipeMachineName(AsConfigBlock* block, char* buffer, size_t size);
DWORD as_GetReadExecRungThreshold(AsConfigBlock* block);
DWORD as_GetLogFileMaximumSize(AsConfigBlock* block);
// Copies the browse-target bytes and answers their count when they fit *size; else copies nothing and
// answers 0. *size receives the stored count in both cases.
WORD as_GetScoutlistData(AsConfigBlock* block, BYTE* buffer, size_t* size);
DWORD as_GetClearMemoryMessageTimeOut(AsConfigBlock* block);
DWORD as_GetTransactionMessageTimeOut(AsConfigBlock* block);
WORD as_GetUsePing(AsConfigBlock* block);
DWORD as_GetDtlDiagnostics(AsConfigBlock* block);
DWORD as_GetConnectionSizeOverride(AsConfigBlock* block);
// The override when it is not 0, else the connection size.
DWORD as_GetEffectiveConnectionSize(AsConfigBlock* block);
// The ADF template directory of the default block with a trailing backslash, read at the first call and kept
// for the process (empty when not set). Answers its length.
size_t as_GetAdfDirectory(char* buffer, size_t size);

// ---- Predicates ----
WORD as_IsCommTypeDf1(AsConfigBlock* block);
WORD as_IsCommTypeCnet(AsConfigBlock* block);
WORD as_IsCommTypeDhp(AsConfigBlock* block);
WORD as_IsCommTypeEnet(AsConfigBlock* block);
WORD as_IsCommTypeOnet(AsConfigBlock* block);
WORD as_IsCommTypeScoutlist(AsConfigBlock* block);
WORD as_IsProtocolAsa(AsConfigBlock* block);
WORD as_IsProtocolPccc(AsConfigBlock* block);       // PCCC or PCCC without fragmentation
WORD as_IsProtocolPcccNoFrag(AsConfigBlock* block);
WORD as_IsScoutlistTarget(AsConfigBlock* block);    // ASA and the browse-target type
