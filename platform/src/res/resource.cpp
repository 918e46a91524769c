// FindResource, LoadResource, LockResource, SizeofResource, FreeResource and LoadString over module bundles.
#include "kpl/res/resource.h"

#include <algorithm>
#include <cstring>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/res/strings.h"
#include "res/lookup.h"
#include "res/resource_handle.h"

namespace kpl::res {
namespace {

// Serves the resource calls from module bundles. The find calls end in a handle for one entry;
// LoadResource passes the same handle on, and LockResource and SizeofResource turn it back into
// the entry through Resolve, so no resource data is copied. LoadStringW needs no handle and reads
// the text straight from its string block. Where a call asks TakeFault first, a yes makes it fail
// at once.
HRSRC Find(const char* api, HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<LANGID> language) {
  if (TakeFault(api)) return nullptr;
  const auto typeName = ResName::FromPointer(type);
  const auto resourceName = ResName::FromPointer(name);
  if (!typeName || !resourceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto found = FindModuleResource(module, *typeName, *resourceName, language);
  return found ? found->bundle->HandleOf(*found->entry) : nullptr;
}

// The entry behind a resource handle, with its bundle kept alive; nothing (ERROR_INVALID_HANDLE) for an
// unknown handle or one whose bundle is gone.
std::optional<FoundResource> Resolve(HANDLE handle) {
  auto object = handles::Get<ResourceHandle>(handle);
  std::shared_ptr<const Bundle> bundle = object ? object->Owner() : nullptr;
  if (!bundle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return FoundResource{bundle, &bundle->Entries()[object->Index()]};
}

}  // namespace
}  // namespace kpl::res

using namespace kpl::res;

extern "C" HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return Find("FindResourceW", module, type, name, std::nullopt);
}

extern "C" HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  return Find("FindResourceExW", module, type, name, language);
}

extern "C" HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (kpl::TakeFault("LoadResource")) return nullptr;
  // Only checks that the handle still leads to a bundle; the result is the same handle under
  // another type.
  return Resolve(resource) ? static_cast<HGLOBAL>(resource) : nullptr;
}

extern "C" LPVOID LockResource(HGLOBAL data) {
  if (kpl::TakeFault("LockResource")) return nullptr;
  auto found = Resolve(data);
  // The hold on the bundle in `found` ends with this call, so it does not keep the bytes behind
  // the returned pointer alive.
  return found ? const_cast<uint8_t*>(found->entry->data) : nullptr;
}

extern "C" DWORD SizeofResource(HMODULE, HRSRC resource) {
  auto found = Resolve(resource);
  return found ? found->entry->size : 0;
}

// FALSE is the success value of this call. There is nothing to release, as LoadResource allocates
// nothing.
extern "C" BOOL FreeResource(HGLOBAL) { return FALSE; }

extern "C" int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (kpl::TakeFault("LoadStringW")) {
    // Leaves a terminated empty text, so a caller that ignores the result does not read an unset
    // buffer.
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    return 0;
  }
  if (buffer == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::u16string_view> text;
  // String ids are 16-bit: a larger one names no string.
  const auto found = id <= 0xFFFF ? FindModuleResource(instance, ResName(6), ResName(StringBlockId(id)))
                                  : std::nullopt;  // keeps the text alive
  if (id > 0xFFFF) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  if (found) {
    // The remainder is the slot in the block: id 100 reads slot 4.
    text = StringFromBlock(found->entry->data, found->entry->size, id % 16);
    if (!text) SetLastError(ERROR_INVALID_DATA);
    else if (text->empty()) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  const std::u16string_view value = text.value_or(std::u16string_view());
  if (size == 0) {
    // The caller receives a pointer to the text inside the resource.
    const WCHAR* start = value.empty() ? nullptr : value.data();
    // With size 0 the buffer is really the address of a pointer variable. The text in the block
    // has no terminator, so the caller must go by the returned length.
    std::memcpy(buffer, &start, sizeof start);
    return static_cast<int>(value.size());
  }
  // The size counts the terminator: with size 5, "Toolbar" is cut to "Tool" and 4 is returned.
  const size_t copied = std::min(value.size(), static_cast<size_t>(size - 1));
  if (copied > 0) std::memcpy(buffer, value.data(), copied * sizeof(WCHAR));
  buffer[copied] = 0;
  return static_cast<int>(copied);
}
