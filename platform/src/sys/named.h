// The namespace of named kernel objects of this process (events and mutexes share it, as on Windows).
#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "base/handles.h"
#include "kpl/base/errors.h"

namespace kpl::sync {

struct NamedLookup {
  std::shared_ptr<KernelObject> object;
  bool existed;
};

// The object of that name, made by `make` when there is none. A name lives while a handle to its object
// is open.
NamedLookup FindOrCreateNamed(std::u16string_view name, const std::function<std::shared_ptr<KernelObject>()>& make);
// The object of that name, or null.
std::shared_ptr<KernelObject> FindNamed(std::u16string_view name);

// The create functions' common part: a new handle to a new unnamed object, or to the named object of kind
// T (ERROR_ALREADY_EXISTS when it existed, else last error 0); NULL with ERROR_INVALID_HANDLE when the
// name belongs to an object of another kind.
template <class T>
HANDLE CreateKernelObject(const WCHAR* name, const std::function<std::shared_ptr<T>()>& make) {
  if (name == nullptr || name[0] == 0) {
    HANDLE h = handles::Insert(make());
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  NamedLookup found = FindOrCreateNamed(name, [&]() -> std::shared_ptr<KernelObject> { return make(); });
  if (std::dynamic_pointer_cast<T>(found.object) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = handles::Insert(found.object);
  SetLastError(found.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace kpl::sync
