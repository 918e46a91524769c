// The server side of the ATL subset: the module object with its lock count and object map, object roots and
// COM maps, the object wrappers (plain, aggregated, cached), creators and the standard class factory, and
// error reporting.
//
// Each deliverable has its own module object _AtlModule, defined by the module stub (kpl_module) it links.
// Everything that touches _AtlModule is inline or a template here, so that it always means the deliverable's
// own.
//
//   class CSample : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CSample, &CLSID_Sample>,
//                   public IDispatchImpl<ISample, &IID_ISample, &LIBID_SampleLib>, public ISupportErrorInfo {
//    public:
//     DECLARE_REGISTRY_RESOURCEID(101)
//     BEGIN_COM_MAP(CSample)
//       COM_INTERFACE_ENTRY(ISample)
//       COM_INTERFACE_ENTRY(IDispatch)
//       COM_INTERFACE_ENTRY(ISupportErrorInfo)
//     END_COM_MAP()
//     ...
//   };
//   BEGIN_OBJECT_MAP(ObjectMap)
//     OBJECT_ENTRY(CLSID_Sample, CSample)
//   END_OBJECT_MAP()
//   ... _AtlModule.Init(ObjectMap, instance, &LIBID_SampleLib) in InitInstance, _AtlModule.Term() in
//   ExitInstance, and the exports call _AtlModule.GetClassObject / GetLockCount / RegisterServer(TRUE) /
//   UnregisterServer(TRUE).
#pragma once
#include <mutex>
#include <new>

#include "kpl/base/types.h"
#include "kpl/com/activation.h"
#include "kpl/com/ccomptr.h"
#include "kpl/com/errorinfo.h"
#include "kpl/com/unknown.h"
#include "kpl/sys/interlocked.h"

// Marks classes that are only ever used through a wrapper (nothing to do here).
#define ATL_NO_VTABLE

// ---- thread models ------------------------------------------------------------------------------------------
class CComFakeCriticalSection {
 public:
  void Lock() {}
  void Unlock() {}
};

class CComAutoCriticalSection {
 public:
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Objects used on one thread (apartment objects): plain counts.
class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(++(*p)); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--(*p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

// Objects used from several threads: interlocked counts and a real lock.
class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComMultiThreadModel ThreadModelNoCS;
};

typedef CComSingleThreadModel CComObjectThreadModel;  // objects live in apartments
typedef CComMultiThreadModel CComGlobalsThreadModel;  // class factories and module data may be shared

// ---- the module -------------------------------------------------------------------------------------------------
// Creates an object: `pv` is the outer unknown (null when not aggregated), or for a class factory creator the
// creator of the objects it makes.
typedef HRESULT(_ATL_CREATORFUNC)(void* pv, REFIID iid, LPVOID* object);

struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;  // creates the class factory
  _ATL_CREATORFUNC* pfnCreateInstance;  // creates an object
  IUnknown* pCF;                        // the class factory, made at the first request
  DWORD dwRegister;
  LPCWSTR (*pfnGetObjectDescription)();
};

// A replacement for registry scripts: %szKey% becomes szData.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

class KPL_API CComModule {
 public:
  constexpr CComModule() = default;
  CComModule(const CComModule&) = delete;
  CComModule& operator=(const CComModule&) = delete;

