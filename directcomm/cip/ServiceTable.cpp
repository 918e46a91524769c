#include "cip/ServiceTable.h"
#include "cip/ServiceTableRows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

constexpr WORD kGrowth = 200;
constexpr const char* kUnknownService = "<Unknown Service>";

// Rows and name pointers live in counted memory, so that the library stop's memory report covers them.
struct Table {
  AsServiceEntry* rows = nullptr;
  const char** names = nullptr;
  WORD rowCapacity = 0;
  WORD nameCapacity = 0;
  WORD rowCount = 0;
  WORD nameCount = 0;
  WORD internalCodes = 0;
  bool error = false;
};

Table g_table;
// An index of the table's rows by a key, in open addressing with linear probing: building the table at each
// start and emptying it at each stop allocate nothing once the index has grown.
template <typename Key, typename Hash>
class ServiceRowIndex {
 public:
  // The value stored for the key; null when there is none.
  const WORD* Find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Hash{}(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  // Stores a key that is not there yet.
  void Insert(const Key& key, WORD value) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Hash{}(key) & (slots_.size() - 1);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key, value, true};
    ++used_;
  }
  void Clear() {
    for (Slot& slot : slots_) slot.used = false;
    used_ = 0;
  }

 private:
  struct Slot {
    Key key;
    WORD value;
    bool used;
  };
  void Grow() {
    std::vector<Slot> old(std::max<size_t>(slots_.size() * 2, 512));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.used) Insert(slot.key, slot.value);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

struct ServiceNumberHash {
  // The high half of a 64-bit product: every bit of the code and of the class reaches the bits used.
  size_t operator()(DWORD key) const { return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32); }
};

struct ServiceNameHash {
  size_t operator()(std::string_view text) const {
    DWORD hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<BYTE>(c)) * 16777619u;
    return hash;
  }
};

// The names' texts to their index, beside the counted array: the table is built at every library start, and
// a linear search per row made building it quadratic.
ServiceRowIndex<std::string_view, ServiceNameHash> g_nameIndexByText;
// Likewise the checks of a new row: the row of each code and class, and the first row of each internal code
// (all rows of one internal code share its service code, or the table would have refused the second).
ServiceRowIndex<DWORD, ServiceNumberHash> g_rowByCodeAndClass;
ServiceRowIndex<DWORD, ServiceNumberHash> g_firstRowByInternalCode;
std::recursive_mutex g_tableMutex;  // building and freeing; lookups after the build only read
std::atomic<bool> g_built{false};
// The table holds the built-in rows and nothing else (a row added afterwards clears it).
bool g_builtInOnly = false;
bool g_building = false;
// Between a library stop and the next start the built-in table stays, out of the counted memory: its rows are
// the same at every start, and rebuilding them was a tenth of a start.
bool g_keptUncounted = false;

DWORD RowBytes() { return static_cast<DWORD>(g_table.rowCapacity * sizeof(AsServiceEntry)); }
DWORD NameBytes() { return static_cast<DWORD>(g_table.nameCapacity * sizeof(const char*)); }

// A table kept at the last stop goes when the library is unloaded.
struct KeptTableRelease {
  KeptTableRelease() = default;
  KeptTableRelease(const KeptTableRelease&) = delete;
  KeptTableRelease& operator=(const KeptTableRelease&) = delete;
  ~KeptTableRelease() {
    if (!g_keptUncounted) return;
    as_FreeUncounted(g_table.rows);
    as_FreeUncounted(g_table.names);
    g_table = Table{};
    g_keptUncounted = false;
  }
} g_keptTableRelease;

// A kept table comes back into the counted memory.
void CountKeptTable() {
  if (!g_keptUncounted) return;
  if (g_table.rows != nullptr) as_CountBlock(RowBytes());
  if (g_table.names != nullptr) as_CountBlock(NameBytes());
  g_keptUncounted = false;
}

template <typename T>
bool Grow(T*& array, WORD& capacity, WORD count) {
  if (count < capacity) return true;
  const DWORD newCapacity = DWORD{capacity} + kGrowth;
  if (newCapacity > 0xFFFF) return false;
  T* grown = static_cast<T*>(as_Alloc(static_cast<DWORD>(newCapacity * sizeof(T))));
  if (grown == nullptr) return false;
  if (array != nullptr) {
    std::memcpy(grown, array, count * sizeof(T));
    as_Free(array, static_cast<DWORD>(capacity * sizeof(T)));
  }
  array = grown;
  capacity = static_cast<WORD>(newCapacity);
  return true;
}

