/*
 * Answers the questions that host objects have in common and converts values for COM callers. An
 * object passes its interface table to QueryHostObject and SupportsErrorInfo, which open a
 * HostCall, let an injected failure end the call early and otherwise search the table. The output
 * helpers allocate strings, arrays and byte blocks that pass to the caller, who frees them with
 * the matching COM function. The text helpers convert between BSTR, UTF-16 and UTF-8, and IidName
 * supplies readable interface names for the log.
 */
#include "ComBase.h"

#include <algorithm>

#include "host/Host.h"
#include "host/PanelFramework.h"
#include "kpl/base/utf.h"
#include "kpl/text/guid.h"

namespace host {

std::string IidName(const IID& iid) {
  struct Named {
    const IID* iid;
    const char* name;
  };
  // Holds the addresses of the ids, while the search below compares the ids themselves, so a
  // caller's own copy of an id is found too. An interface without an entry is still logged, by its
  // GUID text.
  static const Named names[] = {
      {&IID_IUnknown, "IUnknown"},
      {&IID_IDispatch, "IDispatch"},
      {&IID_IModule, "IModule"},
      {&IID_IHostModule, "IHostModule"},
      {&IID_IModule2, "IModule2"},
      {&IID_IModule3, "IModule3"},
      {&IID_IModule5, "IModule5"},
      {&IID_IModuleDefinitionApply, "IModuleDefinitionApply"},
      {&IID_IModuleInternal, "IModuleInternal"},
      {&IID_IModuleInternal4, "IModuleInternal4"},
      {&IID_IModuleProfile2, "IModuleProfile2"},
      {&IID_IOutputWindow, "IOutputWindow"},
      {&IID_ICompositeModule, "ICompositeModule"},
      {&IID_ICompositeModuleCommit, "ICompositeModuleCommit"},
      {&IID_ITopology, "ITopology"},
      {&IID_IPort, "IPort"},
      {&IID_IExtendedProperties, "IExtendedProperties"},
      {&IID_IConfigScript, "IConfigScript"},
      {&IID_IConfigScriptMessageList, "IConfigScriptMessageList"},
      {&IID_IScriptImmediateData, "IScriptImmediateData"},
      {&IID_IScriptControlMessage, "IScriptControlMessage"},
      {&IID_IScriptMessage, "IScriptMessage"},
      {&IID_ITypeDefinition, "ITypeDefinition"},
      {&IID_ITypeDefinitionInternal2, "ITypeDefinitionInternal2"},
      {&IID_IConnection, "IConnection"},
      {&IID_IConnection3, "IConnection3"},
      {&IID_ITag, "ITag"},
      {&IID_ITagInitialize, "ITagInitialize"},
      {&IID_IModuleConnectionOptions, "IModuleConnectionOptions"},
      {&IID_IDrivesADCSettings, "IDrivesADCSettings"},
      {&IID_IConfigurableCIPKey, "IConfigurableCIPKey"},
      {&IID_IConfigurableCIPKey2, "IConfigurableCIPKey2"},
      {&IID_ISafetyDrivesKPLOnly, "ISafetyDrivesKPLOnly"},
      {&IID_ISafety, "ISafety"},
      {&IID_IModuleSafety, "IModuleSafety"},
      {&IID_IControllerSafetyInfo, "IControllerSafetyInfo"},
      {&IID_IProfileServices, "IProfileServices"},
      {&IID_ISupportErrorInfo, "ISupportErrorInfo"},
      {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
      {&IID_IConnectionPoint, "IConnectionPoint"},
      {&IID_IExtensionComponent2, "IExtensionComponent2"},
      {&IID_IExtensionComponent3, "IExtensionComponent3"},
      {&IID_IExtensionComponent4, "IExtensionComponent4"},
      {&IID_IExtensionComponent5, "IExtensionComponent5"},
      {&IID_IValidate, "IValidate"},
      {&DIID_DPSModuleExtensionEvents, "DPSModuleExtensionEvents"},
      {&DIID_DPSCompositeModuleEvents, "DPSCompositeModuleEvents"},
      {&DIID_DPSConnectionExtensionEvents, "DPSConnectionExtensionEvents"},
      {&DIID_DPSModuleUIEvents, "DPSModuleUIEvents"},
      {&IID_IPVParent, "IPVParent"},
      {&IID_IPVTessarProperties, "IPVTessarProperties"},
      {&IID_IPVModDefParent, "IPVModDefParent"},
      {&IID_IPVDlgManager, "IPVDlgManager"},
      {&IID_IPVPropPageEnum, "IPVPropPageEnum"},
      {&IID_IPVChild, "IPVChild"},
      {&IID_IPVPanel3, "IPVPanel3"},
      {&IID_IPVExtendedInfoXml2, "IPVExtendedInfoXml2"},
      {&IID_IPVProvideHelp, "IPVProvideHelp"},
      {&IID_IPVEventHandler2, "IPVEventHandler2"},
      {&IID_IPVDocumentation, "IPVDocumentation"},
      {&IID_IPVWndMsg, "IPVWndMsg"},
  };
  for (const Named& n : names)
    if (*n.iid == iid) return n.name;
  return kpl::Utf8FromUtf16(kpl::text::GuidToText(iid));
}

// Checks run in a fixed order: injected failure, null out, refusal by the fault table, then the
// object's table. A refusal therefore hides even an interface that the object does list.
HRESULT QueryHostObject(const std::string& object, REFIID iid, void** out, const InterfaceTable& table) {
  HostCall call(object, HOST_METHOD("IUnknown", "QueryInterface"), IidName(iid));
  // Cleared before the first return, so that a caller never finds an old pointer after a failure,
  // injected ones included.
  if (out != nullptr) *out = nullptr;
  if (call.Failed()) return call.Result();
  if (out == nullptr) return call.Return(E_POINTER);
  if (Runtime().faults.Refused(object, iid)) return call.Return(E_NOINTERFACE, "refused");
  for (const InterfaceEntry& entry : table)
    if (*entry.iid == iid) {
      // The reference belongs to the caller, who has to release it. The first matching entry wins,
      // so each query for IUnknown gets the same pointer as long as the table lists it the same
      // way.
      entry.pointer->AddRef();
      *out = entry.pointer;
      return call.Return(S_OK);
    }
  return call.Return(E_NOINTERFACE);
}

HRESULT SupportsErrorInfo(const std::string& object, REFIID iid, const InterfaceTable& table) {
  HostCall call(object, HOST_METHOD("ISupportErrorInfo", "InterfaceSupportsErrorInfo"), IidName(iid));
  if (call.Failed()) return call.Result();
  // Both ids usually stand in the table for QueryInterface, so they have to be sorted out before
  // the search.
  if (iid == IID_IUnknown || iid == IID_ISupportErrorInfo) return call.Return(S_FALSE);
  const bool listed = std::any_of(table.begin(), table.end(), [&](const InterfaceEntry& e) { return *e.iid == iid; });
  return call.Return(listed ? S_OK : S_FALSE);
}

// Passes the length, so embedded null characters survive. An empty text still gives an allocated
// BSTR, which is why null can only mean that memory ran out.
HRESULT PutBstr(const std::u16string& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PutBool(bool value, VARIANT_BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Returns null if the array cannot be created; the loop condition tests for that before each
// element. No values give an array with no elements, not null.
SAFEARRAY* LongArray(const std::vector<LONG>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; array != nullptr && i < static_cast<LONG>(values.size()); ++i) {
    LONG value = values[static_cast<size_t>(i)];
    SafeArrayPutElement(array, &i, &value);
  }
  return array;
}

SAFEARRAY* TextArray(const std::vector<std::u16string>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; array != nullptr && i < static_cast<LONG>(values.size()); ++i) {
    // For VT_BSTR the string itself is passed, not its address, and SafeArrayPutElement stores a
    // copy. The local string is freed on each turn.
    CComBSTR text(static_cast<int>(values[static_cast<size_t>(i)].size()), values[static_cast<size_t>(i)].data());
    SafeArrayPutElement(array, &i, static_cast<BSTR>(text));
  }
  return array;
}

// SafeArrayPutElement adds a reference to each object, so the caller keeps its own references and
// must still release them.
SAFEARRAY* UnknownArray(const std::vector<IUnknown*>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; array != nullptr && i < static_cast<LONG>(values.size()); ++i)
    SafeArrayPutElement(array, &i, values[static_cast<size_t>(i)]);
  return array;
}

BYTE* TaskBytes(const std::vector<BYTE>& bytes) {
  // Null also comes back when the allocation fails, so only the size tells the two cases apart.
  if (bytes.empty()) return nullptr;
  auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(bytes.size()));
  if (copy != nullptr) std::copy(bytes.begin(), bytes.end(), copy);
  return copy;
}

// By COM convention a null BSTR is an empty string, so both give the same result.
std::u16string Text(BSTR text) { return text == nullptr ? std::u16string() : std::u16string(kpl::com::BstrView(text)); }
std::string Utf8(const std::u16string& text) { return kpl::Utf8FromUtf16(text); }
std::u16string Utf16(const std::string& text) { return kpl::Utf16FromUtf8(text); }
std::string Num(long value) { return std::to_string(value); }

}  // namespace host
