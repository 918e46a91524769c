/*
 * Turns CIP class ids and request paths into readable trace text. A class id is looked up in a
 * small built-in table, then among the loaded template rows, and falls back to its number as text.
 * The path formatter uses that lookup for class nodes and appends to whatever text the caller's
 * buffer already holds. The display class is separate state, written only while the lock is held.
 */
#include "cip/ClassNames.h"

#include <algorithm>
#include <cstring>

#include "attributes/TemplateStore.h"
#include "cip/ClassRevisions.h"
#include "cip/Locks.h"
#include "cip/RequestPath.h"
#include "cip/TextFormat.h"

namespace {

struct ClassName {
  WORD classId;
  const char* name;
};

constexpr ClassName kClassNames[] = {
    {1, "Device"},          {2, "MessageRouter"}, {6, "ConnectionManager"}, {126, "I/OConnection"},
    {100, "ExtendedDevice"}, {103, "PCCC"},        {104, "Program"},           {105, "I/OMap"},
    {106, "DataTable"},     {107, "Symbol"},       {108, "UserTemplate"},      {109, "Executable"},
    {110, "ERRD"},          {111, "SerialPort"},   {112, "UserTask"},          {114, "UserMemory"},
    {115, "FaultLog"},      {116, "Semaphore"},    {150, "I/OMemory"},         {142, "Controller"},
    {140, "Label"},         {141, "Message"},      {255, "Test"},
};

WORD g_displayClass = 0;

}  // namespace

const char* as_GetClassName(WORD classId) {
  for (const ClassName& row : kClassNames)
    if (row.classId == classId) return row.name;
  // A class without a built-in name is known by the name of its loaded template, if any.
  const ApTemplateRow* row = ap_GetTemplateRow(ap_FindTemplateRow(classId, 0));
  return row != nullptr ? row->name : nullptr;
}

std::string as_FormatClassNumber(WORD classId) { return FormatText("Class(%d)", classId); }

std::string as_ClassNameOrNumber(WORD classId) {
  const char* name = as_GetClassName(classId);
  return name != nullptr ? std::string(name) : as_FormatClassNumber(classId);
}

size_t as_FormatIOIPath(const AsIOI* chain, char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  // The result is appended, so the caller must pass a terminated string, empty for a fresh start.
  size_t length = strnlen(text, size);
  if (length == size) {  // not terminated: start over
    length = 0;
    text[0] = '\0';
  }
  bool first = true;
  for (const AsIOI* node = chain; node != nullptr; node = node->next) {
    std::string entry;
    if ((node->kinds & kIoiClass) != 0) {
      entry = as_ClassNameOrNumber(node->classId);
    } else if ((node->kinds & kIoiSymbol) != 0) {
      char symbol[kIoiSymbolBuffer2 + 2];
      as_GetIOISymbol(node, symbol, sizeof symbol);
      entry = std::string("TAG:") + symbol;
    } else {
      // A skipped node leaves `first` alone, so it adds no stray "->".
      continue;
    }
    if (!first) entry.insert(0, "->");
    first = false;
    // Length stays at most size - 1, so this cannot wrap. With size 10, "Device" then "Symbol"
    // gives "Device->S" and length 9.
    const size_t count = std::min(entry.size(), size - 1 - length);
    std::memcpy(text + length, entry.data(), count);
    length += count;
    text[length] = '\0';
  }
  return length;
}

void as_SetDisplayClass(WORD classId) {
  AsLockGuard lock;
  if (lock.Held()) g_displayClass = classId;
}
