// A stand-in for a module's extension object in the host's tests: it attaches like the drive plug-in (module
// and composite sinks, a sink per new connection), records every event it hears and lets a test act inside any
// of them. It supports aggregation as the real one does.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Project.h"
#include "host/Host.h"

namespace host::test {

// Records events as "E2(0)", "K(5,16)", "C1(0,0)", "U9(3)".
struct EventRecord {
  std::vector<std::string> events;
  std::string Joined() const {
    std::string out;
    // The space goes before each event but the first, so two events read "E2(0) K(5,16)" and no
    // events give an empty string.
    for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
    return out;
  }
};

// A dispatch sink that calls `handler` with the DISPID and the arguments in declaration order.
class Sink final : public IDispatch {
 public:
  using Handler = std::function<void(DISPID, const std::vector<LONG>&)>;
  // The count starts at 0; the first CComPtr that takes the sink owns it.
  Sink(IID iid, Handler handler) : m_iid(iid), m_handler(std::move(handler)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // A connection point may ask for the event interface itself, as ATL's does before it accepts a
    // sink, so m_iid is answered with the same dispatch pointer.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != m_iid) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::vector<LONG> args;
    // COM passes arguments last first: for K(5,16) rgvarg[0] holds 16 and rgvarg[1] holds 5, so
    // the loop runs backwards. The variant type isn't looked at, so events must carry 32-bit
    // integers.
    for (UINT i = params->cArgs; i > 0; --i) args.push_back(params->rgvarg[i - 1].lVal);
    m_handler(id, args);
    return S_OK;
  }

 private:
  ULONG m_refs = 0;
  IID m_iid;
  Handler m_handler;
};

// One object with two sets of reference counting: the interfaces it inherits delegate to m_outer,
// while m_inner holds the count that ends its life. Attaching connects sinks whose handlers first
// record an event and then run the test's action for it.
class TestExtension final : public IExtensionComponent5, public IValidate {
 public:
  // What the test does inside an event: "E2", "E6", "E11", "C1", ... (after the record is written).
  std::map<std::string, std::function<void(TestExtension&)>> actions;
  EventRecord* record = nullptr;
  IUnknown* module = nullptr;  // kept without a reference, as the plug-in does
  HRESULT validateResult = S_OK;
  std::u16string validateText;
  // Raised in the constructor and lowered in the destructor, so a test can tell whether extensions
  // are left over.
  static inline int live = 0;

  // The factory a project uses to create it.
  static ExtensionFactory Factory(EventRecord& record, std::function<void(TestExtension&)> configure = {}) {
    // `record` is captured by reference and must outlive the factory and its extensions;
    // `configure` is copied. It runs before the object is handed out, so actions set there are in
    // place for the events of attaching.
    return [&record, configure](const CLSID&, IUnknown* outer, IUnknown** object) -> HRESULT {
      auto* extension = new TestExtension(outer);
      extension->record = &record;
      if (configure) configure(*extension);
      *object = &extension->m_inner;
      // The creator gets the inner unknown with one reference; releasing the last such reference
      // deletes the extension.
      extension->m_inner.AddRef();
      return S_OK;
    };
  }

  template <class I>
  CComPtr<I> Module() {
    CComPtr<I> pointer;
    // The pointer stays null before attaching and when the module refuses the interface, so
    // callers check it where either can happen.
    if (module != nullptr) module->QueryInterface(&pointer);
    return pointer;
  }

