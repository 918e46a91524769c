/*
 * Holds edits to a module's keying id and minor revision until they are applied, and reads
 * everything else straight from the module. A put stores the value and sets its changed flag;
 * while the flag is set, the matching get answers the stored value. ApplyProperties writes the
 * flagged values to the module and then clears the flags through Revert. Init must bind a module
 * before anything is read from it or applied.
 */
#include "ModDefCore/IModuleCache.h"

#include "ModDefCore/ModuleCacheLog.h"

IMPLEMENT_DYNAMIC(CIModuleCache, CObject)

namespace {
// Shared by both writes in ApplyProperties; the logged line number tells which one failed.
constexpr WCHAR kApplyFailed[] = u"Unable to set one or more cached IModule properties!\n.";
constexpr WCHAR kNoModule[] = u"Invalid pointer m_pModule\n.";
}  // namespace

// The line logged is the one in this method, so it is the function name passed in that identifies
// the caller.
bool CIModuleCache::HasModule(const WCHAR* function) const {
  if (m_pModule != nullptr) return true;
  LogModuleCacheError(kNoModule, function, __LINE__);
  return false;
}

template <class Value>
HRESULT CIModuleCache::ReadModule(HRESULT (STDMETHODCALLTYPE IModule::*getter)(Value*), Value* value,
                                  const WCHAR* function) {
  // A null argument is refused before the module is looked at, and without a log entry.
  if (value == nullptr) return E_POINTER;
  if (!HasModule(function)) return E_FAIL;
  // The getter is a member pointer, and ->* needs the raw pointer inside the smart pointer.
  return (m_pModule.p->*getter)(value);
}

HRESULT CIModuleCache::ReadCached(HRESULT (STDMETHODCALLTYPE IModule::*getter)(LONG*), LONG pending, int changed,
                                  LONG* value, const WCHAR* function) {
  // Tested here as well as in ReadModule, because a pending value is written without going there.
  // That path needs no module either: after put_KeyingID(7), get_KeyingID answers 7 even when none
  // is bound.
  if (value == nullptr) return E_POINTER;
  if (changed) {
    *value = pending;
    return S_OK;
  }
  return ReadModule(getter, value, function);
}

// Null is accepted and leaves the cache without a module. Pending values and their flags are not
// touched; Revert is what discards them.
HRESULT CIModuleCache::Init(IModule* module) {
  m_pModule = module;
  return S_OK;
}

HRESULT CIModuleCache::ApplyProperties() {
  constexpr const WCHAR* kFunction = u"CIModuleCache::ApplyProperties";
  // Tested before the module, so applying with nothing pending succeeds even without one.
  if (!CachedChangesExist()) return S_OK;
  if (!HasModule(kFunction)) return E_FAIL;
  HRESULT hr = S_OK;
  if (m_bKeyingIDChanged) {
    hr = m_pModule->put_KeyingID(m_lKeyingID);
    if (FAILED(hr)) {
      LogModuleCacheError(kApplyFailed, kFunction, __LINE__);
      // Returning before Revert keeps both flags set, so a later call tries again. If keying id 3
      // is accepted and minor revision 5 is then refused, the next call sends 3 again before 5.
      return hr;
    }
  }
  if (m_bMinorRevisionChanged) {
    hr = m_pModule->put_MinorRevision(m_lMinorRevision);
    if (FAILED(hr)) {
      LogModuleCacheError(kApplyFailed, kFunction, __LINE__);
      return hr;
    }
  }
  Revert();
  // The code of the last write made, which may be a success code other than S_OK.
  return hr;
}

BOOL CIModuleCache::CachedChangesExist() { return m_bKeyingIDChanged || m_bMinorRevisionChanged; }

// Clears the flag of each pending value the module already has. With keying id 4 and minor
// revision 2 pending and the module answering 4 and 1, only the minor revision stays pending.
void CIModuleCache::DropValuesTheModuleHolds() {
  if (m_pModule == nullptr) return;
  LONG held = 0;
  // The read must succeed before the comparison: after a failed one, held could still be 0 and
  // match a pending 0. A failed read leaves the edit pending.
  if (m_bKeyingIDChanged && SUCCEEDED(m_pModule->get_KeyingID(&held)) && held == m_lKeyingID) m_bKeyingIDChanged = 0;
  if (m_bMinorRevisionChanged && SUCCEEDED(m_pModule->get_MinorRevision(&held)) && held == m_lMinorRevision)
    m_bMinorRevisionChanged = 0;
}

