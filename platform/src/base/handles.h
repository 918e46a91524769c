// The process-wide table of kernel handles (files, find searches, threads, events, mutexes, registry
// keys, ...). A handle is a 32-bit id; the table owns a reference to the object until CloseHandle.
#pragma once
#include <memory>
#include <typeinfo>
#include "kpl/base/types.h"

namespace kpl {

namespace sync {
class Waitable;
}

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Short name of the kind, for the journal and for diagnostics ("file", "event", ...).
  virtual const char* Kind() const = 0;
  // The object as one a thread can wait for, or null. Every wait, and most locks, resolve a handle to it: a
  // cast through the class tree would cost more than the rest of a wait that is satisfied at once.
  virtual sync::Waitable* AsWaitable() { return nullptr; }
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
  std::shared_ptr<KernelObject> object = Lookup(h);
  // A handle is most often asked for as the type it was made with, which needs no search of the class tree.
  const KernelObject* raw = object.get();
  if (raw != nullptr && typeid(*raw) == typeid(T)) return std::static_pointer_cast<T>(std::move(object));
  return std::dynamic_pointer_cast<T>(std::move(object));
}
}  // namespace handles
}  // namespace kpl
