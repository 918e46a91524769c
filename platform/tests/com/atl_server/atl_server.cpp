// An in-process server built the way the deliverables build theirs: an application object that starts and ends
// the ATL module, an object map with a registry script per class, a type library resource, and the four exports.
// The calculator is dual, reports errors, can be aggregated and fires events; the plain class cannot be
// aggregated.
#include "atl_server.h"
#include "kpl/afx.h"

namespace {

using namespace atltest;

// CComSingleThreadModel counts references without interlocking, which fits the Apartment threading
// model this class is registered with. m_calls relies on the same rule.
class ATL_NO_VTABLE CCalculator : public CComObjectRootEx<CComSingleThreadModel>,
                                  public CComCoClass<CCalculator, &CLSID_Calculator>,
                                  public IDispatchImpl<ICalculator, &IID_ICalculator, &LIBID_AtlTestLib>,
                                  public ISupportErrorInfo,
                                  public IConnectionPointContainerImpl<CCalculator>,
                                  public IConnectionPointImpl<CCalculator, &DIID_DCalculatorEvents> {
 public:
  DECLARE_REGISTRY_RESOURCEID(101)

  BEGIN_COM_MAP(CCalculator)
    COM_INTERFACE_ENTRY(ICalculator)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCalculator)
    CONNECTION_POINT_ENTRY(DIID_DCalculatorEvents)
  END_CONNECTION_POINT_MAP()

  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override { return iid == IID_ICalculator ? S_OK : S_FALSE; }

  // The null check comes before any change, so a refused call neither counts nor fires. The sum is
  // stored and counted before the event goes out, so a sink that asks for the call count already
  // finds this call in it. Add(2, 3) stores 5 and fires Added with 5.
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override {
    if (sum == nullptr) return E_POINTER;
    *sum = a + b;
    ++m_calls;
    FireEvent(DIID_DCalculatorEvents, DISPID_Added, *sum);
    return S_OK;
  }
  // The text is an in-out parameter: the old string is freed and replaced, so the caller must pass
  // null or a BSTR it owns, and owns the new one afterwards. Code 7 gives "code 7", and a counter
  // of 4 becomes 5.
  STDMETHOD(Describe)(INT code, BSTR* text, LONG* counter) override {
    if (text == nullptr || counter == nullptr) return E_POINTER;
    CString description;
    description.Format("code %d", code);
    SysFreeString(*text);
    *text = description.AllocSysString();
    ++*counter;
    ++m_calls;
    FireEvent(DIID_DCalculatorEvents, DISPID_Described, LONG(code), *text);
    return S_OK;
  }
  STDMETHOD(get_Scale)(DOUBLE* value) override {
    if (value == nullptr) return E_POINTER;
    *value = m_scale;
    return S_OK;
  }
  STDMETHOD(put_Scale)(DOUBLE value) override {
    m_scale = value;
    return S_OK;
  }
  STDMETHOD(Fail)(BSTR description) override {
    // A null and an empty BSTR both have length 0, so both take the text from string resource 200
    // and return E_FAIL. Other descriptions are passed on as they are with E_INVALIDARG.
    if (SysStringLen(description) == 0) return Error(200, IID_ICalculator, E_FAIL);
    return Error(description, IID_ICalculator, E_INVALIDARG);
  }
  STDMETHOD(get_Calls)(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = m_calls;
    return S_OK;
  }

 private:
  // Raised by Add and Describe after their pointer checks; the property accessors and Fail leave
  // it alone.
  LONG m_calls = 0;
  DOUBLE m_scale = 1.0;
};

class ATL_NO_VTABLE CPlain : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CPlain, &CLSID_Plain>,
                             public IPlain {
 public:
  DECLARE_REGISTRY_RESOURCEID(102)
  DECLARE_NOT_AGGREGATABLE(CPlain)

  BEGIN_COM_MAP(CPlain)
    COM_INTERFACE_ENTRY(IPlain)
  END_COM_MAP()

  STDMETHOD(Ping)(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = 42;
    return S_OK;
  }
};

// GetClassObject and the registration calls work from this map, so a class that is missing here
// can be neither created nor registered.
BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_Calculator, CCalculator)
  OBJECT_ENTRY(CLSID_Plain, CPlain)
END_OBJECT_MAP()

class CAtlTestServerApp : public CWinApp {
 public:
  // The module needs the object map before an export can use it. Returning FALSE makes the library
  // fail to load.
  BOOL InitInstance() override {
    if (FAILED(_AtlModule.Init(ObjectMap, m_hInstance, &LIBID_AtlTestLib))) return FALSE;
    return CWinApp::InitInstance();
  }
  int ExitInstance() override {
    _AtlModule.Term();
    return CWinApp::ExitInstance();
  }
};

CAtlTestServerApp theApp;

}  // namespace

extern "C" {

// MFC and the ATL module each have a say, and one objection is enough to keep the library loaded.
KPL_EXPORT HRESULT DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllCanUnloadNow() == S_OK && _AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

KPL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  return _AtlModule.GetClassObject(clsid, iid, object);
}

// TRUE includes the type library along with the registry scripts of the classes.
KPL_EXPORT HRESULT DllRegisterServer() { return _AtlModule.RegisterServer(TRUE); }

KPL_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.UnregisterServer(TRUE); }

}  // extern "C"
