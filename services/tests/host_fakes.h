// Small stand-ins for the host's objects, for the extension's tests: a module that fires the module and
// composite events, its connections that fire the connection events, and the view connector with the output
// window. They live on the test's stack and count references without deleting themselves, so that a test can
// see that every reference it handed out came back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/HostEvents.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "kpl/base/utf.h"
#include "kpl/com/connpt.h"

// Two layers make up the test doubles: base classes that answer E_NOTIMPL for the interface
// methods they list, and final fakes that override the few methods with a real answer. A test sets
// a fake's public fields first, then hands out the fake; FakeModule's QueryInterface,
// get_ConnectionInterface and get_ViewConnector lead the caller on to the connections, the view
// and the extension's inner object. Sinks attach through FindConnectionPoint, and the test fires
// events through the same public connection points. Each fake's count starts at 1 for the test
// itself, so a value of 1 at the end means the references counted on it were balanced.
#define KPL_FAKE_NOT_IMPLEMENTED(Name, ...) \
  STDMETHODIMP Name(__VA_ARGS__) override { return E_NOTIMPL; }
// The four methods IDispatch adds to IUnknown. AddRef, Release and QueryInterface are left out on
// purpose: the final fake defines them once, and that one definition overrides them in all its
// interface bases.
#define KPL_FAKE_DISPATCH_NOT_IMPLEMENTED                                                              \
  KPL_FAKE_NOT_IMPLEMENTED(GetTypeInfoCount, UINT*)                                                    \
  KPL_FAKE_NOT_IMPLEMENTED(GetTypeInfo, UINT, LCID, ITypeInfo**)                                       \
  KPL_FAKE_NOT_IMPLEMENTED(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)                      \
  KPL_FAKE_NOT_IMPLEMENTED(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)

// IHostModule with every method answering E_NOTIMPL.
class IHostModuleNotImplemented : public IHostModule {
 public:
  // Because the macro writes override, an entry whose parameters differ from the interface's fails
  // to compile. The order of entries here does not set the vtable order; the interface's own
  // declaration does. An entry with only a name, such as the reserved ones, becomes a method
  // without parameters.
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  KPL_FAKE_NOT_IMPLEMENTED(get_CatalogNumber, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ModuleTypeDescription, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(get_VendorName, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(get_VendorID, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ProductType, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ProductCode, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_UserName, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(put_UserName, BSTR)
  KPL_FAKE_NOT_IMPLEMENTED(get_CanChangeUserName, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(get_MajorRevision, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_MinorRevision, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(put_MinorRevision, LONG)
  KPL_FAKE_NOT_IMPLEMENTED(get_UserDescription, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(put_UserDescription, BSTR)
  KPL_FAKE_NOT_IMPLEMENTED(get_Series, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(get_NumberOfInputs, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_NumberOfOutputs, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_KeyingID, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(put_KeyingID, LONG)
  KPL_FAKE_NOT_IMPLEMENTED(get_TypeDefinitionFields, SAFEARRAY**)
  KPL_FAKE_NOT_IMPLEMENTED(get_TypeDefinitionChoice, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ConfigID, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_Critical, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(put_Critical, VARIANT_BOOL)
  KPL_FAKE_NOT_IMPLEMENTED(get_CanChangeCritical, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(get_Inhibit, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ConnectionInterface, LONG, IConnection**)
  KPL_FAKE_NOT_IMPLEMENTED(put_Inhibit, VARIANT_BOOL)
  KPL_FAKE_NOT_IMPLEMENTED(get_CanChangeInhibit, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ModuleFault, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_IsDirty, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(get_TypeDefinitionInterface, ITypeDefinition**)
  KPL_FAKE_NOT_IMPLEMENTED(GetRevisionLists, SAFEARRAY**, SAFEARRAY**)
  KPL_FAKE_NOT_IMPLEMENTED(GetEditableTypeDefinition, ITypeDefinition**)
  KPL_FAKE_NOT_IMPLEMENTED(SetEditedTypeDefinition, ITypeDefinition*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ConfigTagInterface, ITag**)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved43)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved44)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved45)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved46)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved47)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved48)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved49)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved50)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved51)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved52)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved53)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved54)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved55)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved56)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved57)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved58)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved59)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved60)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved61)
  KPL_FAKE_NOT_IMPLEMENTED(IHostModule_Reserved62)
  KPL_FAKE_NOT_IMPLEMENTED(get_ConfigScript, IConfigScript**)
};

