// The host's controller object (returned by IModuleInternal::get_Controller; dispatch only) and the controller
// services wrapper the plug-ins link: properties of the controller's project by object id and path.
#pragma once
#include "host/host_ids.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/variant.h"
#include "kpl/text/cstring.h"

namespace host::controller {
// Dispatch ids of the controller object.
enum ControllerDispid : DISPID {
  kGetProperty = 1,  // (long objectId, BSTR scope, BSTR property, [out] BSTR* value) -> long status, 0 success
  kSetProperty = 2,  // (long objectId, BSTR path, BSTR property, BSTR value) -> long status
  kName = 3,         // property get, BSTR
  kFilePath = 4,     // property get, BSTR (Windows form, backslashes)
};
// The object id of the controller itself (module properties use the module's UId).
inline constexpr LONG kControllerObjectId = 0;
}  // namespace host::controller

// Binds a dispatch interface and calls it by dispatch id.
class TessarServicesDispatchDriver {
 public:
  TessarServicesDispatchDriver() = default;
  TessarServicesDispatchDriver(const TessarServicesDispatchDriver&) = delete;
  TessarServicesDispatchDriver& operator=(const TessarServicesDispatchDriver&) = delete;
  ~TessarServicesDispatchDriver() { ReleaseDispatch(); }

  // Holds `dispatch`; with autoRelease FALSE the driver keeps it without a reference of its own.
  void AttachDispatch(IDispatch* dispatch, BOOL autoRelease = TRUE) {
    ReleaseDispatch();
    m_dispatch = dispatch;
    m_autoRelease = autoRelease != FALSE;
  }
  IDispatch* DetachDispatch() {
    IDispatch* dispatch = m_dispatch;
    m_dispatch = nullptr;
    return dispatch;
  }
  void ReleaseDispatch() {
    if (m_dispatch != nullptr && m_autoRelease) m_dispatch->Release();
    m_dispatch = nullptr;
  }
  IDispatch* GetDispatch() const { return m_dispatch; }

 protected:
  // Invokes `id` with `args` in declaration order; the result in *result.
  HRESULT Invoke(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
    if (m_dispatch == nullptr) return E_POINTER;
    VARIANT reversed[8];
    if (count > 8) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) reversed[i] = args[count - 1 - i];
    DISPPARAMS params{count > 0 ? reversed : nullptr, nullptr, count, 0};
    return m_dispatch->Invoke(id, IID_NULL, 0x0409, flags, &params, result, nullptr, nullptr);
  }

 private:
  IDispatch* m_dispatch = nullptr;
  bool m_autoRelease = true;
};

// The controller's properties. Every call answers 0 for success, else a non-zero status.
class IDispController : public TessarServicesDispatchDriver {
 public:
  long GetProperty(long objectId, const CString& scope, const CString& property, CString& value) {
    CComBSTR scopeText(scope), propertyText(property);
    BSTR out = nullptr;
    VARIANT args[4];
    args[0].vt = VT_I4;
    args[0].lVal = objectId;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = scopeText;
    args[2].vt = VT_BSTR;
    args[2].bstrVal = propertyText;
    args[3].vt = VT_BYREF | VT_BSTR;
    args[3].pbstrVal = &out;
    CComVariant result;
    const HRESULT hr = Invoke(host::controller::kGetProperty, DISPATCH_METHOD, args, 4, &result);
    if (out != nullptr) {
      value = CString(out, static_cast<int>(SysStringLen(out)));
      SysFreeString(out);
    }
    return StatusOf(hr, result);
  }
  long SetProperty(long objectId, const CString& path, const CString& property, const CString& value) {
    CComBSTR pathText(path), propertyText(property), valueText(value);
    VARIANT args[4];
    args[0].vt = VT_I4;
    args[0].lVal = objectId;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = pathText;
    args[2].vt = VT_BSTR;
    args[2].bstrVal = propertyText;
    args[3].vt = VT_BSTR;
    args[3].bstrVal = valueText;
    CComVariant result;
    return StatusOf(Invoke(host::controller::kSetProperty, DISPATCH_METHOD, args, 4, &result), result);
  }
  long GetName(CString& name) { return GetText(host::controller::kName, name); }
  long GetFilePath(CString& path) { return GetText(host::controller::kFilePath, path); }

 private:
  static long StatusOf(HRESULT hr, const VARIANT& result) {
    if (FAILED(hr)) return 1;
    return result.vt == VT_I4 ? result.lVal : 1;
  }
  long GetText(DISPID id, CString& text) {
    CComVariant result;
    const HRESULT hr = Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &result);
    if (FAILED(hr) || result.vt != VT_BSTR) return 1;
    text = CString(result.bstrVal, static_cast<int>(SysStringLen(result.bstrVal)));
    return 0;
  }
};
typedef IDispController IDispPSController;
