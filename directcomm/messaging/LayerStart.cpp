/*
 * Starts and stops the layer behind a nesting count and keeps its settings in one global, g_layer.
 * The first start resets the settings, overlays what the initialization record covers, chooses the
 * client library edition and loads the configuration, then sets up the driver table, attribute
 * library, packet log, thread slot and locks. The count becomes 1 only after these steps; a start
 * that fails earlier leaves it at 0. The last stop undoes the work, with awaited requests first
 * and the DTL diagnostics last.
 */
#include "messaging/LayerStart.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "attributes/TemplateStore.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigLoad.h"
#include "cip/LibraryStart.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "kpl/sys/process.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/tls.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStartSteps.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/BrowseTargets.h"
#include "transport/ChannelLocks.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlLibraryVersion.h"
#include "transport/EditionSelection.h"
#include "transport/EditionState.h"
#include "transport/MessageNotify.h"
#include "transport/OpenDrivers.h"

namespace {

constexpr size_t kApplicationNameMax = 127;
constexpr size_t kTextRoom = 2048;
constexpr size_t kPacketLogNameRoom = 128;
constexpr WORD kVerboseBit2000 = 0x2000;
constexpr DWORD kRealTimePriorityClass = 0x100;
constexpr DWORD kTestModeFakeDrivers = 1;

struct LayerState {
  std::atomic<LONG> count{0};
  // Owned by the layer: created in the first start, deleted in the last stop, and null when it
  // could not be created.
  TzASADiagnostics* packetLog = nullptr;
  std::atomic<bool> dtlInitialized{false};
  bool realTime = false;
  bool threadOptimization = true;
  bool threadOptimizationOption = true;  // the init record's option ("0" switches it off)
  DWORD testMode = 0;
  DWORD testDriverId = 0;
  DWORD editionMode = kEditionAutomatic;
  std::string applicationName;
  DWORD messageSlot = TLS_OUT_OF_INDEXES;  // each thread's message wait object
  CRITICAL_SECTION libraryLock{};          // guards the open-driver table
  bool libraryLockReady = false;
};

LayerState g_layer;

// The record's fields the layer keeps itself.
void KeepInitInfo(const InitInfoFields& fields) {
  // An uncovered field leaves the default that InitializeTzOnline set just before.
  if (fields.testMode) g_layer.testMode = *fields.testMode;
  // A covered name replaces the applicationName argument even when it is empty, which is how a
  // null pointer in the record decodes.
  if (fields.applicationName) g_layer.applicationName = fields.applicationName->substr(0, kApplicationNameMax);
  if (fields.testDriverId) g_layer.testDriverId = *fields.testDriverId;
  if (fields.editionMode) g_layer.editionMode = *fields.editionMode;
  if (fields.options && *fields.options != nullptr) {
    // The entry is picked by position and its item number is not looked at. Only the exact text
    // "0" switches the option off; "00" or an empty text leaves it on.
    for (const InitOptionValue& option : DecodeInitOptions(**fields.options))
      if (option.position == kThreadOptimizationPosition) g_layer.threadOptimizationOption = option.value != "0";
  }
}

// The edition of the client library by the record's mode; false for a mode that names no way to choose one.
bool ChooseEditionByMode(TzOnlineInitInfo* initInfo) {
  switch (g_layer.editionMode) {
    case kEditionClassic:
    case kEditionEnterprise:
      SelectEdition(g_layer.editionMode, false);
      return true;
    case kEditionAutomatic: {
      DWORD chosen = 0;
      SelectEditionAutomatically(&chosen);
      // The choice is reported back only if the caller's record reaches this field; writing to a
      // shorter one would hit memory outside it.
      if (initInfo != nullptr && InitRecordCovers(initInfo->size, offsetof(TzOnlineInitInfo, editionMode), sizeof(DWORD)))
        initInfo->editionMode = chosen;
      return true;
    }
    case kEditionFromXmlFile:
      // Needs the application name, so KeepInitInfo has to run before the edition is chosen.
      SelectEditionFromXml(g_layer.applicationName.c_str(), false);
      return true;
    default:
      return false;
  }
}

// A start that ends early leaves nothing of its own behind: the binding it chose is stopped again.
void AbandonStart(const char* reason, bool editionChosen) {
  as_OutputLineF("InitializeTzOnline() - the layer is not started: %s", reason);
  // An explicitly initialized edition was not chosen by this start and is left running. The count
  // is still 0 here, so the next InitializeTzOnline tries the full start again.
  if (editionChosen && !IsEditionExplicitlyInitialized()) ShutdownWrapperManager();
}

void ClearVerboseBit2000() {
  const WORD verbose = as_GetVerbose(nullptr);
  if ((verbose & kVerboseBit2000) == 0) return;
  char text[8];
  // The flags are set as hex text: 0x2041 becomes "0041". A WORD needs at most four digits, so the
  // buffer suffices.
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(verbose & ~kVerboseBit2000));
  as_SetVerbose(nullptr, text);
}