// ICompositeModule with every method answering E_NOTIMPL.
class ICompositeModuleNotImplemented : public ICompositeModule {
 public:
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  KPL_FAKE_NOT_IMPLEMENTED(CreateChildModule, LONG, LONG, LONG, IUnknown**)
  KPL_FAKE_NOT_IMPLEMENTED(AddChildModule, IUnknown*)
  KPL_FAKE_NOT_IMPLEMENTED(RemoveChildModule, BSTR)
  KPL_FAKE_NOT_IMPLEMENTED(EnumerateChildren, SAFEARRAY**)
};

// IModuleProfile2 with every method answering E_NOTIMPL.
class IModuleProfile2NotImplemented : public IModuleProfile2 {
 public:
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved07)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved08)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved09)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved10)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved11)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved12)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved13)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved14)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved15)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved16)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved17)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved18)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved19)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved20)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved21)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved22)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved23)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleProfile2_Reserved24)
  KPL_FAKE_NOT_IMPLEMENTED(get_ViewConnector, IUnknown**)
};

// IConnection with every method answering E_NOTIMPL.
class IConnectionNotImplemented : public IConnection {
 public:
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  KPL_FAKE_NOT_IMPLEMENTED(get_InputTagInterface, ITag**)
  KPL_FAKE_NOT_IMPLEMENTED(get_OutputTagInterface, ITag**)
  KPL_FAKE_NOT_IMPLEMENTED(get_RPI, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(put_RPI, LONG)
  KPL_FAKE_NOT_IMPLEMENTED(GetRPIRange, LONG*, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_Name, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(get_Index, LONG*)
};

// IOutputWindow with every method answering E_NOTIMPL.
class IOutputWindowNotImplemented : public IOutputWindow {
 public:
  // No IDispatch entries here, unlike the other bases: these three methods and IUnknown's are all
  // that a fake of this interface has to supply.
  KPL_FAKE_NOT_IMPLEMENTED(Show, VARIANT_BOOL)
  KPL_FAKE_NOT_IMPLEMENTED(Clear)
  KPL_FAKE_NOT_IMPLEMENTED(Write, BSTR)
};

namespace host_fakes {

// A connection of the module: it fires the connection events.
class FakeConnection final : public IConnectionNotImplemented, public IConnectionPointContainer {
 public:
  // Both bases bring their own IUnknown, so the cast picks one of them explicitly. It is the same
  // pointer that QueryInterface gives for IID_IUnknown, which keeps the object's COM identity
  // single.
  FakeConnection() : events(DIID_DPSConnectionExtensionEvents, static_cast<IConnection*>(this)) {}

  // IUnknown, IDispatch and IConnection share one pointer, while the container has another, so
  // each branch must cast before storing into the void pointer. A refused id leaves null in the
  // caller's variable.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == KPL_UUIDOF(IConnection)) {
      *object = static_cast<IConnection*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // The count is a plain integer without interlocking, so the fake belongs to one thread at a
  // time. A QueryInterface followed by a Release goes 1, 2, 1; reaching 0 destroys nothing, and
  // one more Release wraps the unsigned value round.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  // A sink has to ask by event interface id, since enumeration is not offered. The caller owns one
  // reference to the point it receives.
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (iid != DIID_DPSConnectionExtensionEvents) return CONNECT_E_NOCONNECTION;
    events.AddRef();
    *point = &events;
    return S_OK;
  }

  // Declared before the connection point, so the count is already set when the point's constructor
  // is given this object.
  ULONG refs = 1;
  kpl::com::ConnectionPoint events;
};

// The output window, which is also the view connector that answers it.
class FakeOutputWindow final : public IOutputWindowNotImplemented {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered whatever the flag says. With answersOutputWindow false, a caller can
    // therefore still get the view connector and then fail at the step from it to IOutputWindow.
    if (iid != IID_IUnknown && (iid != IID_IOutputWindow || !answersOutputWindow)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IOutputWindow*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Show(VARIANT_BOOL visible) override {
    // VARIANT_TRUE is -1, so any other nonzero value, such as 1, is recorded as Show(FALSE).
    calls.push_back(visible == VARIANT_TRUE ? "Show(TRUE)" : "Show(FALSE)");
    return S_OK;
  }
  STDMETHODIMP Clear() override {
    calls.push_back("Clear");
    return S_OK;
  }
  STDMETHODIMP Write(BSTR text) override {
    // A null BSTR stands for an empty string and is recorded as Write(), the same as an empty one.
    // The view is built from the bare pointer, so the recorded text ends at the first null
    // character.
    calls.push_back("Write(" + kpl::Utf8FromUtf16(text != nullptr ? std::u16string_view(text) : u"") + ")");
    return S_OK;
  }

  bool answersOutputWindow = true;
  ULONG refs = 1;
  // One entry for each Show, Clear or Write, in call order and with texts in UTF-8, so a test can
  // compare the whole sequence at once.
  std::vector<std::string> calls;
};

// A drive module: its host interface (and IModule), its children (when composite), its view, and the module
// and composite events.
class FakeModule final : public IHostModuleNotImplemented,
                         public ICompositeModuleNotImplemented,
                         public IModuleProfile2NotImplemented,
                         public IConnectionPointContainer {
 public:
  FakeModule()
      : moduleEvents(DIID_DPSModuleExtensionEvents, static_cast<IHostModule*>(this)),
        compositeEvents(DIID_DPSCompositeModuleEvents, static_cast<IHostModule*>(this)) {}

  // Gives the identity pointer without adding a reference, so the caller must not release it.
  IUnknown* Unknown() { return static_cast<IHostModule*>(this); }

  // The module's own interfaces come first and the inner object is asked last. An interface
  // switched off by its flag is therefore not refused at once: the request still goes to the inner
  // object when there is one.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || ((iid == IID_IHostModule || iid == IID_IModule) && answersHostModule)) {
      *object = static_cast<IHostModule*>(this);
    } else if (iid == IID_ICompositeModule && composite) {
      *object = static_cast<ICompositeModule*>(this);
    } else if (iid == IID_IModuleProfile2 && answersProfile) {
      *object = static_cast<IModuleProfile2*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else if (inner != nullptr) {
      // Returns before the AddRef below because the inner object's QueryInterface has already
      // counted the reference. The pointer must be the non-delegating unknown of COM aggregation;
      // a delegating one would send the request back here without end.
      return inner->QueryInterface(iid, object);  // the aggregated extension
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  STDMETHODIMP get_ConnectionInterface(LONG index, IConnection** connection) override {
    if (connection == nullptr) return E_POINTER;
    *connection = nullptr;
    // With two connections, indexes 0 and 1 are answered, while -1 and 2 give E_INVALIDARG and a
    // null result. Entries in the list must not be null, since the chosen one is counted without a
    // check.
    if (index < 0 || static_cast<size_t>(index) >= connections.size()) return E_INVALIDARG;
    *connection = connections[static_cast<size_t>(index)];
    (*connection)->AddRef();
    return S_OK;
  }
  STDMETHODIMP get_ViewConnector(IUnknown** connector) override {
    if (connector == nullptr) return E_POINTER;
    *connector = view;
    // A module without a view fails with E_FAIL, and the caller's pointer is already null by then.
    if (view == nullptr) return E_FAIL;
    view->AddRef();
    return S_OK;
  }

  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // Runs before the lookup and for any id, even one that is then refused, so a change the hook
    // makes to composite takes effect in this same call.
    if (onFindConnectionPoint) onFindConnectionPoint();
    // The module events are offered in every case, the composite events only while composite is
    // true, in step with QueryInterface's answer for ICompositeModule.
    kpl::com::ConnectionPoint* found = iid == DIID_DPSModuleExtensionEvents                 ? &moduleEvents
                                       : iid == DIID_DPSCompositeModuleEvents && composite ? &compositeEvents
                                                                                           : nullptr;
    if (found == nullptr) return CONNECT_E_NOCONNECTION;
    found->AddRef();
    *point = found;
    return S_OK;
  }

  // This flag and the two below are read anew on each call, so a test may change them between
  // calls; interfaces already handed out keep working.
  bool answersHostModule = true;
  bool composite = true;
  bool answersProfile = true;
  ULONG refs = 1;
  std::vector<IConnection*> connections;  // borrowed from the test
  IUnknown* view = nullptr;               // borrowed from the test
  // Not counted or released here, so the test must keep it alive, or set it back to null, for as
  // long as QueryInterface can be called.
  IUnknown* inner = nullptr;              // the aggregated extension's inner unknown, when there is one
  std::function<void()> onFindConnectionPoint;
  kpl::com::ConnectionPoint moduleEvents;
  kpl::com::ConnectionPoint compositeEvents;
};

}  // namespace host_fakes
