#include "PVComponents/TraceLog.h"

#include <cstdint>
#include <mutex>
#include <string>

int g_bDumpDebugData = 0;
int g_nDebugLogLevel = 1;
int g_bLogTiming = 0;
CString g_strDumpMessage;
CString g_strTimeLogMessage;
int g_nTimeLogDepth = 0;

namespace {
HANDLE g_hDumpFile = INVALID_HANDLE_VALUE;
HANDLE g_hTimeLogFile = INVALID_HANDLE_VALUE;
double g_dDumpStartTime = 0;

// Defined before the closer below, so it is destroyed after it.
std::recursive_mutex g_traceMutex;

// The folder of the trace files: HKLM "Software\Corvane Zovuvorire\Common" value "Path", then
// "\Components\" and the file name. A missing key or value leaves the folder part empty.
CString TraceFilePath(const WCHAR* fileName) {
  WCHAR folder[MAX_PATH + 1] = {0};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire\\Common", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = MAX_PATH * sizeof(WCHAR);
    if (RegQueryValueExW(key, u"Path", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      folder[0] = 0;
    folder[MAX_PATH] = 0;
    RegCloseKey(key);
  }
  CString path(folder);
  path += u"\\Components\\";
  path += fileName;
  return path;
}

HANDLE CreateTraceFile(const WCHAR* fileName) {
  if (fileName == nullptr) return INVALID_HANDLE_VALUE;
  CString path = TraceFilePath(fileName);
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The ctime text of the local time now, ending in its own line feed.
CString LocalTimeText() {
  __time64_t now = _time64(nullptr);
  const char* text = _ctime64(&now);
  return CString(text != nullptr ? text : "");
}

// Truncates at the current position and writes the line as UTF-16LE; write errors are ignored.
void WriteLine(HANDLE file, const CString& line) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(line.GetLength()) * 2);
  for (int i = 0; i < line.GetLength(); ++i) {
    char16_t unit = line[i];
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  SetEndOfFile(file);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
}  // namespace

CTraceLogLock::CTraceLogLock() { g_traceMutex.lock(); }
CTraceLogLock::~CTraceLogLock() { g_traceMutex.unlock(); }

// The wall clock alone: _ftime64 would read the time zone twice as well, which no caller uses, at every timing
// point whether a trace is written or not.
double GetCurrentTimeMs() {
  constexpr uint64_t kTicksPerMs = 10000;
  constexpr uint64_t kFileTimeToUnixEpochMs = 11644473600000ULL;  // 1601-01-01 to 1970-01-01
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(static_cast<int64_t>(ticks / kTicksPerMs - kFileTimeToUnixEpochMs));
}

int OpenDumpFile() {
  CTraceLogLock lock;
  if (!g_bDumpDebugData) return 0;
  if (g_hDumpFile == INVALID_HANDLE_VALUE) g_hDumpFile = CreateTraceFile(g_pszDumpFileName);
  if (g_hDumpFile == INVALID_HANDLE_VALUE) return 0;
  CString header;
  header.Format("Create Dump File: %s\r\n", static_cast<const WCHAR*>(LocalTimeText()));
  g_dDumpStartTime = GetCurrentTimeMs();
  WriteLine(g_hDumpFile, header);
  return 1;
}

void WriteDumpEntry(CString tag, int level) {
  CTraceLogLock lock;
  if (level > g_nDebugLogLevel || !g_bDumpDebugData) return;
  if (g_hDumpFile == INVALID_HANDLE_VALUE && !OpenDumpFile()) return;
  CString line;
  line.Format("%.3f %d %s - %s\r\n", (GetCurrentTimeMs() - g_dDumpStartTime) / 1000.0, level,
              static_cast<const WCHAR*>(tag), static_cast<const WCHAR*>(g_strDumpMessage));
  WriteLine(g_hDumpFile, line);
}

int OpenTimeLogFile() {
  CTraceLogLock lock;
  if (!g_bLogTiming) return 0;
  if (g_hTimeLogFile == INVALID_HANDLE_VALUE) g_hTimeLogFile = CreateTraceFile(g_pszTimeLogFileName);
  if (g_hTimeLogFile == INVALID_HANDLE_VALUE) return 0;
  CString header;
  header.Format("Create Time Log File: %s\r\n", static_cast<const WCHAR*>(LocalTimeText()));
  WriteLine(g_hTimeLogFile, header);
  return 1;
}

void WriteTimeLogEntry(CString tag, double start, double end) {
  CTraceLogLock lock;
  if (!g_bLogTiming) return;
  if (g_hTimeLogFile == INVALID_HANDLE_VALUE && !OpenTimeLogFile()) return;
  CString line;
  line.Format("%.3f %s - %s\r\n", (end - start) / 1000.0, static_cast<const WCHAR*>(tag),
              static_cast<const WCHAR*>(g_strTimeLogMessage));
  if (g_nTimeLogDepth < 0) g_nTimeLogDepth = 0;
  CString indented(u'\t', g_nTimeLogDepth);
  indented += line;
  WriteLine(g_hTimeLogFile, indented);
}

void CloseTraceLogFiles() {
  CTraceLogLock lock;
  for (HANDLE* file : {&g_hDumpFile, &g_hTimeLogFile}) {
    if (*file != INVALID_HANDLE_VALUE) CloseHandle(*file);
    *file = INVALID_HANDLE_VALUE;
  }
  g_dDumpStartTime = 0;
}

namespace {
// The files are closed when the deliverable unloads (or the process ends), so a later load starts a new run.
struct TraceLogCloser {
  ~TraceLogCloser() { CloseTraceLogFiles(); }
} g_traceLogCloser;
}  // namespace
