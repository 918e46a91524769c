#include "messaging/LayerStart.h"

#include <atomic>

#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/DtlDiagnostics.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/tls.h"
#include "transport/MessageNotify.h"

namespace {

struct LayerState {
  std::atomic<LONG> count{0};
  TzASADiagnostics* packetLog = nullptr;
  std::atomic<bool> dtlInitialized{false};
  bool realTime = false;
  bool threadOptimization = true;
  bool threadOptimizationOption = true;  // the init record's option ("0" switches it off)
  DWORD testMode = 0;
  DWORD testDriverId = 0;
  DWORD editionMode = kEditionAutomatic;
  DWORD currentEdition = kEditionNotInstalled;
  std::string applicationName;
  DWORD messageSlot = TLS_OUT_OF_INDEXES;  // each thread's message wait object
  CRITICAL_SECTION libraryLock{};          // guards the open-driver table
  bool libraryLockReady = false;
};

LayerState g_layer;

bool IsKnownEditionMode(DWORD mode) {
  return mode == kEditionClassic || mode == kEditionEnterprise || mode == kEditionAutomatic ||
         mode == kEditionFromXmlFile;
}

// The record's fields that the layer keeps itself. Registry keys, the registry hive, the class revision list,
// the object set and the option setters of positions 1-22 go to the configuration block and the class
// revision table, which are not part of this build.
void ApplyInitInfo(const InitInfoFields& fields) {
  if (fields.testMode) g_layer.testMode = *fields.testMode;
  if (fields.applicationName) g_layer.applicationName = *fields.applicationName;
  if (fields.testDriverId) g_layer.testDriverId = *fields.testDriverId;
  if (fields.editionMode) g_layer.editionMode = *fields.editionMode;
  if (fields.options && *fields.options != nullptr) {
    for (const InitOptionValue& option : DecodeInitOptions(**fields.options))
      if (option.position == kThreadOptimizationPosition) g_layer.threadOptimizationOption = option.value != "0";
  }
}

// The registry switch of thread optimization; a missing value means on.
bool ReadThreadOptimizationSwitch() { return true; }

}  // namespace

void InitializeTzOnline(const char* applicationName, TzOnlineInitInfo* initInfo, const char*) {
  if (g_layer.count.load() != 0) {
    ++g_layer.count;
    return;
  }
  // Pending: the default template folder and "NOLOGFILE" on a configuration never loaded (configuration block).
  g_layer.testMode = 0;
  g_layer.testDriverId = 0;
  g_layer.editionMode = kEditionAutomatic;
  g_layer.threadOptimizationOption = true;
  g_layer.applicationName.clear();
  InitInfoFields fields;
  if (initInfo != nullptr) {
    fields = DecodeInitInfo(*initInfo);
    ApplyInitInfo(fields);
  }
  // Edition choice and client library binding (pending): the modes 1, 2, 5 and 6 go on without a client library
  // (its forwarders answer "not loaded"); any other mode ends the start here with the count at 0.
  if (!IsKnownEditionMode(g_layer.editionMode)) return;
  // Pending, in this order: the wrapper manager's load report, loading the configuration, clearing verbose bit
  // 0x2000, the open-driver table (whose failure would end the start here).
  g_layer.dtlInitialized = false;
  // Real-time processes always optimize threads; otherwise both the registry switch and the record's option
  // must allow it. (Pending: the process priority class; until it can be asked the process is not real-time.)
  g_layer.realTime = false;
  g_layer.threadOptimization = ReadThreadOptimizationSwitch() && g_layer.threadOptimizationOption;
  // Pending: the application name as the configuration's CLA file name, the log folder argument.
  (void)applicationName;
  // The attribute library start (its first step creates the two library locks; the class registration and
  // template checks are pending).
  as_CreateAsCs();
  as_CreateLfCs();
  // Pending: the packet log, the record's console and ping switches.
  g_layer.messageSlot = TlsAlloc();
  if (g_layer.messageSlot != TLS_OUT_OF_INDEXES) TlsSetValue(g_layer.messageSlot, nullptr);
  InitializeCriticalSection(&g_layer.libraryLock);
  g_layer.libraryLockReady = true;
  // Pending: the channel locks and the event pool lock.
  g_layer.count = 1;
  if (initInfo != nullptr) DumpInitInfo(fields, std::string(), g_layer.currentEdition);
  // Pending: the watch-dog and compressed-string switches; the DTL diagnostics file (OpenDtlDiagnostics with
  // the configured log directory, CLA file name and DTL diagnostics mode) and the library versions.
}

void UninitializeTzOnline() {
  const LONG count = g_layer.count.load();
  if (count == 0) return;
  if (count > 1) {
    --g_layer.count;
    return;
  }
  // Pending, in this order: the packet log name, closing the open drivers and freeing the driver table, the
  // browse target cache, the browse channels, the client library wrappers and the DTL stop, the edition text,
  // the packet log, and the release of the calling thread's message wait object.
  // Requests still awaited complete as cancelled and their notify threads end.
  StopMessageNotify();
  if (g_layer.messageSlot != TLS_OUT_OF_INDEXES) TlsFree(g_layer.messageSlot);
  g_layer.messageSlot = TLS_OUT_OF_INDEXES;
  // The attribute library stop: closes the two library locks.
  as_CloseAsCs();
  as_CloseLfCs();
  if (g_layer.libraryLockReady) DeleteCriticalSection(&g_layer.libraryLock);
  g_layer.libraryLockReady = false;
  // Pending: the channel locks, the DTL stop of an explicit edition.
  g_layer.count = 0;
  CloseDtlDiagnostics();
}

LONG GetTzOnlineStartCount() { return g_layer.count.load(); }
TzASADiagnostics* GetDiagnostics() { return g_layer.packetLog; }
DWORD GetTzOnlineTestMode() { return g_layer.testMode; }
DWORD GetTzOnlineTestDriverId() { return g_layer.testDriverId; }
std::string GetTzOnlineApplicationName() { return g_layer.applicationName; }
bool IsTzOnlineRealTime() { return g_layer.realTime; }
bool IsThreadOptimizationOn() { return g_layer.threadOptimization; }
DWORD GetMessageEventSlot() { return g_layer.messageSlot; }

void EnterLayerLibraryLock() {
  if (g_layer.libraryLockReady) EnterCriticalSection(&g_layer.libraryLock);
}

void LeaveLayerLibraryLock() {
  if (g_layer.libraryLockReady) LeaveCriticalSection(&g_layer.libraryLock);
}

void SetDtlInitialized(bool initialized) { g_layer.dtlInitialized = initialized; }
bool IsDtlInitialized() { return g_layer.dtlInitialized; }
