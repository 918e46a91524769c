/*
 * Starts and stops two layered libraries by counting, with real work only at the first start and
 * the last stop. A successful as_InitLibrary also takes one request library start, and
 * as_ExitLibrary gives it back, so the request count is never below the attribute count when calls
 * are paired. Direct request starts can keep the lower layer running after the upper one has
 * ended. The counters are plain variables changed without a lock, so starts and stops must not run
 * at the same time.
 */
#include "cip/LibraryStart.h"

#include <cstdint>
#include <string>

#include "attributes/AttributeCodecBinding.h"
#include "attributes/ClassRegistry.h"
#include "attributes/KeptStart.h"
#include "attributes/TemplateStore.h"
#include "cip/AttributeCodec.h"
#include "cip/ConfigLoad.h"
#include "cip/ConfigRegistry.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "cip/ServiceTable.h"

namespace {

constexpr WORD kRefused = 0xFFFF;
constexpr size_t kLogNameMax = 127;

WORD g_attributeCount = 0;
WORD g_requestCount = 0;

const AsTypeSize kLibraryTypes[] = {
    {"TzUINT8", sizeof(uint8_t), 1},    {"TzINT8", sizeof(int8_t), 1},       {"TzUSINT", sizeof(BYTE), 1},
    {"TzSINT", sizeof(signed char), 1}, {"TzUINT16", sizeof(uint16_t), 2},   {"TzINT16", sizeof(int16_t), 2},
    {"TzUINT", sizeof(WORD), 2},        {"TzINT", sizeof(SHORT), 2},         {"TzUINT32", sizeof(uint32_t), 4},
    {"TzINT32", sizeof(int32_t), 4},    {"TzUDINT", sizeof(DWORD), 4},       {"TzDINT", sizeof(LONG), 4},
    {"TzUINT64", sizeof(uint64_t), 8},  {"TzINT64", sizeof(int64_t), 8},     {"TzULINT", sizeof(ULONGLONG), 8},
    {"TzLINT", sizeof(LONGLONG), 8},    {"TzUINTI64", sizeof(uint64_t), 8},  {"TzINTI64", sizeof(int64_t), 8},
    {"TzULINTI", sizeof(ULONGLONG), 8}, {"TzLINTI", sizeof(LONGLONG), 8},    {"TzACADDR", sizeof(DWORD), 4},
};

// The temporary log a start or stop opens when no packet log is open. Only the file it opened itself is
// deleted, and only when nothing followed the opening header.
class TemporaryLog {
 public:
  // `keepSink`: an installed sink is remembered and put back (start); otherwise it is dropped (stop).
  TemporaryLog(const char* name, const char* suffix, const char* fallback, bool keepSink) {
    // Read before the sink is touched, because Finish needs the original setting.
    echo_ = as_IsConsoleEchoOn() != 0;
    // With a packet log already open, active_ stays false and Finish leaves that log and its
    // output alone.
    if (as_IsPacketLogOpen()) return;
    active_ = true;
    if (as_HasOutputSink()) {
      as_GetOutputSink(&mode_, &sink_);
      hadSink_ = true;
      enabledSink_ = as_IsOutputEnabled() != 0;
      if (!keepSink) {
        as_ResetOutput();
        // Nothing is left for Finish to put back; hadSink_ and enabledSink_ still steer the echo
        // choice below.
        sink_ = nullptr;
      }
    }
    if (!hadSink_ || !keepSink) {
      as_SetPacketLogSink(1);
      if (!echo_ || (hadSink_ && !keepSink && !enabledSink_)) as_DisableConsoleEcho();
    }
    std::string logName = name != nullptr && name[0] != '\0' ? std::string(name) + suffix : std::string(fallback);
    // The cut comes after the suffix is added, so a name of 127 or more characters loses the
    // suffix.
    if (logName.size() > kLogNameMax) logName.resize(kLogNameMax);
    // The path is kept only when the open succeeds, so Finish cannot delete a file that this
    // object did not open.
    if (as_OpenPacketLogFile(logName.c_str()) == 0) path_ = as_GetPacketLogPath();
  }
  // Closes the log: deleted when empty, else (start only) the settings dump is added.
  void Finish(bool dumpSettings) {
    if (!active_) return;
    if (!path_.empty()) {
      // An unchanged write count marks the log as empty. It is closed before its file is removed.
      if (as_GetPacketLogWriteCount() == as_GetPacketLogLimit()) {
        as_ClosePacketLog();
        as_RemoveFileFromParts(path_.c_str(), nullptr, nullptr);
      } else if (dumpSettings) {
        as_DumpConfiguration(nullptr);
      }
    }
    as_ResetOutput();
    if (sink_ != nullptr) {
      as_SetOutputSinkWithEcho(mode_, sink_);
      if (!echo_) as_DisableConsoleEcho();
    }
    active_ = false;
  }

