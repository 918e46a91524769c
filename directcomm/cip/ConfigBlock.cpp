// The default configuration block, the item table and the number texts of the configuration.
#include "cip/ConfigBlock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cip/ConfigAccess.h"
#include "cip/ValueFormat.h"

namespace {

AsConfigBlock g_defaultBlock;
// Needed because the block's defaults are not all zero, so a zeroed static block is not yet
// usable.
bool g_defaultBlockReady = false;
// The default block's verbose flags as last published.
std::atomic<WORD> g_defaultVerbose{kVerboseSequentialIoi};
// The ADF template directory as first asked for (as_GetAdfDirectory).
std::string g_adfDirectory;
// Kept apart from the string because an empty directory is a valid remembered answer.
bool g_adfDirectoryRead = false;

// A letter identifies an item only together with its sign: "-p" is item 2 and "+p" is item 8. Rows
// are not sorted by item number, so as_FindOptionItem searches them instead of indexing.
const AsOptionItem kItems[kConfigItemCount] = {
    {'-', 'J', 1, "AsaObj_Config", 1024},
    {'-', 'p', 2, "DF1COMM", 32},
    {'-', 'd', 3, "CommType", 32},
    {'-', 'n', 4, "CNETPath", 1024},
    {'-', 'f', 5, "DF1Path", 1024},
    {'-', 'g', 6, "DHPPath", 1024},
    {'-', 'e', 7, "ENETPath", 1024},
    {'-', 'o', 28, "ONETPath", 1024},
    {'+', 'p', 8, "Protocol", 32},
    {'+', 'n', 9, "CNETDriverName", 512},
    {'+', 'f', 10, "DF1DriverName", 512},
    {'+', 'g', 11, "DHPDriverName", 512},
    {'+', 'e', 12, "ENETDriverName", 512},
    {'+', 'o', 29, "ONETDriverName", 512},
    {'+', 'l', 13, "LogFilePath 2.0", 1024},
    {'-', 'm', 14, "MessageTimeOut", 16},
    {'-', 'x', 17, "TimeOutMultiplier", 16},
    {'-', 'y', 16, "RequestedPacketInterval", 16},
    {'-', 'z', 15, "ConnectionSize", 16},
    {'-', 'j', 18, "ADFTemplatePath", 1024},
    {'+', 'd', 19, "DebugOverride", 16},
    {'+', 'm', 20, "DebugMessageTimeOut", 16},
    {'+', 'x', 22, "DebugTimeOutMultiplier", 16},
    {'+', 'y', 21, "DebugRequestedPacketInterval", 16},
    {'-', 'h', 23, "DTLStation", 16},
    {'-', 'v', 24, "Verbose", 16},
    {'+', 'z', 25, "PipeMachineName", 64},
    {'+', 'r', 26, "ReadExecRungThreshold", 16},
    {'+', 'w', 27, "LogFileMaximumSize", 16},
    {'+', 'h', 30, "ScoutlistData", 1024},
    {'+', 'v', 31, "ClearMemoryMessageTimeOut", 16},
    {'+', 'i', 32, "TransactionMessageTimeOut", 16},
    {'-', 'a', 33, "NetwickDTLDiagnostics", 16},
};

// Stores a path both as text and as bytes. The two are passed separately and not compared, so a
// changed default must be changed in both. Neither copy is bounded, so the value must fit the
// fields.
void SetPath(char* text, AsConfigBytes& path, const char* value, std::initializer_list<BYTE> bytes) {
  std::strcpy(text, value);
  path.count = static_cast<WORD>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), path.bytes);
}

// Digits after an optional "0x" prefix, in the base the prefix names, into `size` bytes.
bool ParseNumber(const char* text, void* value, WORD size, WORD sizeCode) {
  // A null text is read like an empty one, which gives 0 and counts as success.
  if (text == nullptr) text = "";
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  // Covers the empty text and a bare "0x" alike; the number parsers are not called without digits.
  if (*digits == '\0') {
    std::memset(value, 0, size);
    return true;
  }
  // The parsers answer null when they reject the digits, which becomes false here.
  return (hex ? as_ParseHex(value, size, digits, sizeCode) : as_ParseDecimal(value, size, digits, sizeCode)) !=
         nullptr;
}

}  // namespace

