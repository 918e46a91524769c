// The DTL diagnostics: a record of the layer's own calls of the communication server's client library, written
// to the packet log and/or to a file of its own.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "kpl/base/errors.h"

class TzASADiagnostics;

class DtlDiagnosticsFile {
 public:
  // Mode bit 0: write to the packet log; bit 1: write to the own file, named after the CLA file name in the
  // log directory (falling back to a name with the process id when that file cannot be opened).
  DtlDiagnosticsFile(const std::string& logDirectory, const std::string& claFileName, TzASADiagnostics* packetLog,
                     DWORD mode);
  ~DtlDiagnosticsFile();
  DtlDiagnosticsFile(const DtlDiagnosticsFile&) = delete;
  DtlDiagnosticsFile& operator=(const DtlDiagnosticsFile&) = delete;

  // "ServicesOnlineDiagnostics" (any case): "NetwickDTLDiagnostics"; "TzOnlineServicesUnitTestManager" (any
  // case): empty, no file; any other name: name + "_NetwickDTLDiagnostics".
  static std::string FileBaseName(const std::string& claFileName);

  // One record: "%-68s  %s" of the text and the library's error text of the return value (-1: none).
  // Flags bit 0 writes it to the packet log ("<*>" before the text), bit 1 to the file.
  void WriteEntry(const char* text, int dtlResult, int flags);
  void DetachPacketLog() { packetLog_ = nullptr; }

  HRESULT Error() const { return error_; }
  const std::string& FilePath() const { return path_; }
  bool HasFile() const { return file_ != nullptr; }

 private:
  bool toPacketLog_;
  TzASADiagnostics* packetLog_;
  std::string path_;
  FILE* file_ = nullptr;
  HRESULT error_ = S_OK;
};

// The DTSA as the client library's accessors describe it: kind 110 a path DTSA, 111 a connection DTSA.
struct DtsaSummary {
  DWORD kind;
  DWORD driverId;
  DWORD pathLength;
  DWORD connectionId;
};

// The texts of a communication server target (each at most 511 characters; "unknown" when it cannot be read).
struct TargetTexts {
  std::string serverName = "unknown";
  std::string driverName = "unknown";
  std::string topPath = "unknown";
};

// The layer's DTL diagnostics file (created by the layer start when the configuration asks for it).
void OpenDtlDiagnostics(const std::string& logDirectory, const std::string& claFileName, DWORD mode,
                        TzASADiagnostics* packetLog = nullptr);
void CloseDtlDiagnostics();
DtlDiagnosticsFile* GetDtlDiagnosticsFile();

// One DTL call record in the layer's DTL diagnostics (nothing when there is none). A result of 181 also
// dumps the driver list.
void LogDtlCall(const char* text, int dtlResult, int flags);
// The record of a call that took a DTSA: the DTSA's text takes the place of the first "%s" of `format`.
void LogDtsa(const DtsaSummary* dtsa, const char* format, int dtlResult, int flags);
// The record of a call that took a target, then the target's server name, driver name and top path.
void LogTarget(const TargetTexts* target, const char* text, int dtlResult, int flags);

// A DTSA of the client library read through the DTSA accessors, and a target's texts through the forwarders.
DtsaSummary ReadDtsaSummary(const void* dtsa);
TargetTexts ReadTargetTexts(void* target);
// LogDtsa and LogTarget of a real DTSA and target.
void LogDtsaRecord(const void* dtsa, const char* format, int dtlResult, int flags);
void LogTargetRecord(void* target, const char* text, int dtlResult, int flags);
