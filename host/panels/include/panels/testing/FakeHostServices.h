// For tests of pages: the host services a fake module object answers besides IModule (FakeModule holds one of
// each): its profile services (module status and Apply), its place below a parent (ITopology with an upstream
// port and its address text) and its children (the composite module's EnumerateChildren). Each part counts
// its references on the module that holds it.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "host/Module.h"
#include "host/ModuleData.h"
#include "kpl/com/safearray.h"

namespace host::panels::testing {

// IDispatch answering E_NOTIMPL, for the dual interfaces below.
#define KPL_FAKE_NO_DISPATCH                                                                        \
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                              \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                 \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                               \
  }

// A part of a fake object: IUnknown goes to the object that holds it.
template <class Interface>
class FakePart : public Interface {
 public:
  explicit FakePart(IUnknown& owner) : m_owner(owner) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return m_owner.QueryInterface(iid, object); }
  STDMETHODIMP_(ULONG) AddRef() override { return m_owner.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_owner.Release(); }

 protected:
  IUnknown& m_owner;
};

class FakeProfileServices final : public FakePart<IProfileServices> {
 public:
  using FakePart::FakePart;
  // get_ModuleStatus answers `status`, or fails with `hr`.
  void SetModuleStatus(LONG status, HRESULT hr = S_OK) {
    m_status = status;
    m_statusResult = hr;
  }
  void SetApplyResult(HRESULT hr) { m_applyResult = hr; }
  int Applies() const { return m_applies; }

  STDMETHODIMP Apply() override {
    ++m_applies;
    return m_applyResult;
  }
  STDMETHODIMP get_ModuleStatus(LONG* status) override {
    if (status == nullptr) return E_POINTER;
    if (FAILED(m_statusResult)) return m_statusResult;
    *status = m_status;
    return S_OK;
  }

 private:
  LONG m_status = 0;
  HRESULT m_statusResult = S_OK;
  HRESULT m_applyResult = S_OK;
  int m_applies = 0;
};

// The automatic device configuration settings of a project that has them: callers only rely on its presence.
class FakeDrivesADCSettings final : public FakePart<IDrivesADCSettings> {
 public:
  using FakePart::FakePart;
  KPL_FAKE_NO_DISPATCH
  STDMETHODIMP get_DrivesADCMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DrivesADCMode(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_DrivesADCEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DrivesADCEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_ShutdownParentOnFault(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ShutdownParentOnFault(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// The module's current type definition: only its configuration id is answered (the host's kind of module).
class FakeTypeDefinition final : public FakePart<ITypeDefinition> {
 public:
  using FakePart::FakePart;
  KPL_FAKE_NO_DISPATCH
  void SetConfigId(LONG id) { m_configId = id; }
  STDMETHODIMP get_Fields(SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP GetFieldChoices(BSTR, SAFEARRAY**) override { return E_NOTIMPL; }
  STDMETHODIMP get_FieldChoice(BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_FieldChoice(BSTR, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_MajorRevision(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MajorRevision(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP ITypeDefinition_Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP ITypeDefinition_Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP ITypeDefinition_Reserved15() override { return E_NOTIMPL; }
  STDMETHODIMP get_ConfigID(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = m_configId;
    return S_OK;
  }
  STDMETHODIMP put_ConfigID(LONG) override { return E_NOTIMPL; }

 private:
  LONG m_configId = 0;
};

// One connection of the module: IConnection (nothing answered) and IConnection3, whose EtherNet unicast value
// answers the scripted reads in turn (the last one again once they are used up; FALSE without a script).
// Its references are counted on the module that holds it.
class FakeConnection final : public IConnection, public IConnection3 {
 public:
  explicit FakeConnection(IUnknown& owner) : m_owner(owner) {}
  void ScriptUnicastReads(std::vector<VARIANT_BOOL> reads) {
    m_unicastReads = std::move(reads);
    m_nextRead = 0;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IConnection) *object = static_cast<IConnection*>(this);
    else if (iid == IID_IConnection3) *object = static_cast<IConnection3*>(this);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_owner.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_owner.Release(); }
  KPL_FAKE_NO_DISPATCH
  STDMETHODIMP get_InputTagInterface(ITag**) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputTagInterface(ITag**) override { return E_NOTIMPL; }
  STDMETHODIMP get_RPI(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RPI(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetRPIRange(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Index(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_EtherNetUnicast(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = m_unicastReads.empty() ? VARIANT_FALSE
                                    : m_unicastReads[std::min(m_nextRead++, m_unicastReads.size() - 1)];
    return S_OK;
  }
  STDMETHODIMP put_EtherNetUnicast(VARIANT_BOOL) override { return E_NOTIMPL; }

 private:
  IUnknown& m_owner;
  std::vector<VARIANT_BOOL> m_unicastReads;
  size_t m_nextRead = 0;
};

class FakePort final : public FakePart<IPort> {
 public:
  using FakePart::FakePart;
  KPL_FAKE_NO_DISPATCH
  void SetAddress(std::u16string address) { m_address = std::move(address); }
  STDMETHODIMP get_Address(BSTR* address) override {
    if (address == nullptr) return E_POINTER;
    *address = SysAllocStringLen(m_address.data(), static_cast<UINT>(m_address.size()));
    return S_OK;
  }
  STDMETHODIMP put_Address(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_PortType(BSTR*) override { return E_NOTIMPL; }

 private:
  std::u16string m_address;
};

class FakeTopology final : public FakePart<ITopology> {
 public:
  explicit FakeTopology(IUnknown& owner) : FakePart(owner), m_port(owner) {}
  KPL_FAKE_NO_DISPATCH
  FakePort& Port() { return m_port; }
  STDMETHODIMP get_Port(IPort** port) override {
    if (port == nullptr) return E_POINTER;
    *port = &m_port;
    m_port.AddRef();
    return S_OK;
  }
  STDMETHODIMP get_ParentName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Parent(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Module(IUnknown**) override { return E_NOTIMPL; }

 private:
  FakePort m_port;
};

class FakeComposite final : public FakePart<ICompositeModule> {
 public:
  using FakePart::FakePart;
  KPL_FAKE_NO_DISPATCH
  // The children (owned by the test) in the order EnumerateChildren lists them.
  void AddChild(IUnknown* child) { m_children.push_back(child); }
  // From now on EnumerateChildren fails with `hr`.
  void SetEnumerateResult(HRESULT hr) { m_enumerateResult = hr; }

  STDMETHODIMP CreateChildModule(LONG, LONG, LONG, IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP AddChildModule(IUnknown*) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveChildModule(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP EnumerateChildren(SAFEARRAY** children) override {
    if (children == nullptr) return E_POINTER;
    *children = nullptr;
    if (FAILED(m_enumerateResult)) return m_enumerateResult;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(m_children.size()));
    for (LONG i = 0; i < static_cast<LONG>(m_children.size()); ++i) SafeArrayPutElement(array, &i, m_children[i]);
    *children = array;
    return S_OK;
  }

 private:
  std::vector<IUnknown*> m_children;
  HRESULT m_enumerateResult = S_OK;
};

}  // namespace host::panels::testing
