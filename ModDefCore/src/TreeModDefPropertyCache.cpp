/*
 * Exposes a module cache as the COM interface ITreeModDefPropertyCache. Every cache operation
 * first passes through HasCache, which logs and stops the call with E_FAIL when no cache is set,
 * and then goes on to m_pModuleCache. CachedChangesExist is written out by hand because its answer
 * must be turned into a VARIANT_BOOL; the others hand back the cache's own HRESULT. COM reference
 * counts do not control the object's lifetime.
 */
#include "ModDefCore/TreeModDefPropertyCache.h"

#include "ModDefCore/ModuleCacheLog.h"

// The logged line number is the one in this helper, whoever calls it, so the function name passed
// in is what tells the callers apart in the log.
bool CTreeModDefPropertyCache::HasCache(const WCHAR* function) const {
  if (m_pModuleCache != nullptr) return true;
  LogModuleCacheError(u"Invalid pointer m_pModuleCache\n.", function, __LINE__);
  return false;
}

STDMETHODIMP CTreeModDefPropertyCache::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Only these two interfaces are answered, and the output is already null when any other is
  // refused.
  if (iid != IID_IUnknown && iid != IID_ITreeModDefPropertyCache) return E_NOINTERFACE;
  *object = static_cast<ITreeModDefPropertyCache*>(this);
  return S_OK;
}

// These are fixed answers, not a count: Release never deletes the object, so whoever owns it must
// keep it alive while interface pointers are in use.
STDMETHODIMP_(ULONG) CTreeModDefPropertyCache::AddRef() { return 2; }
STDMETHODIMP_(ULONG) CTreeModDefPropertyCache::Release() { return 1; }

STDMETHODIMP CTreeModDefPropertyCache::CachedChangesExist(VARIANT_BOOL* changesExist) {
  constexpr const WCHAR* kFunction = u"CTreeModDefPropertyCache::CachedChangesExist";
  // The cache is checked before the output pointer, so a call that lacks both returns E_FAIL, not
  // E_POINTER.
  if (!HasCache(kFunction)) return E_FAIL;
  if (changesExist == nullptr) {
    LogModuleCacheError(u"pChangeExist is null pointer\n.", kFunction, __LINE__);
    return E_POINTER;
  }
  *changesExist = m_pModuleCache->CachedChangesExist() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Each operation passes its arguments to the same-named operation of the cache it serves.
#define FORWARD_TO_CACHE(Method, Parameters, Arguments)                         \
  STDMETHODIMP CTreeModDefPropertyCache::Method Parameters {                     \
    if (!HasCache(u"CTreeModDefPropertyCache::" #Method)) return E_FAIL;         \
    return m_pModuleCache->Method Arguments;                                     \
  }

// The macro joins the method name to the class name for the log, so this line reports
// CTreeModDefPropertyCache::Init. Output pointers are not checked here: the cache receives them as
// given, and without a cache they are left unwritten, so callers must test the HRESULT before
// using a value.
FORWARD_TO_CACHE(Init, (IModule* module), (module))
FORWARD_TO_CACHE(ApplyProperties, (), ())
FORWARD_TO_CACHE(Animate, (), ())
FORWARD_TO_CACHE(Revert, (), ())
FORWARD_TO_CACHE(get_CatalogNumber, (BSTR* text), (text))
FORWARD_TO_CACHE(get_ModuleTypeDescription, (BSTR* text), (text))
FORWARD_TO_CACHE(get_VendorName, (BSTR* text), (text))
FORWARD_TO_CACHE(get_VendorID, (LONG* value), (value))
FORWARD_TO_CACHE(get_ProductType, (LONG* value), (value))
FORWARD_TO_CACHE(get_ProductCode, (LONG* value), (value))
FORWARD_TO_CACHE(get_UserName, (BSTR* text), (text))
FORWARD_TO_CACHE(put_UserName, (BSTR text), (text))
FORWARD_TO_CACHE(get_CanChangeUserName, (VARIANT_BOOL* value), (value))
FORWARD_TO_CACHE(get_MajorRevision, (LONG* value), (value))
FORWARD_TO_CACHE(get_MinorRevision, (LONG* value), (value))
FORWARD_TO_CACHE(put_MinorRevision, (LONG value), (value))
FORWARD_TO_CACHE(get_UserDescription, (BSTR* text), (text))
FORWARD_TO_CACHE(put_UserDescription, (BSTR text), (text))
FORWARD_TO_CACHE(get_Series, (BSTR* text), (text))
FORWARD_TO_CACHE(get_NumberOfInputs, (LONG* value), (value))
FORWARD_TO_CACHE(get_NumberOfOutputs, (LONG* value), (value))
FORWARD_TO_CACHE(get_KeyingID, (LONG* value), (value))
FORWARD_TO_CACHE(put_KeyingID, (LONG value), (value))
FORWARD_TO_CACHE(get_TypeDefinitionFields, (SAFEARRAY** names), (names))
FORWARD_TO_CACHE(get_TypeDefinitionChoice, (BSTR* text), (text))
FORWARD_TO_CACHE(get_ConfigID, (LONG* value), (value))
FORWARD_TO_CACHE(get_Critical, (VARIANT_BOOL* value), (value))
FORWARD_TO_CACHE(put_Critical, (VARIANT_BOOL value), (value))
FORWARD_TO_CACHE(get_CanChangeCritical, (VARIANT_BOOL* value), (value))
FORWARD_TO_CACHE(get_Inhibit, (VARIANT_BOOL* value), (value))
FORWARD_TO_CACHE(put_Inhibit, (VARIANT_BOOL value), (value))
FORWARD_TO_CACHE(get_CanChangeInhibit, (VARIANT_BOOL* value), (value))
FORWARD_TO_CACHE(get_ModuleFault, (LONG* value), (value))
FORWARD_TO_CACHE(get_IsDirty, (VARIANT_BOOL* value), (value))