  // Takes the object map (ended by an entry with a null class id), the module's instance handle (also the
  // handle of its resources and type library) and the type library's id.
  HRESULT Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libid = nullptr);
  // Releases the class factories made so far and forgets the object map.
  void Term();
  // The class factory of a class of the object map (made once and kept until Term); CLASS_E_CLASSNOTAVAILABLE
  // for another class.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object);
  // Runs each object's registry script (or that of `clsid` only) and, when asked, registers the type library
  // (TYPELIB resource 1). The first failure is returned.
  HRESULT RegisterServer(BOOL registerTypeLib = FALSE, const CLSID* clsid = nullptr);
  // Removes what the scripts wrote and, when asked, unregisters the type library.
  HRESULT UnregisterServer(BOOL unregisterTypeLib = FALSE, const CLSID* clsid = nullptr);
  // Applies the REGISTRY resource `id` with %MODULE% (the module's path) and the given replacements.
  HRESULT UpdateRegistryFromResource(UINT id, BOOL registering, _ATL_REGMAP_ENTRY* replacements = nullptr);
  HRESULT RegisterTypeLib();
  HRESULT UnRegisterTypeLib();

  // The lock count: objects, class factories held by others, and server locks.
  LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  LONG GetLockCount() { return InterlockedExchangeAdd(&m_nLockCnt, 0); }

  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInstResource; }
  HINSTANCE GetTypeLibInstance() const { return m_hInstTypeLib; }

  _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
  HINSTANCE m_hInst = nullptr;
  HINSTANCE m_hInstResource = nullptr;
  HINSTANCE m_hInstTypeLib = nullptr;
  GUID m_libid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  LONG m_nLockCnt = 0;
};

// The deliverable's own module object (kpl_module), never shared with another deliverable.
extern __attribute__((visibility("hidden"))) CComModule _AtlModule;

// Error information for a failure of an interface of class `clsid`: the description, the interface, and the
// class's ProgID as source; placed in the thread's slot. Answers `hr`, or DISP_E_EXCEPTION when it is 0.
KPL_API HRESULT AtlReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid = GUID_NULL, HRESULT hr = 0);
// The description is string `id` of `instance`.
KPL_API HRESULT AtlReportError(REFCLSID clsid, UINT id, REFIID iid, HRESULT hr, HINSTANCE instance);

// ---- object roots and COM maps -----------------------------------------------------------------------------------
struct _ATL_INTMAP_ENTRY {
  const IID* piid;            // null ends the map
  void* (*pfnGet)(void* object);  // the interface pointer, or for a delegating entry the inner unknown
  DWORD kind;                 // _ATL_SIMPLEMAPENTRY or _ATL_DELEGATEMAPENTRY
};
#define _ATL_SIMPLEMAPENTRY 0u
#define _ATL_DELEGATEMAPENTRY 1u

// QueryInterface over a COM map: IUnknown is the first entry; a delegating entry asks its inner object.
KPL_API HRESULT AtlInternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** result);

class CComObjectRootBase {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void SetVoid(void*) {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  static HRESULT InternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** result) {
    return AtlInternalQueryInterface(object, entries, iid, result);
  }
  // The controlling unknown of an aggregated object.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** result) { return m_pOuterUnknown->QueryInterface(iid, result); }

  LONG m_dwRef = 0;
  IUnknown* m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  typename ThreadModel::AutoCriticalSection m_critsec;
};
typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

