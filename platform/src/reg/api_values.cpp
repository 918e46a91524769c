// The registry calls on values: query, set, enumerate, delete, and the old default-value calls.
#include <cstring>

#include "kpl/base/utf.h"
#include "kpl/reg/registry.h"
#include "reg/apiutil.h"
#include "reg/keyhandle.h"
#include "reg/names.h"

using kpl::reg::CheckValueName;
using kpl::reg::InjectedFailure;
using kpl::reg::IsText;
using kpl::reg::Key;
using kpl::reg::ResolveKey;
using kpl::reg::SplitKeyPath;
using kpl::reg::Store;
using kpl::reg::Txn;
using kpl::reg::Value;

namespace {

// Bytes a text value lacks to end in its terminator (two null characters for REG_MULTI_SZ): a stored
// text may come without one, and callers use what they read as a terminated string.
size_t MissingTerminator(const Value& v) {
  // Only text types are ever padded; binary and number data go back exactly as stored.
  if (!IsText(v.type)) return 0;
  const std::vector<uint8_t>& d = v.data;
  size_t wanted = v.type == REG_MULTI_SZ ? 2 : 1;
  // A REG_SZ of 3 bytes lacks 1 + 2 = 3: one zero byte fills up its second character and two form
  // the terminator, 6 bytes in all.
  if (d.size() % 2 != 0) return 1 + 2 * wanted;  // complete the last character, then terminate
  size_t units = d.size() / 2, present = 0;
  // Counts the null characters at the end, going backwards and stopping at `wanted`. A
  // REG_MULTI_SZ holding "a" and one null has present = 1 and lacks 2 bytes; an empty one has no
  // units and lacks all 4.
  while (present < wanted && present < units && d[2 * (units - 1 - present)] == 0 &&
         d[2 * (units - 1 - present) + 1] == 0)
    ++present;
  return 2 * (wanted - present);
}

// Hands a value's type and data to the caller. A null `data` asks the size; a short buffer gives
// ERROR_MORE_DATA with the size needed. A text without terminator gets one when the buffer has room.
LSTATUS CopyValue(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  size_t stored = v.data.size(), missing = MissingTerminator(v);
  if (type != nullptr) *type = v.type;
  // The size answered includes the missing terminator, so a caller that allocates this much gets a
  // terminated text on its next call.
  if (data == nullptr) {
    if (size != nullptr) *size = static_cast<DWORD>(stored + missing);
    return ERROR_SUCCESS;
  }
  // Only the stored bytes must fit. Take "ab" stored as 4 bytes without terminator: a buffer of 3
  // fails and is told 6, one of 4 or 5 succeeds with the bare 4 bytes, and one of 6 gets the
  // terminator too. `size` is dereferenced unchecked, so callers must refuse a null `size` when
  // `data` is given.
  if (*size < stored) {
    *size = static_cast<DWORD>(stored + missing);
    return ERROR_MORE_DATA;
  }
  if (stored != 0) memcpy(data, v.data.data(), stored);
  // The subtraction cannot wrap, because the check above has ensured *size >= stored.
  if (missing != 0 && *size - stored >= missing) {
    memset(data + stored, 0, missing);
    stored += missing;
  }
  *size = static_cast<DWORD>(stored);
  return ERROR_SUCCESS;
}

// Writes a value; an unchanged value leaves the store file alone (callers write back what they read).
void StoreValue(Txn& txn, Key* key, std::u16string_view name, DWORD type, std::vector<uint8_t> bytes) {
  const Value* existing = key->FindValue(name);
  // Both type and bytes must match: the same bytes under another type are a change and get
  // written.
  if (existing != nullptr && existing->type == type && existing->data == bytes) return;
  key->SetValue(name, type, std::move(bytes));
  txn.changed = true;
}

}  // namespace

extern "C" {

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (auto failure = InjectedFailure("RegQueryValueExW")) return *failure;
  // CopyValue relies on this check, since it reads *size whenever `data` is not null.
  if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  std::u16string_view valueName;
  if (LSTATUS s = CheckValueName(name, valueName); s != ERROR_SUCCESS) return s;
  return Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, k); s != ERROR_SUCCESS) return s;
    const Value* v = k->FindValue(valueName);
    // A missing default value is an error here, whereas RegQueryValueW reads it as empty text.
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    // The copy is made inside the Read callback, while `v` still points into the transaction's
    // tree.
    return CopyValue(*v, type, data, size);
  });
}

