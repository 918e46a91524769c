// The shared edition map "VoskCEMapFile" that every process using the layer attaches to: who created it, who
// attached last, which host processes are attached, which edition is configured. Its bytes are written by
// other processes, so every use first checks its header, and its lock is a word that holds the owner's
// process id, taken by compare-and-swap (a word left by a process that died is taken over).
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

namespace edition {

inline constexpr DWORD kMapSize = 16384;
inline constexpr DWORD kEntrySize = 116;
inline constexpr DWORD kEntriesOffset = 784;  // the header's fixed word: entries end where this much is left
inline constexpr DWORD kEntryCapacity = (kMapSize - kEntriesOffset) / kEntrySize - 2;  // 132
inline constexpr DWORD kHostSlots = 100;
inline constexpr size_t kNameSize = 40;

// Byte offsets.
namespace offset {
inline constexpr size_t kLockWord = 0;
inline constexpr size_t kCreatedProcessId = 4;
inline constexpr size_t kCreatedAttached = 8;
inline constexpr size_t kCreatedDetached = 24;
inline constexpr size_t kCreatedClientName = 40;
inline constexpr size_t kCreatedProcessName = 80;
inline constexpr size_t kRecentProcessId = 120;
inline constexpr size_t kRecentAttached = 124;
inline constexpr size_t kRecentDetached = 140;
inline constexpr size_t kRecentClientName = 156;
inline constexpr size_t kRecentProcessName = 196;
inline constexpr size_t kHostProcessIds = 236;
inline constexpr size_t kEditionState = 636;
inline constexpr size_t kConfiguredEdition = 640;
inline constexpr size_t kMapSizeWord = 644;
inline constexpr size_t kAttachedCount = 648;
inline constexpr size_t kNextEntry = 652;
inline constexpr size_t kEntrySizeWord = 656;
inline constexpr size_t kFixedWord = 660;
inline constexpr size_t kCapacityWord = 664;
inline constexpr size_t kEntries = 668;
// Within an entry.
inline constexpr size_t kEntryAttached = 0;
inline constexpr size_t kEntryDetached = 16;
inline constexpr size_t kEntryProcessId = 32;
inline constexpr size_t kEntryClientName = 36;
inline constexpr size_t kEntryProcessName = 76;
}  // namespace offset

// Configured editions and edition states.
inline constexpr DWORD kEditionNone = 0;
inline constexpr DWORD kEditionClassic = 1;
inline constexpr DWORD kEditionEnterprise = 2;
inline constexpr DWORD kEditionNotConfigured = 3;

// A time stamp of the map: seconds since 1970, milliseconds, zone (minutes west) and daylight flag.
struct MapTime {
  LONGLONG seconds = 0;
  WORD milliseconds = 0;
  SHORT timeZone = 0;
  SHORT daylight = 0;
};
MapTime Now();

// A view of the map (16,384 bytes) with typed access. Offsets of entries and host slots are range-checked
// by the callers against the header, which HeaderIsValid checks first.
class MapView {
 public:
  explicit MapView(BYTE* bytes) : bytes_(bytes) {}
  BYTE* bytes() const { return bytes_; }

  DWORD Word(size_t at) const;
  void SetWord(size_t at, DWORD value);
  MapTime Time(size_t at) const;
  void SetTime(size_t at, const MapTime& time);
  // A name field: at most 39 characters, read up to its first zero.
  std::string Name(size_t at) const;
  void SetName(size_t at, const std::string& name);

  // Size 16,384, entry size 116, the fixed 784, capacity 132, attached count at most 132, next entry below 132.
  bool HeaderIsValid() const;
  // A header nobody wrote yet (a map its creator is still setting up).
  bool HeaderIsBlank() const;
  // Writes the header of a new map.
  void WriteHeader();

  static size_t EntryAt(DWORD index) { return offset::kEntries + static_cast<size_t>(index) * kEntrySize; }

 private:
  BYTE* bytes_;
};

// Taking the lock word: owner's process id by compare-and-swap.
enum class LockOutcome { Taken, TakenOver, Busy };
// One attempt; `previousOwner` tells whose dead process's lock was taken over.
LockOutcome TryTakeLock(MapView& map, DWORD& previousOwner);
// Clears the word when this process holds it.
void ReleaseLock(MapView& map);
// Whether a process of that id runs.
bool ProcessIsAlive(DWORD processId);

}  // namespace edition
