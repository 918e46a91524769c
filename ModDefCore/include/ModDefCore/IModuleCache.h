// The module property cache of a module definition dialog, over the host module: the keying id and the minor
// revision wait here until ApplyProperties; every other read goes to the module.
#pragma once
#include "ModDefCore/IModulePropertyCache.h"
#include "kpl/afx.h"

class CIModuleCache : public CObject, public IModulePropertyCache {
  DECLARE_DYNAMIC(CIModuleCache)

 public:
  CIModuleCache() = default;
  // A copy shares the module (one more reference) and takes the pending values.
  CIModuleCache(const CIModuleCache& other) = default;
  CIModuleCache& operator=(const CIModuleCache& other) = default;
  ~CIModuleCache() override = default;

  HRESULT Init(IModule* module) override;
  HRESULT ApplyProperties() override;
  BOOL CachedChangesExist() override;
  // Drops the pending values that are what the module holds already: a choice taken back is no change.
  void DropValuesTheModuleHolds();
  HRESULT Animate() override;
  HRESULT Revert() override;
  HRESULT get_CatalogNumber(BSTR* text) override;
  HRESULT get_ModuleTypeDescription(BSTR* text) override;
  HRESULT get_VendorName(BSTR* text) override;
  HRESULT get_VendorID(LONG* value) override;
  HRESULT get_ProductType(LONG* value) override;
  HRESULT get_ProductCode(LONG* value) override;
  HRESULT get_UserName(BSTR* text) override;
  HRESULT put_UserName(BSTR text) override;
  HRESULT get_CanChangeUserName(VARIANT_BOOL* value) override;
  HRESULT get_MajorRevision(LONG* value) override;
  HRESULT get_MinorRevision(LONG* value) override;
  HRESULT put_MinorRevision(LONG value) override;
  HRESULT get_UserDescription(BSTR* text) override;
  HRESULT put_UserDescription(BSTR text) override;
  HRESULT get_Series(BSTR* text) override;
  HRESULT get_NumberOfInputs(LONG* value) override;
  HRESULT get_NumberOfOutputs(LONG* value) override;
  HRESULT get_KeyingID(LONG* value) override;
  HRESULT put_KeyingID(LONG value) override;
  HRESULT get_TypeDefinitionFields(SAFEARRAY** names) override;
  HRESULT get_TypeDefinitionChoice(BSTR* text) override;
  HRESULT get_ConfigID(LONG* value) override;
  HRESULT get_Critical(VARIANT_BOOL* value) override;
  HRESULT put_Critical(VARIANT_BOOL value) override;
  HRESULT get_CanChangeCritical(VARIANT_BOOL* value) override;
  HRESULT get_Inhibit(VARIANT_BOOL* value) override;
  HRESULT put_Inhibit(VARIANT_BOOL value) override;
  HRESULT get_CanChangeInhibit(VARIANT_BOOL* value) override;
  HRESULT get_ModuleFault(LONG* value) override;
  HRESULT get_IsDirty(VARIANT_BOOL* value) override;

 private:
  // The module's answer to `getter`; E_POINTER for a null out pointer, E_FAIL (logged) before Init.
  template <class Value>
  HRESULT ReadModule(HRESULT (STDMETHODCALLTYPE IModule::*getter)(Value*), Value* value, const WCHAR* function);
  // The pending value while it is changed, else the module's answer to `getter`.
  HRESULT ReadCached(HRESULT (STDMETHODCALLTYPE IModule::*getter)(LONG*), LONG pending, int changed, LONG* value,
                     const WCHAR* function);
  // True when a module is bound; logs for `function` otherwise.
  bool HasModule(const WCHAR* function) const;

  CComPtr<IModule> m_pModule;
  LONG m_lKeyingID = 0;
  int m_bKeyingIDChanged = 0;
  LONG m_lMinorRevision = 0;
  int m_bMinorRevisionChanged = 0;
};
