// The packet log file: open, write (with rewinding), close, and the log directory.
#include "cip/PacketLog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cip/ConfigBlock.h"
#include "cip/ConfigLoad.h"
#include "cip/DateTimeText.h"
#include "cip/Locks.h"
#include "cip/ProcessHelpers.h"
#include "cip/TextFormat.h"
#include "kpl/base/errors.h"
#include "kpl/fs/crt.h"
#include "kpl/fs/files.h"
#include "kpl/fs/shell.h"
#include "kpl/text/codepage.h"

namespace {

constexpr const char* kLogExtension = ".Log";
constexpr const char* kLogFolder = "Corvane Zovuvorire\\Marrowgate\\Tessar Designer\\Logs\\";
constexpr size_t kPacketLogLogNameMax = 79;
constexpr size_t kLogDirectorySize = 2048;
constexpr size_t kJoinedPathSize = 1024;

// State of the one packet log. A null file means closed, and the other members may still hold
// values of the last log then.
struct PacketLogState {
  FILE* file = nullptr;
  std::string name;
  std::string path;  // the file actually opened (the name may have fallen back to one with the process id)
  // Bytes written since the file was opened or last rewound, not the size of the file.
  DWORD writeCount = 0;
  DWORD previousCount = 0;
  DWORD headerCount = 0;
  bool rewound = false;
  bool echo = true;
  // Tells a maximum that was read as 0, which turns rewinding off, from one not read yet.
  bool maximumRead = false;
  DWORD maximum = 0;
};

PacketLogState g_log;

// Cuts the text to what fits and terminates it: 10 characters into a buffer of 8 leave 7 and the
// zero.
void PacketLogCopyOut(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t length = std::min(text.size(), size - 1);
  text.copy(buffer, length);
  buffer[length] = '\0';
}

// True for a directory of that name as well, since only the presence of attributes is tested.
bool Exists(const std::string& path) {
  return GetFileAttributesW(kpl::text::WideFromAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Remove(const std::string& path) { return DeleteFileW(kpl::text::WideFromAnsi(path).c_str()) != FALSE; }

// The log name becomes part of a path: it must be a plain file name.
bool IsPlainFileName(const char* name) {
  if (name == nullptr || *name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || std::strchr("\\/:*?\"<>|", *p) != nullptr) return false;
  return true;
}

// Writes to the console (when echo is on) and to the file (counting the bytes).
void Emit(std::string_view text) {
  if (text.empty()) return;
  // The precision bounds the output, because a view into a longer text does not end with a zero.
  if (g_log.echo) as_ConsolePrintf("%.*s", static_cast<int>(text.size()), text.data());
  if (g_log.file != nullptr)
    g_log.writeCount += static_cast<DWORD>(std::fwrite(text.data(), 1, text.size(), g_log.file));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// At the start of a request entry: once the file has grown past the maximum, writing goes on from its start.
void RewindCheck(DWORD maximum) {
  // Both bounds must be reached: with a maximum of 100000 the rewind still waits for 262145 bytes.
  if (g_log.writeCount < kPacketLogRewindFloor || g_log.writeCount < maximum) return;
  g_log.previousCount = 0;
  // The position has to be taken before the seek, which moves it to 0.
  const std::string position = FormatText("at position %ld", std::ftell(g_log.file));
  std::fseek(g_log.file, 0, SEEK_SET);
  g_log.rewound = true;
  // Zeroed before the texts below, so that they count towards the new round. as_OutputLine can
  // lead back into as_PacketLogWriter, and a nested check then finds the count under the floor.
  g_log.writeCount = 0;
  Emit(FormatText("\nASA Packet Log File REWOUND %s on %s", position.c_str(), as_GetDateTimeText().c_str()));
  as_OutputLine("");
  as_DumpConfiguration(nullptr);
  as_OutputLine("These original settings may have changed!");
  as_OutputLine("");
}

}  // namespace

size_t as_GetDefaultLogFolder(char* buffer, size_t size) {
  WCHAR folder[MAX_PATH] = {};
  std::string path;
  if (SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK) {
    path = kpl::text::AnsiFromWide(folder);
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += kLogFolder;
  }
  PacketLogCopyOut(path, buffer, size);
  // The full length, even when the buffer took only part of the path; 0 when the folder was not
  // found.
  return path.size();
}

size_t as_GetLogDirectory(char* buffer, size_t size) {
  char configured[kConfigDirectorySize] = {};
  as_GetLogFilePath(nullptr, configured, sizeof configured);
  std::string directory = configured;
  // This comparison is case-sensitive, unlike the one for "NOLOGFILE".
  if (directory == "DEFAULTLOGFILE") {
    char folder[kLogDirectorySize] = {};
    as_GetDefaultLogFolder(folder, sizeof folder);
    directory = folder;
  } else if (!directory.empty() && !as_IsNoLogFile(directory.c_str()) && directory.back() != '\\') {
    directory += '\\';
  }
  PacketLogCopyOut(directory, buffer, size);
  return directory.size();
}

WORD as_IsNoLogFile(const char* text) {
  if (text == nullptr) return 0;
  // The scan is bounded, so a text without a terminator in its first 2048 bytes answers 0 instead
  // of being read further.
  size_t length = strnlen(text, kLogDirectorySize);
  if (length >= kLogDirectorySize) return 0;
  if (length > 0 && text[length - 1] == '\\') --length;
  return length == 9 && strncasecmp(text, "NOLOGFILE", 9) == 0 ? 1 : 0;
}

const char* as_GetLogExtension() { return kLogExtension; }

WORD as_OpenPacketLogFile(const char* name) {
  char directory[kLogDirectorySize] = {};
  as_GetLogDirectory(directory, sizeof directory);
  if (as_IsNoLogFile(directory)) return 0xFFFF;
  if (!IsPlainFileName(name)) {
    as_OutputLineF("Invalid Log File Name %s!", name != nullptr ? name : "<null>");
    return 0xFFFF;
  }
  // With an empty directory the path is just the name, which the system resolves against the
  // current directory.
  std::string path = std::string(directory) + name;
  // An open file is never replaced (deleting it would lose what it holds).
  if (g_log.file != nullptr) {
    as_OutputLineF("File %s already opened.", (path + kLogExtension).c_str());
    return 0xFFFF;
  }
  if (Exists(path + kLogExtension)) {
    Remove(path + kLogExtension);
    // Whether the file is still there decides, not the result of the delete. If it is, the process
    // id goes into the name: "Trace" with process 1234 becomes "Trace1234.Log", and a leftover
    // file of that name is deleted too.
    if (Exists(path + kLogExtension)) {
      char processId[16];
      as_GetProcessIdText(processId, sizeof processId);
      path += processId;
      Remove(path + kLogExtension);
    }
  }
  const std::string fileName = path + kLogExtension;
  // _SH_DENYNO lets other programs open the log while it is being written.
  FILE* file = _fsopen(fileName.c_str(), "w", _SH_DENYNO);
  if (file == nullptr) {
    as_OutputLineF("Cannot open file %s.", fileName.c_str());
    return 0xFFFF;
  }
  // The file and the zero count must be set before the header goes out, as Emit writes to this
  // file and adds to this count; headerCount is then taken from it.
  g_log.file = file;
  g_log.name = std::string(name).substr(0, kPacketLogLogNameMax);
  g_log.path = fileName;
  g_log.writeCount = 0;
  Emit(FormatText("\nASA Packet Log File Opened on %s", as_GetDateTimeText().c_str()));
  Emit("\n");
  g_log.headerCount = g_log.writeCount;
  g_log.previousCount = 0;
  g_log.rewound = false;
  std::fflush(file);
  return 0;
}

// Turns one trace text into file lines. A leading "\r\n" is taken off and written as a single "\n"
// before the text, so a line is ended by the text that follows it. For example, "\r\nab\r\ncd"
// comes out as "\nab\ncd". A bare "\r\n" gives just "\n".
void as_PacketLogWriter(const char* text) {
  if (text == nullptr) return;
  std::string_view rest(text);
  const bool carriageReturn = StartsWith(rest, "\r");
  if (carriageReturn) rest.remove_prefix(1);
  const bool lineFeed = StartsWith(rest, "\n");
  if (lineFeed) rest.remove_prefix(1);
  const bool newLine = carriageReturn && lineFeed;
  if (rest.empty()) {
    if (newLine) Emit("\n");
  } else {
    // The configured maximum is read once and then kept; as_ResetPacketLog makes the next text
    // read it again.
    if (!g_log.maximumRead) {
      g_log.maximum = as_GetLogFileMaximumSize(nullptr);
      g_log.maximumRead = true;
    }
    if (g_log.file != nullptr && g_log.maximum != 0 &&
        (StartsWith(rest, "ASA Connected Command:") || StartsWith(rest, "\nMessage transmitted:")))
      RewindCheck(g_log.maximum);
    // Every "\r" (with a "\n" after it) ends a piece, which is written on a new line.
    for (size_t cut; (cut = rest.find('\r')) != std::string_view::npos;) {
      Emit("\n");
      Emit(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
      if (StartsWith(rest, "\n")) rest.remove_prefix(1);
    }
    if (!rest.empty()) {
      if (newLine) Emit("\n");
      Emit(rest);
    }
  }
  // Flushed after each text, so what was traced so far has left the stream buffer if the process
  // ends abruptly.
  if (g_log.file != nullptr) std::fflush(g_log.file);
}

void as_ClosePacketLog() {
  if (g_log.file == nullptr) return;
  if (g_log.rewound) {
    // The marker travels through the active sink, so it reaches the file only while that is open
    // and the log writer is installed. That is why it comes before fclose.
    as_OutputLine("<<<End of Rewound File -- Older Data Follows>>>");
    g_log.rewound = false;
  }
  // Keeps the final count after closing, until the next open or reset clears it.
  g_log.previousCount = g_log.writeCount;
  g_log.writeCount = 0;
  std::fclose(g_log.file);
  g_log.file = nullptr;
}

void as_ResetOutput() {
  // Log file lock first, then data lock, the same order as in as_ClearOutputSinks. That function
  // takes both again while they are held here, so the locks must allow re-entry by the same
  // thread.
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  AsLockGuard dataLock;
  // Has to come before the sinks are cleared: closing a rewound file sends its end marker through
  // them.
  as_ClosePacketLog();
  as_ClearOutputSinks();
  g_log.name.clear();
  g_log.writeCount = g_log.previousCount = g_log.headerCount = 0;
  g_log.rewound = false;
  g_log.echo = true;
}

void as_ResetPacketLog() {
  as_ResetOutput();
  g_log.maximumRead = false;
  g_log.maximum = 0;
}

void as_SetPacketLogSink(WORD mode) { as_SetOutputSinkWithEcho(mode, as_PacketLogWriter); }

void as_SetOutputSinkWithEcho(WORD mode, AsOutputSink sink) {
  as_SetOutputSink(mode, sink);
  g_log.echo = true;
}

void as_DisableConsoleEcho() { g_log.echo = false; }
WORD as_IsConsoleEchoOn() { return g_log.echo ? 1 : 0; }
WORD as_IsPacketLogOpen() { return g_log.file != nullptr ? 1 : 0; }
DWORD as_GetPacketLogWriteCount() { return g_log.writeCount; }
DWORD as_GetPacketLogLimit() { return g_log.headerCount; }

bool as_IsPlainFileName(const char* name) { return IsPlainFileName(name); }

// The path member outlives the close, so the open file decides the answer.
std::string as_GetPacketLogPath() { return g_log.file != nullptr ? g_log.path : std::string(); }

void as_GetPacketLogName(char* buffer, size_t* size) {
  if (size == nullptr) return;
  // The room is saved first, because the same variable then receives the name length. That length
  // leaves out the terminator: a name of 79 characters needs a room of 80. With a null buffer a
  // caller learns the length alone.
  const size_t room = *size;
  *size = g_log.name.size();
  if (buffer == nullptr || room == 0) return;
  if (g_log.name.size() + 1 <= room)
    PacketLogCopyOut(g_log.name, buffer, room);
  else
    buffer[0] = '\0';
}

namespace {
std::string Joined(const char* part1, const char* part2, const char* part3) {
  std::string path;
  for (const char* part : {part1, part2, part3})
    if (part != nullptr) path += part;
  return path;
}
}  // namespace

int as_FileExists(const char* part1, const char* part2, const char* part3) {
  const std::string path = Joined(part1, part2, part3);
  // An empty path or one of 1024 characters or more answers -1 without asking the file system.
  return path.size() < kJoinedPathSize && !path.empty() && Exists(path) ? 0 : -1;
}

int as_RemoveFileFromParts(const char* part1, const char* part2, const char* part3) {
  const std::string path = Joined(part1, part2, part3);
  return path.size() < kJoinedPathSize && !path.empty() && Remove(path) ? 0 : -1;
}
