// For tests of pages, panels and the module definition: a host module object that a test owns. It answers
// IModule (only get_ProductType and get_ProductCode, each with a result the test may set; the rest E_NOTIMPL), fires the module's user-interface events (DIID_DPSModuleUIEvents) to
// the sinks advised on it, and hands out the drive model it is given (RecordingDriveModule) when asked for
// IDriveModule; without one that query fails, as for a module that has no drive model. It also answers the host
// services of FakeHostServices.h: profile services always, its topology once it has a port address, the
// composite module once it has a child, its current type definition once it has a configuration id, and the
// connections a test asked for by index.
#pragma once
#include <map>
#include <memory>

#include "host/HostEvents.h"
#include "kpl/com/connpt.h"
#include "panels/testing/FakeHostServices.h"
#include "panels/testing/UnansweredModule.h"
#include "services/IDriveModule.h"

namespace host::panels::testing {

class FakeModule final : public UnansweredModule, public IConnectionPointContainer {
 public:
  explicit FakeModule(LONG productType = 0, IDriveModule* model = nullptr)
      : m_productType(productType), m_model(model), m_events(DIID_DPSModuleUIEvents, static_cast<IModule*>(this)),
        m_point(*this), m_profile(*static_cast<IModule*>(this)), m_topology(*static_cast<IModule*>(this)),
        m_composite(*static_cast<IModule*>(this)), m_adcSettings(*static_cast<IModule*>(this)),
        m_typeDefinition(*static_cast<IModule*>(this)) {}
  FakeModule(const FakeModule&) = delete;
  FakeModule& operator=(const FakeModule&) = delete;

