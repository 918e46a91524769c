// Process facts: command line, debugger, priority class, computer and user names; handle duplication.
#include "kpl/sys/process.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/test/process.h"
#include "kpl/text/codepage.h"

namespace {

// Texts handed out by GetCommandLineW/A stay valid for the life of the process: every text made is kept.
struct CommandLineState {
  std::mutex lock;
  bool overridden = false;
  std::u16string overrideText;
  // Deques, because push_back leaves existing elements where they are. A vector would move its
  // strings on growing, and short ones hold their characters inside the object, so pointers
  // already handed out would dangle.
  std::deque<std::u16string> wideTexts;
  std::deque<std::string> ansiTexts;
};

CommandLineState& CommandLine() {
  static CommandLineState* state = new CommandLineState;  // never destroyed: callers keep its texts
  return *state;
}

// Guards the two values below, which the test setters may change while other threads ask for them.
std::mutex g_factsLock;
bool g_debuggerPresent = false;
DWORD g_priorityClass = NORMAL_PRIORITY_CLASS;

// One argument as the command line shows it: quoted when empty or holding a blank, a tab or a quote.
std::u16string QuotedArgument(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  // Backslashes are held back as a count until the next character shows how to write them. One
  // before a quote gives 1 * 2 + 1 = 3 and then the quote; one before a letter stays single.
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand as they are.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  // An argument `a b\` must end in two backslashes, or a parser would take the closing quote for
  // an escaped one.
  out.append(backslashes * 2, u'\\');  // before the closing quote
  out += u'"';
  return out;
}

// The kernel ends each argument with a NUL, so `app`, NUL, `a b`, NUL becomes `app "a b"`. An
// empty argument still shows, as a pair of quotes. If the file cannot be read the line is empty.
std::u16string RealCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    if (!line.empty()) line += u' ';
    line += QuotedArgument(kpl::Utf16FromUtf8(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return line;
}

// The current text; made once per change and kept.
const std::u16string& CurrentWide(CommandLineState& state) {
  // Without an override the last text kept is the current one, so /proc is read here just for the
  // first call. With an override the text is compared each time and added when it differs from the
  // last, so repeated calls return the same pointer and the list does not grow.
  if (state.wideTexts.empty() || state.overridden) {
    std::u16string text = state.overridden ? state.overrideText : RealCommandLine();
    if (state.wideTexts.empty() || state.wideTexts.back() != text) state.wideTexts.push_back(std::move(text));
  }
  return state.wideTexts.back();
}

// A name into a caller's buffer of *size characters.
BOOL CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD size, DWORD shortError, bool sizeWithTerminator) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Counts the terminator. For the name `ann` it is 4: a buffer of 3 fails and *size becomes 4, as
  // it does for a null buffer, which serves to ask for the size. On success *size is 4 or 3,
  // depending on sizeWithTerminator.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(static_cast<DWORD>(shortError));
    return FALSE;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  *size = sizeWithTerminator ? needed : needed - 1;
  return TRUE;
}

}  // namespace

extern "C" LPWSTR GetCommandLineW() {
  CommandLineState& state = CommandLine();
  std::lock_guard<std::mutex> guard(state.lock);
  return const_cast<LPWSTR>(CurrentWide(state).c_str());
}

extern "C" LPSTR GetCommandLineA() {
  CommandLineState& state = CommandLine();
  std::lock_guard<std::mutex> guard(state.lock);
  // Converted anew on each call, since the wide text may have changed, but kept only when it
  // differs from the last one.
  std::string text = kpl::text::AnsiFromWide(CurrentWide(state));
  if (state.ansiTexts.empty() || state.ansiTexts.back() != text) state.ansiTexts.push_back(std::move(text));
  return state.ansiTexts.back().data();
}

extern "C" BOOL IsDebuggerPresent() {
  std::lock_guard<std::mutex> guard(g_factsLock);
  return g_debuggerPresent ? TRUE : FALSE;
}

// A fixed value that stands for this process and is not entered in the handle table;
// DuplicateHandle and GetPriorityClass compare against it.
extern "C" HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

extern "C" BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD,
                                BOOL, DWORD options) {
  // DUPLICATE_CLOSE_SOURCE is refused along with other options. The access mask and the inherit
  // flag are ignored.
  if (target == nullptr || (options & ~DUPLICATE_SAME_ACCESS) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<kpl::KernelObject> object = kpl::handles::Lookup(source);
  // Both process handles must be this process's own value, so duplication into or out of another
  // process fails.
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = kpl::handles::Insert(std::move(object));
  return TRUE;
}

extern "C" DWORD GetPriorityClass(HANDLE process) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_factsLock);
  return g_priorityClass;
}

namespace {
std::u16string ComputerName() {
  char host[256] = {};
  // The array starts zeroed and its last byte is withheld from the call, so a host name that is
  // cut short still ends in a NUL. A failure gives an empty name.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string name(host);
  // A host called `lab7.local` becomes `LAB7`. Without a dot, find returns npos and the whole name
  // stays.
  name = name.substr(0, name.find('.'));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return kpl::Utf16FromUtf8(name);
}

std::u16string UserName() {
  std::string name;
  // Holds the strings that entry points to, so it must live until pw_name has been copied.
  std::vector<char> work(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // A user without an entry gives a result of 0 and a null `found`, hence both tests. USER is the
  // fallback, and without it the name is empty.
  if (getpwuid_r(geteuid(), &entry, work.data(), work.size(), &found) == 0 && found != nullptr)
    name = found->pw_name;
  else if (const char* user = std::getenv("USER"))
    name = user;
  return kpl::Utf16FromUtf8(name);
}
}  // namespace

extern "C" BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  // On success the size leaves out the terminator, whereas GetUserNameW counts it; the codes for a
  // short buffer differ too.
  return CopyName(ComputerName(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

extern "C" BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  return CopyName(UserName(), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

extern "C" BOOLEAN GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, PULONG size) {
  if (kpl::TakeFault("GetUserNameExW")) return FALSE;
  // The machine is the user's domain: there is no directory service to name the user otherwise.
  if (format != NameSamCompatible) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  return CopyName(ComputerName() + u"\\" + UserName(), buffer, size, ERROR_MORE_DATA, false);
}

namespace kpl::test {

// CurrentWide adds the text to the kept ones at the next query; pointers handed out earlier still
// show the old text.
void setCommandLine(std::u16string commandLine) {
  CommandLineState& state = CommandLine();
  std::lock_guard<std::mutex> guard(state.lock);
  state.overridden = true;
  state.overrideText = std::move(commandLine);
}

void useRealCommandLine() {
  CommandLineState& state = CommandLine();
  std::lock_guard<std::mutex> guard(state.lock);
  state.overridden = false;
  // Needed because CurrentWide, once the override is off, returns the last kept text, which would
  // still be the override.
  state.wideTexts.push_back(RealCommandLine());
}

void setDebuggerPresent(bool present) {
  std::lock_guard<std::mutex> guard(g_factsLock);
  g_debuggerPresent = present;
}

// Changes what GetPriorityClass reports; the scheduling of the process is untouched.
void setPriorityClass(DWORD priorityClass) {
  std::lock_guard<std::mutex> guard(g_factsLock);
  g_priorityClass = priorityClass;
}

}  // namespace kpl::test
