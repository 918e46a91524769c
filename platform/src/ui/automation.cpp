// Automation of command targets: reference counting, interface maps, and calls through the dispatch map.
#include "kpl/ui/automation.h"

#include <cstring>
#include <vector>

#include "kpl/base/utf.h"
#include "kpl/com/ccomptr.h"
#include "kpl/text/cstring.h"
#include "kpl/ui/app.h"

namespace kpl::ui {
namespace {

// Lets a command target act as a COM object whose methods are called by name or number. Interface
// queries and calls walk chains of static maps from the most derived class to the root maps, whose
// empty tables end each search. The embedded XDispatch part holds no count of its own: it forwards
// to its owner, so every pointer handed out keeps the whole target alive. A caller usually turns a
// name into an id with GetIDsOfNames and then passes the id to Invoke, which finds the entry
// again, converts the arguments and calls the target.
const AFX_DISPMAP_ENTRY kNoDispatchEntries[] = {{nullptr, DISPID_UNKNOWN, nullptr, VT_EMPTY, nullptr}};
const AFX_DISPMAP kRootDispatchMap = {nullptr, kNoDispatchEntries};
const AFX_INTERFACEMAP_ENTRY kNoInterfaceEntries[] = {{nullptr, nullptr}};
const AFX_INTERFACEMAP kRootInterfaceMap = {nullptr, kNoInterfaceEntries};

// The downcast is unchecked, so each CmdTargetAutomation must be the base part of a CCmdTarget.
CCmdTarget* TargetOf(CmdTargetAutomation* automation) { return static_cast<CCmdTarget*>(automation); }

}  // namespace

CmdTargetAutomation::CmdTargetAutomation() = default;
CmdTargetAutomation::~CmdTargetAutomation() = default;

void CmdTargetAutomation::EnableAutomation() { m_automation = true; }

// Returns null until EnableAutomation has been called. Without addRef the pointer is borrowed and
// lasts only as long as the target.
LPDISPATCH CmdTargetAutomation::GetIDispatch(BOOL addRef) {
  if (!m_automation) return nullptr;
  if (addRef) ExternalAddRef();
  return &m_xDispatch;
}

DWORD CmdTargetAutomation::InternalAddRef() { return static_cast<DWORD>(InterlockedIncrement(&m_dwRef)); }

DWORD CmdTargetAutomation::InternalRelease() {
  // The count is kept in a local because OnFinalRelease may delete the object, after which no
  // member can be read.
  const LONG left = InterlockedDecrement(&m_dwRef);
  if (left == 0) OnFinalRelease();
  return static_cast<DWORD>(left);
}

DWORD CmdTargetAutomation::InternalQueryInterface(const void* iid, LPVOID* result) {
  if (result == nullptr) return static_cast<DWORD>(E_POINTER);
  *result = nullptr;
  if (iid == nullptr) return static_cast<DWORD>(E_INVALIDARG);
  const IID& wanted = *static_cast<const IID*>(iid);
  IUnknown* part = nullptr;
  // With automation on, IUnknown is always answered with the dispatch part. COM compares IUnknown
  // pointers to decide whether two interfaces belong to one object, so the answer must not vary.
  if (m_automation && (wanted == IID_IUnknown || wanted == IID_IDispatch)) part = &m_xDispatch;
  // The walk goes from the derived class to its bases and ends at the first part found. With
  // automation off, the first entry of the most derived map also stands for IUnknown, which keeps
  // that pointer the same on each query.
  for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map != nullptr && part == nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_INTERFACEMAP_ENTRY* entry = map->pEntry; entry->piid != nullptr; ++entry)
      if (*entry->piid == wanted || (wanted == IID_IUnknown && map == GetInterfaceMap() && entry == map->pEntry)) {
        part = entry->pfnGetPart(TargetOf(this));
        break;
      }
  if (part == nullptr) return static_cast<DWORD>(E_NOINTERFACE);
  // The reference is counted on the target, not on the part, and is taken before the pointer is
  // handed out.
  ExternalAddRef();
  *result = part;
  return static_cast<DWORD>(S_OK);
}

DWORD CmdTargetAutomation::ExternalAddRef() { return InternalAddRef(); }
DWORD CmdTargetAutomation::ExternalRelease() { return InternalRelease(); }
DWORD CmdTargetAutomation::ExternalQueryInterface(const void* iid, LPVOID* result) {
  return InternalQueryInterface(iid, result);
}

// A target whose count reaches zero here must have been created with new.
void CmdTargetAutomation::OnFinalRelease() { delete this; }

const AFX_DISPMAP* CmdTargetAutomation::GetDispatchMap() const { return &kRootDispatchMap; }
const AFX_INTERFACEMAP* CmdTargetAutomation::GetInterfaceMap() const { return &kRootInterfaceMap; }
const AFX_DISPMAP* CmdTargetAutomation::GetThisDispatchMap() { return &kRootDispatchMap; }
const AFX_INTERFACEMAP* CmdTargetAutomation::GetThisInterfaceMap() { return &kRootInterfaceMap; }

