// The process-wide Global Interface Table, served as a built-in class of "ole32.dll".
#include <map>
#include <mutex>

#include "com/classes.h"
#include "com/proxy.h"
#include "kpl/base/ids.h"
#include "kpl/com/git.h"
#include "sys/modules.h"

namespace kpl::com {
namespace {

// Lets an interface registered on one thread be fetched on another by a cookie. Registering stores
// a referenced pointer with its owning thread; fetching gives the object itself on that thread or
// when no proxy factory exists for the interface, and otherwise a proxy whose reference is taken
// on the owner. Revoking removes the entry and has the reference dropped on the owner. One mutex
// guards the entries and is not held while the objects' QueryInterface runs. The table is reached
// through a class factory that a built-in module serves.
struct Entry {
  IUnknown* object = nullptr;  // referenced while registered (the reference taken and dropped on its thread)
  IID iid{};
  DWORD ownerThread = 0;
};

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IGlobalInterfaceTable) {
      *object = static_cast<IGlobalInterfaceTable*>(this);
      // No AddRef is needed here, since the reference counts are constants and the table is never
      // deleted.
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One table for the process, never freed.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override {
    // Cleared first, so the caller holds 0, which is never issued as a cookie, after a failure.
    if (cookie != nullptr) *cookie = 0;
    if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
    IUnknown* typed = nullptr;
    // The reference this returns is the one the entry keeps. It is taken before the lock because
    // the object's own code runs here and might call back into the table.
    if (HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&typed)); FAILED(hr)) return hr;
    EnsureCallReceiver();
    std::lock_guard<std::mutex> guard(lock_);
    // Skips 0 and cookies still in use once the counter wraps: after 0xFFFFFFFF comes 0, which is
    // passed over, then 1, or 2 if 1 is still registered.
    do {
      ++lastCookie_;
    } while (lastCookie_ == 0 || entries_.count(lastCookie_) != 0);
    entries_[lastCookie_] = Entry{typed, iid, GetCurrentThreadId()};
    *cookie = lastCookie_;
    return S_OK;
  }

  STDMETHODIMP RevokeInterfaceFromGlobal(DWORD cookie) override {
    Entry entry;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      // The entry is copied and erased under the lock but released after it. The last Release can
      // run the object's destructor, and if that called the table while the mutex was held, the
      // thread would deadlock.
      entry = it->second;
      entries_.erase(it);
    }
    ReleaseOnOwnerThread(entry.object, entry.ownerThread);
    return S_OK;
  }

  STDMETHODIMP GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    Entry entry;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      entry = it->second;
    }
    // An empty factory on the owning thread leads to HandOutDirectly, as does an interface with no
    // factory of its own.
    ProxyFactory factory = entry.ownerThread == GetCurrentThreadId() ? ProxyFactory{} : ProxyFactoryOf(iid);
    if (!factory) return HandOutDirectly(cookie, iid, out);
    ProxyTarget target{entry.object, iid, entry.ownerThread, nullptr};
    // The proxy's reference is taken on the owning thread, from the entry as it is when that thread runs it.
    bool registered = true;
    // The lambda writes to locals by reference, so the code after the call relies on its having
    // finished by then. The entry is looked up again because it may have been revoked since the
    // first lookup; holding the lock keeps the table's reference alive until AddRef has run.
    const bool ownerRuns = RunOnOwnerThread(entry.ownerThread, [&] {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(cookie);
      registered = it != entries_.end();
      if (!registered) return;
      target.object = it->second.object;
      target.object->AddRef();
      target.reference = std::make_shared<OwnerReference>(it->second.object, entry.ownerThread);
    });
    if (ownerRuns && !registered) return E_INVALIDARG;  // revoked meanwhile
    return factory(target, out);
  }

 private:
  // An interface without a proxy (or asked for on its own thread) is the object itself, kept alive while it is
  // asked for the interface even if revoked meanwhile.
  HRESULT HandOutDirectly(DWORD cookie, REFIID iid, void** out) {
    IUnknown* object = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      object = it->second.object;
      // Under the lock the table still holds its reference, so the object is alive here. The added
      // one keeps it alive through the QueryInterface below, which runs unlocked.
      object->AddRef();
    }
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }

  // Guards both `entries_` and `lastCookie_`.
  std::mutex lock_;
  std::map<DWORD, Entry> entries_;
  DWORD lastCookie_ = 0;
};

GlobalInterfaceTable& GitTheTable() {
  // Allocated and never deleted, so the table outlasts static destructors that may still revoke a
  // cookie. The language makes the first initialization run once even with several threads.
  static GlobalInterfaceTable* table = new GlobalInterfaceTable;
  return *table;
}

class TableFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Creates nothing: each successful call returns the same table, so a cookie made through one
  // instance is valid through another.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return GitTheTable().QueryInterface(iid, object);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

HRESULT STDAPICALLTYPE GetOleClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_StdGlobalInterfaceTable) return CLASS_E_CLASSNOTAVAILABLE;
  // Can be a static object because its Release never deletes it.
  static TableFactory factory;
  return factory.QueryInterface(iid, object);
}

// S_FALSE refuses unloading.
HRESULT STDAPICALLTYPE CanUnloadOle() { return S_FALSE; }

// The built-in module and its class exist from the start of the process.
const bool kRegistered = [] {
  constexpr char16_t kModule[] = u"ole32.dll";
  // The module is registered before the class that names it. The initializer runs for its effects;
  // the bool only gives it a variable to hang on.
  kpl::dl::RegisterPseudoModule(kModule, {{"DllGetClassObject", reinterpret_cast<void*>(&GetOleClassObject)},
                                          {"DllCanUnloadNow", reinterpret_cast<void*>(&CanUnloadOle)}});
  RegisterBuiltInClass(CLSID_StdGlobalInterfaceTable, kModule);
  return true;
}();

}  // namespace
}  // namespace kpl::com