// The library versions and the load report into the packet log (and the versions to the DTL diagnostics).
void LogLibraryVersions(const std::string& wrapperText) {
  if (g_layer.packetLog == nullptr) return;
  std::string version;
  const HRESULT hr = GetDtlLibraryVersion(&version, nullptr);
  // An already initialized library counts as success here, so its version is logged too.
  if (SUCCEEDED(hr) || hr == TzE_DTL_ALREADYINIT) {
    g_layer.packetLog->WriteLine("", true);
    g_layer.packetLog->WriteLine(version.c_str(), true);
    LogDtlCall(version.c_str(), -1, 2);
    std::string staticVersion;
    if (SUCCEEDED(GetStaticDtlLibraryVersion(&staticVersion, nullptr))) {
      // Line breaks become blanks to keep the version on one log line.
      for (char& c : staticVersion)
        if (c == '\r' || c == '\n') c = ' ';
      const std::string line = " -- " + staticVersion;
      g_layer.packetLog->WriteLine(line.c_str(), true);
      LogDtlCall(line.c_str(), -1, 2);
    }
    g_layer.packetLog->WriteLine("", true);
  }
  g_layer.packetLog->WriteLine(wrapperText.c_str(), true);
}

void UninitDtlOnce() {
  // The flag makes a second call harmless, which UninitializeTzOnline relies on: it calls this at
  // two points.
  if (!g_layer.dtlInitialized) return;
  DtlUninit(0);
  LogDtlCall("DTL_UNINIT(DTL_SUCCESS)", -1, -1);
  g_layer.dtlInitialized = false;
}

}  // namespace

