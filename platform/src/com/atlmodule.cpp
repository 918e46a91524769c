// The module object's work that does not depend on which deliverable owns it: the object map, class
// factories, registry scripts from resources, type library registration, COM maps and error reports.
#include <string>

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/com/atlbase.h"
#include "kpl/com/typelib.h"
#include "kpl/reg/rgs.h"
#include "kpl/res/resource.h"
#include "kpl/sys/dl.h"

namespace {

// GetModuleFileNameW cuts the path off when the buffer is too small and then returns the full
// buffer size, so only a smaller length proves the path is whole. Until then the buffer doubles:
// 260, 520, 1040 characters and so on. An empty result means the call failed, with the reason left
// in GetLastError.
std::u16string ModulePath(HINSTANCE module) {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::u16string();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The separator is dropped: "C:\app\x.dll" gives "C:\app", and a path without a backslash gives an
// empty text.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// A last error of 0 must not go through HRESULT_FROM_WIN32, which would turn it into S_OK and
// report a failure as success. Error 2, for example, becomes 0x80070002. Call it right after the
// failing function, before another call changes the last error.
HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

// The map is kept by pointer, so it must outlive its use here, up to Term. It ends with an entry
// whose pclsid is null. A null libid leaves m_libid as it was.
HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libid) {
  m_pObjMap = objectMap;
  m_hInst = m_hInstResource = m_hInstTypeLib = instance;
  if (libid != nullptr) m_libid = *libid;
  return S_OK;
}

void CComModule::Term() {
  if (m_pObjMap == nullptr) return;
  for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid != nullptr; ++entry) {
    // The exchange empties the slot as it takes the pointer, so the map's reference to a cached
    // factory is released exactly once.
    IUnknown* factory = __atomic_exchange_n(&entry->pCF, nullptr, __ATOMIC_ACQ_REL);
    if (factory != nullptr) factory->Release();
  }
  // Makes a second Term return at once and GetClassObject answer CLASS_E_CLASSNOTAVAILABLE.
  m_pObjMap = nullptr;
}

// Factories are made on first request and cached in the map entry, which holds one reference until
// Term.
HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (m_pObjMap == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid != nullptr; ++entry) {
    if (*entry->pclsid != clsid) continue;
    IUnknown* factory = __atomic_load_n(&entry->pCF, __ATOMIC_ACQUIRE);
    if (factory == nullptr) {
      IUnknown* made = nullptr;
      // Asked for as IUnknown whatever the caller wants, because the cached pointer also serves
      // later requests for other interfaces.
      const HRESULT hr = entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), IID_IUnknown,
                                                  reinterpret_cast<void**>(&made));
      if (FAILED(hr)) return hr;
      IUnknown* expected = nullptr;
      // Two threads may both find the slot empty and make a factory. The exchange lets one store
      // its own; for the other it fails and puts the stored pointer into `expected`, which is then
      // used instead.
      if (__atomic_compare_exchange_n(&entry->pCF, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        factory = made;
      } else {
        made->Release();  // another thread made it first
        factory = expected;
      }
    }
    // The caller's reference comes from this query; the map keeps its own.
    return factory->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Stops at the first failure and leaves the classes already registered in place. A null clsid
// selects every entry. The type library is registered only after the classes succeeded.
HRESULT CComModule::RegisterServer(BOOL registerTypeLib, const CLSID* clsid) {
  if (m_pObjMap != nullptr)
    for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid != nullptr; ++entry) {
      if (clsid != nullptr && *clsid != *entry->pclsid) continue;
      const HRESULT hr = entry->pfnUpdateRegistry(TRUE);
      if (FAILED(hr)) return hr;
    }
  return registerTypeLib ? RegisterTypeLib() : S_OK;
}