#define BEGIN_COM_MAP(x)                                                                   \
 public:                                                                                   \
  typedef x _ComMapClass;                                                                  \
  HRESULT _InternalQueryInterface(REFIID iid, void** result) {                             \
    return this->InternalQueryInterface(static_cast<void*>(this), _GetEntries(), iid, result); \
  }                                                                                        \
  IUnknown* GetUnknown() { return static_cast<IUnknown*>(_GetEntries()[0].pfnGet(static_cast<void*>(this))); } \
  static const _ATL_INTMAP_ENTRY* _GetEntries() {                                          \
    static const _ATL_INTMAP_ENTRY _entries[] = {

#define COM_INTERFACE_ENTRY_IID(iid, x)                                                            \
  {&(iid), [](void* object) -> void* { return static_cast<x*>(static_cast<_ComMapClass*>(object)); }, \
   _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY(x) COM_INTERFACE_ENTRY_IID(KPL_UUIDOF(x), x)
// Interface x reached through its base x2, when the class has x along more than one path.
#define COM_INTERFACE_ENTRY2(x, x2)                                                                           \
  {&KPL_UUIDOF(x),                                                                                           \
   [](void* object) -> void* { return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(object))); }, \
   _ATL_SIMPLEMAPENTRY},
// Interface iid answered by the inner object of an aggregate, whose IUnknown the member punk holds.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                                                              \
  {&(iid),                                                                                                   \
   [](void* object) -> void* { return static_cast<IUnknown*>(static_cast<_ComMapClass*>(object)->punk); },  \
   _ATL_DELEGATEMAPENTRY},

// The map ends; the class declares the IUnknown methods that its object wrapper defines.
#define END_COM_MAP()                                                          \
  {nullptr, nullptr, 0}                                                        \
  }                                                                            \
  ;                                                                            \
  return _entries;                                                             \
  }                                                                            \
  STDMETHOD_(ULONG, AddRef)() override = 0;                                    \
  STDMETHOD_(ULONG, Release)() override = 0;                                   \
  STDMETHOD(QueryInterface)(REFIID, void**) override = 0;                      \
  template <class Q>                                                           \
  HRESULT QueryInterface(Q** result) {                                         \
    return QueryInterface(KPL_UUIDOF(Q), reinterpret_cast<void**>(result));    \
  }

// FinalConstruct runs with a reference held, so that it may hand the object out and release it safely.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                             \
  void InternalFinalConstructAddRef() { this->InternalAddRef(); }    \
  void InternalFinalConstructRelease() { this->InternalRelease(); }

#define DECLARE_GET_CONTROLLING_UNKNOWN() \
 public:                                  \
  virtual IUnknown* GetControllingUnknown() { return this->GetUnknown(); }

// A count no release can bring to 0 again: set while an object is destroyed, so that references taken and
// dropped by its FinalRelease do not destroy it twice.
inline constexpr LONG kAtlDestroyingCount = -(0x7FFFFFFF / 2);

// ---- object wrappers ----------------------------------------------------------------------------------------------
// A plain object: counts its references and keeps the module locked while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) { _AtlModule.Lock(); }
  ~CComObject() override {
    this->m_dwRef = kAtlDestroyingCount;
    this->FinalRelease();
    _AtlModule.Unlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->_InternalQueryInterface(iid, result); }
  template <class Q>
  HRESULT QueryInterface(Q** result) {
    return QueryInterface(KPL_UUIDOF(Q), reinterpret_cast<void**>(result));
  }
  // A new object with no reference yet (the caller takes the first), FinalConstruct run.
  static HRESULT CreateInstance(CComObject<Base>** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (p == nullptr) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    p->InternalFinalConstructAddRef();
    const HRESULT hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *object = p;
    return S_OK;
  }
};

// An object that does not lock the module.
template <class Base>
class CComObjectNoLock : public Base {
 public:
  explicit CComObjectNoLock(void* = nullptr) {}
  ~CComObjectNoLock() override {
    this->m_dwRef = kAtlDestroyingCount;
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->_InternalQueryInterface(iid, result); }
};

// A class factory kept by the module: its own reference does not lock the module, every further one does.
template <class Base>
class CComObjectCached : public Base {
 public:
  explicit CComObjectCached(void* = nullptr) {}
  ~CComObjectCached() override {
    this->m_dwRef = kAtlDestroyingCount;
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    const ULONG count = this->InternalAddRef();
    if (count == 2) _AtlModule.Lock();
    return count;
  }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    else if (left == 1) _AtlModule.Unlock();
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->_InternalQueryInterface(iid, result); }
};

