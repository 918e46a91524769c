// A host drive module for the drive model's tests: its CIP key, the project version through IModuleInternal,
// its upstream port through ITopology and IPort, and its type definition with the apply call. Each answer can
// be made to fail. It lives on the test's stack and counts references without deleting itself.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/ModuleData.h"
#include "host_fakes.h"

// Stands in for the host's module objects, so that a test can script what the drive model reads
// and count what it writes. The base class here leaves every IModuleInternal method to the
// not-implemented macros, and FakeDriveModule overrides the project version on top of it. The
// module holds its port and type definition as plain members, hands out counted pointers to them
// and looks into its failing map before most answers. Release deletes nothing, so the module must
// outlive every pointer the model keeps to it or to its members.
class IModuleInternalNotImplemented : public IModuleInternal {
 public:
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  KPL_FAKE_NOT_IMPLEMENTED(get_ModuleUId, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(GetTessarMode, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(get_ProjectMajorVersion, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(NotifyModuleDefinitionChanged)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved11)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved12)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved13)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved14)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved15)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved16)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved17)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved18)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved19)
  KPL_FAKE_NOT_IMPLEMENTED(get_InstanceXML, BSTR*)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved21)
  KPL_FAKE_NOT_IMPLEMENTED(get_NewModule, VARIANT_BOOL*)
  KPL_FAKE_NOT_IMPLEMENTED(IModuleInternal_Reserved23)
  KPL_FAKE_NOT_IMPLEMENTED(get_Controller, IUnknown**)
};

namespace model_fakes {

// The module's upstream port.
class FakePort final : public IPort {
 public:
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The out pointer is already null here, as COM asks of a failed query, so a caller that
    // overlooks the result code finds no stale pointer.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IPort) return E_NOINTERFACE;
    *object = static_cast<IPort*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // The count starts at 1 for the owner, so balanced callers bring it back to 1. A test can read
  // refs to find a missing or surplus Release.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP get_Address(BSTR* text) override {
    *text = SysAllocString(address.c_str());
    return S_OK;
  }
  STDMETHODIMP put_Address(BSTR text) override {
    // A null BSTR counts as an empty string in COM, while assigning a null pointer to the string
    // would be undefined.
    address = text != nullptr ? text : u"";
    // A write of the address already held counts too, so a test can tell a redundant write from
    // none.
    ++addressWrites;
    return S_OK;
  }
  KPL_FAKE_NOT_IMPLEMENTED(get_PortType, BSTR*)

  ULONG refs = 1;
  std::u16string address = u"3";
  int addressWrites = 0;
};

// The module's current type definition.
class FakeTypeDefinition final : public ITypeDefinition {
 public:
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != KPL_UUIDOF(ITypeDefinition)) return E_NOINTERFACE;
    *object = static_cast<ITypeDefinition*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  KPL_FAKE_NOT_IMPLEMENTED(get_Fields, SAFEARRAY**, SAFEARRAY**)
  KPL_FAKE_NOT_IMPLEMENTED(GetFieldChoices, BSTR, SAFEARRAY**)
  KPL_FAKE_NOT_IMPLEMENTED(get_FieldChoice, BSTR, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(put_FieldChoice, BSTR, LONG)
  STDMETHODIMP get_MajorRevision(LONG* value) override {
    *value = major;
    return S_OK;
  }
  STDMETHODIMP put_MajorRevision(LONG value) override {
    // The result code alone does not show the refusal; reading the value back does. With major 1
    // and refuseMajor set, writing 4 answers S_OK and get_MajorRevision still gives 1.
    if (refuseMajor) return S_OK;  // accepted but not taken
    major = value;
    return S_OK;
  }
  KPL_FAKE_NOT_IMPLEMENTED(ITypeDefinition_Reserved13)
  KPL_FAKE_NOT_IMPLEMENTED(ITypeDefinition_Reserved14)
  KPL_FAKE_NOT_IMPLEMENTED(ITypeDefinition_Reserved15)
  KPL_FAKE_NOT_IMPLEMENTED(get_ConfigID, LONG*)
  KPL_FAKE_NOT_IMPLEMENTED(put_ConfigID, LONG)

  ULONG refs = 1;
  LONG major = 1;
  bool refuseMajor = false;
};