// Stores the bytes as given, whatever the type: a text without terminator is accepted, and
// CopyValue makes up for it on reading.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (auto failure = InjectedFailure("RegSetValueExW")) return *failure;
  // Null data with size 0 is allowed and stores an empty value.
  if ((data == nullptr && size != 0) || size > KPL_REG_MAX_VALUE_SIZE) return ERROR_INVALID_PARAMETER;
  std::u16string_view valueName;
  if (LSTATUS s = CheckValueName(name, valueName); s != ERROR_SUCCESS) return s;
  std::vector<uint8_t> bytes(data, data + size);
  return Store::Instance().Modify([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, k); s != ERROR_SUCCESS) return s;
    StoreValue(txn, k, valueName, type, std::move(bytes));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  if (auto failure = InjectedFailure("RegDeleteValueW")) return *failure;
  std::u16string_view valueName;
  if (LSTATUS s = CheckValueName(name, valueName); s != ERROR_SUCCESS) return s;
  return Store::Instance().Modify([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, k); s != ERROR_SUCCESS) return s;
    // Returns before `changed` is set, so deleting a value that does not exist does not mark the
    // transaction as changed.
    if (!k->DeleteValue(valueName)) return ERROR_FILE_NOT_FOUND;
    txn.changed = true;
    return ERROR_SUCCESS;
  });
}

// The index is a plain position in the key's current values. No cursor is kept between calls, so a
// caller that changes the key while enumerating may find values at other positions.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD size) {
  if (name == nullptr || nameLength == nullptr || reserved != nullptr || (data != nullptr && size == nullptr))
    return ERROR_INVALID_PARAMETER;
  return Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* k = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, k); s != ERROR_SUCCESS) return s;
    // With 3 values, indexes 0 to 2 succeed and 3 ends the enumeration.
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    // The name goes first, so when it does not fit, type, data and size stay untouched. When the
    // name fits but the data does not, *nameLength has already become the bare name length: a
    // 4-character name needs 5 going in and leaves 4, so the caller must restore the buffer's
    // capacity before trying again.
    if (LSTATUS s = kpl::reg::CopyName(v.name, name, nameLength); s != ERROR_SUCCESS) return s;
    return CopyValue(v, type, data, size);
  });
}

LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG size) {
  if (auto failure = InjectedFailure("RegQueryValueW")) return *failure;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return Store::Instance().Read([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, base); s != ERROR_SUCCESS) return s;
    std::vector<std::u16string_view> path;
    if (LSTATUS s = SplitKeyPath(subKey, path); s != ERROR_SUCCESS) return s;
    Key* target = txn.tree.FindPath(base, path);
    if (target == nullptr) return ERROR_FILE_NOT_FOUND;
    static const Value kEmptyText{u"", u"", REG_SZ, {0, 0}};  // a key without default value reads as ""
    const Value* v = target->FindValue(u"");
    // The size is signed in this call. Zero and negative sizes count as no room; a plain cast
    // would turn -1 into 4294967295 and let the copy run past the buffer.
    DWORD bytes = (size != nullptr && *size > 0) ? static_cast<DWORD>(*size) : 0;
    // The default value is handed over whatever its type, and the caller is not told the type, as
    // this call has no place for it.
    LSTATUS s = CopyValue(v != nullptr ? *v : kEmptyText, nullptr, reinterpret_cast<LPBYTE>(data),
                          size != nullptr ? &bytes : nullptr);
    // Written back on ERROR_MORE_DATA too, since it then carries the size needed.
    if (size != nullptr) *size = static_cast<LONG>(bytes);
    return s;
  });
}

// The length comes from the terminator in `data`; the size argument is ignored.
LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
  if (auto failure = InjectedFailure("RegSetValueW")) return *failure;
  if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
  size_t length = kpl::WideLength(data);
  // The limit covers the terminator, which is stored with the text: 3 characters make 8 bytes.
  if ((length + 1) * 2 > KPL_REG_MAX_VALUE_SIZE) return ERROR_INVALID_PARAMETER;
  const uint8_t* first = reinterpret_cast<const uint8_t*>(data);
  std::vector<uint8_t> bytes(first, first + (length + 1) * 2);
  return Store::Instance().Modify([&](Txn& txn) -> LSTATUS {
    Key* base = nullptr;
    if (LSTATUS s = ResolveKey(txn, key, base); s != ERROR_SUCCESS) return s;
    std::vector<std::u16string_view> path;
    if (LSTATUS s = SplitKeyPath(subKey, path); s != ERROR_SUCCESS) return s;
    bool created = false;
    Key* target = txn.tree.FindOrCreatePath(base, path, created);
    if (target == nullptr) return ERROR_INVALID_PARAMETER;
    // Must come before StoreValue, which only ever raises the flag: assigned afterwards, `created`
    // == false would wipe out the change of a value set on an existing key.
    txn.changed = created;
    StoreValue(txn, target, u"", REG_SZ, std::move(bytes));
    return ERROR_SUCCESS;
  });
}

}  // extern "C"