void InitializeTzOnline(const char* applicationName, TzOnlineInitInfo* initInfo, const char* logFolder) {
  // A nested start only counts; its name, record and log folder are ignored and the settings of
  // the first start stay.
  if (g_layer.count.load() != 0) {
    ++g_layer.count;
    return;
  }
  // The default template folder is looked for once in this start (here, and in the verification pass when
  // no folder is configured).
  const ApDefaultDirectoryScope oneLookForTheDefaultFolder;
  SetDefaultTemplatePath();
  if (!as_IsConfigurationLoaded()) as_SetLogFilePath(nullptr, "NOLOGFILE");
  // g_layer outlives a stop and KeepInitInfo sets covered fields only, so without this reset
  // values of an earlier start would carry over.
  g_layer.testMode = 0;
  g_layer.testDriverId = 0;
  g_layer.editionMode = kEditionAutomatic;
  g_layer.threadOptimizationOption = true;
  g_layer.applicationName = applicationName != nullptr ? std::string(applicationName).substr(0, kApplicationNameMax) : "";
  InitInfoFields fields;
  if (initInfo != nullptr) {
    fields = DecodeInitInfo(*initInfo);
    KeepInitInfo(fields);
    ApplyInitRecordSettings(*initInfo, fields);
  }
  if (!IsEditionExplicitlyInitialized() && !ChooseEditionByMode(initInfo)) {
    AbandonStart(EditionModeName(g_layer.editionMode), false);
    return;
  }
  if (fields.consoleWindow && *fields.consoleWindow == 1) as_DisableConsoleEcho();
  // Fetched now but written by LogLibraryVersions at the end, since the packet log does not exist
  // yet.
  const std::string wrapperText = GetWrapperManagerText();
  as_LoadProcessConfiguration(nullptr);
  ClearVerboseBit2000();
  ResetDriverTable();
  if (FAILED(GrowDriverTable())) {
    AbandonStart("the open-driver table cannot grow", true);
    return;
  }
  g_layer.dtlInitialized = false;
  g_layer.realTime = GetPriorityClass(GetCurrentProcess()) == kRealTimePriorityClass;
  // Real-time priority forces the optimization on, whatever the switch and the option say.
  // Otherwise both must allow it: an option of "0" turns it off at normal priority.
  g_layer.threadOptimization = g_layer.realTime || (ReadThreadOptimizationSwitch() && g_layer.threadOptimizationOption);
  std::string claName = g_layer.applicationName;
  // A given application name wins and is stored in the configuration; without one the configured
  // name is used. The result also names the DTL diagnostics below.
  if (!claName.empty()) {
    as_SetClaFileName(nullptr, claName.c_str());
  } else {
    char configured[kTextRoom] = {};
    as_GetClaFileName(nullptr, configured, sizeof configured);
    claName = configured;
  }
  if (logFolder != nullptr) {
    char directory[kTextRoom] = {};
    as_GetLogFilePath(nullptr, directory, sizeof directory);
    // The caller's folder replaces a configured path but does not turn logging on where the
    // configuration has it off.
    if (!as_IsNoLogFile(directory)) as_SetLogFilePath(nullptr, logFolder);
  }
  if (InitAttributeLibrary(claName.c_str()) != 0) {
    // Without its locks the layer would run unprotected.
    FreeDriverTable();
    AbandonStart("the library start failed", true);
    return;
  }
  g_layer.packetLog = nullptr;
  // A missing packet log does not stop the start; the pointer stays null and the code here tests
  // it before use.
  if (FAILED(CreateDiagnostics(nullptr, &g_layer.packetLog))) g_layer.packetLog = nullptr;
  if (fields.consoleWindow && *fields.consoleWindow == 1) as_DisableConsoleEcho();
  if (fields.usePing && *fields.usePing != 0) as_SetUsePing(nullptr, "1");
  g_layer.messageSlot = TlsAlloc();
  if (g_layer.messageSlot != TLS_OUT_OF_INDEXES) TlsSetValue(g_layer.messageSlot, nullptr);
  InitializeCriticalSection(&g_layer.libraryLock);
  g_layer.libraryLockReady = true;
  InitChannelLocks();
  // Set only now that the slot and the locks are prepared. What follows just reports and opens
  // diagnostics, and cannot undo the start.
  g_layer.count = 1;
  DumpRegistryKeyInUse();
  if (initInfo != nullptr) {
    char configured[kTextRoom] = {};
    as_GetVolCommSetup(nullptr, configured, sizeof configured);
    // The fields were decoded before the edition was chosen, so an automatic start is traced with
    // the requested mode 5, "Not Specified", not with the edition written back to the record.
    DumpInitInfo(fields, configured, CurrentEdition());
  }
  ReportWatchDogDisabled();
  ApplyCompressedStringDisplay();
  if (const DWORD mode = as_GetDtlDiagnostics(nullptr); mode != 0) {
    char directory[kTextRoom] = {};
    as_GetLogDirectory(directory, sizeof directory);
    OpenDtlDiagnostics(directory, claName, mode, g_layer.packetLog);
  }
  // Comes after OpenDtlDiagnostics because the version lines also go through LogDtlCall.
  LogLibraryVersions(wrapperText);
}