// Unlike RegisterServer, carries on after a failure so that as much as possible is removed, and
// returns the first error met.
HRESULT CComModule::UnregisterServer(BOOL unregisterTypeLib, const CLSID* clsid) {
  HRESULT first = S_OK;
  if (m_pObjMap != nullptr)
    for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry->pclsid != nullptr; ++entry) {
      if (clsid != nullptr && *clsid != *entry->pclsid) continue;
      const HRESULT hr = entry->pfnUpdateRegistry(FALSE);
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
  if (unregisterTypeLib) {
    const HRESULT hr = UnRegisterTypeLib();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT id, BOOL registering, _ATL_REGMAP_ENTRY* replacements) {
  // The script is looked up in the resource module, while the MODULE replacement below names the
  // file of m_hInst; the two handles may differ.
  HRSRC resource = FindResourceW(m_hInstResource, MAKEINTRESOURCEW(id), u"REGISTRY");
  if (resource == nullptr) return LastErrorResult();
  HGLOBAL data = LoadResource(m_hInstResource, resource);
  const void* bytes = data != nullptr ? LockResource(data) : nullptr;
  if (bytes == nullptr) return LastErrorResult();
  std::u16string script;
  if (!kpl::reg::DecodeRegistryScript(bytes, SizeofResource(m_hInstResource, resource), script))
    return DISP_E_EXCEPTION;
  kpl::reg::ScriptReplacements values = {{u"MODULE", ModulePath(m_hInst)}};
  // The caller's list may be null and otherwise ends at a null szKey. A null szData becomes an
  // empty text.
  for (_ATL_REGMAP_ENTRY* entry = replacements; entry != nullptr && entry->szKey != nullptr; ++entry)
    values.emplace_back(entry->szKey, entry->szData != nullptr ? entry->szData : u"");
  return kpl::reg::RunRegistryScript(script, values, registering != FALSE);
}

HRESULT CComModule::RegisterTypeLib() {
  CComPtr<ITypeLib> library;
  HRESULT hr = kpl::com::LoadTypeLibFromModule(m_hInstTypeLib, 1, &library);
  if (FAILED(hr)) return hr;
  const std::u16string path = ModulePath(m_hInstTypeLib);
  if (path.empty()) return LastErrorResult();
  // The `::` is needed, since the member of the same name would hide the global function. The
  // module's own folder is passed as the help folder.
  return ::RegisterTypeLib(library, path.c_str(), FolderOf(path).c_str());
}

HRESULT CComModule::UnRegisterTypeLib() {
  CComPtr<ITypeLib> library;
  HRESULT hr = kpl::com::LoadTypeLibFromModule(m_hInstTypeLib, 1, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  // Copied because the attributes belong to the library and may not be read after ReleaseTLibAttr.
  const TLIBATTR lib = *attributes;
  library->ReleaseTLibAttr(attributes);
  return ::UnRegisterTypeLib(lib.guid, lib.wMajorVerNum, lib.wMinorVerNum, lib.lcid, lib.syskind);
}

HRESULT AtlInternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  // The first entry has to be a plain interface of the object itself, as it also answers for
  // IUnknown below.
  if (object == nullptr || entries == nullptr || entries[0].piid == nullptr) return E_NOINTERFACE;
  // COM compares objects by their IUnknown pointer, so this query must give the same pointer each
  // time; entry 0 is used for that reason.
  if (iid == IID_IUnknown) {
    auto* unknown = static_cast<IUnknown*>(entries[0].pfnGet(object));
    unknown->AddRef();
    *result = unknown;
    return S_OK;
  }
  for (const _ATL_INTMAP_ENTRY* entry = entries; entry->piid != nullptr; ++entry) {
    if (*entry->piid != iid) continue;
    if (entry->kind == _ATL_DELEGATEMAPENTRY) {
      auto* inner = static_cast<IUnknown*>(entry->pfnGet(object));
      // A delegate without an inner object is passed over and the search goes on. With one, its
      // answer is final, even a failure, and its QueryInterface does the AddRef.
      if (inner == nullptr) continue;
      return inner->QueryInterface(iid, result);
    }
    auto* found = static_cast<IUnknown*>(entry->pfnGet(object));
    found->AddRef();
    *result = found;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Filling the error object is best effort: a failing step is skipped and does not change the
// result. Without a ProgID the source stays unset.
HRESULT AtlReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid, HRESULT hr) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
      create->SetSource(progId);
      CoTaskMemFree(progId);
    }
    create->SetDescription(const_cast<LPOLESTR>(description != nullptr ? description : u""));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      // SetErrorInfo takes its own reference for the thread, so both local references are released
      // here.
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  // An hr of 0 would tell the caller that all went well, so it becomes DISP_E_EXCEPTION; other
  // values pass through.
  return hr == 0 ? DISP_E_EXCEPTION : hr;
}

HRESULT AtlReportError(REFCLSID clsid, UINT id, REFIID iid, HRESULT hr, HINSTANCE instance) {
  const WCHAR* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself. That text
  // need not be zero-terminated, hence the copy by length. A missing string gives an empty
  // description.
  const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  const std::u16string description = length > 0 ? std::u16string(text, static_cast<size_t>(length)) : u"";
  return AtlReportError(clsid, description.c_str(), iid, hr);
}
