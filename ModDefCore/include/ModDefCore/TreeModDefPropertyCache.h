// The module property cache as a COM interface, for a director that hands its cache to components over COM, and
// CTreeModDefPropertyCache, the COM object that serves an IModulePropertyCache through it.
#pragma once
#include "ModDefCore/IModulePropertyCache.h"

// The interface is named before it is defined so that KPL_DECLARE_UUID can tie the id to it.
// IID_ITreeModDefPropertyCache is then taken from that declaration, which keeps the id's text in
// one place.
struct ITreeModDefPropertyCache;
KPL_DECLARE_UUID(ITreeModDefPropertyCache, "{53920BBC-3C08-442D-8959-CAD4561824A1}");
inline constexpr IID IID_ITreeModDefPropertyCache = KPL_UUIDOF(ITreeModDefPropertyCache);

// The operations of IModulePropertyCache in the same order; CachedChangesExist answers through its argument.
struct ITreeModDefPropertyCache : IUnknown {
  // The order of the methods is a binary contract: after the three IUnknown slots, Init is the
  // fourth entry of the table and ApplyProperties the fifth. Callers and implementations must
  // agree on it, so adding, removing or moving a method means rebuilding both sides or giving the
  // interface a new id.
  STDMETHOD(Init)(IModule* module) PURE;
  STDMETHOD(ApplyProperties)() PURE;
  // The HRESULT carries success or failure, so the answer needs an argument. VARIANT_TRUE is -1
  // while a BOOL is usually 1 for true, so code that passes between this method and
  // IModulePropertyCache must convert the value, not copy it.
  STDMETHOD(CachedChangesExist)(VARIANT_BOOL* changesExist) PURE;
  STDMETHOD(Animate)() PURE;
  STDMETHOD(Revert)() PURE;
  // By COM convention a BSTR handed out by a get_ method belongs to the caller, who frees it with
  // SysFreeString; one passed to a put_ method stays the caller's.
  STDMETHOD(get_CatalogNumber)(BSTR* text) PURE;
  STDMETHOD(get_ModuleTypeDescription)(BSTR* text) PURE;
  STDMETHOD(get_VendorName)(BSTR* text) PURE;
  STDMETHOD(get_VendorID)(LONG* value) PURE;
  STDMETHOD(get_ProductType)(LONG* value) PURE;
  STDMETHOD(get_ProductCode)(LONG* value) PURE;
  STDMETHOD(get_UserName)(BSTR* text) PURE;
  STDMETHOD(put_UserName)(BSTR text) PURE;
  STDMETHOD(get_CanChangeUserName)(VARIANT_BOOL* value) PURE;
  STDMETHOD(get_MajorRevision)(LONG* value) PURE;
  STDMETHOD(get_MinorRevision)(LONG* value) PURE;
  STDMETHOD(put_MinorRevision)(LONG value) PURE;
  STDMETHOD(get_UserDescription)(BSTR* text) PURE;
  STDMETHOD(put_UserDescription)(BSTR text) PURE;
  STDMETHOD(get_Series)(BSTR* text) PURE;
  STDMETHOD(get_NumberOfInputs)(LONG* value) PURE;
  STDMETHOD(get_NumberOfOutputs)(LONG* value) PURE;
  STDMETHOD(get_KeyingID)(LONG* value) PURE;
  STDMETHOD(put_KeyingID)(LONG value) PURE;
  // By the same convention the caller owns the returned array and frees it with SafeArrayDestroy.
  STDMETHOD(get_TypeDefinitionFields)(SAFEARRAY** names) PURE;
  STDMETHOD(get_TypeDefinitionChoice)(BSTR* text) PURE;
  STDMETHOD(get_ConfigID)(LONG* value) PURE;
  STDMETHOD(get_Critical)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_Critical)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_CanChangeCritical)(VARIANT_BOOL* value) PURE;
  STDMETHOD(get_Inhibit)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_Inhibit)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_CanChangeInhibit)(VARIANT_BOOL* value) PURE;
  STDMETHOD(get_ModuleFault)(LONG* value) PURE;
  STDMETHOD(get_IsDirty)(VARIANT_BOOL* value) PURE;
};