// The first match wins, so an entry of a derived class hides a base entry with the same id. The
// null name ends each table, which is why the closing entry is never returned.
const AFX_DISPMAP_ENTRY* CmdTargetAutomation::FindEntry(DISPID id) const {
  for (const AFX_DISPMAP* map = GetDispatchMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_DISPMAP_ENTRY* entry = map->lpEntries; entry->lpszName != nullptr; ++entry)
      if (entry->lDispID == id) return entry;
  return nullptr;
}

// ---- the IDispatch part -------------------------------------------------------------------------------------------

STDMETHODIMP CmdTargetAutomation::XDispatch::QueryInterface(REFIID iid, void** result) {
  return static_cast<HRESULT>(m_owner->ExternalQueryInterface(&iid, result));
}

STDMETHODIMP_(ULONG) CmdTargetAutomation::XDispatch::AddRef() { return m_owner->ExternalAddRef(); }

STDMETHODIMP_(ULONG) CmdTargetAutomation::XDispatch::Release() { return m_owner->ExternalRelease(); }

STDMETHODIMP CmdTargetAutomation::XDispatch::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CmdTargetAutomation::XDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CmdTargetAutomation::XDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  // Set first, so that the names that are not looked up read as unknown to the caller.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (names[0] != nullptr)
    for (const AFX_DISPMAP* map = m_owner->GetDispatchMap(); map != nullptr && ids[0] == DISPID_UNKNOWN;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
      for (const AFX_DISPMAP_ENTRY* entry = map->lpEntries; entry->lpszName != nullptr; ++entry)
        if (kpl::text::CompareNoCase(entry->lpszName, names[0]) == 0) {
          ids[0] = entry->lDispID;
          break;
        }
  // Only names[0], the method, is resolved. Further names would be parameter names, which Invoke
  // does not take, so count > 1 reports failure even when ids[0] has been found.
  return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CmdTargetAutomation::XDispatch::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                                    VARIANT* result, EXCEPINFO*, UINT* argumentError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) return E_INVALIDARG;
  const AFX_DISPMAP_ENTRY* entry = m_owner->FindEntry(id);
  // The flags must include DISPATCH_METHOD; a plain property get or put finds no member.
  if (entry == nullptr || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
  // pbParams holds one type byte for each parameter and ends with a zero byte, so its length is
  // the number of parameters.
  const UINT count = static_cast<UINT>(std::strlen(entry->pbParams));
  if (params->cArgs != count) return DISP_E_BADPARAMCOUNT;
  // Both vectors get their full size up front, so the addresses stored in args stay valid; the
  // converted values are released on every return path.
  std::vector<CComVariant> converted(count);
  std::vector<VARIANTARG*> args(count);
  for (UINT i = 0; i < count; ++i) {
    // rgvarg lists the arguments last to first. With three arguments, parameter 0 is rgvarg[2].
    VARIANTARG& source = params->rgvarg[count - 1 - i];
    const auto type = static_cast<VARTYPE>(static_cast<unsigned char>(entry->pbParams[i]));
    HRESULT hr = S_OK;
    if (type & VT_MFCBYREF) {
      if (!kpl::com::ByRefMatches(source.vt, static_cast<VARTYPE>(type & ~VT_MFCBYREF))) hr = DISP_E_TYPEMISMATCH;
      // The method gets the caller's own variant, so that it can write through the reference;
      // converting would give it a copy.
      args[i] = &source;
    } else if (type == VT_VARIANT) {
      args[i] = &source;
    } else {
      hr = VariantChangeType(&converted[i], &source, 0, type);
      args[i] = &converted[i];
    }
    if (FAILED(hr)) {
      // Reported as an index into rgvarg, so the parameter position is turned round again:
      // parameter 0 of three is argument 2.
      if (argumentError != nullptr) *argumentError = count - 1 - i;
      return hr;
    }
  }
  if (result != nullptr) VariantInit(result);
  UINT bad = kpl::com::kNoBadArgument;
  const HRESULT hr = entry->pfn(TargetOf(m_owner), args.data(), count, result, &bad);
  // The called function counts from the first parameter, so its index is reversed in the same way.
  if (bad != kpl::com::kNoBadArgument && argumentError != nullptr) *argumentError = count - 1 - bad;
  return hr;
}

}  // namespace kpl::ui

BOOL AfxConnectionAdvise(LPUNKNOWN source, REFIID iid, LPUNKNOWN sink, BOOL refCount, DWORD* cookie) {
  if (source == nullptr || sink == nullptr || cookie == nullptr) return FALSE;
  if (FAILED(AtlAdvise(source, sink, iid, cookie))) return FALSE;
  // The connection took a reference on the sink, which is given back here so that source and sink
  // do not keep each other alive. The caller must hold its own reference for as long as the
  // connection lasts, and pass the same refCount to AfxConnectionUnadvise.
  if (!refCount) sink->Release();
  return TRUE;
}

BOOL AfxConnectionUnadvise(LPUNKNOWN source, REFIID iid, LPUNKNOWN sink, BOOL refCount, DWORD cookie) {
  if (source == nullptr || sink == nullptr) return FALSE;
  if (!refCount) sink->AddRef();  // the connection releases the reference it was given
  if (SUCCEEDED(AtlUnadvise(source, iid, cookie))) return TRUE;
  // The connection still stands, so the reference lent for the attempt is taken back.
  if (!refCount) sink->Release();
  return FALSE;
}