void UninitializeTzOnline() {
  const LONG count = g_layer.count.load();
  if (count == 0) return;
  if (count > 1) {
    --g_layer.count;
    return;
  }
  // Requests still awaited complete as cancelled and their notify threads end.
  StopMessageNotify();
  // Read up front, while the packet log and the attribute library still exist; the name is needed
  // for UninitAttributeLibrary near the end.
  char packetLogName[kPacketLogNameRoom] = {};
  size_t nameSize = sizeof packetLogName;
  as_GetPacketLogName(packetLogName, &nameSize);
  // The drivers are closed before the table that lists them is freed.
  CloseOpenDrivers(nullptr);
  FreeDriverTable();
  UpdateCachedTarget(nullptr, 0, "");
  DumpScoutlistChannels();
  ShutdownCLibraryWrapperManager();
  std::string editionText;
  if (!IsEditionExplicitlyInitialized()) {
    // The library is uninitialized before its binding is shut down, and the edition text is
    // fetched before that too, to be written to the packet log afterwards.
    UninitDtlOnce();
    if (!IsEditionFromInitInfo()) editionText = GetEditionConfigurationText() + "\n";
    ShutdownWrapperManager();
  }
  if (g_layer.packetLog != nullptr) {
    if (!editionText.empty()) g_layer.packetLog->WriteLine(editionText.c_str(), true);
    delete g_layer.packetLog;
    g_layer.packetLog = nullptr;
    // This file was opened with the packet log and stays open until the end of the stop, so it
    // must let go of the deleted log before later calls are logged.
    if (DtlDiagnosticsFile* file = GetDtlDiagnosticsFile()) file->DetachPacketLog();
  }
  if (g_layer.messageSlot != TLS_OUT_OF_INDEXES) {
    if (g_layer.testMode != kTestModeFakeDrivers) {
      // TlsGetValue sees the calling thread's value only, so this releases the event of the
      // stopping thread. It has to happen before TlsFree gives up the slot.
      if (auto* event = static_cast<MessageEvent*>(TlsGetValue(g_layer.messageSlot))) {
        ReleaseMessageEvent(event);
        TlsSetValue(g_layer.messageSlot, nullptr);
      }
    }
    TlsFree(g_layer.messageSlot);
  }
  g_layer.messageSlot = TLS_OUT_OF_INDEXES;
  // A returned size of 128 or more means the name did not fit, and null is passed instead.
  UninitAttributeLibrary(nameSize < sizeof packetLogName ? packetLogName : nullptr);
  if (g_layer.libraryLockReady) DeleteCriticalSection(&g_layer.libraryLock);
  g_layer.libraryLockReady = false;
  DeleteChannelLocks();
  // Does the work for an explicitly initialized edition, which skipped the branch above; otherwise
  // the flag is already cleared. It must precede CloseDtlDiagnostics, as it logs its call.
  UninitDtlOnce();
  g_layer.count = 0;
  CloseDtlDiagnostics();
}

LONG GetTzOnlineStartCount() { return g_layer.count.load(); }
// The pointer stays the layer's and is deleted by the last stop, so callers must not delete it or
// keep it beyond that.
TzASADiagnostics* GetDiagnostics() { return g_layer.packetLog; }
DWORD GetTzOnlineTestMode() { return g_layer.testMode; }
void ClearTzOnlineTestMode() { g_layer.testMode = 0; }
DWORD GetTzOnlineTestDriverId() { return g_layer.testDriverId; }
std::string GetTzOnlineApplicationName() { return g_layer.applicationName; }
bool IsTzOnlineRealTime() { return g_layer.realTime; }
bool IsThreadOptimizationOn() { return g_layer.threadOptimization; }
DWORD GetMessageEventSlot() { return g_layer.messageSlot; }

void EnterLayerLibraryLock() {
  // The flag guards against entering a critical section that is not initialized, as before the
  // first start.
  if (g_layer.libraryLockReady) EnterCriticalSection(&g_layer.libraryLock);
}

void LeaveLayerLibraryLock() {
  if (g_layer.libraryLockReady) LeaveCriticalSection(&g_layer.libraryLock);
}

void SetDtlInitialized(bool initialized) { g_layer.dtlInitialized = initialized; }
bool IsDtlInitialized() { return g_layer.dtlInitialized; }