  // IUnknown (delegating).
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return m_outer->QueryInterface(iid, object); }
  STDMETHODIMP_(ULONG) AddRef() override { return m_outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_outer->Release(); }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AttachModule(IUnknown* host, IUnknown* xml) override {
    return AttachModuleWithDefinitions(host, xml, nullptr);
  }
  // Returns S_OK even when a connection point refuses a sink; the extension then just doesn't hear
  // that source. `module` must be set first, because Advise uses it as the default source.
  STDMETHODIMP AttachModuleWithDefinitions(IUnknown* host, IUnknown*, IUnknown*) override {
    module = host;
    Advise(DIID_DPSModuleExtensionEvents, [this](DISPID id, const std::vector<LONG>& args) {
      Hear("E" + std::to_string(id) + Args(args));
      // The new connection's sink is attached before the action runs, so connection events that
      // the action causes are already heard. The first argument is the connection's index.
      if (id == host::events::kNewConnection) AdviseConnection(args.at(0));
      Act("E" + std::to_string(id));
    });
    Advise(DIID_DPSCompositeModuleEvents, [this](DISPID, const std::vector<LONG>& args) {
      Hear("K" + Args(args));
      Act("K");
    });
    return S_OK;
  }
  STDMETHODIMP GetExtensionOption(VARIANT_BOOL* option) override {
    *option = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP put_LocaleID(LONG) override { return S_OK; }
  STDMETHODIMP Validate() override {
    // The description goes into the thread's error info before the result is returned, so that the
    // caller can fetch it with GetErrorInfo.
    if (validateResult != S_OK) {
      CComPtr<ICreateErrorInfo> create;
      CreateErrorInfo(&create);
      create->SetDescription(const_cast<LPOLESTR>(validateText.c_str()));
      CComPtr<IErrorInfo> info;
      create->QueryInterface(&info);
      SetErrorInfo(0, info);
    }
    return validateResult;
  }
  STDMETHODIMP CheckValidationArgument(IUnknown* context) override { return context != nullptr ? S_OK : E_POINTER; }

 private:
  // The non-delegating IUnknown.
  struct Inner final : IUnknown {
    TestExtension* owner;
    ULONG refs = 0;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
      if (object == nullptr) return E_POINTER;
      *object = nullptr;
      // Only IUnknown is answered with the inner object itself; the other interfaces come from the
      // owner.
      if (iid == IID_IUnknown) *object = static_cast<IUnknown*>(this);
      else if (iid == IID_IDispatch || iid == IID_IExtensionComponent2 || iid == IID_IExtensionComponent3 ||
               iid == IID_IExtensionComponent4 || iid == IID_IExtensionComponent5)
        *object = static_cast<IExtensionComponent5*>(owner);
      else if (iid == IID_IValidate) *object = static_cast<IValidate*>(owner);
      else return E_NOINTERFACE;
      // Counting through the returned pointer puts the reference in the right place: on `refs` for
      // IUnknown, on the outer object for an interface such as IValidate.
      static_cast<IUnknown*>(*object)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG left = --refs;
      // This object is a member of the owner and goes with it, hence the result is returned from a
      // local.
      if (left == 0) delete owner;
      return left;
    }
  };

  explicit TestExtension(IUnknown* outer) {
    m_inner.owner = this;
    // Without an outer object the inner one takes its part, so delegating calls work the same way.
    // The outer pointer holds no reference: an aggregated object that counted its outer would keep
    // both alive.
    m_outer = outer != nullptr ? outer : &m_inner;
    ++live;
  }
  ~TestExtension() {
    // Unadvise from the still-living module, as the plug-in's destructor does.
    for (const auto& [iid, cookie] : m_cookies) {
      // The sinks' handlers hold a plain pointer to this object, so the module must drop its sinks
      // before the object is gone.
      CComPtr<IConnectionPointContainer> container;
      if (module != nullptr && SUCCEEDED(module->QueryInterface(&container))) {
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(iid, &point))) point->Unadvise(cookie);
      }
    }
    --live;
  }

  static std::string Args(const std::vector<LONG>& args) {
    std::string out = "(";
    for (size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + std::to_string(args[i]);
    return out + ")";
  }
  void Hear(const std::string& event) {
    if (record != nullptr) record->events.push_back(event);
  }
  void Act(const std::string& key) {
    // Keys hold no arguments, so an action under "E2" runs for E2(0) and E2(1) alike.
    auto it = actions.find(key);
    if (it != actions.end()) it->second(*this);
  }
  void Advise(const IID& iid, Sink::Handler handler, IUnknown* source = nullptr) {
    if (source == nullptr) source = module;
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(source->QueryInterface(&container))) return;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(iid, &point))) return;
    // The local pointer holds the first reference. An accepting point adds its own; after a
    // refusal the sink is deleted on return.
    CComPtr<IDispatch> sink(new Sink(iid, std::move(handler)));
    DWORD cookie = 0;
    // The destructor unadvises through `module`, so only cookies issued by the module's own points
    // are kept.
    if (SUCCEEDED(point->Advise(sink, &cookie)) && source == module) m_cookies.emplace_back(iid, cookie);
  }
  void AdviseConnection(LONG index) {
    CComPtr<IModule> host = Module<IModule>();
    CComPtr<IConnection> connection;
    if (host == nullptr || FAILED(host->get_ConnectionInterface(index, &connection))) return;
    Advise(DIID_DPSConnectionExtensionEvents,
           [this](DISPID id, const std::vector<LONG>& args) {
             Hear("C" + std::to_string(id) + Args(args));
             Act("C" + std::to_string(id));
           },
           connection);
  }

  Inner m_inner;
  IUnknown* m_outer;
  std::vector<std::pair<IID, DWORD>> m_cookies;
};

}  // namespace host::test