// The part of an aggregated object that the outer object sees: every IUnknown call goes to the outer one.
template <class Base>
class CComContainedObject : public Base {
 public:
  explicit CComContainedObject(void* outer) { this->m_pOuterUnknown = static_cast<IUnknown*>(outer); }
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->OuterQueryInterface(iid, result); }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: the outer object holds its inner (non-delegating) unknown, which answers the object's
// interfaces; those delegate their IUnknown calls to the outer object.
template <class Contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename Contained::_ThreadModel::ThreadModelNoCS> {
 public:
  explicit CComAggObject(void* outer) : m_contained(outer) { _AtlModule.Lock(); }
  ~CComAggObject() override {
    this->m_dwRef = kAtlDestroyingCount;
    FinalRelease();
    _AtlModule.Unlock();
  }
  void SetVoid(void* pv) { m_contained.SetVoid(pv); }
  void InternalFinalConstructAddRef() { this->InternalAddRef(); }
  void InternalFinalConstructRelease() { this->InternalRelease(); }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  void FinalRelease() { m_contained.FinalRelease(); }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
      *result = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, result);
  }

  CComContainedObject<Contained> m_contained;
};

// ---- creators and class factories ---------------------------------------------------------------------------------
template <class T>
class CComCreator {
 public:
  static HRESULT CreateInstance(void* pv, REFIID iid, LPVOID* result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    T* p = new (std::nothrow) T(pv);
    if (p == nullptr) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (SUCCEEDED(hr)) hr = p->QueryInterface(iid, result);
    if (FAILED(hr)) delete p;
    return hr;
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT CreateInstance(void*, REFIID, LPVOID* result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return hr;
  }
};

// T1 for a plain object, T2 for an aggregated one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(void* pv, REFIID iid, LPVOID* result) {
    return pv == nullptr ? T1::CreateInstance(nullptr, iid, result) : T2::CreateInstance(pv, iid, result);
  }
};

// The standard class factory of the object map.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  // An aggregated object must be asked for IUnknown.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (outer != nullptr && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_pfnCreateInstance(outer, iid, result);
  }
  STDMETHOD(LockServer)(BOOL lock) override {
    if (lock) _AtlModule.Lock();
    else _AtlModule.Unlock();
    return S_OK;
  }
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY() \
 public:                       \
  typedef CComCreator<CComObjectCached<CComClassFactory>> _ClassFactoryCreatorClass;
#define DECLARE_AGGREGATABLE(x) \
 public:                        \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
#define DECLARE_NOT_AGGREGATABLE(x) \
 public:                            \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_REGISTRY_RESOURCEID(id)                   \
  static HRESULT WINAPI UpdateRegistry(BOOL registering) { \
    return _AtlModule.UpdateRegistryFromResource(id, registering); \
  }
#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

// A creatable class: its class id, the standard factory, aggregation allowed unless the class says
// DECLARE_NOT_AGGREGATABLE, and Error() for its interfaces.
template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  typedef T _CoClass;
  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  static LPCWSTR WINAPI GetObjectDescription() { return nullptr; }
  static HRESULT WINAPI Error(LPCOLESTR description, REFIID iid = GUID_NULL, HRESULT hr = 0) {
    return AtlReportError(GetObjectCLSID(), description, iid, hr);
  }
  static HRESULT WINAPI Error(UINT id, REFIID iid = GUID_NULL, HRESULT hr = 0,
                              HINSTANCE instance = _AtlModule.GetResourceInstance()) {
    return AtlReportError(GetObjectCLSID(), id, iid, hr, instance);
  }
  // A new object of the class, asked for Q.
  template <class Q>
  static HRESULT CreateInstance(IUnknown* outer, Q** result) {
    return T::_CreatorClass::CreateInstance(outer, KPL_UUIDOF(Q), reinterpret_cast<void**>(result));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** result) {
    return T::_CreatorClass::CreateInstance(nullptr, KPL_UUIDOF(Q), reinterpret_cast<void**>(result));
  }
};

// ISupportErrorInfo for one interface.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override { return iid == *piid ? S_OK : S_FALSE; }
};

// ---- the object map ------------------------------------------------------------------------------------------------
#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                    \
  {&(clsid), &class::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance,              \
   &class ::_CreatorClass::CreateInstance, nullptr, 0, &class ::GetObjectDescription},
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr}};
