// The edition manager's dump text and the process-wide buffer that keeps the last one.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "kpl/win32.h"
#include "transport/EditionManagerState.h"
#include "transport/EditionMapLock.h"

using namespace edition;

namespace {

constexpr size_t kDumpLimit = 65999;  // the 66,000-byte buffer with its terminator

struct DumpBuffer {
  std::mutex lock;
  std::string text;
  bool valid = false;
};
DumpBuffer& TheDump() {
  static DumpBuffer* dump = new DumpBuffer;  // lives on during static destruction
  return *dump;
}

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats twice, first to measure and then to write. The measuring pass uses a copy because a
// va_list cannot be walked again. The piece has one extra byte for the terminator, which is cut
// off before appending; a formatting error or an empty result adds nothing.
void Append(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::string piece(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(piece.data(), piece.size(), format, args);
    piece.resize(static_cast<size_t>(length));
    out += piece;
  }
  va_end(args);
}

// "%.19s.%03hu %.4s" of the local calendar text; "n/a" for a time or milliseconds of 0.
std::string TimeText(const MapTime& time) {
  if (time.seconds == 0 || time.milliseconds == 0) return "n/a";
  const __time64_t seconds = time.seconds;
  const char* calendar = _ctime64(&seconds);
  if (calendar == nullptr) return "n/a";
  std::string text;
  // The calendar text has fixed columns: the first 19 characters run to the seconds and the year
  // starts at 20. "Wed Jan 02 02:03:55 1980" with 7 milliseconds becomes "Wed Jan 02 02:03:55.007
  // 1980", and the precision of 4 drops the trailing line break.
  Append(text, "%.19s.%03hu %.4s", calendar, static_cast<unsigned short>(time.milliseconds), calendar + 20);
  return text;
}

const char* StateText(DWORD state, DWORD sourceFlags) {
  switch (state) {
    case kEditionNone:
      return (sourceFlags & (kEditionSourceRuntime | kEditionSourceViaMemoryMap)) != 0
                 ? "Not Read - Detected Installed / Runtime Configuration"
                 : "Edition Xml Not Read";
    case kEditionClassic: return "Classic";
    case kEditionEnterprise: return "Enterprise";
  }
  // Null marks a state outside the three known ones; DumpText then gives up the whole report.
  return nullptr;
}

// The text; `map` null reads every record as 0 and the four times as "unknown".
std::string DumpText(const MapView* map, bool lockingInhibited, DWORD sourceFlags) {
  static const BYTE zeros[kMapSize] = {};
  // Zeros stand in for a missing map so that one formatting path serves both cases. The const_cast
  // is needed only for the constructor's parameter; this function just reads through the view.
  const MapView view = map != nullptr ? *map : MapView(const_cast<BYTE*>(zeros));
  const DWORD state = view.Word(offset::kEditionState);
  const char* stateText = StateText(state, sourceFlags);
  if (stateText == nullptr) return "Unknown Edition State";
  // Keeps two cases apart: "unknown" means there is no map, "n/a" that the map is there but holds
  // no usable time.
  auto time = [&](size_t at) { return map != nullptr ? TimeText(view.Time(at)) : std::string("unknown"); };
  const DWORD created = view.Word(offset::kCreatedProcessId);
  const DWORD recent = view.Word(offset::kRecentProcessId);
  const DWORD self = GetCurrentProcessId();
  std::string out;
  // Process ids appear in hexadecimal and in decimal: 4660 prints as 0x00001234 and 4660. The
  // strings made for the arguments live until the call ends, so their c_str() pointers stay valid.
  // The arguments must keep the order of the format text.
  Append(out,
         "- Classic/Enterprise Configuration -\n\n     (Client) Created Application: %s\n    (Process) Created "
         "Application: %s\n               Created Process Id: 0x%08X  %6d\n            Created Attached Time: %s\n "
         "           Created Detached Time: %s\n\n (Client) Most Recent Application: %s\n(Process) Most Recent "
         "Application: %s\n           Most Recent Process Id: 0x%08X  %6d\n        Most Recent Attached Time: %s\n "
         "       Most Recent Detached Time: %s\n\n                  This Process Id: 0x%08X  %6d\n\n              "
         "     Netwick Edition: %s\n                  Configured Type: ",
         view.Name(offset::kCreatedClientName).c_str(), view.Name(offset::kCreatedProcessName).c_str(), created,
         static_cast<int>(created), time(offset::kCreatedAttached).c_str(), time(offset::kCreatedDetached).c_str(),
         view.Name(offset::kRecentClientName).c_str(), view.Name(offset::kRecentProcessName).c_str(), recent,
         static_cast<int>(recent), time(offset::kRecentAttached).c_str(), time(offset::kRecentDetached).c_str(), self,
         static_cast<int>(self), stateText);
  const DWORD configured = view.Word(offset::kConfiguredEdition);
  // Unlike an unknown edition state, an unknown configured type is only named as such and the dump
  // goes on.
  out += configured == kEditionEnterprise ? "Enterprise" : configured == kEditionClassic ? "Classic" : "Unknown";
  out += "\n\n";
  out += "                    Access Locked: ";
  out += view.Word(offset::kLockWord) != 0 ? "Yes" : "No";
  out += "\n";
  out += "                Locking Inhibited: ";
  out += lockingInhibited ? "Yes" : "No";
  out += "\n\n";
  const DWORD count = view.Word(offset::kAttachedCount);
  out += "                   Attached Count: ";
  Append(out, "%u", count);
  out += "\n";
  if (count != 0) Append(out, "                   Attached Entry: %u\n", view.Word(offset::kNextEntry));
  out += "\n- Classic/Enterprise Attached Processes -\n\n";
  // The count comes from the map and is printed above as it stands; the capacity bound keeps a
  // larger count from reading past the entry table. Without a map the count is 0 and no entry is
  // listed.
  for (DWORD i = 0; i < count && i < kEntryCapacity; ++i) {
    const size_t entry = MapView::EntryAt(i);
    Append(out,
           "  (Client) Application[%3u]: %s\n (Process) Application[%3u]: %s\n            Process Id[%3u]: 0x%08X  "
           "%6u\n         Time Attached[%3u]: %s\n        Time Dettached[%3u]: %s\n\n",
           i, view.Name(entry + offset::kEntryClientName).c_str(), i, view.Name(entry + offset::kEntryProcessName).c_str(),
           i, view.Word(entry + offset::kEntryProcessId), view.Word(entry + offset::kEntryProcessId), i,
           TimeText(view.Time(entry + offset::kEntryAttached)).c_str(), i,
           TimeText(view.Time(entry + offset::kEntryDetached)).c_str());
  }
  return out;
}

}  // namespace