const char* NameOf(const AsServiceEntry& row) {
  return row.nameIndex < g_table.nameCount ? g_table.names[row.nameIndex] : kUnknownService;
}

WORD Refuse(const std::string& text) {
  g_table.error = true;
  as_OutputLine(nullptr);
  return as_FatalErrorBox(text.c_str());
}

std::string ExternalDuplicateText(const AsServiceEntry& existing, WORD external, const char* name, WORD classId,
                                  WORD internal) {
  return FormatText(
      "Duplicate CIP Service (External) Entry\r\n\r\n"
      "External Service %02x hex  [%d decimal]\r\n"
      "with CIP Class Number %02x hex  [%d decimal]\r\n"
      "already assigned to Internal Service %02x hex  [%d decimal]\r\n"
      "with Service Name -- \"%s\"\r\n\r\n"
      "Cannot set Internal Service %02x hex  [%d decimal]\r\n"
      "to External Service %02x hex  [%d decimal]\r\n"
      "and CIP Class Number %02x hex  [%d decimal]\r\n"
      "with Service Name -- \"%s\"\r\n\r\n"
      "Cannot assign same External Service and CIP Class Number\r\n"
      "to more than one Internal Service Number.\r\n"
      "All External Services must be assigned a unique CIP Class Number!        ",
      existing.externalCode, existing.externalCode, existing.classId, existing.classId, existing.internalCode,
      existing.internalCode, NameOf(existing), internal, internal, external, external, classId, classId, name);
}

std::string InternalDuplicateText(const AsServiceEntry& existing, WORD external, const char* name, WORD classId,
                                  WORD internal) {
  return FormatText(
      "Duplicate CIP Service (Internal) Entry\r\n\r\n"
      "Internal Service %02x hex  [%d decimal]\r\n"
      "already assigned to External Service %02x hex  [%d decimal]\r\n"
      "and CIP Class Number %02x hex  [%d decimal]\r\n"
      "with Service Name -- \"%s\"\r\n\r\n"
      "Cannot assign Internal Service %02x hex  [%d decimal]\r\n"
      "to External Service %02x hex  [%d decimal]\r\n"
      "and CIP Class Number %02x hex  [%d decimal]\r\n"
      "with Service Name -- \"%s\"\r\n\r\n"
      "Internal Service Numbers must be unique and can be assigned\r\n"
      "to only one External Service Number and CIP Class Number pair!        ",
      existing.internalCode, existing.internalCode, existing.externalCode, existing.externalCode, existing.classId,
      existing.classId, NameOf(existing), internal, internal, external, external, classId, classId, name);
}

// The name's index: the same pointer, else an equal text, else a new entry (0xFFFF without memory).
WORD NameIndex(const char* name) {
  if (const WORD* known = g_nameIndexByText.Find(name)) return *known;
  if (!Grow(g_table.names, g_table.nameCapacity, g_table.nameCount)) return 0xFFFF;
  g_table.names[g_table.nameCount] = name;
  g_nameIndexByText.Insert(name, g_table.nameCount);
  return g_table.nameCount++;
}

void EnsureBuilt() {
  if (!g_built.load(std::memory_order_acquire)) as_BuildServiceTable();
}

}  // namespace

WORD as_AddServiceEntry(WORD externalCode, const char* name, WORD classId, WORD internalCode) {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  if (g_table.error) return 0xFFFF;
  CountKeptTable();
  if (name == nullptr) name = kUnknownService;
  // The first contradicting row in table order is the one reported.
  const DWORD codeAndClass = (DWORD{externalCode} << 16) | classId;
  const WORD* sameCode = g_rowByCodeAndClass.Find(codeAndClass);
  const WORD* sameInternal = g_firstRowByInternalCode.Find(internalCode);
  const bool internalSeen = sameInternal != nullptr;
  const bool internalElsewhere = internalSeen && g_table.rows[*sameInternal].externalCode != externalCode;
  if (sameCode != nullptr && (!internalElsewhere || *sameCode < *sameInternal))
    return Refuse(ExternalDuplicateText(g_table.rows[*sameCode], externalCode, name, classId, internalCode));
  if (internalElsewhere)
    return Refuse(InternalDuplicateText(g_table.rows[*sameInternal], externalCode, name, classId, internalCode));
  const WORD nameIndex = NameIndex(name);
  if (nameIndex == 0xFFFF || !Grow(g_table.rows, g_table.rowCapacity, g_table.rowCount)) {
    g_table.error = true;
    as_DebugStop(kStepShowCalls);
    return 0xFFFF;
  }
  g_rowByCodeAndClass.Insert(codeAndClass, g_table.rowCount);
  if (!internalSeen) {
    g_firstRowByInternalCode.Insert(internalCode, g_table.rowCount);
    ++g_table.internalCodes;
  }
  g_table.rows[g_table.rowCount++] = {externalCode, internalCode, classId, nameIndex};
  if (!g_building) g_builtInOnly = false;
  return 0;
}

