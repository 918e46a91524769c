/*
 * Lets callers use a COM property cache through plain C++ methods. Each call first checks
 * m_pTreeCache with InterfaceIsValid and then goes to the COM method of the same name. The
 * forwarded operations return E_FAIL for an invalid pointer and otherwise the COM result
 * unchanged. CachedChangesExist differs in that it returns a plain BOOL, so it has to fold
 * failures into its answer.
 */
#include "ModDefCore/TreeModDefPropertyCacheWrapper.h"

#include "ModDefCore/ModuleCacheLog.h"
#include "PVComponents/ErrorTexts.h"

// FALSE has three meanings here: no usable cache, a failed call, or no changes. Only the failed
// call is logged by this method, so a caller cannot take FALSE as proof that nothing is pending.
BOOL CTreeModDefPropertyCacheWrapper::CachedChangesExist() {
  if (!InterfaceIsValid(m_pTreeCache)) return FALSE;
  VARIANT_BOOL changesExist = VARIANT_FALSE;
  if (FAILED(m_pTreeCache->CachedChangesExist(&changesExist))) {
    LogModuleCacheError(u"Failed to call CachedChangesExist", u"CTreeModDefPropertyCacheWrapper::CachedChangesExist",
                        __LINE__);
    return FALSE;
  }
  // VARIANT_TRUE is -1 while TRUE is 1, so the comparison converts between the two conventions; a
  // nonzero value other than -1 would count as no changes.
  return changesExist == VARIANT_TRUE;
}

// Each operation passes its arguments to the same-named method of the COM cache.
#define FORWARD_TO_TREE_CACHE(Method, Parameters, Arguments) \
  HRESULT CTreeModDefPropertyCacheWrapper::Method Parameters { \
    if (!InterfaceIsValid(m_pTreeCache)) return E_FAIL;        \
    return m_pTreeCache->Method Arguments;                     \
  }

// A failure in any of these forwarded calls is not logged here, unlike in CachedChangesExist; the
// HRESULT is the only sign. With an invalid pointer the output arguments stay as the caller left
// them, so they should be initialised or ignored on failure.
FORWARD_TO_TREE_CACHE(Init, (IModule* module), (module))
FORWARD_TO_TREE_CACHE(ApplyProperties, (), ())
FORWARD_TO_TREE_CACHE(Animate, (), ())
FORWARD_TO_TREE_CACHE(Revert, (), ())
FORWARD_TO_TREE_CACHE(get_CatalogNumber, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(get_ModuleTypeDescription, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(get_VendorName, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(get_VendorID, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_ProductType, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_ProductCode, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_UserName, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(put_UserName, (BSTR text), (text))
FORWARD_TO_TREE_CACHE(get_CanChangeUserName, (VARIANT_BOOL* value), (value))
FORWARD_TO_TREE_CACHE(get_MajorRevision, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_MinorRevision, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(put_MinorRevision, (LONG value), (value))
FORWARD_TO_TREE_CACHE(get_UserDescription, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(put_UserDescription, (BSTR text), (text))
FORWARD_TO_TREE_CACHE(get_Series, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(get_NumberOfInputs, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_NumberOfOutputs, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_KeyingID, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(put_KeyingID, (LONG value), (value))
FORWARD_TO_TREE_CACHE(get_TypeDefinitionFields, (SAFEARRAY** names), (names))
FORWARD_TO_TREE_CACHE(get_TypeDefinitionChoice, (BSTR* text), (text))
FORWARD_TO_TREE_CACHE(get_ConfigID, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_Critical, (VARIANT_BOOL* value), (value))
FORWARD_TO_TREE_CACHE(put_Critical, (VARIANT_BOOL value), (value))
FORWARD_TO_TREE_CACHE(get_CanChangeCritical, (VARIANT_BOOL* value), (value))
FORWARD_TO_TREE_CACHE(get_Inhibit, (VARIANT_BOOL* value), (value))
FORWARD_TO_TREE_CACHE(put_Inhibit, (VARIANT_BOOL value), (value))
FORWARD_TO_TREE_CACHE(get_CanChangeInhibit, (VARIANT_BOOL* value), (value))
FORWARD_TO_TREE_CACHE(get_ModuleFault, (LONG* value), (value))
FORWARD_TO_TREE_CACHE(get_IsDirty, (VARIANT_BOOL* value), (value))
