/*
 * Writes diagnostic lines about DTL calls to a log file, to the trace output, or to both. One
 * process-wide DtlDiagnosticsFile, set by OpenDtlDiagnostics and dropped by CloseDtlDiagnostics,
 * holds the destinations. The record functions read a DTSA or target into plain structures, the
 * functions below them turn those into text, and the lines pass through LogDtlCall to WriteEntry.
 * Without an open object the lines are dropped.
 */
#include "messaging/DtlDiagnostics.h"

#include <memory>
#include <strings.h>

#include "cip/DateTimeText.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "cip/ProcessHelpers.h"
#include "cip/TextFormat.h"
#include "kpl/fs/crt.h"
#include "kpl/text/codepage.h"
#include "transport/DtlForwarders.h"
#include "transport/DtsaAccess.h"

namespace {

constexpr size_t kTargetTextChars = 511;
constexpr int kDtlResultNone = -1;
constexpr int kDtlSendFailed = 181;

// The pointer handed out by GetDtlDiagnosticsFile is valid only until the next open or close.
std::unique_ptr<DtlDiagnosticsFile> g_dtlFile;

// Mode "w" empties an existing file, so a log starts afresh each time it is opened.
FILE* OpenForWriting(const std::string& path) {
  return _wfopen(kpl::text::WideFromAnsi(path).c_str(), u"w");
}

constexpr uint32_t kErrorTextSize = 256;
constexpr size_t kTargetBufferSize = kTargetTextChars + 1;

// The client library's text for a return value (empty without a bound client library).
std::string DtlErrorText(int code) {
  char text[kErrorTextSize];
  DtlErrorString(static_cast<uint32_t>(code), text, sizeof text);
  // Ends the text even if the library filled the whole buffer.
  text[sizeof text - 1] = '\0';
  return text;
}

// A text of the target read through its forwarder; "unknown" when the library cannot give it.
std::string TargetText(uint32_t (*read)(void*, char*), void* target) {
  char text[kTargetBufferSize] = {};
  if (read(target, text) != 0) return "unknown";
  text[sizeof text - 1] = '\0';
  return text;
}

// The driver list written after a send that the server refused with 181; it needs the open-driver table.
void DumpDriverList() {}

std::string Bounded(const std::string& text) { return text.substr(0, kTargetTextChars); }

}  // namespace

// Bit 1 of mode turns on the packet log and bit 2 the file, so 3 asks for both. A file that is not
// wanted, or an empty base name, is no error; error_ is set only for a refused name or a failed
// open.
DtlDiagnosticsFile::DtlDiagnosticsFile(const std::string& logDirectory, const std::string& claFileName,
                                       TzASADiagnostics* packetLog, DWORD mode)
    : toPacketLog_((mode & 1) != 0), packetLog_(packetLog) {
  const std::string baseName = FileBaseName(claFileName);
  if ((mode & 2) == 0 || baseName.empty()) return;
  // The name comes from the configuration: only a plain file name stays inside the log directory.
  if (!as_IsPlainFileName(baseName.c_str())) {
    as_OutputLineF("DTL diagnostics file not opened: \"%s\" is not a plain file name", baseName.c_str());
    error_ = E_FAIL;
    return;
  }
  std::string directory = logDirectory;
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  path_ = directory + baseName + ".Log";
  file_ = OpenForWriting(path_);
  if (file_ == nullptr) {
    // Second attempt under a name that also carries the process id, padded to at least four
    // digits. Only if this fails too is the error set and the path cleared.
    path_ = FormatText("%s%s_%04u%s", directory.c_str(), baseName.c_str(),
                       static_cast<unsigned>(as_GetProcessIdText(nullptr, 0)), ".Log");
    file_ = OpenForWriting(path_);
  }
  if (file_ == nullptr) {
    error_ = E_FAIL;
    path_.clear();
    return;
  }
  std::fprintf(file_, "\nNetwick DTL Diagnostics File Opened on %s\n", as_GetDateTimeText().c_str());
  std::fflush(file_);
}

DtlDiagnosticsFile::~DtlDiagnosticsFile() {
  if (file_ != nullptr) std::fclose(file_);
}

// Compares without regard to case. An empty result means that no file is opened; a name such as
// "Abc" becomes "Abc_NetwickDTLDiagnostics", to which the constructor adds ".Log".
std::string DtlDiagnosticsFile::FileBaseName(const std::string& claFileName) {
  if (strcasecmp(claFileName.c_str(), "ServicesOnlineDiagnostics") == 0) return "NetwickDTLDiagnostics";
  if (strcasecmp(claFileName.c_str(), "TzOnlineServicesUnitTestManager") == 0) return {};
  return claFileName + "_NetwickDTLDiagnostics";
}

// A destination gets the entry only if it was set up at construction and its bit is set in flags:
// 1 for the packet log, 2 for the file. If neither applies, the function returns before taking the
// lock.
void DtlDiagnosticsFile::WriteEntry(const char* text, int dtlResult, int flags) {
  const bool toLog = toPacketLog_ && packetLog_ != nullptr && (flags & 1) != 0;
  const bool toFile = file_ != nullptr && (flags & 2) != 0;
  if (!toLog && !toFile) return;
  AsLockGuard lock(AsLockGuard::Which::LogFile);
  if (!lock.Held()) return;
  // The value -1 marks a line without a call result, so no error text is looked up for it.
  const std::string errorText = dtlResult == kDtlResultNone ? std::string() : DtlErrorText(dtlResult);
  const std::string entry = text != nullptr ? text : "";
  // The packet log writes what the trace output receives while it is open.
  if (toLog) as_OutputLineF("%-68s  %s", ("<*>" + entry).c_str(), errorText.c_str());
  if (toFile) {
    std::fprintf(file_, "%-68s  %s\n", entry.c_str(), errorText.c_str());
    // Flushed while the lock is still held, so each entry has left the stream buffer before
    // another one is written.
    std::fflush(file_);
  }
}

