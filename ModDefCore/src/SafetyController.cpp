/*
 * Answers two safety questions about a module by asking it for COM interfaces, through one shared
 * object. Both queries clear their outputs first, and a module that lacks the needed interfaces is
 * reported as FALSE with S_OK. Once safety is known to apply, the outputs switch to TRUE before
 * the deciding property is read, so a failed read leaves the restrictive answer standing.
 */
#include "ModDefCore/SafetyController.h"

#include <memory>

#include "PVComponents/ErrorTexts.h"
#include "host/ModuleData.h"
#include "kpl/kpllog.h"

CSafetyController& CSafetyController::GetInstance() {
  static const std::unique_ptr<CSafetyController> instance(new CSafetyController);
  return *instance;
}

HRESULT CSafetyController::GetSafetySecuredState(IUnknown* module, BOOL* secured) {
  if (secured == nullptr) return E_POINTER;
  *secured = FALSE;
  const CComPtr<IUnknown> held(module);
  if (!InterfaceIsValid(held)) return E_FAIL;
  CComQIPtr<IModuleSafety> moduleSafety(held.p);
  CComQIPtr<ISafety> safety(held.p);
  if (moduleSafety == nullptr || safety == nullptr) return S_OK;

  constexpr LONG kSafetyOfTheModule = 1;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  HRESULT hr = moduleSafety->GetSafetyEnabled(kSafetyOfTheModule, &enabled);
  if (FAILED(hr)) {
    KplLog(0, u"Error: Failed to get safety enabled state\n", u"SafetyController",
           u"CSafetyController::GetSafetySecuredState", __LINE__);
    return hr;
  }
  // S_FALSE passes the FAILED test above, so it has to be checked separately; it counts as safety
  // not enabled.
  if (hr == S_FALSE || enabled == VARIANT_FALSE) return S_OK;

  *secured = TRUE;
  VARIANT_BOOL editable = VARIANT_FALSE;
  hr = safety->get_SafetyConfigurationEditable(&editable);
  // Returning here leaves secured TRUE, because an unknown editable state counts as secured.
  if (FAILED(hr)) return hr;
  *secured = editable == VARIANT_FALSE;
  return S_OK;
}

HRESULT CSafetyController::GetControllerSafetyLockState(IUnknown* module, BOOL* locked, BOOL* isSigned) {
  if (locked == nullptr || isSigned == nullptr) return E_POINTER;
  *locked = FALSE;
  *isSigned = FALSE;
  if (!InterfaceIsValid(module)) return E_FAIL;
  CComQIPtr<ISafety> safety(module);
  if (safety == nullptr) return S_OK;

  *locked = TRUE;
  *isSigned = TRUE;
  VARIANT_BOOL answer = VARIANT_FALSE;
  if (SUCCEEDED(safety->get_ControllerIsSafetyLocked(&answer))) *locked = answer == VARIANT_TRUE;
  answer = VARIANT_FALSE;
  const HRESULT hr = safety->get_ControllerIsSafetySigned(&answer);
  if (SUCCEEDED(hr)) *isSigned = answer == VARIANT_TRUE;
  // The result is that of the signature read alone; a failed lock read shows only as locked
  // staying TRUE.
  return hr;
}
