// Classes served by factories of the tests: a built-in module whose DllGetClassObject hands out the factory
// registered for a class id.
#include <map>
#include <mutex>
#include <string>

#include "com/classes.h"
#include "kpl/com/unknown.h"
#include "kpl/test/com.h"
#include "kpl/text/guid.h"
#include "sys/modules.h"

namespace {

// Lets tests supply class factories that activation finds like those of a library. Registering a
// class stores its factory under the text of its id and maps the id to this module name; the
// module's DllGetClassObject entry then looks the factory up in the same locked registry.
// Factories are called and released outside the lock, so their code may come back into these
// functions.
constexpr char16_t kModuleName[] = u"KplTestClasses.dll";

struct Registry {
  std::mutex lock;
  // Holds one counted reference to each factory.
  std::map<std::u16string, IClassFactory*> factories;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives for the whole process
  return *registry;
}

HRESULT STDAPICALLTYPE GetTestClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.factories.find(kpl::text::GuidToText(clsid));
    if (it == r.factories.end()) return CLASS_E_CLASSNOTAVAILABLE;
    factory = it->second;
    // Taken under the lock, so the factory survives being unregistered by another thread before
    // QueryInterface runs.
    factory->AddRef();
  }
  const HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

// The module stays while any test class is registered.
HRESULT STDAPICALLTYPE CanUnloadTestClasses() { return S_FALSE; }

}  // namespace

namespace kpl::test {

void registerTestClass(REFCLSID clsid, IClassFactory* factory) {
  if (factory == nullptr) return;
  factory->AddRef();
  IClassFactory* replaced = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // True for the first class, and again once all classes have been removed.
    if (r.factories.empty())
      kpl::dl::RegisterPseudoModule(kModuleName, {{"DllGetClassObject", reinterpret_cast<void*>(&GetTestClassObject)},
                                                  {"DllCanUnloadNow", reinterpret_cast<void*>(&CanUnloadTestClasses)}});
    IClassFactory*& slot = r.factories[kpl::text::GuidToText(clsid)];
    // A new id starts with a null slot, so `replaced` is set only when an earlier factory gives
    // way.
    replaced = slot;
    slot = factory;
  }
  kpl::com::RegisterBuiltInClass(clsid, kModuleName);
  if (replaced != nullptr) replaced->Release();
}

void unregisterTestClass(REFCLSID clsid) {
  IClassFactory* removed = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.factories.find(kpl::text::GuidToText(clsid));
    if (it == r.factories.end()) return;
    removed = it->second;
    r.factories.erase(it);
  }
  kpl::com::UnregisterBuiltInClass(clsid);
  removed->Release();
}

}  // namespace kpl::test