void OpenDtlDiagnostics(const std::string& logDirectory, const std::string& claFileName, DWORD mode,
                        TzASADiagnostics* packetLog) {
  g_dtlFile = std::make_unique<DtlDiagnosticsFile>(logDirectory, claFileName, packetLog, mode);
}

void CloseDtlDiagnostics() { g_dtlFile.reset(); }

DtlDiagnosticsFile* GetDtlDiagnosticsFile() { return g_dtlFile.get(); }

void LogDtlCall(const char* text, int dtlResult, int flags) {
  if (g_dtlFile) g_dtlFile->WriteEntry(text, dtlResult, flags);
  if (dtlResult == kDtlSendFailed) DumpDriverList();
}

namespace {

// Whether LogDtlCall does anything with a call of this result: its line is made only then (every request
// passes here, most of them without a DTL diagnostics file).
bool DtlCallLogged(int dtlResult) { return g_dtlFile != nullptr || dtlResult == kDtlSendFailed; }

}  // namespace

// Kind 110 is described by driver and path length, 111 by driver and connection; other kinds show
// only their number. A null dtsa counts as kind 0 and reads "DTSA Type Unk 0x00000000".
void LogDtsa(const DtsaSummary* dtsa, const char* format, int dtlResult, int flags) {
  if (!DtlCallLogged(dtlResult)) return;
  std::string description;
  const DWORD kind = dtsa != nullptr ? dtsa->kind : 0;
  if (kind == 110)
    description = FormatText("DTSA Path DID 0x%08x LEN 0x%08x", static_cast<unsigned>(dtsa->driverId),
                             static_cast<unsigned>(dtsa->pathLength));
  else if (kind == 111)
    description = FormatText("DTSA Conn DID 0x%08x CID 0x%08x", static_cast<unsigned>(dtsa->driverId),
                             static_cast<unsigned>(dtsa->connectionId));
  else
    description = FormatText("DTSA Type Unk 0x%08x", static_cast<unsigned>(kind));
  // The DTSA text is put in place of "%s"; the format is never given to printf.
  std::string text = format != nullptr ? format : "%s";
  // Only the first "%s" is replaced; a format without one is logged unchanged.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, description);
  LogDtlCall(text.c_str(), dtlResult, flags);
}

// The result goes with the first line only. The three target lines carry kDtlResultNone, so the
// error text is not repeated on them.
void LogTarget(const TargetTexts* target, const char* text, int dtlResult, int flags) {
  LogDtlCall(text, dtlResult, flags);
  if (target == nullptr || g_dtlFile == nullptr) return;
  LogDtlCall(("    Server Name : " + Bounded(target->serverName)).c_str(), kDtlResultNone, flags);
  LogDtlCall(("    Driver Name : " + Bounded(target->driverName)).c_str(), kDtlResultNone, flags);
  LogDtlCall(("    Sollenth Path: " + Bounded(target->topPath)).c_str(), kDtlResultNone, flags);
}

DtsaSummary ReadDtsaSummary(const void* dtsa) {
  DtsaSummary summary{GetDtsaType(dtsa), GetDtsaDriverId(dtsa), 0, GetDtsaConnectionId(dtsa)};
  DWORD length = 0;
  // Called with a null data pointer to obtain the length alone. For other kinds the path length
  // stays 0.
  if (summary.kind == dtl::kDtsaPath) GetDtsaPathData(dtsa, nullptr, &length);
  summary.pathLength = length;
  return summary;
}

// Each text is read on its own, so one that fails becomes "unknown" without affecting the other
// two.
TargetTexts ReadTargetTexts(void* target) {
  TargetTexts texts;
  texts.serverName = TargetText(DtlGetTargetSrvrName, target);
  texts.driverName = TargetText(DtlGetTargetDrvrName, target);
  texts.topPath = TargetText(DtlGetTargetTopPathString, target);
  return texts;
}

void LogDtsaRecord(const void* dtsa, const char* format, int dtlResult, int flags) {
  // Tested before the record is read, which spares the forwarder calls when nothing would be
  // logged. LogDtsa repeats the test because it can also be called directly.
  if (!DtlCallLogged(dtlResult)) return;
  const DtsaSummary summary = ReadDtsaSummary(dtsa);
  LogDtsa(&summary, format, dtlResult, flags);
}

void LogTargetRecord(void* target, const char* text, int dtlResult, int flags) {
  if (!DtlCallLogged(dtlResult)) return;
  // A null target is never passed to the forwarders; its text is still logged, without the three
  // target lines.
  if (target == nullptr) {
    LogTarget(nullptr, text, dtlResult, flags);
    return;
  }
  const TargetTexts texts = ReadTargetTexts(target);
  LogTarget(&texts, text, dtlResult, flags);
}
