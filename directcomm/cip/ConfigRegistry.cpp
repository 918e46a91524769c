// The layer's registry: hive and key selection, value reads and writes, key names.
#include "cip/ConfigRegistry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"
#include "kpl/base/errors.h"
#include "kpl/reg/reg.h"

namespace {

// Keeps the process-wide choice of hive and two keys, and reads and writes values beneath them.
// The choice is held in three strings, and setting them does not touch the registry; a later read
// or write joins the two keys and a value name into a path and opens it in the selected hive. The
// name is thus a subkey, and the text is that subkey's default value. Item functions look up the
// name and maximum length by item number before going through the same path.
constexpr WORD kScoutlistItem = 30;

// Pairs the exact name with its predefined root handle; these roots are not opened here and need
// no closing.
struct KnownHive {
  const char* name;
  HKEY handle;
};
const KnownHive kHives[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_USERS", HKEY_USERS},
};

// Empty texts stand for the defaults.
std::string g_hive;
// Once set, both keys end in a backslash, as their defaults do, so paths are made by plain
// joining.
std::string g_topLevelKey;
std::string g_secondLevelKey;

// Predefined roots compare by their low 32 bits (a copy widened without sign extension is the same root).
bool SameRoot(HKEY a, HKEY b) {
  // On 64-bit Windows HKEY_LOCAL_MACHINE is FFFFFFFF80000002; a copy widened to 0000000080000002
  // still matches.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)) == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
}

const KnownHive* HiveByName(const char* name) {
  // The comparison is exact, case included; a null name finds nothing.
  for (const KnownHive& hive : kHives)
    if (name != nullptr && std::strcmp(hive.name, name) == 0) return &hive;
  return nullptr;
}

const KnownHive* HiveByHandle(HKEY handle) {
  for (const KnownHive& hive : kHives)
    if (SameRoot(hive.handle, handle)) return &hive;
  return nullptr;
}

const KnownHive& SelectedHive() {
  const KnownHive* hive = HiveByName(g_hive.c_str());
  // The default name must stay in kHives, because its lookup is dereferenced without a test.
  return hive != nullptr ? *hive : *HiveByName(kDefaultHiveName);
}

std::string TopLevelKey() { return g_topLevelKey.empty() ? kDefaultTopLevelKey : g_topLevelKey; }
std::string SecondLevelKey() { return g_secondLevelKey.empty() ? kDefaultSecondLevelKey : g_secondLevelKey; }

void CopyOut(const std::string& text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  // A text that is too long is cut to leave room for the terminator: "HKEY_USERS" in 4 bytes
  // becomes "HKE".
  const size_t length = std::min(text.size(), size - 1);
  text.copy(buffer, length);
  buffer[length] = '\0';
}

void CloseKey(HKEY key) {
  // A failed close is merely counted; it does not change the result of the read or write before
  // it.
  if (RegCloseKey(key) != ERROR_SUCCESS) as_CountRegCloseKeyError();
}

bool KeyOpens(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(SelectedHive().handle, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  CloseKey(key);
  return true;
}

WORD SetKey(std::string& key, std::string& otherKey, const char* otherDefault, const char* text) {
  if (text == nullptr || *text == '\0') {
    // Only this key returns to its default; the other keeps its text.
    key.clear();
    return 0;
  }
  // 127 characters pass and 128 are refused with the old key kept. The backslash is added after
  // the check, so the kept text may have 128.
  if (strnlen(text, kRegistryKeyMaxChars + 1) > kRegistryKeyMaxChars) return 0xFFFF;
  key = text;
  if (key.back() != '\\') key += '\\';
  if (otherKey.empty()) otherKey = otherDefault;
  return 0;
}

// The value name, preceded by the two keys when asked; *size in: room, out: the size needed.
WORD KeyName(const char* valueName, char* buffer, DWORD* size, BOOL withKeys) {
  if (size == nullptr) return 0xFFFF;
  const std::string name = (withKeys ? TopLevelKey() + SecondLevelKey() : std::string()) + valueName;
  // The room is saved first because *size is overwritten with the size needed, on success as well
  // as on failure.
  const DWORD room = *size;
  *size = static_cast<DWORD>(name.size() + 1);
  // A null buffer serves to ask for the size, though the answer is still 0xFFFF:
  // "ConnectionWatchDog" without keys needs 19.
  if (buffer == nullptr || room < name.size() + 1) return 0xFFFF;
  CopyOut(name, buffer, room);
  return 0;
}

}  // namespace

void as_GetRegistryHive(char* buffer, size_t size, HKEY* hive) {
  const KnownHive& selected = SelectedHive();
  CopyOut(selected.name, buffer, size);
  if (hive != nullptr) *hive = selected.handle;
}

void as_SetRegistryHiveHandle(HKEY hive) {
  const KnownHive* known = HiveByHandle(hive);
  if (known == nullptr)
    g_hive.clear();
  else if (g_hive.empty())
    g_hive = known->name;
}

WORD as_SetRegistryHiveName(const char* name) {
  const KnownHive* known = HiveByName(name);
  // An unknown name does not keep the previous hive; the empty text makes SelectedHive fall back
  // to the default.
  g_hive = known != nullptr ? known->name : "";
  return known != nullptr ? 0 : 0xFFFF;
}

void as_GetHiveName(char* buffer, size_t size, HKEY hive) {
  const KnownHive* known = HiveByHandle(hive);
  CopyOut(known != nullptr ? known->name : "Un-Supported Hive Value", buffer, size);
}

void as_GetTopLevelKey(char* buffer, size_t size) { CopyOut(TopLevelKey(), buffer, size); }
void as_GetSecondLevelKey(char* buffer, size_t size) { CopyOut(SecondLevelKey(), buffer, size); }

WORD as_SetTopLevelKey(const char* key) { return SetKey(g_topLevelKey, g_secondLevelKey, kDefaultSecondLevelKey, key); }
WORD as_SetSecondLevelKey(const char* key) { return SetKey(g_secondLevelKey, g_topLevelKey, kDefaultTopLevelKey, key); }

void as_SetTopLevelKeySwitch(AsConfigBlock*, const char* key) {
  // The selection is shared by the process, so the block is not used. Without the lock the key
  // stays as it was, and a refused key is not reported.
  AsLockGuard lock;
  if (lock.Held()) as_SetTopLevelKey(key);
}

void as_SetSecondLevelKeySwitch(AsConfigBlock*, const char* key) {
  AsLockGuard lock;
  if (lock.Held()) as_SetSecondLevelKey(key);
}

WORD as_HasTopLevelKey() { return KeyOpens(TopLevelKey()) ? 1 : 0; }
WORD as_HasConfigurationKey() { return KeyOpens(TopLevelKey() + SecondLevelKey()) ? 1 : 0; }

void as_ResetRegistrySelection() {
  g_hive.clear();
  g_topLevelKey.clear();
  g_secondLevelKey.clear();
}

LONG as_ReadRegistryValue(const char* valueName, char* buffer, DWORD* size) {
  if (valueName == nullptr || buffer == nullptr || size == nullptr || *size == 0) return ERROR_INVALID_PARAMETER;
  const DWORD room = *size;
  // Emptied first, so the buffer holds an empty text even when the key does not open.
  buffer[0] = '\0';
  HKEY key = nullptr;
  const std::string path = TopLevelKey() + SecondLevelKey() + valueName;
  if (RegOpenKeyExA(SelectedHive().handle, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD read = room;
  // The null value name asks for the default value of the subkey. The value's type is not
  // requested, so it plays no part.
  LONG result = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &read);
  CloseKey(key);
  // The text must end within the buffer: a full buffer without its terminator is too small.
  if (result == ERROR_SUCCESS && read == room && buffer[room - 1] != '\0') {
    result = ERROR_MORE_DATA;
    // One byte more than the room is the least that would hold the text and its terminator.
    read = room + 1;
  }
  if (result != ERROR_SUCCESS) {
    buffer[0] = '\0';
    // For other errors *size keeps the room the caller passed in.
    if (result == ERROR_MORE_DATA) *size = read;
    return result;
  }
  // Ends a value stored without a terminator: 5 bytes in a room of 10 get their end at position 5,
  // and *size stays 5. A full buffer has its terminator already, as checked above.
  if (read < room) buffer[read] = '\0';
  *size = read;
  return ERROR_SUCCESS;
}

bool as_ReadRegistryNumber(const char* valueName, DWORD* value) {
  char text[32];
  DWORD size = sizeof text;
  if (as_ReadRegistryValue(valueName, text, &size) != ERROR_SUCCESS || text[0] == '\0') return false;
  unsigned long long number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // Signs and blanks are refused as well as letters; *value is written only after the whole text
    // has passed.
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + static_cast<unsigned>(*p - '0');
    // Tested at each digit, before the 64-bit number could overflow: 4294967295 is accepted,
    // 4294967296 is not.
    if (number > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<DWORD>(number);
  return true;
}

LONG as_ReadRegistryItem(WORD item, char* buffer, BOOL* tooSmall) {
  const AsOptionItem* row = as_FindOptionItem(item);
  if (row == nullptr || buffer == nullptr) return 0xFFFF;
  // This room includes the terminator.
  DWORD size = row->maxLength - 1u;
  const LONG result = as_ReadRegistryValue(row->registryName, buffer, &size);
  if (result == ERROR_MORE_DATA) {
    as_OutputLineF("WARNING: %s[%d] buffer too small for string of %d characters!", row->registryName, row->maxLength,
                   static_cast<int>(size));
    // Set but not cleared here, so the caller has to start it at FALSE.
    if (tooSmall != nullptr) *tooSmall = TRUE;
  }
  return result;
}

size_t as_GetItemKeyName(WORD item, char* buffer, size_t size) {
  // Numbers outside the range get the placeholder name without a lookup.
  const AsOptionItem* row = item < 2 || item > kConfigItemCount ? nullptr : as_FindOptionItem(item);
  const std::string name =
      TopLevelKey() + SecondLevelKey() + (row != nullptr ? row->registryName : "<UnknownItem>") + "\\";
  CopyOut(name, buffer, size);
  // The length of the whole name even when the buffer took only part of it; an answer of `size` or
  // more means it was cut.
  return name.size();
}

WORD as_GetWatchDogKeyName(char* b, DWORD* s, BOOL k) { return KeyName(kConnectionWatchDogValue, b, s, k); }
WORD as_GetThreadOptimizationKeyName(char* b, DWORD* s, BOOL k) { return KeyName(kThreadOptimizationValue, b, s, k); }
WORD as_GetLockTraceKeyName(char* b, DWORD* s, BOOL k) { return KeyName(kLockTraceValue, b, s, k); }

WORD as_WriteRegistryItem(WORD item, const char* text, BOOL* written) {
  if (written != nullptr) *written = FALSE;
  const AsOptionItem* row = as_FindOptionItem(item);
  if (row == nullptr) return 0xFFFF;
  if (text == nullptr) text = "";
  // Counting stops at the maximum, so an overlong text is not read to its end. A length equal to
  // the maximum is refused, as the terminator would have no place.
  const size_t length = strnlen(text, row->maxLength);
  if (length >= row->maxLength) {
    as_OutputLine("FAILURE - Set String Length Too Long!");
    return 0xFFFF;
  }
  const std::string path = TopLevelKey() + SecondLevelKey() + row->registryName;
  HKEY key = nullptr;
  // Opens the subkey, or creates it together with missing keys on its path.
  LONG result = RegCreateKeyExA(SelectedHive().handle, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) {
    result =
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(length + 1));
    CloseKey(key);
  }
  if (result != ERROR_SUCCESS) {
    as_OutputLineF("FAILURE - Registry Error %d!", static_cast<int>(result));
    return 0xFFFF;
  }
  as_OutputLine("Successful");
  // Reported only after the value itself was set; on the earlier returns *written stays FALSE.
  if (written != nullptr) *written = TRUE;
  return 0;
}

WORD as_StoreScoutlistData(const char* text) {
  const AsOptionItem* row = as_FindOptionItem(kScoutlistItem);
  as_OutputLineF("Setting Registry Key %s", row != nullptr ? row->registryName : "Unknown Key Name!");
  if (row == nullptr) {
    as_OutputLine("Can't Find Registry key!");
    return 0xFFFF;
  }
  as_OutputLine(text != nullptr && *text != '\0' ? text : "<null>");
  // Checked before the write so that the failure gets its own message. A null text passes and is
  // stored as an empty one.
  if (text != nullptr && strnlen(text, row->maxLength) >= row->maxLength) {
    as_OutputLine("Can't Set Registry key! String Too Long!");
    return 0xFFFF;
  }
  BOOL written = FALSE;
  return as_WriteRegistryItem(kScoutlistItem, text, &written);
}

WORD as_StoreScoutlistBytes(const BYTE* bytes, size_t count) {
  std::string text;
  // Two digits per byte without separators, the form as_ParseScoutlistText reads: 0A and 1B become
  // "0A1B". The text is twice the byte count and must stay below the item's maximum length; null
  // bytes give an empty text.
  for (size_t i = 0; bytes != nullptr && i < count; ++i) text += FormatText("%02X", bytes[i]);
  return as_StoreScoutlistData(text.c_str());
}
