// A module's upstream port and the CIP key of a child module.
#include "ModuleCall.h"
#include "Objects.h"
#include "Project.h"
#include "XmlText.h"

namespace host {

// Gives COM callers a module's upstream port and a child module's CIP key as properties over the
// module's working layer. The property methods open a call record, leave with its result when it
// has failed, and report their outcome through call.Return. A new address passes
// AddressChangeProblem before anything is written, and the project is then told, so that its
// look-ups find the module under the new address. The key's setters check their value and write
// the working layer directly, as no look-up depends on it.
CComPtr<PortObject> PortObject::Create(Module* module) { return CComPtr<PortObject>(new PortObject(module)); }

// The first four entries share the IPort2 pointer, so a query for IUnknown gives the same identity
// each time. ISupportErrorInfo is a separate base at its own place in the object and needs its own
// cast.
InterfaceTable PortObject::Interfaces() {
  IPort2* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IDispatch, main},
          {&IID_IPort, main},
          {&IID_IPort2, main},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP PortObject::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

STDMETHODIMP PortObject::get_Address(BSTR* address) {
  DEPENDENT_CALL_OUT("IPort", "get_Address", "", address);
  return call.Return(PutBstr(m_module->working.address, address), Quoted(m_module->working.address));
}

STDMETHODIMP PortObject::put_Address(BSTR address) {
  DEPENDENT_CALL("IPort", "put_Address", Quoted(address));
  ModuleLayer& layer = m_module->working;
  std::u16string text = Text(address);
  // What the next open would refuse, or read as another address, is refused before anything changes.
  if (const std::string problem = AddressChangeProblem(*m_module, text); !problem.empty())
    return call.Return(E_INVALIDARG, problem);
  // Stored in the written form, the one the check compared with the other modules for a typed
  // module that is not a child.
  text = AddressAsWritten(text);
  // A child's name follows its port address until it is given one of its own.
  if (m_module->kind() == ModuleKind::Child && (layer.name.empty() || layer.name == layer.address)) layer.name = text;
  // Set only after the name test, which needs the old address: a child named 1 at address 1 that
  // moves to 2 is then named 2, while one named Pump stays Pump.
  layer.address = text;
  // The index is hashed by name and address, and an address change alters neither the length nor
  // the ends of the module list, so without this call FindByAddress would miss the module.
  m_module->project().ModuleRenamed(*m_module);
  return call.Return(S_OK);
}

// Returns the reason for a refusal, or an empty string when the address may be set; it changes
// nothing itself.
std::string AddressChangeProblem(const Module& module, std::u16string_view address) {
  if (!xml::IsXmlCarriable(address)) return kNotCarriable;
  // No address yet is what a module the host made has before it is given one: the file keeps it so.
  if (address.empty()) return {};
  const Project& project = module.project();
  const Module* parent = module.parent();
  // A module without a type skips the form and length checks, and its address is compared with the
  // others exactly as given.
  std::u16string written(address);
  if (module.kind() != ModuleKind::Child && module.type() != nullptr) {
    const ModuleType& type = *module.type();
    if (std::string problem = AddressProblem(type, module.working.productCode, address, project.version); !problem.empty())
      return problem;
    written = AddressAsWritten(address);
    if (std::string problem = PathLengthProblem(parent, type, written); !problem.empty()) return problem;
  }
  // A child's port may be exchanged with a sibling's one address at a time (a peripheral swap), so that it
  // shares its address for a moment: only its form is checked here.
  if (module.kind() == ModuleKind::Child) return ChildPortProblem(address);
  const Module* taken = project.FindByAddress(parent, written);
  if (taken != nullptr && taken != &module)
    return "is the address of module " + Utf8(taken->working.name) + " on the same network: give each module an "
           "address of its own";
  return {};
}

STDMETHODIMP PortObject::get_PortType(BSTR* type) {
  DEPENDENT_CALL_OUT("IPort", "get_PortType", "", type);
  // Stays the answer for a child and for a module without a type; otherwise the type's address
  // kind decides.
  std::u16string value = u"DRIVEPORT";
  if (m_module->kind() != ModuleKind::Child && m_module->type() != nullptr)
    value = m_module->type()->address == AddressKind::Node ? u"NODE" : u"ENET";
  return call.Return(PutBstr(value, type), Quoted(value));
}

STDMETHODIMP PortObject::IsValidENetAddress(BSTR address, VARIANT_BOOL* valid) {
  DEPENDENT_CALL_OUT("IPort2", "IsValidENetAddress", Quoted(address), valid);
  // Judges the text alone, not the module's type or its neighbours, so put_Address can still
  // refuse an address that is TRUE here. A malformed address is an answer of FALSE, not a failed
  // call.
  const bool answer = IsValidIpAddress(Text(address));
  return call.Return(PutBool(answer, valid), answer ? "TRUE" : "FALSE");
}

// ---- CIP key of a child --------------------------------------------------------------------------------------
#define KEY_CALL(method, args)                                   \
  HostCall call(Describe(), HOST_METHOD("IConfigurableCIPKey", method), args);\
  if (call.Failed()) return call.Result();                        \
  if (m_module->closed()) return call.Return(RPC_E_DISCONNECTED)
// Defines a getter and setter pair for one number. The range includes both ends, and a value
// outside it leaves the field as it was. A closed module answers RPC_E_DISCONNECTED before the
// field or the caller's pointer is touched.
#define KEY_LONG(Getter, Putter, field, highest)                          \
  STDMETHODIMP CipKeyTearOff::Getter(LONG* value) {              \
    KEY_CALL(#Getter, "");                                       \
    if (value == nullptr) return call.Return(E_POINTER);         \
    *value = m_module->working.field;                            \
    return call.Return(S_OK, Num(*value));                       \
  }                                                              \
  STDMETHODIMP CipKeyTearOff::Putter(LONG value) {               \
    KEY_CALL(#Putter, Num(value));                               \
    if (value < 0 || value > highest)                            \
      return call.Return(E_INVALIDARG, "outside 0-" + Num(highest)); \
    m_module->working.field = value;                             \
    return call.Return(S_OK);                                    \
  }

// The field argument is pasted after working., so it can name a nested member.
KEY_LONG(get_VendorID, put_VendorID, cipKey.vendorId, kHighestIdentityNumber)
KEY_LONG(get_ProductType, put_ProductType, cipKey.productType, kHighestIdentityNumber)
KEY_LONG(get_ProductCode, put_ProductCode, cipKey.productCode, kHighestIdentityNumber)
KEY_LONG(get_MajorRevision, put_MajorRevision, cipKey.major, kHighestRevision)
KEY_LONG(get_MinorRevision, put_MinorRevision, cipKey.minor, kHighestRevision)

STDMETHODIMP CipKeyTearOff::get_VendorName(BSTR* text) {
  KEY_CALL("get_VendorName", "");
  // Worked out from the number at each read, so it follows put_VendorID at once; any number but 1,
  // 0 included, reads as Unknown.
  return call.Return(PutBstr(m_module->working.cipKey.vendorId == 1 ? u"Brantel" : u"Unknown", text));
}

STDMETHODIMP CipKeyTearOff::get_ProductTypeName(BSTR* text) {
  KEY_CALL("get_ProductTypeName", "");
  return call.Return(PutBstr(Utf16("Product type " + Num(m_module->working.cipKey.productType)), text));
}

STDMETHODIMP CipKeyTearOff::get_ProductName(BSTR* text) {
  HostCall call(Describe(), HOST_METHOD("IConfigurableCIPKey2", "get_ProductName"), "");
  if (call.Failed()) return call.Result();
  return call.Return(PutBstr(m_module->working.cipKey.productName, text), Quoted(m_module->working.cipKey.productName));
}

STDMETHODIMP CipKeyTearOff::put_ProductName(BSTR text) {
  HostCall call(Describe(), HOST_METHOD("IConfigurableCIPKey2", "put_ProductName"), Quoted(text));
  if (call.Failed()) return call.Result();
  // Refused before the assignment, so the earlier name survives a failed call.
  if (!xml::IsXmlCarriable(Text(text))) return call.Return(E_INVALIDARG, kNotCarriable);
  m_module->working.cipKey.productName = Text(text);
  return call.Return(S_OK);
}

STDMETHODIMP CipKeyTearOff::get_CompatibleModule(VARIANT_BOOL* value) {
  HostCall call(Describe(), HOST_METHOD("IConfigurableCIPKey2", "get_CompatibleModule"), "");
  if (call.Failed()) return call.Result();
  // Taken from the module's keying, not from its key: every setting but an exact match counts as
  // compatible.
  const bool compatible = m_module->working.keying != kKeyingExactMatch;
  return call.Return(PutBool(compatible, value), compatible ? "TRUE" : "FALSE");
}

}  // namespace host
