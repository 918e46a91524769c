// The layer's registry: one hive, a top-level and a second-level key, and under them one subkey per value
// whose text lives in the subkey's default value ("...\Communications\MessageTimeOut" holds the item
// MessageTimeOut). The hive and the keys are chosen once per process (arguments, switches, init record).
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

inline constexpr const char* kDefaultHiveName = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kDefaultTopLevelKey = "SOFTWARE\\Corvane Software\\";
inline constexpr const char* kDefaultSecondLevelKey = "Brantel 5000.1\\Communications\\";
inline constexpr size_t kRegistryKeyMaxChars = 127;

// Names of further values under the two keys.
inline constexpr const char* kCommandLineValue = "CommandLine";
inline constexpr const char* kThreadOptimizationValue = "ThreadOptimization";
inline constexpr const char* kConnectionWatchDogValue = "ConnectionWatchDog";
inline constexpr const char* kLockTraceValue = "Txq00028596Verbose";
inline constexpr const char* kUnicodeDisplayStyleValue = "UnicodeDisplayStyle";

// ---- Hive and keys ----
// The selected hive's name (or "HKEY_LOCAL_MACHINE") into the buffer, its handle into *hive.
void as_GetRegistryHive(char* buffer, size_t size, HKEY* hive);
// A known handle selects its name only when no hive is selected yet; an unknown one clears the selection.
void as_SetRegistryHiveHandle(HKEY hive);
// A known hive name selects it; any other name clears the selection. 0, or 0xFFFF for an unknown name.
WORD as_SetRegistryHiveName(const char* name);
// The name of a predefined root, or "Un-Supported Hive Value".
void as_GetHiveName(char* buffer, size_t size, HKEY hive);
void as_GetTopLevelKey(char* buffer, size_t size);
void as_GetSecondLevelKey(char* buffer, size_t size);
// Null (or empty) restores the default; more than 127 characters is refused with 0xFFFF; otherwise the key
// is kept with a trailing backslash, and the other key takes its default when it was still unset.
WORD as_SetTopLevelKey(const char* key);
WORD as_SetSecondLevelKey(const char* key);
// The +k and +s switches: the same under the library data lock.
struct AsConfigBlock;
void as_SetTopLevelKeySwitch(AsConfigBlock* block, const char* key);
void as_SetSecondLevelKeySwitch(AsConfigBlock* block, const char* key);
// 1 when the top-level key (or the top-level and second-level key) opens for reading in the hive.
WORD as_HasTopLevelKey();
WORD as_HasConfigurationKey();
// Back to the defaults of a freshly loaded library (no hive, default keys).
void as_ResetRegistrySelection();

// ---- Values ----
// Reads the text of a value into `buffer` (*size bytes of room; the text is always terminated within them).
// 0 on success with *size the bytes read (terminator included); else the registry error (ERROR_MORE_DATA
// with the bytes needed in *size), or -1 when the value's key does not open.
LONG as_ReadRegistryValue(const char* valueName, char* buffer, DWORD* size);
// A value read as a decimal number; false when it cannot be read.
bool as_ReadRegistryNumber(const char* valueName, DWORD* value);
// Reads item N with room for the item's maximum length less one (the buffer must hold that much). Answers the
// registry result: 0 when the text was read; 0xFFFF for an unknown item; ERROR_MORE_DATA with the warning
// "WARNING: %s[%d] buffer too small ..." and *tooSmall set when the value does not fit.
LONG as_ReadRegistryItem(WORD item, char* buffer, BOOL* tooSmall);
// top-level + second-level + the item's registry name, each ending in a backslash ("<UnknownItem>" for an
// item number below 2 or above 33). Answers its length.
size_t as_GetItemKeyName(WORD item, char* buffer, size_t size);
// The value name, preceded by the two keys when `withKeys` is set. 0; or 0xFFFF with the size needed.
WORD as_GetWatchDogKeyName(char* buffer, DWORD* size, BOOL withKeys);
WORD as_GetThreadOptimizationKeyName(char* buffer, DWORD* size, BOOL withKeys);
WORD as_GetLockTraceKeyName(char* buffer, DWORD* size, BOOL withKeys);
// Writes the text as the item's default value when it is shorter than the item's maximum; *written tells
// whether it was. 0, or 0xFFFF.
WORD as_WriteRegistryItem(WORD item, const char* text, BOOL* written);
// Writes the browse-target data (item 30) as text, or its bytes as hexadecimal text.
WORD as_StoreScoutlistData(const char* text);
WORD as_StoreScoutlistBytes(const BYTE* bytes, size_t count);
