// Activation: finding a class's server library, loading it once, asking it for class objects, and freeing
// it again when it says it may go.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "com/apartment.h"
#include "com/classes.h"
#include "com/classesroot.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/com/activation.h"
#include "kpl/sys/dl.h"
#include "kpl/test/com.h"
#include "kpl/test/faults.h"
#include "kpl/text/cstring.h"
#include "kpl/text/guid.h"

namespace kpl::com {
namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectEntry)(REFCLSID clsid, REFIID iid, LPVOID* object);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowEntry)();

// A library loaded to serve classes; COM holds one LoadLibrary reference to it.
struct ActivationLibrary {
  HMODULE module;
  std::vector<std::u16string> paths;  // the registry texts that named it
  GetClassObjectEntry getClassObject;
  CanUnloadNowEntry canUnloadNow;     // null: the library stays until the last apartment ends
  int busy = 0;                       // calls into the library under way; it is not freed meanwhile
};

struct Table {
  std::mutex lock;
  std::vector<ActivationLibrary> libraries;
  std::map<std::u16string, std::u16string> builtIn;  // class id text -> module file name
};
Table& TheTable() {
  static Table* table = new Table;  // lives for the whole process
  return *table;
}

// Under the table lock.
ActivationLibrary* FindByPath(Table& t, std::u16string_view path) {
  for (ActivationLibrary& library : t.libraries)
    for (const std::u16string& known : library.paths)
      if (kpl::text::CompareNoCase(known, path) == 0) return &library;
  return nullptr;
}
ActivationLibrary* FindByModule(Table& t, HMODULE module) {
  for (ActivationLibrary& library : t.libraries)
    if (library.module == module) return &library;
  return nullptr;
}

// The server library of a class: the registry's InprocServer32 entry, else a built-in class's module.
HRESULT ServerPath(REFCLSID clsid, std::u16string& path) {
  const LSTATUS status = ReadClassesRootText(ClassKeyPath(clsid, u"InprocServer32"), path);
  if (status == ERROR_SUCCESS && !path.empty()) return S_OK;
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return REGDB_E_READREGDB;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.builtIn.find(kpl::text::GuidToText(clsid));
  if (it == t.builtIn.end()) return REGDB_E_CLASSNOTREG;
  path = it->second;
  return S_OK;
}

// The library at `path`, loaded when it is not yet, marked busy for the caller (who calls Done).
HRESULT Acquire(const std::u16string& path, GetClassObjectEntry& entry, HMODULE& module) {
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (ActivationLibrary* known = FindByPath(t, path)) {
      ++known->busy;
      entry = known->getClassObject;
      module = known->module;
      return S_OK;
    }
  }
  // Loaded outside the lock: loading runs the library's start-up code, which may create objects itself.
  HMODULE loaded = LoadLibraryW(path.c_str());
  if (loaded == nullptr) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : CO_E_DLLNOTFOUND;
  }
  auto getClassObject = reinterpret_cast<GetClassObjectEntry>(GetProcAddress(loaded, "DllGetClassObject"));
  if (getClassObject == nullptr) {
    FreeLibrary(loaded);
    return CO_E_ERRORINDLL;
  }
  auto canUnloadNow = reinterpret_cast<CanUnloadNowEntry>(GetProcAddress(loaded, "DllCanUnloadNow"));
  std::lock_guard<std::mutex> guard(t.lock);
  ActivationLibrary* library = FindByModule(t, loaded);
  if (library != nullptr) {
    // Known under another name, or loaded by another thread meanwhile: keep a single reference.
    FreeLibrary(loaded);
    if (FindByPath(t, path) == nullptr) library->paths.push_back(path);
  } else {
    t.libraries.push_back(ActivationLibrary{loaded, {path}, getClassObject, canUnloadNow});
    library = &t.libraries.back();
  }
  ++library->busy;
  entry = library->getClassObject;
  module = library->module;
  return S_OK;
}

void Done(HMODULE module) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  if (ActivationLibrary* library = FindByModule(t, module)) --library->busy;
}

// The fault-injection name of creating one class.
std::string CreateFaultName(REFCLSID clsid) {
  return "CoCreateInstance " + kpl::Utf8FromUtf16(kpl::text::GuidToText(clsid));
}

HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID iid, LPVOID* object) {
  if (!InApartment()) return CO_E_NOTINITIALIZED;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  std::u16string path;
  HRESULT hr = ServerPath(clsid, path);
  if (FAILED(hr)) return hr;
  GetClassObjectEntry entry = nullptr;
  HMODULE module = nullptr;
  hr = Acquire(path, entry, module);
  if (FAILED(hr)) return hr;
  hr = entry(clsid, iid, object);
  Done(module);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

}  // namespace

void RegisterBuiltInClass(REFCLSID clsid, std::u16string_view moduleFileName) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.builtIn[kpl::text::GuidToText(clsid)] = std::u16string(moduleFileName);
}

void UnregisterBuiltInClass(REFCLSID clsid) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.builtIn.erase(kpl::text::GuidToText(clsid));
}

std::vector<HMODULE> TakeAllLibraries() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<HMODULE> modules;
  for (const ActivationLibrary& library : t.libraries) modules.push_back(library.module);
  t.libraries.clear();
  return modules;
}

}  // namespace kpl::com

namespace kpl::test {
void failNextCreate(REFCLSID clsid, HRESULT hr) { faults().failNext(kpl::com::CreateFaultName(clsid), 1, hr); }
}  // namespace kpl::test

using namespace kpl::com;

extern "C" {

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  if (auto fault = kpl::TakeFault("CoGetClassObject")) return fault->hr;
  return GetClassObject(clsid, context, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  if (auto fault = kpl::TakeFault("CoCreateInstance")) return fault->hr;
  if (auto fault = kpl::TakeFault(CreateFaultName(clsid))) return fault->hr;
  IClassFactory* factory = nullptr;
  HRESULT hr = GetClassObject(clsid, context, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, object);
  factory->Release();
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() {
  Table& t = TheTable();
  std::vector<std::pair<HMODULE, CanUnloadNowEntry>> asked;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    for (ActivationLibrary& library : t.libraries)
      if (library.canUnloadNow != nullptr && library.busy == 0) {
        ++library.busy;
        asked.emplace_back(library.module, library.canUnloadNow);
      }
  }
  // Asked outside the lock: the answer is the library's own code.
  std::vector<HMODULE> freed;
  for (auto& [module, canUnloadNow] : asked) {
    const bool mayGo = canUnloadNow() == S_OK;
    std::lock_guard<std::mutex> guard(t.lock);
    ActivationLibrary* library = FindByModule(t, module);
    if (library == nullptr) continue;  // the last apartment ended meanwhile
    --library->busy;
    if (mayGo && library->busy == 0) {
      freed.push_back(module);
      t.libraries.erase(t.libraries.begin() + (library - t.libraries.data()));
    }
  }
  for (HMODULE module : freed) FreeLibrary(module);
}

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }

HRESULT OleRun(LPUNKNOWN) { return S_OK; }

}  // extern "C"
