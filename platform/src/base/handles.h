// The process-wide table of kernel handles (files, find searches, threads, events, mutexes, registry
// keys, ...). A handle is a 32-bit id; the table owns a reference to the object until CloseHandle.
#pragma once
#include <memory>
#include "kpl/base/types.h"

namespace kpl {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Short name of the kind, for the journal and for diagnostics ("file", "event", ...).
  virtual const char* Kind() const = 0;
};

namespace handles {
// Enters the object and returns its new handle (never 0 nor INVALID_HANDLE_VALUE).
KPL_API HANDLE Insert(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for an unknown or closed handle.
KPL_API std::shared_ptr<KernelObject> Lookup(HANDLE h);
// Removes the handle; false (and ERROR_INVALID_HANDLE) when it is unknown.
KPL_API bool Remove(HANDLE h);

// The object behind a handle when it is of type T, else null.
template <class T>
std::shared_ptr<T> Get(HANDLE h) {
  return std::dynamic_pointer_cast<T>(Lookup(h));
}
}  // namespace handles
}  // namespace kpl