 private:
  bool active_ = false;
  bool echo_ = true;
  bool hadSink_ = false;
  bool enabledSink_ = false;
  WORD mode_ = 0;
  AsOutputSink sink_ = nullptr;
  std::string path_;
};

// The first start's work; on failure nothing of it stays.
WORD StartRequestLibrary() {
  DWORD lockTrace = 0;
  // Set before the locks exist, so tracing applies from their first use. A missing or zero
  // registry value turns it off.
  as_SetLockTracing(as_ReadRegistryNumber(kLockTraceValue, &lockTrace) && lockTrace != 0);
  if (as_CreateAsCs() != 0) return kRefused;
  if (as_CreateLfCs() != 0) {
    as_CloseAsCs();
    return kRefused;
  }
  // The status is the number of wrong sizes, so two mismatches answer 2. The service table is
  // built only when there are none.
  WORD status = as_CheckTypeSizes();
  if (status == 0 && as_BuildServiceTable() != 0) status = kRefused;
  if (status != 0) {
    as_OutputLineF("as_StartLibraryNested() - the library is not started (status 0x%04x)", status);
    as_FreeServiceTable();
    as_CloseLfCs();
    as_CloseAsCs();
  }
  return status;
}

}  // namespace

WORD as_CheckTypeSizes(const AsTypeSize* rows, size_t count) {
  // Without rows the passed count is ignored and replaced by the table's own.
  if (rows == nullptr) {
    rows = kLibraryTypes;
    count = sizeof kLibraryTypes / sizeof kLibraryTypes[0];
  }
  WORD errors = 0;
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].size == rows[i].required) continue;
    const std::string text = std::string("Error at ") + rows[i].name + " - ASLIB Typedef Size is " +
                             std::to_string(rows[i].size) + " but MUST be " + std::to_string(rows[i].required);
    as_Output(text.c_str());
    ++errors;
  }
  return errors;
}

WORD as_StartLibraryNested() {
  if (g_requestCount != 0) {
    ++g_requestCount;
    return 0;
  }
  const WORD status = StartRequestLibrary();
  // A failed start raises nothing: the layer must not run with locks that were never made.
  if (status == 0) g_requestCount = 1;
  return status;
}

WORD as_StopLibraryNested(const char* name) {
  if (g_requestCount == 0) return 0;
  if (g_requestCount > 1) {
    --g_requestCount;
    return 0;
  }
  TemporaryLog log(name, "AS", "AsDiagnostics", false);
  ap_ClearTemplateTable();
  as_ReleaseServiceTable();
  WORD answer = 0;
  // Read after both releases above, so what they free is not reported as left over.
  const AsMemoryCounters memory = as_GetMemoryCounters();
  if (memory.amount != 0) {
    as_OutputLine("");
    as_OutputLineF("Memory Allocation Count   (as_aloc_cnt) = %d", static_cast<int>(memory.allocations));
    as_OutputLineF("Memory Deallocation Count (as_free_cnt) = %d", static_cast<int>(memory.frees));
    as_OutputLineF("Amount not Deallocated    (asamount)    = %08x  (%d bytes)", static_cast<unsigned>(memory.amount),
                   static_cast<int>(memory.amount));
    as_OutputLineF("Maximum Amount Allocated  (asmaximum)   = %08x  (%d bytes)", static_cast<unsigned>(memory.maximum),
                   static_cast<int>(memory.maximum));
    as_OutputLine("");
    as_DebugStop(kStepShowCalls);
    answer = 1;
  }
  // Reported only; the answer depends on memory alone.
  if (memory.regCloseErrors != 0) {
    as_OutputLine("");
    as_OutputLineF("Error Count from RegCloseKey()  (as_RegCloseKeyErrors) = %d", static_cast<int>(memory.regCloseErrors));
    as_OutputLine("");
    as_DebugStop(kStepShowCalls);
  }
  log.Finish(false);
  // The locks go last, once the tables, the report and the log are finished with.
  as_CloseAsCs();
  as_CloseLfCs();
  g_requestCount = 0;
  return answer;
}

WORD as_InitLibrary(const char* name) {
  if (g_attributeCount != 0) {
    // Each further start also raises the request count, because as_ExitLibrary lowers both.
    const WORD status = as_StartLibraryNested();
    if (status == 0) ++g_attributeCount;
    return status;
  }
  TemporaryLog log(name, "OA", "OaDiagnostics", true);
  const WORD status = as_StartLibraryNested();
  if (status == 0) {
    // Runs only on a started request library; the codec is installed after the classes are
    // registered.
    oa_RegisterAndVerifyAtStart();
    cm_SetAttributeCodec(&oa_GetAttributeCodec());
  }
  log.Finish(true);
  if (status == 0) g_attributeCount = 1;
  return status;
}

WORD as_ExitLibrary(const char* name) {
  if (g_attributeCount == 0) return 0;
  // A request count of 1 means the stop below is the last one. With one direct start besides this
  // one the count is 2, so that stop only lowers it to 1 and the template table is not cleared.
  if (--g_attributeCount == 0) {
    // Only the stop that empties the template table keeps the start's rows (their blocks stay meanwhile).
    if (g_requestCount == 1)
      oa_PutStartAside();
    else
      oa_ForgetKeptStart();
    oa_ClearClassRegistry();
    cm_SetAttributeCodec(nullptr);
  }
  return as_StopLibraryNested(name);
}

WORD InitAttributeLibrary(const char* name) { return as_InitLibrary(name); }
WORD UninitAttributeLibrary(const char* name) { return as_ExitLibrary(name); }

WORD as_GetAttributeLibraryCount() { return g_attributeCount; }
WORD as_GetRequestLibraryCount() { return g_requestCount; }