namespace edition {

void ClearDumpText() {
  DumpBuffer& dump = TheDump();
  std::lock_guard<std::mutex> guard(dump.lock);
  dump.text.clear();
  dump.valid = false;
}

// With markValid false the flag keeps its earlier value and is not cleared; ClearDumpText is what
// resets it. The text is cut before the lock is taken, so the lock covers just the move and the
// flag.
void StoreDumpText(std::string text, bool markValid) {
  if (text.size() > kDumpLimit) text.resize(kDumpLimit);
  DumpBuffer& dump = TheDump();
  std::lock_guard<std::mutex> guard(dump.lock);
  dump.text = std::move(text);
  if (markValid) dump.valid = true;
}

}  // namespace edition

std::string NetwickClassicEnterpriseManager::BuildEditionManagerDump() {
  // Held to the end, so the inhibited flag, the map and the stored text belong to one dump. The
  // mutex is recursive, so a thread that already holds it can call this.
  std::lock_guard<std::recursive_mutex> guard(ManagerLock());
  const DWORD flags = ManagerEnvironment().sourceFlags();
  std::string text;
  {
    // The map lock lasts only while the text is built and is gone before the buffer's own mutex is
    // taken. DumpText copes with a null map.
    EditionMapLock lock(*this, true);
    text = DumpText(lock.map(), lockingInhibited_, flags);
  }
  // StoreDumpText would cut only its own copy; cutting here makes the returned text the same as
  // the stored one.
  if (text.size() > kDumpLimit) text.resize(kDumpLimit);
  // Passing false leaves the valid flag alone, so building a dump does not by itself make
  // LastEditionManagerDump report a valid one.
  StoreDumpText(text, false);
  return text;
}

std::string LastEditionManagerDump(bool* valid) {
  DumpBuffer& dump = TheDump();
  // The flag and the text are both copied under the lock, so they match even when another thread
  // stores a new dump right after.
  std::lock_guard<std::mutex> guard(dump.lock);
  if (valid != nullptr) *valid = dump.valid;
  return dump.text;
}