// Serves `cache` over COM. It does not count references (AddRef answers 2, Release 1): its owner frees it, and
// it must not outlive the cache it serves.
class CTreeModDefPropertyCache : public ITreeModDefPropertyCache {
 public:
  // The constructor is where the cache is given: the class declares no setter and cannot be
  // copied. With the default null there is nothing to serve, the case HasCache tests for.
  explicit CTreeModDefPropertyCache(IModulePropertyCache* cache = nullptr) : m_pModuleCache(cache) {}
  // The interface declares no virtual destructor, so the owner deletes the object through this
  // class and not through an ITreeModDefPropertyCache pointer.
  virtual ~CTreeModDefPropertyCache() = default;
  CTreeModDefPropertyCache(const CTreeModDefPropertyCache&) = delete;
  CTreeModDefPropertyCache& operator=(const CTreeModDefPropertyCache&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  // With a fixed answer, a reference held by a client does not keep the object alive. Clients must
  // drop their pointers before the owner frees it, or their last Release runs on a destroyed
  // object.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Init(IModule* module) override;
  STDMETHODIMP ApplyProperties() override;
  STDMETHODIMP CachedChangesExist(VARIANT_BOOL* changesExist) override;
  STDMETHODIMP Animate() override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP get_CatalogNumber(BSTR* text) override;
  STDMETHODIMP get_ModuleTypeDescription(BSTR* text) override;
  STDMETHODIMP get_VendorName(BSTR* text) override;
  STDMETHODIMP get_VendorID(LONG* value) override;
  STDMETHODIMP get_ProductType(LONG* value) override;
  STDMETHODIMP get_ProductCode(LONG* value) override;
  STDMETHODIMP get_UserName(BSTR* text) override;
  STDMETHODIMP put_UserName(BSTR text) override;
  STDMETHODIMP get_CanChangeUserName(VARIANT_BOOL* value) override;
  STDMETHODIMP get_MajorRevision(LONG* value) override;
  STDMETHODIMP get_MinorRevision(LONG* value) override;
  STDMETHODIMP put_MinorRevision(LONG value) override;
  STDMETHODIMP get_UserDescription(BSTR* text) override;
  STDMETHODIMP put_UserDescription(BSTR text) override;
  STDMETHODIMP get_Series(BSTR* text) override;
  STDMETHODIMP get_NumberOfInputs(LONG* value) override;
  STDMETHODIMP get_NumberOfOutputs(LONG* value) override;
  STDMETHODIMP get_KeyingID(LONG* value) override;
  STDMETHODIMP put_KeyingID(LONG value) override;
  STDMETHODIMP get_TypeDefinitionFields(SAFEARRAY** names) override;
  STDMETHODIMP get_TypeDefinitionChoice(BSTR* text) override;
  STDMETHODIMP get_ConfigID(LONG* value) override;
  STDMETHODIMP get_Critical(VARIANT_BOOL* value) override;
  STDMETHODIMP put_Critical(VARIANT_BOOL value) override;
  STDMETHODIMP get_CanChangeCritical(VARIANT_BOOL* value) override;
  STDMETHODIMP get_Inhibit(VARIANT_BOOL* value) override;
  STDMETHODIMP put_Inhibit(VARIANT_BOOL value) override;
  STDMETHODIMP get_CanChangeInhibit(VARIANT_BOOL* value) override;
  STDMETHODIMP get_ModuleFault(LONG* value) override;
  STDMETHODIMP get_IsDirty(VARIANT_BOOL* value) override;

 private:
  // True when a cache is set; logs for `function` otherwise.
  bool HasCache(const WCHAR* function) const;

  // Borrowed: the defaulted destructor does not free it.
  IModulePropertyCache* m_pModuleCache;
};
