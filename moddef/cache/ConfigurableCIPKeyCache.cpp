/*
 * Keeps edits to five numbers of a CIP key apart from the key object until they are applied. A put
 * stores the value and raises its flag without touching the key; a get looks at the flag to choose
 * between the stored value and the key. ApplyProperties sends the flagged values to the key, and
 * Revert lowers the flags, which alone decide what is pending. The two name reads have no stored
 * counterpart and go straight to the key, so they need Init first.
 */
#include "cache/ConfigurableCIPKeyCache.h"

IMPLEMENT_DYNCREATE(CIConfigurableCIPKeyCache, CObject)

CIConfigurableCIPKeyCache::CIConfigurableCIPKeyCache() = default;
CIConfigurableCIPKeyCache::CIConfigurableCIPKeyCache(const CIConfigurableCIPKeyCache& other) = default;
CIConfigurableCIPKeyCache& CIConfigurableCIPKeyCache::operator=(const CIConfigurableCIPKeyCache& other) = default;
CIConfigurableCIPKeyCache::~CIConfigurableCIPKeyCache() = default;

// A pending value is answered without the key, so after put_VendorID(5) get_VendorID gives 5 even
// before Init. Otherwise the key's own result code is passed on unchanged.
HRESULT CIConfigurableCIPKeyCache::ReadCached(KeyGetter getter, LONG pending, int changed, LONG* value) {
  if (value == nullptr) return E_POINTER;
  if (changed) {
    *value = pending;
    return S_OK;
  }
  if (m_pKey == nullptr) return E_FAIL;
  // The member pointer is applied to the raw pointer because ->* does not go through the smart
  // pointer's operator->.
  return (m_pKey.p->*getter)(value);
}

// Names follow what the key holds: after put_VendorID the name is still asked of a key that has
// not yet been given the new id.
HRESULT CIConfigurableCIPKeyCache::ReadKey(KeyText getter, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  if (m_pKey == nullptr) return E_FAIL;
  return (m_pKey.p->*getter)(text);
}

// Binding another key leaves the flags alone, so values pending for the old key would be applied
// to the new one. A null key is accepted and makes later key access answer E_FAIL.
STDMETHODIMP CIConfigurableCIPKeyCache::Init(IConfigurableCIPKey* key) {
  m_pKey = key;
  return S_OK;
}

STDMETHODIMP CIConfigurableCIPKeyCache::ApplyProperties() {
  using KeySetter = HRESULT (STDMETHODCALLTYPE IConfigurableCIPKey::*)(LONG);
  // The order of the rows is the order of the writes.
  const struct {
    int changed;
    LONG value;
    KeySetter setter;
  } pending[] = {
      {m_bVendorIDChanged, m_lVendorID, &IConfigurableCIPKey::put_VendorID},
      {m_bProductTypeChanged, m_lProductType, &IConfigurableCIPKey::put_ProductType},
      {m_bProductCodeChanged, m_lProductCode, &IConfigurableCIPKey::put_ProductCode},
      {m_bMajorRevisionChanged, m_lMajorRevision, &IConfigurableCIPKey::put_MajorRevision},
      {m_bMinorRevisionChanged, m_lMinorRevision, &IConfigurableCIPKey::put_MinorRevision},
  };
  HRESULT hr = S_OK;
  for (const auto& entry : pending) {
    if (!entry.changed) continue;
    // Tested only once a pending value is found, so a cache with nothing pending answers S_OK even
    // without a key.
    if (m_pKey == nullptr) return E_FAIL;
    hr = (m_pKey.p->*entry.setter)(entry.value);
    // Values written before the failure stay in the key. If the product code fails, vendor id and
    // product type are already there, and a repeated call writes them again because their flags
    // are still set.
    if (FAILED(hr)) return hr;
  }
  return hr;
}

STDMETHODIMP CIConfigurableCIPKeyCache::get_IsDirty(bool* dirty) {
  if (dirty == nullptr) return E_POINTER;
  *dirty = m_bVendorIDChanged || m_bProductTypeChanged || m_bProductCodeChanged || m_bMajorRevisionChanged ||
           m_bMinorRevisionChanged;
  return S_OK;
}

STDMETHODIMP CIConfigurableCIPKeyCache::get_VendorName(BSTR* text) {
  return ReadKey(&IConfigurableCIPKey::get_VendorName, text);
}

STDMETHODIMP CIConfigurableCIPKeyCache::get_ProductTypeName(BSTR* text) {
  return ReadKey(&IConfigurableCIPKey::get_ProductTypeName, text);
}

// Name is pasted into the interface methods and the member names, so each value needs matching m_l
// and m_b...Changed members. A put marks the value pending even when it equals the key's.
#define CACHED_KEY_VALUE(Name)                                                            \
  STDMETHODIMP CIConfigurableCIPKeyCache::get_##Name(LONG* value) {                       \
    return ReadCached(&IConfigurableCIPKey::get_##Name, m_l##Name, m_b##Name##Changed, value); \
  }                                                                                       \
  STDMETHODIMP CIConfigurableCIPKeyCache::put_##Name(LONG value) {                        \
    m_l##Name = value;                                                                    \
    m_b##Name##Changed = 1;                                                               \
    return S_OK;                                                                          \
  }

CACHED_KEY_VALUE(VendorID)
CACHED_KEY_VALUE(ProductType)
CACHED_KEY_VALUE(ProductCode)
CACHED_KEY_VALUE(MajorRevision)
CACHED_KEY_VALUE(MinorRevision)

// Every read goes to the key, so there is nothing to refresh.
STDMETHODIMP CIConfigurableCIPKeyCache::Animate() { return S_OK; }

// The values stay but are no longer answered.
STDMETHODIMP CIConfigurableCIPKeyCache::Revert() {
  m_bVendorIDChanged = 0;
  m_bProductTypeChanged = 0;
  m_bProductCodeChanged = 0;
  m_bMajorRevisionChanged = 0;
  m_bMinorRevisionChanged = 0;
  return S_OK;
}
