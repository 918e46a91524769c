// Pending values of a module's CIP electronic key in front of the host's key object: reads answer a pending
// value when one was put and the key's own value otherwise; writes wait until ApplyProperties. The plug-in
// exports the class for other components.
#pragma once
#include "host/ModuleData.h"
#include "kpl/com/ccomptr.h"
#include "kpl/afx.h"

class KPL_EXPORT IConfigurableCIPKeyPropertyCache {
 public:
  virtual ~IConfigurableCIPKeyPropertyCache() = default;
  STDMETHOD(get_VendorName)(BSTR* text) PURE;
  STDMETHOD(get_VendorID)(LONG* value) PURE;
  STDMETHOD(put_VendorID)(LONG value) PURE;
  STDMETHOD(get_ProductType)(LONG* value) PURE;
  STDMETHOD(put_ProductType)(LONG value) PURE;
  STDMETHOD(get_ProductTypeName)(BSTR* text) PURE;
  STDMETHOD(get_ProductCode)(LONG* value) PURE;
  STDMETHOD(put_ProductCode)(LONG value) PURE;
  STDMETHOD(get_MajorRevision)(LONG* value) PURE;
  STDMETHOD(put_MajorRevision)(LONG value) PURE;
  STDMETHOD(get_MinorRevision)(LONG* value) PURE;
  STDMETHOD(put_MinorRevision)(LONG value) PURE;
  STDMETHOD(Animate)() PURE;
  STDMETHOD(Revert)() PURE;
};

class KPL_EXPORT CIConfigurableCIPKeyCache : public CObject, public IConfigurableCIPKeyPropertyCache {
  DECLARE_DYNCREATE(CIConfigurableCIPKeyCache)

 public:
  CIConfigurableCIPKeyCache();
  // Copies share the key (one more reference) and take the pending values and their flags.
  CIConfigurableCIPKeyCache(const CIConfigurableCIPKeyCache& other);
  CIConfigurableCIPKeyCache& operator=(const CIConfigurableCIPKeyCache& other);
  ~CIConfigurableCIPKeyCache() override;

  // Binds the key (a reference is held).
  STDMETHOD(Init)(IConfigurableCIPKey* key);
  // Writes the pending values in the order vendor id, product type, product code, major and minor revision,
  // stopping at the first failure. The values stay pending: Revert makes the cache clean.
  STDMETHOD(ApplyProperties)();
  // True while a value is pending.
  STDMETHOD(get_IsDirty)(bool* dirty);

  STDMETHODIMP get_VendorName(BSTR* text) override;
  STDMETHODIMP get_VendorID(LONG* value) override;
  STDMETHODIMP put_VendorID(LONG value) override;
  STDMETHODIMP get_ProductType(LONG* value) override;
  STDMETHODIMP put_ProductType(LONG value) override;
  STDMETHODIMP get_ProductTypeName(BSTR* text) override;
  STDMETHODIMP get_ProductCode(LONG* value) override;
  STDMETHODIMP put_ProductCode(LONG value) override;
  STDMETHODIMP get_MajorRevision(LONG* value) override;
  STDMETHODIMP put_MajorRevision(LONG value) override;
  STDMETHODIMP get_MinorRevision(LONG* value) override;
  STDMETHODIMP put_MinorRevision(LONG value) override;
  STDMETHODIMP Animate() override;
  STDMETHODIMP Revert() override;

 private:
  using KeyGetter = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKey::*)(LONG*);
  using KeyText = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKey::*)(BSTR*);
  // The pending value while it is changed, else the key's answer; E_POINTER for a null out pointer, E_FAIL
  // before Init.
  HRESULT ReadCached(KeyGetter getter, LONG pending, int changed, LONG* value);
  HRESULT ReadKey(KeyText getter, BSTR* text);

  CComPtr<IConfigurableCIPKey> m_pKey;
  LONG m_lVendorID = 0;
  int m_bVendorIDChanged = 0;
  LONG m_lProductType = 0;
  int m_bProductTypeChanged = 0;
  LONG m_lProductCode = 0;
  int m_bProductCodeChanged = 0;
  LONG m_lMajorRevision = 0;
  int m_bMajorRevisionChanged = 0;
  LONG m_lMinorRevision = 0;
  int m_bMinorRevisionChanged = 0;
};