// Overwrites the whole block, so it suits a new block or a full reset and not one whose settings
// must survive.
void as_InitConfigBlock(AsConfigBlock* block) {
  if (block == nullptr) return;
  // Fields not assigned below start as zero or empty text, so a new field needs a line here only
  // if its default differs.
  std::memset(block, 0, sizeof *block);
  AsConfigBlock& b = *block;
  b.commType = kCommTypeDf1;
  b.protocol = kProtocolAsa;
  SetPath(b.cnetPathText, b.cnetPath, "02 01 01 03", {0x02, 0x01, 0x01, 0x03});
  SetPath(b.dhpPathText, b.dhpPath, "00 00 01 03", {0x00, 0x00, 0x01, 0x03});
  SetPath(b.enetPathText, b.enetPath, "01 03", {0x01, 0x03});
  std::strcpy(b.cnetDriverName, "ZT_KTC-1");
  std::strcpy(b.enetDriverName, "TCP-1");
  std::strcpy(b.df1DriverName, "ZT_DF1-1");
  std::strcpy(b.dhpDriverName, "ZT_KT-1");
  std::strcpy(b.onetDriverName, "ZT_DF1-1");
  b.dtlStation = 1;
  b.df1Comm = 1;
  b.altMessageTimeOut = 32000;
  // The same value initializes g_defaultVerbose, so a reader sees the right default even before
  // anything has been published. Change both together.
  b.verbose = kVerboseSequentialIoi;
  b.waitDelay = 400;
  b.changeLogReadCount = 1;
  b.changeLogAllocation = 1000;
  b.revisionWarningCount = 1;
  std::strcpy(b.volCommSetup, "Tessar5550");
  b.messageTimeOut = 32000;
  b.connectionSize = 500;
  b.requestedPacketInterval = 8000000;
  b.debugMessageTimeOut = 32000;
  b.debugRequestedPacketInterval = 8000000;
  std::strcpy(b.pipeMachineName, ".");
  b.readExecRungThreshold = 50;
  b.logFileMaximumSize = 262144000;
  b.clearMemoryMessageTimeOut = 32000;
  b.transactionMessageTimeOut = 39000;
}

// Takes no lock itself. WithConfig and as_GetAdfDirectory hold the library data lock around the
// call, which also keeps two threads from running the first initialization at once.
AsConfigBlock* as_GetDefaultConfiguration() {
  if (!g_defaultBlockReady) {
    as_InitConfigBlock(&g_defaultBlock);
    g_defaultBlockReady = true;
  }
  return &g_defaultBlock;
}

// Copies the flags into an atomic so that they can be read without the lock. WithConfig calls this
// after its work and before releasing the lock. Relaxed order is enough because the word stands
// alone; readers must not infer from it that other fields have changed.
void as_PublishDefaultVerbose() { g_defaultVerbose.store(as_GetDefaultConfiguration()->verbose, std::memory_order_relaxed); }

WORD as_GetDefaultVerbose() { return g_defaultVerbose.load(std::memory_order_relaxed); }

void as_ResetDefaultConfiguration() {
  AsLockGuard lock;
  as_InitConfigBlock(&g_defaultBlock);
  g_defaultBlockReady = true;
  as_PublishDefaultVerbose();
  // Forgets the remembered directory too, so the next as_GetAdfDirectory call works it out from
  // the fresh block.
  g_adfDirectory.clear();
  g_adfDirectoryRead = false;
}

// Answers the full length even when the buffer got less, so a result of `size` or more means the
// text was cut. For "C:\adf" the directory is "C:\adf\": a 4-byte buffer receives "C:\" and the
// answer is 7. A null buffer just asks for the length, and 0 means no directory or no lock.
size_t as_GetAdfDirectory(char* buffer, size_t size) {
  AsLockGuard lock;
  if (!lock.Held()) return 0;
  // The directory is fixed by the first call. Later changes to the template path in the block do
  // not show until as_ResetDefaultConfiguration runs.
  if (!g_adfDirectoryRead) {
    const AsConfigBlock& block = *as_GetDefaultConfiguration();
    g_adfDirectory = block.adfPathSet != 0 ? block.adfTemplatePath : "";
    // The closing backslash lets callers append a file name directly; an empty directory stays
    // empty and does not become the root.
    if (!g_adfDirectory.empty() && g_adfDirectory.back() != '\\') g_adfDirectory += '\\';
    g_adfDirectoryRead = true;
  }
  if (buffer != nullptr && size != 0) {
    const size_t length = std::min(g_adfDirectory.size(), size - 1);
    g_adfDirectory.copy(buffer, length);
    buffer[length] = '\0';
  }
  return g_adfDirectory.size();
}

const AsOptionItem* as_GetOptionItemTable() { return kItems; }

const AsOptionItem* as_FindOptionItem(WORD item) {
  for (const AsOptionItem& row : kItems)
    if (row.item == item) return &row;
  return nullptr;
}

// Answers 0 when found and 0xFFFF for an unknown item, in which case the outputs are left
// untouched. Any output may be null.
WORD as_GetOptionItem(WORD item, char* sign, char* letter, const char** registryName, WORD* maxLength) {
  const AsOptionItem* row = as_FindOptionItem(item);
  if (row == nullptr) return 0xFFFF;
  if (sign != nullptr) *sign = row->sign;
  if (letter != nullptr) *letter = row->letter;
  if (registryName != nullptr) *registryName = row->registryName;
  if (maxLength != nullptr) *maxLength = row->maxLength;
  return 0;
}

// Parses into a local first, so a rejected text leaves the caller's value as it was. "0x1F" gives
// 31, and an empty text stores 0 and succeeds.
bool as_ParseConfigNumber(const char* text, DWORD* value) {
  DWORD parsed = 0;
  if (!ParseNumber(text, &parsed, sizeof parsed, 3)) return false;
  *value = parsed;
  return true;
}

// The local's size limits the result to two bytes; otherwise it follows the same rules as
// as_ParseConfigNumber.
bool as_ParseConfigNumber16(const char* text, WORD* value) {
  WORD parsed = 0;
  if (!ParseNumber(text, &parsed, sizeof parsed, 2)) return false;
  *value = parsed;
  return true;
}
