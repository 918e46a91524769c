// The settings dump: the configuration as trace lines.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/ConfigAccess.h"
#include "cip/ConfigLoad.h"
#include "cip/ConfigRegistry.h"
#include "cip/HexBytesOutput.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "cip/TextFormat.h"
#include "kpl/sys/process.h"

namespace {

// Prints the settings of one configuration block as aligned trace lines. as_DumpConfiguration
// takes the log file lock, gives up when nobody would receive the lines, and then copies the whole
// block once; the helpers above it print from that copy. The communication type comes first
// because it decides which driver, station and path lines follow, and the protocol selects between
// further variants. Registry keys, the stored command line and four registry switches are read
// directly and are not part of the copy.
constexpr WORD kBrowseTargetInvalid = 0xBAD1;
// Offset of the path text from the start of the stored bytes, so the four bytes of tag and size
// are included in it.
constexpr size_t kBrowseTargetPathText = 238;
// The df1Comm value for which the pipe machine name is printed as well.
constexpr WORD kPipeSimulatorPort = 9;

// The result points into the block passed in and lives only as long as that block. The default
// case also takes in the browse target and unknown types, so DumpCommType calls this only for
// types up to kCommTypeOnet.
const char* DriverName(const AsConfigBlock& b) {
  switch (b.commType) {
    case kCommTypeDf1: return b.df1DriverName;
    case kCommTypeCnet: return b.cnetDriverName;
    case kCommTypeDhp: return b.dhpDriverName;
    case kCommTypeEnet: return b.enetDriverName;
    default: return b.onetDriverName;
  }
}

// The path text and bytes of the communication type (null for the browse target).
const char* PathText(const AsConfigBlock& b, const AsConfigBytes** bytes) {
  switch (b.commType) {
    case kCommTypeDf1: *bytes = &b.df1Path; return b.df1PathText;
    case kCommTypeCnet: *bytes = &b.cnetPath; return b.cnetPathText;
    case kCommTypeDhp: *bytes = &b.dhpPath; return b.dhpPathText;
    case kCommTypeEnet: *bytes = &b.enetPath; return b.enetPathText;
    case kCommTypeOnet: *bytes = &b.onetPath; return b.onetPathText;
    // Both results are null here, so a caller must test the bytes pointer before it touches the
    // text.
    default: *bytes = nullptr; return nullptr;
  }
}

void DumpCommType(const AsConfigBlock& b) {
  const bool asa = b.protocol == kProtocolAsa;
  // Only the title is printed here, because as_DumpConfiguration follows with DumpBrowseTarget
  // under the same condition.
  if (asa && b.commType == kCommTypeScoutlist) {
    as_OutputLine("Comm Type           = SCOUTLIST");
    return;
  }
  // Indexed by the communication type, so the order must stay that of the kCommType constants, 0
  // to 5.
  static constexpr const char* kNames[] = {"DF1", "CNET", "DHP", "ENET", "ONET - Other Network Type", "SCOUTLIST"};
  as_OutputLineF("Comm Type           = %s", b.commType <= kCommTypeScoutlist ? kNames[b.commType] : "Unknown");
  if (b.commType > kCommTypeScoutlist) return;
  const bool serialOrDhp = b.commType == kCommTypeDf1 || b.commType == kCommTypeDhp;
  // The name is padded to 20 columns to line up with the fixed titles. The asterisk refers to the
  // port mapping note that as_DumpConfiguration prints near its end.
  if (b.commType <= kCommTypeOnet)
    as_OutputLineF("%-20s= %s", serialOrDhp && !asa ? "*Driver Name" : "Driver Name", DriverName(b));
  // A browse target reaches this point only under a protocol other than ASA.
  if (serialOrDhp || b.commType == kCommTypeScoutlist) {
    // The station is shown in octal: a stored 8 appears as 10.
    as_OutputLineF("Station             = %02o", b.dtlStation);
    as_OutputLineF("PushWheel           = %d", b.df1Comm);
    if (b.df1Comm == kPipeSimulatorPort)
      as_OutputLineF("Pipe Machine Name   = %s",
                     std::strcmp(b.pipeMachineName, ".") == 0 ? "Local Machine" : b.pipeMachineName);
  }
  const AsConfigBytes* bytes = nullptr;
  const char* text = PathText(b, &bytes);
  // A path with no bytes prints nothing, and the null test covers the browse target. For the bytes
  // 02 01 01 03 the count shown is 4.
  if (bytes != nullptr && bytes->count != 0) {
    as_OutputHexBytes(bytes->bytes, bytes->count);
    as_OutputLocked(FormatText(" <- HEX Path %d bytes", bytes->count).c_str());
    as_OutputLineF("%s  <- ASCII Path", text);
  }
}

// The browse target's path text when the data is a well-formed target record, else its first bytes.
void DumpBrowseTarget(const AsConfigBlock& b) {
  const AsConfigBytes& data = b.scoutlistData;
  // The count is a 16-bit word and could exceed the 510-byte array, so it is limited before the
  // bytes are read.
  const size_t length = std::min<size_t>(data.count, sizeof data.bytes);
  // A target record: a tag, the size of what follows, then the record.
  ByteReader record(data.bytes, length);
  WORD tag = 0, size = 0;
  // The size counts what follows the four header bytes: 300 stored bytes need a size of 296. Data
  // that fails a test here is shown as hexadecimal bytes instead.
  if (record.U16(tag) && record.U16(size) && tag != kBrowseTargetInvalid && record.Remaining() == size) {
    std::string text;
    bool printable = true;
    // The text ends at a zero byte or at the end of the data. A byte of 0x80 or above stops the
    // loop with printable false, which discards the text and falls through to the hexadecimal
    // form.
    for (size_t i = kBrowseTargetPathText; i < length && data.bytes[i] != 0 && printable; ++i) {
      printable = data.bytes[i] < 0x80;
      text += static_cast<char>(data.bytes[i]);
    }
    if (printable) {
      as_OutputLine(("Scoutlist Sollenth Path  = " + text).c_str());
      return;
    }
  }
  // The bracket holds the full length although at most 16 bytes are listed: 300 bytes give [300]
  // and the first 16 pairs.
  std::string line = FormatText("Scoutlist Data          = [%d] -", static_cast<int>(length));
  for (size_t i = 0; i < length && i < 16; ++i) line += FormatText(" %02x", data.bytes[i]);
  as_OutputLine(line.c_str());
}

void DumpRegistrySwitch(const char* valueName, const char* title) {
  DWORD value = 0;
  // A value that cannot be read prints no line, which keeps it distinct from a stored 0, shown as
  // DISABLED.
  if (!as_ReadRegistryNumber(valueName, &value)) return;
  as_OutputLine("");
  as_OutputLine((std::string(title) + (value != 0 ? "ENABLED" : "DISABLED")).c_str());
}

// True when no line of the dump would be kept or shown: no sink, or the packet log's writer with neither a
// log file open nor the console echo. Every start of the layer dumps its settings, and the dump reads several
// registry values for its lines.
bool DumpReachesNoOne() {
  if (as_IsOutputEnabled() == 0) return true;
  WORD mode = 0;
  AsOutputSink sink = nullptr;
  as_GetOutputSink(&mode, &sink);
  // A sink other than the packet log's writer counts as a receiver without further tests.
  return sink == &as_PacketLogWriter && as_IsConsoleEchoOn() == 0 && as_IsPacketLogOpen() == 0;
}

}  // namespace