  void SetProductType(LONG productType) { m_productType = productType; }
  void SetProductCode(LONG productCode) { m_productCode = productCode; }
  // From now on get_ProductType / get_ProductCode answer `hr` (a failure writes nothing).
  void SetProductTypeResult(HRESULT hr) { m_productTypeResult = hr; }
  void SetProductCodeResult(HRESULT hr) { m_productCodeResult = hr; }
  int ProductCodeReads() const { return m_productCodeReads; }
  void SetDriveModel(IDriveModule* model) { m_model = model; }
  // From now on every Unadvise on the event point is refused (E_FAIL) and the sink stays advised.
  void RefuseUnadvise(bool refuse) { m_refuseUnadvise = refuse; }
  // Fires one user-interface event (an argument only for kUITessarStateChanged); answers the sinks called.
  size_t Fire(DISPID id, LONG argument = 0) {
    return id == events::kUITessarStateChanged ? m_events.FireEvent(id, argument) : m_events.FireEvent(id);
  }
  size_t SinkCount() const { return m_events.SinkCount(); }
  // Drops every sink, as a module that goes away does.
  void DropSinks() { m_events.UnadviseAll(); }
  LONG References() const { return m_references; }
  FakeProfileServices& Profile() { return m_profile; }
  // The module's upstream port answers this address text (ITopology is answered from now on).
  void SetPortAddress(std::u16string address) {
    m_topology.Port().SetAddress(std::move(address));
    m_hasTopology = true;
  }
  // A child the composite module lists (ICompositeModule is answered from now on).
  void AddChild(FakeModule* child) {
    m_composite.AddChild(static_cast<IModule*>(child));
    m_hasChildren = true;
  }
  // IDrivesADCSettings is answered from now on (a project with automatic device configuration).
  void AnswerAdcSettings() { m_hasAdcSettings = true; }
  // get_TypeDefinitionInterface answers a type definition with this configuration id from now on.
  void SetTypeDefinitionConfigId(LONG id) {
    m_typeDefinition.SetConfigId(id);
    m_hasTypeDefinition = true;
  }
  // The connection at `index`, answered by get_ConnectionInterface from now on.
  FakeConnection& Connection(LONG index) {
    std::unique_ptr<FakeConnection>& connection = m_connections[index];
    if (connection == nullptr) connection = std::make_unique<FakeConnection>(*static_cast<IModule*>(this));
    return *connection;
  }
  FakeComposite& Composite() {
    m_hasChildren = true;
    return m_composite;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IModule) *object = static_cast<IModule*>(this);
    else if (iid == IID_IConnectionPointContainer) *object = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IDriveModule && m_model != nullptr) return m_model->QueryInterface(iid, object);
    else if (iid == IID_IProfileServices) *object = static_cast<IProfileServices*>(&m_profile);
    else if (iid == IID_ITopology && m_hasTopology) *object = static_cast<ITopology*>(&m_topology);
    else if (iid == IID_ICompositeModule && m_hasChildren) *object = static_cast<ICompositeModule*>(&m_composite);
    else if (iid == IID_IDrivesADCSettings && m_hasAdcSettings) *object = static_cast<IDrivesADCSettings*>(&m_adcSettings);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Owned by the test: the count is only watched.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_references); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_references); }

  STDMETHODIMP get_ProductType(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    if (FAILED(m_productTypeResult)) return m_productTypeResult;
    *value = m_productType;
    return S_OK;
  }
  STDMETHODIMP get_ProductCode(LONG* value) override {
    ++m_productCodeReads;
    if (value == nullptr) return E_POINTER;
    if (FAILED(m_productCodeResult)) return m_productCodeResult;
    *value = m_productCode;
    return S_OK;
  }

  STDMETHODIMP get_TypeDefinitionInterface(ITypeDefinition** definition) override {
    if (definition == nullptr) return E_POINTER;
    *definition = nullptr;
    if (!m_hasTypeDefinition) return E_NOTIMPL;
    *definition = &m_typeDefinition;
    m_typeDefinition.AddRef();
    return S_OK;
  }

  STDMETHODIMP get_ConnectionInterface(LONG index, IConnection** connection) override {
    if (connection == nullptr) return E_POINTER;
    *connection = nullptr;
    if (m_connections.empty()) return E_NOTIMPL;
    auto found = m_connections.find(index);
    if (found == m_connections.end()) return E_INVALIDARG;
    *connection = found->second.get();
    (*connection)->AddRef();
    return S_OK;
  }

  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (iid != DIID_DPSModuleUIEvents) return CONNECT_E_NOCONNECTION;
    *point = &m_point;
    m_point.AddRef();
    return S_OK;
  }

 private:
  // The event point as sinks see it: the platform's point, with Unadvise refused on request.
  class EventPoint final : public IConnectionPoint {
   public:
    explicit EventPoint(FakeModule& owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
      if (object == nullptr) return E_POINTER;
      *object = nullptr;
      if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
      *object = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner.Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override { return m_owner.m_events.GetConnectionInterface(iid); }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override {
      if (container == nullptr) return E_POINTER;
      *container = &m_owner;
      m_owner.AddRef();
      return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override { return m_owner.m_events.Advise(sink, cookie); }
    STDMETHODIMP Unadvise(DWORD cookie) override {
      return m_owner.m_refuseUnadvise ? E_FAIL : m_owner.m_events.Unadvise(cookie);
    }
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override {
      return m_owner.m_events.EnumConnections(connections);
    }

   private:
    FakeModule& m_owner;
  };


  LONG m_productType;
  LONG m_productCode = 0;
  HRESULT m_productTypeResult = S_OK;
  HRESULT m_productCodeResult = S_OK;
  int m_productCodeReads = 0;
  IDriveModule* m_model;
  LONG m_references = 0;
  bool m_refuseUnadvise = false;
  kpl::com::ConnectionPoint m_events;
  EventPoint m_point;
  FakeProfileServices m_profile;
  FakeTopology m_topology;
  FakeComposite m_composite;
  FakeDrivesADCSettings m_adcSettings;
  FakeTypeDefinition m_typeDefinition;
  std::map<LONG, std::unique_ptr<FakeConnection>> m_connections;
  bool m_hasTopology = false;
  bool m_hasChildren = false;
  bool m_hasAdcSettings = false;
  bool m_hasTypeDefinition = false;
};

}  // namespace host::panels::testing
