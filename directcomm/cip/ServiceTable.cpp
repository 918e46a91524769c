#include "cip/ServiceTable.h"
#include "cip/ServiceTableRows.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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
// The names' texts to their index, beside the counted array: the table is built at every library start, and
// a linear search per row made building it quadratic.
std::unordered_map<std::string_view, WORD> g_nameIndexByText;
// Likewise the checks of a new row: the row of each code and class, and the first row of each internal code
// (all rows of one internal code share its service code, or the table would have refused the second).
std::unordered_map<DWORD, WORD> g_rowByCodeAndClass;
std::unordered_map<WORD, WORD> g_firstRowByInternalCode;
std::recursive_mutex g_tableMutex;  // building and freeing; lookups after the build only read
std::atomic<bool> g_built{false};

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
  const auto known = g_nameIndexByText.find(name);
  if (known != g_nameIndexByText.end()) return known->second;
  if (!Grow(g_table.names, g_table.nameCapacity, g_table.nameCount)) return 0xFFFF;
  g_table.names[g_table.nameCount] = name;
  g_nameIndexByText.emplace(name, g_table.nameCount);
  return g_table.nameCount++;
}

void EnsureBuilt() {
  if (!g_built.load(std::memory_order_acquire)) as_BuildServiceTable();
}

}  // namespace

WORD as_AddServiceEntry(WORD externalCode, const char* name, WORD classId, WORD internalCode) {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  if (g_table.error) return 0xFFFF;
  if (name == nullptr) name = kUnknownService;
  // The first contradicting row in table order is the one reported.
  const DWORD codeAndClass = (DWORD{externalCode} << 16) | classId;
  const auto sameCode = g_rowByCodeAndClass.find(codeAndClass);
  const auto sameInternal = g_firstRowByInternalCode.find(internalCode);
  const bool internalSeen = sameInternal != g_firstRowByInternalCode.end();
  const bool internalElsewhere = internalSeen && g_table.rows[sameInternal->second].externalCode != externalCode;
  if (sameCode != g_rowByCodeAndClass.end() && (!internalElsewhere || sameCode->second < sameInternal->second))
    return Refuse(ExternalDuplicateText(g_table.rows[sameCode->second], externalCode, name, classId, internalCode));
  if (internalElsewhere)
    return Refuse(InternalDuplicateText(g_table.rows[sameInternal->second], externalCode, name, classId, internalCode));
  const WORD nameIndex = NameIndex(name);
  if (nameIndex == 0xFFFF || !Grow(g_table.rows, g_table.rowCapacity, g_table.rowCount)) {
    g_table.error = true;
    as_DebugStop(kStepShowCalls);
    return 0xFFFF;
  }
  g_rowByCodeAndClass.emplace(codeAndClass, g_table.rowCount);
  if (!internalSeen) {
    g_firstRowByInternalCode.emplace(internalCode, g_table.rowCount);
    ++g_table.internalCodes;
  }
  g_table.rows[g_table.rowCount++] = {externalCode, internalCode, classId, nameIndex};
  return 0;
}

void as_FreeServiceTable() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  g_built.store(false, std::memory_order_release);
  if (g_table.rows != nullptr) as_Free(g_table.rows, static_cast<DWORD>(g_table.rowCapacity * sizeof(AsServiceEntry)));
  if (g_table.names != nullptr) as_Free(g_table.names, static_cast<DWORD>(g_table.nameCapacity * sizeof(const char*)));
  g_table = Table{};
  g_nameIndexByText.clear();
  g_rowByCodeAndClass.clear();
  g_firstRowByInternalCode.clear();
}

WORD as_BuildServiceTable() {
  std::lock_guard<std::recursive_mutex> lock(g_tableMutex);
  if (g_table.rowCount != 0) return g_table.error ? 0xFFFF : 0;
  const std::vector<BuiltInServiceRow>& builtIn = BuiltInServiceRows();
  g_rowByCodeAndClass.reserve(builtIn.size());
  g_firstRowByInternalCode.reserve(builtIn.size());
  g_nameIndexByText.reserve(builtIn.size());
  for (const BuiltInServiceRow& row : builtIn)
    if (as_AddServiceEntry(row.code, row.name, row.classId, row.internalCode) != 0) return 0xFFFF;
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
