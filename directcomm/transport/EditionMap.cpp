/*
 * Reads and writes the shared edition map as little-endian fields at fixed byte offsets, and
 * guards it with a lock word at its start. WriteHeader lays down the sizes that HeaderIsValid
 * later compares, and Now supplies the stamps that SetTime stores. TryTakeLock swaps the caller's
 * process id in over 0, or over the id of a process that has ended, and ReleaseLock swaps it back
 * to 0. One call is one attempt; waiting is left to the caller.
 */
#include "transport/EditionMap.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "cip/ByteCursor.h"
#include "kpl/win32.h"

namespace edition {

MapTime Now() {
  __timeb64 now{};
  _ftime64(&now);
  return MapTime{static_cast<LONGLONG>(now.time), now.millitm, now.timezone, now.dstflag};
}

DWORD MapView::Word(size_t at) const { return static_cast<DWORD>(LoadLittleEndian(bytes_ + at, 4)); }

void MapView::SetWord(size_t at, DWORD value) { StoreLittleEndian(bytes_ + at, value, 4); }

MapTime MapView::Time(size_t at) const {
  MapTime t;
  t.seconds = static_cast<LONGLONG>(LoadLittleEndian(bytes_ + at, 8));
  t.milliseconds = static_cast<WORD>(LoadLittleEndian(bytes_ + at + 8, 2));
  t.timeZone = static_cast<SHORT>(LoadLittleEndian(bytes_ + at + 10, 2));
  t.daylight = static_cast<SHORT>(LoadLittleEndian(bytes_ + at + 12, 2));
  return t;
}

void MapView::SetTime(size_t at, const MapTime& t) {
  StoreLittleEndian(bytes_ + at, static_cast<ULONGLONG>(t.seconds), 8);
  StoreLittleEndian(bytes_ + at + 8, t.milliseconds, 2);
  StoreLittleEndian(bytes_ + at + 10, static_cast<WORD>(t.timeZone), 2);
  StoreLittleEndian(bytes_ + at + 12, static_cast<WORD>(t.daylight), 2);
  // Fills the stamp up to its 16 bytes.
  StoreLittleEndian(bytes_ + at + 14, 0, 2);
}

std::string MapView::Name(size_t at) const {
  const char* text = reinterpret_cast<const char*>(bytes_ + at);
  // The bound keeps a name without a closing zero from running into the next field.
  return std::string(text, strnlen(text, kNameSize - 1));
}

void MapView::SetName(size_t at, const std::string& name) {
  // Clearing first removes the rest of a longer old name and leaves the 40th byte zero.
  std::memset(bytes_ + at, 0, kNameSize);
  std::memcpy(bytes_ + at, name.data(), name.size() < kNameSize - 1 ? name.size() : kNameSize - 1);
}

bool MapView::HeaderIsValid() const {
  return Word(offset::kMapSizeWord) == kMapSize && Word(offset::kEntrySizeWord) == kEntrySize &&
         Word(offset::kFixedWord) == kEntriesOffset && Word(offset::kCapacityWord) == kEntryCapacity &&
         Word(offset::kAttachedCount) <= kEntryCapacity && Word(offset::kNextEntry) < kEntryCapacity;
}

bool MapView::HeaderIsBlank() const {
  // Covers the six words from 644 to 664; a new mapping starts zero-filled.
  for (size_t at = offset::kMapSizeWord; at <= offset::kCapacityWord; at += 4)
    if (Word(at) != 0) return false;
  return true;
}

void MapView::WriteHeader() {
  SetWord(offset::kMapSizeWord, kMapSize);
  SetWord(offset::kEntrySizeWord, kEntrySize);
  SetWord(offset::kFixedWord, kEntriesOffset);
  SetWord(offset::kCapacityWord, kEntryCapacity);
  SetWord(offset::kAttachedCount, 0);
  SetWord(offset::kNextEntry, 0);
}

bool ProcessIsAlive(DWORD processId) {
  // As a pid_t, 0 or a negative number would address a process group.
  if (processId == 0 || processId > 0x7FFFFFFFu) return false;
  // Signal 0 only probes; EPERM means the process exists but may not be signalled.
  return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

namespace {
// The lock word is the first word of the map, which a mapping places at the start of a page.
DWORD* LockWord(MapView& map) { return reinterpret_cast<DWORD*>(map.bytes() + offset::kLockWord); }
}  // namespace

LockOutcome TryTakeLock(MapView& map, DWORD& previousOwner) {
  const DWORD self = GetCurrentProcessId();
  DWORD expected = 0;
  if (__atomic_compare_exchange_n(LockWord(map), &expected, self, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return LockOutcome::Taken;
  // The failed swap left the current owner's id in expected.
  previousOwner = expected;
  if (expected == self || ProcessIsAlive(expected)) return LockOutcome::Busy;
  // Its owner has gone: take it over, unless another process got there first.
  if (__atomic_compare_exchange_n(LockWord(map), &expected, self, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return LockOutcome::TakenOver;
  return LockOutcome::Busy;
}

// Swaps instead of storing, so a lock another process holds stays untouched.
void ReleaseLock(MapView& map) {
  DWORD expected = GetCurrentProcessId();
  __atomic_compare_exchange_n(LockWord(map), &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

}  // namespace edition