// A drive module as the model sees it. `failing` names the operations that answer E_FAIL.
class FakeDriveModule final : public IHostModuleNotImplemented,
                              public IModuleInternalNotImplemented,
                              public ITopology,
                              public IModuleDefinitionApply {
 public:
  // Adds no reference. The cast takes the same path as QueryInterface does for IID_IModule, so
  // both pointers compare equal.
  IModule* Module() { return static_cast<IHostModule*>(this); }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // COM identity wants one and the same pointer for IUnknown whichever interface is asked, so it
    // goes through IHostModule. With several COM bases a direct cast to IUnknown would be
    // ambiguous.
    if (iid == IID_IUnknown || iid == IID_IModule || iid == IID_IHostModule)
      *object = static_cast<IHostModule*>(this);
    else if (iid == IID_IModuleInternal && answersInternal)
      *object = static_cast<IModuleInternal*>(this);
    else if (iid == IID_ITopology && answersTopology)
      *object = static_cast<ITopology*>(this);
    else if (iid == IID_IModuleDefinitionApply)
      *object = static_cast<IModuleDefinitionApply*>(this);
    else
      return E_NOINTERFACE;
    // Reached only with a pointer handed out; a refused query has returned before and leaves the
    // count alone.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  // One set of dispatch methods for all four dual interfaces.
  KPL_FAKE_DISPATCH_NOT_IMPLEMENTED

  // IModule
  STDMETHODIMP get_VendorID(LONG* value) override { return Answer("get_VendorID", value, vendorId); }
  STDMETHODIMP get_ProductType(LONG* value) override { return Answer("get_ProductType", value, productType); }
  STDMETHODIMP get_ProductCode(LONG* value) override { return Answer("get_ProductCode", value, productCode); }
  STDMETHODIMP get_MajorRevision(LONG* value) override { return Answer("get_MajorRevision", value, major); }
  STDMETHODIMP get_MinorRevision(LONG* value) override { return Answer("get_MinorRevision", value, minor); }
  STDMETHODIMP put_MinorRevision(LONG value) override {
    // Checked before the assignment, so a refused write leaves minor as it was.
    if (Fails("put_MinorRevision")) return E_FAIL;
    minor = value;
    return S_OK;
  }
  STDMETHODIMP get_UserName(BSTR* text) override {
    if (Fails("get_UserName")) return E_FAIL;
    *text = SysAllocString(userName.c_str());
    return S_OK;
  }
  STDMETHODIMP get_TypeDefinitionInterface(ITypeDefinition** definition) override {
    if (Fails("get_TypeDefinitionInterface")) return E_FAIL;
    // The caller owes a Release for this pointer although it points at a member.
    typeDefinition.AddRef();
    *definition = &typeDefinition;
    return S_OK;
  }

  // IModuleInternal
  STDMETHODIMP get_ProjectMajorVersion(LONG* version) override {
    // Counted before the failure check, so failed queries are included. The number shows whether
    // the model asks again or keeps an earlier answer.
    ++versionQueries;
    return Answer("get_ProjectMajorVersion", version, projectVersion);
  }

  // ITopology
  STDMETHODIMP get_Port(IPort** port) override {
    if (Fails("get_Port")) return E_FAIL;
    upstreamPort.AddRef();
    *port = &upstreamPort;
    return S_OK;
  }
  STDMETHODIMP get_ParentName(BSTR* name) override {
    *name = SysAllocString(u"Bridge");
    return S_OK;
  }
  KPL_FAKE_NOT_IMPLEMENTED(get_Parent, IUnknown**)
  KPL_FAKE_NOT_IMPLEMENTED(get_Module, IUnknown**)

  // IModuleDefinitionApply
  STDMETHODIMP ApplyTypeDefinition(ITypeDefinition*) override {
    // A refused apply is not counted, unlike a refused version query, so applies holds the
    // successful ones.
    if (Fails("ApplyTypeDefinition")) return E_FAIL;
    ++applies;
    return S_OK;
  }

  // The presence of the key decides and the mapped number is ignored: failing["get_Port"] = 0
  // still makes get_Port fail, and erasing the key ends the failure.
  bool Fails(const std::string& operation) const { return failing.count(operation) != 0; }

  LONG vendorId = 1;
  LONG productType = 110;
  // The low byte 0x14 is 20 and the high byte 0x01 is 1.
  LONG productCode = 0x0114;  // family 20, config 1
  LONG major = 3;
  LONG minor = 1;
  std::u16string userName = u"Drive_A";
  LONG projectVersion = 19;
  // When cleared, the query answers E_NOINTERFACE: a module that lacks the interface, which is
  // another case than an interface whose call fails.
  bool answersInternal = true;
  bool answersTopology = true;
  // The keys are the method names exactly as the methods pass them to Fails or Answer. A misspelt
  // name matches nothing, and the call then succeeds without notice.
  std::map<std::string, int> failing;
  int versionQueries = 0;
  int applies = 0;
  ULONG refs = 1;
  FakePort upstreamPort;
  FakeTypeDefinition typeDefinition;

 private:
  // On failure the out value stays unwritten, so the caller goes on with whatever it had put
  // there.
  HRESULT Answer(const std::string& operation, LONG* out, LONG value) const {
    if (Fails(operation)) return E_FAIL;
    *out = value;
    return S_OK;
  }
};

}  // namespace model_fakes
