/*
 * Asks an object whether it reports errors for an interface before taking the thread's error
 * object.
 */
#include "model/SupportedErrorInfo.h"

HRESULT GetSupportedErrorInfo(IUnknown* pObject, REFIID iid, IErrorInfo** ppErrorInfo) {
  if (ppErrorInfo == nullptr) return E_POINTER;
  *ppErrorInfo = nullptr;
  if (pObject == nullptr) return E_POINTER;
  CComPtr<ISupportErrorInfo> support;
  HRESULT hr = pObject->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support));
  if (FAILED(hr)) return hr;
  hr = support->InterfaceSupportsErrorInfo(iid);
  if (FAILED(hr)) return hr;
  // S_FALSE, the answer for an interface without error information, passes FAILED, so it is tested
  // apart.
  if (hr != S_OK) return E_NOINTERFACE;
  hr = GetErrorInfo(0, ppErrorInfo);
  if (FAILED(hr)) return hr;
  if (hr != S_OK || *ppErrorInfo == nullptr) return E_FAIL;
  return S_OK;
}
