// The module property cache over a COM cache: what a directed control uses when its director is reached over
// COM. Each director wrapper owns one, pointed at the COM cache of the director it serves.
#pragma once
#include "ModDefCore/TreeModDefPropertyCache.h"

class CTreeModDefPropertyCacheWrapper : public IModulePropertyCache {
 public:
  // `cache` is not reference counted: it must outlive the wrapper or be replaced first.
  explicit CTreeModDefPropertyCacheWrapper(ITreeModDefPropertyCache* cache = nullptr) : m_pTreeCache(cache) {}
  CTreeModDefPropertyCacheWrapper(const CTreeModDefPropertyCacheWrapper&) = delete;
  CTreeModDefPropertyCacheWrapper& operator=(const CTreeModDefPropertyCacheWrapper&) = delete;

  // Points the wrapper at the COM cache of the director it now serves.
  void SetTreeCache(ITreeModDefPropertyCache* cache) { m_pTreeCache = cache; }

  HRESULT Init(IModule* module) override;
  HRESULT ApplyProperties() override;
  BOOL CachedChangesExist() override;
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
  ITreeModDefPropertyCache* m_pTreeCache;
};