// Every read goes to the module, so there is nothing to refresh.
HRESULT CIModuleCache::Animate() { return S_OK; }

// The values stay but are no longer answered.
HRESULT CIModuleCache::Revert() {
  m_bKeyingIDChanged = 0;
  m_bMinorRevisionChanged = 0;
  return S_OK;
}

HRESULT CIModuleCache::get_KeyingID(LONG* value) {
  return ReadCached(&IModule::get_KeyingID, m_lKeyingID, m_bKeyingIDChanged, value, u"CIModuleCache::get_KeyingID");
}

// Nothing reaches the module before ApplyProperties, so a value it would refuse is accepted here.
// A second put replaces the first.
HRESULT CIModuleCache::put_KeyingID(LONG value) {
  m_lKeyingID = value;
  m_bKeyingIDChanged = 1;
  return S_OK;
}

HRESULT CIModuleCache::get_MinorRevision(LONG* value) {
  return ReadCached(&IModule::get_MinorRevision, m_lMinorRevision, m_bMinorRevisionChanged, value,
                    u"CIModuleCache::get_MinorRevision");
}

HRESULT CIModuleCache::put_MinorRevision(LONG value) {
  m_lMinorRevision = value;
  m_bMinorRevisionChanged = 1;
  return S_OK;
}

// The dialog edits only the keying id and the minor revision; the other settable properties are refused.
HRESULT CIModuleCache::put_UserName(BSTR) { return E_FAIL; }
// The getters of these properties still give the module's own answers.
HRESULT CIModuleCache::put_UserDescription(BSTR) { return E_FAIL; }
HRESULT CIModuleCache::put_Critical(VARIANT_BOOL) { return E_FAIL; }
HRESULT CIModuleCache::put_Inhibit(VARIANT_BOOL) { return E_FAIL; }

// The method name serves three times: as the definition, as the IModule getter and, through
// #Method, as text for the log.
#define MODULE_GETTER(Method, Type) \
  HRESULT CIModuleCache::Method(Type* value) { return ReadModule(&IModule::Method, value, u"CIModuleCache::" #Method); }

// Type is what the argument points to, so SAFEARRAY* below yields a SAFEARRAY** parameter. The
// keying id and minor revision getters stay out of this list because they must look at pending
// values first.
MODULE_GETTER(get_CatalogNumber, BSTR)
MODULE_GETTER(get_ModuleTypeDescription, BSTR)
MODULE_GETTER(get_VendorName, BSTR)
MODULE_GETTER(get_VendorID, LONG)
MODULE_GETTER(get_ProductType, LONG)
MODULE_GETTER(get_ProductCode, LONG)
MODULE_GETTER(get_UserName, BSTR)
MODULE_GETTER(get_CanChangeUserName, VARIANT_BOOL)
MODULE_GETTER(get_MajorRevision, LONG)
MODULE_GETTER(get_UserDescription, BSTR)
MODULE_GETTER(get_Series, BSTR)
MODULE_GETTER(get_NumberOfInputs, LONG)
MODULE_GETTER(get_NumberOfOutputs, LONG)
MODULE_GETTER(get_TypeDefinitionFields, SAFEARRAY*)
MODULE_GETTER(get_TypeDefinitionChoice, BSTR)
MODULE_GETTER(get_ConfigID, LONG)
MODULE_GETTER(get_Critical, VARIANT_BOOL)
MODULE_GETTER(get_CanChangeCritical, VARIANT_BOOL)
MODULE_GETTER(get_Inhibit, VARIANT_BOOL)
MODULE_GETTER(get_CanChangeInhibit, VARIANT_BOOL)
MODULE_GETTER(get_ModuleFault, LONG)
MODULE_GETTER(get_IsDirty, VARIANT_BOOL)