// The log file lock is held until return. With a null block the library data lock is taken inside
// it for the copy, so code that needs both locks must keep this order to avoid a deadlock.
void as_DumpConfiguration(AsConfigBlock* block) {
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  if (!logFileLock.Held() || DumpReachesNoOne()) return;
  // The copy makes all block lines describe one state, and the library data lock is not held while
  // they are written. It puts about 13 KB on the stack.
  const AsConfigBlock b = WithConfig(block, [](AsConfigBlock& source) { return source; });
  const bool asa = b.protocol == kProtocolAsa;
  const bool pccc = b.protocol == kProtocolPccc || b.protocol == kProtocolPcccNoFrag;

  DumpCommType(b);
  // For these networks df1Comm is shown as a slot number; DumpCommType shows the same field as
  // PushWheel for DF1 and DHP.
  if (pccc && (b.commType == kCommTypeCnet || b.commType == kCommTypeEnet || b.commType == kCommTypeOnet))
    as_OutputLineF("Virtual Slot Number = %d", b.df1Comm);
  if (asa && b.commType == kCommTypeScoutlist) DumpBrowseTarget(b);
  as_OutputLineF("Network Protocol    = %s", b.protocol == kProtocolPccc         ? "PCCC"
                                             : b.protocol == kProtocolPcccNoFrag ? "PCCC - No Fragmentation"
                                             : asa                               ? "ASA"
                                                                                 : "Invalid!");
  // The set flag decides, not the text, just as in as_GetClaFileName.
  if (b.claNameSet != 0) as_OutputLineF("File Name           = %s", b.claFileName);
  as_OutputLineF("Wait Delay          = %lu", static_cast<unsigned long>(b.waitDelay));
  if (b.adfPathSet != 0) as_OutputLineF("ADF Template Path   = %s", b.adfTemplatePath);
  if (b.logPathSet != 0) as_OutputLineF("Log File Path       = %s", b.logFilePath);
  as_OutputLineF("Message Time Out    = %d", static_cast<int>(b.messageTimeOut));
  as_OutputLineF("Time Out Multiplier = %d", static_cast<int>(b.timeOutMultiplier));
  as_OutputLineF("RPI                 = %d", static_cast<int>(b.requestedPacketInterval));
  // The same choice as as_GetEffectiveConnectionSize, made on the copy: an override other than 0
  // wins.
  as_OutputLineF("Connection Size     = %d",
                 static_cast<int>(b.connectionSizeOverride != 0 ? b.connectionSizeOverride : b.connectionSize));
  as_OutputLineF("Clear Memory MTO    = %d", static_cast<int>(b.clearMemoryMessageTimeOut));
  as_OutputLineF("Transaction MTO     = %d", static_cast<int>(b.transactionMessageTimeOut));
  // Asked once, so that the override lines and the closing line agree.
  const bool debugger = IsDebuggerPresent() != FALSE;
  if (debugger) {
    static constexpr const char* kOverrides[] = {"  (none)", "  (only message timeout)", "  (only connection timeout)",
                                                 "  (both)"};
    // Bit 0 overrides the message time-out, bit 1 the connection time-out. The mask keeps the
    // index within the four texts: a value of 5 prints as 5 with "only message timeout".
    as_OutputLineF("Debug Override      = %d%s", static_cast<int>(b.debugOverride), kOverrides[b.debugOverride & 3]);
    if ((b.debugOverride & 0x1) != 0)
      as_OutputLineF("Debug Msg Time Out  = %d", static_cast<int>(b.debugMessageTimeOut));
    if ((b.debugOverride & 0x2) != 0) {
      as_OutputLineF("Debug Time Out Mult = %d", static_cast<int>(b.debugTimeOutMultiplier));
      as_OutputLineF("Debug RPI           = %d", static_cast<int>(b.debugRequestedPacketInterval));
    }
  }
  // The change log settings appear only when at least one of these three switches was given.
  if (as_IsSwitchGiven('-', 'c') || as_IsSwitchGiven('-', 'l') || as_IsSwitchGiven('-', 's')) {
    as_OutputLine("");
    as_OutputLineF("Starting Record     = %d", b.changeLogStartRecord);
    as_OutputLineF("Number to Read      = %d", b.changeLogReadCount);
    as_OutputLineF("Change Log Size     = %d", static_cast<int>(b.changeLogAllocation));
  }
  as_OutputLineF("Log File Max Size   = %d", static_cast<int>(b.logFileMaximumSize));
  char text[kConfigPathTextSize];
  as_GetRegistryHive(text, sizeof text, nullptr);
  as_OutputLineF("Registry Key Hive   = %s", text);
  as_GetTopLevelKey(text, sizeof text);
  as_OutputLineF("Top-Level Reg Key   = %s", text);
  as_GetSecondLevelKey(text, sizeof text);
  as_OutputLineF("Second-Level Key    = %s", text);
  if (b.verbose != 0)
    as_OutputLineF("Verbose             = %04x%s", b.verbose,
                   (b.verbose & kVerboseSequentialIoi) != 0 ? " - Sequential IOI" : "");
  DWORD size = sizeof text;
  std::vector<std::string> stored;
  // Only the status of this read matters; the line is built from the stored arguments, not from
  // the text buffer.
  if (as_ReadRegistryValue(kCommandLineValue, text, &size) == 0 && as_GetStoredCommandLine(&stored)) {
    std::string line = "Command Line        = ";
    for (const std::string& argument : stored) line += argument + " ";
    if (stored.empty()) line += "<empty>";
    as_OutputLine(line.c_str());
  }
  static constexpr const char* kDiagnostics[] = {"Disabled", "Log File only", "Diagnostics File only",
                                                 "Log File and Diagnostics File"};
  // The number is printed whole, but only its low two bits choose the description.
  as_OutputLineF("Netwick DTL Diag     = %d  (%s)", static_cast<int>(b.dtlDiagnostics),
                 kDiagnostics[b.dtlDiagnostics & 3]);
  if (pccc && (b.commType == kCommTypeDf1 || b.commType == kCommTypeDhp))
    as_OutputLine("(*) See Port Mapping for Driver Name");
  // These four switches come from the registry at the time of the dump, so they can differ from
  // what the process read earlier.
  DumpRegistrySwitch(kThreadOptimizationValue, "TzOnline Thread Optimization ");
  DumpRegistrySwitch(kLockTraceValue, "AS/TzOnline Txq00028596 Verbose ");
  DumpRegistrySwitch(kUnicodeDisplayStyleValue, "TzDataType Unicode Display Style ");
  DumpRegistrySwitch(kConnectionWatchDogValue, "ASAPacketServer Connection Watch Dog ");
  as_OutputLine("");
  as_OutputLine(debugger ? "Debugging Application IS Present" : "Debugging Application NOT Present");
}