void as_FreeServiceTable() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  g_built.store(false, std::memory_order_release);
  CountKeptTable();
  if (g_table.rows != nullptr) as_Free(g_table.rows, RowBytes());
  if (g_table.names != nullptr) as_Free(g_table.names, NameBytes());
  g_table = Table{};
  g_builtInOnly = false;
  g_nameIndexByText.Clear();
  g_rowByCodeAndClass.Clear();
  g_firstRowByInternalCode.Clear();
}

void as_ReleaseServiceTable() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  if (g_keptUncounted) return;
  if (!g_builtInOnly || g_table.error) {
    as_FreeServiceTable();
    return;
  }
  if (g_table.rows != nullptr) as_UncountBlock(RowBytes());
  if (g_table.names != nullptr) as_UncountBlock(NameBytes());
  g_keptUncounted = true;
}

WORD as_BuildServiceTable() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  CountKeptTable();
  if (g_table.rowCount != 0) return g_table.error ? 0xFFFF : 0;
  g_building = true;
  bool built = true;
  for (const BuiltInServiceRow& row : BuiltInServiceRows())
    if (as_AddServiceEntry(row.code, row.name, row.classId, row.internalCode) != 0) {
      built = false;
      break;
    }
  g_building = false;
  if (!built) return 0xFFFF;
  g_builtInOnly = true;
  g_built.store(true, std::memory_order_release);
  return 0;
}

const char* as_GetServiceName(WORD classId, WORD serviceCode) {
  EnsureBuilt();
  for (WORD i = 0; i < g_table.rowCount; ++i) {
    const AsServiceEntry& row = g_table.rows[i];
    if (row.externalCode == serviceCode && (serviceCode < kFirstClassSpecificService || row.classId == classId))
      return NameOf(row);
  }
  return g_table.nameCount != 0 ? g_table.names[0] : kUnknownService;
}

WORD as_GetExternalServiceCode(WORD internalCode) {
  EnsureBuilt();
  for (WORD i = 0; i < g_table.rowCount; ++i)
    if (g_table.rows[i].internalCode == internalCode) return g_table.rows[i].externalCode;
  return 0;
}

WORD as_GetInternalServiceCode(BOOL classSpecificAllowed, WORD classId, WORD serviceCode) {
  EnsureBuilt();
  if (serviceCode >= kFirstClassSpecificService && !classSpecificAllowed) return 0;
  for (WORD i = 0; i < g_table.rowCount; ++i) {
    const AsServiceEntry& row = g_table.rows[i];
    if (row.externalCode == serviceCode && (serviceCode < kFirstClassSpecificService || row.classId == classId))
      return row.internalCode;
  }
  return 0;
}

WORD as_GetPacketInternalService(WORD classId, const BYTE* packet, size_t length, BYTE* service) {
  if (service != nullptr) *service = 0;
  BYTE code = 0;
  if (!ByteReader(packet, length).U8(code)) return 0;
  code &= cip::service::kCodeMask;
  if (service != nullptr) *service = code;
  return as_GetInternalServiceCode(TRUE, classId, code);
}

AsServiceTableState as_GetServiceTableState() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  return {g_table.rowCount, g_table.internalCodes, g_table.nameCount, g_table.error};
}

const AsServiceEntry* as_GetServiceEntry(WORD index, const char** name) {
  EnsureBuilt();
  if (index >= g_table.rowCount) {
    if (name != nullptr) *name = nullptr;
    return nullptr;
  }
  if (name != nullptr) *name = NameOf(g_table.rows[index]);
  return &g_table.rows[index];
}
