// Error objects and the per-thread error slot.
#include "kpl/com/errorinfo.h"

#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

// The object CreateErrorInfo makes: written through ICreateErrorInfo, read through IErrorInfo.
class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
 public:
  // Both bases bring their own IUnknown, so the cast has to name one. IUnknown is answered with
  // the IErrorInfo pointer whichever interface was asked, which keeps the object's COM identity
  // the same.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (iid == IID_ICreateErrorInfo) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the members are gone after the delete.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP SetGUID(REFGUID guid) override {
    m_guid = guid;
    return S_OK;
  }
  STDMETHODIMP SetSource(LPOLESTR text) override { return Store(m_source, text); }
  STDMETHODIMP SetDescription(LPOLESTR text) override { return Store(m_description, text); }
  STDMETHODIMP SetHelpFile(LPOLESTR text) override { return Store(m_helpFile, text); }
  STDMETHODIMP SetHelpContext(DWORD context) override {
    m_helpContext = context;
    return S_OK;
  }

  STDMETHODIMP GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_INVALIDARG;
    *guid = m_guid;
    return S_OK;
  }
  STDMETHODIMP GetSource(BSTR* text) override { return Give(m_source, text); }
  STDMETHODIMP GetDescription(BSTR* text) override { return Give(m_description, text); }
  STDMETHODIMP GetHelpFile(BSTR* text) override { return Give(m_helpFile, text); }
  STDMETHODIMP GetHelpContext(DWORD* context) override {
    if (context == nullptr) return E_INVALIDARG;
    *context = m_helpContext;
    return S_OK;
  }

 private:
  // A null text clears the field, which is different from storing an empty text: Give later
  // returns a null BSTR for the first and an allocated, empty one for the second.
  static HRESULT Store(std::optional<std::u16string>& field, LPOLESTR text) {
    if (text == nullptr) field.reset();
    else field = std::u16string(text);
    return S_OK;
  }
  static HRESULT Give(const std::optional<std::u16string>& field, BSTR* text) {
    if (text == nullptr) return E_INVALIDARG;
    *text = nullptr;
    // An unset field is no error: the caller gets S_OK with a null BSTR. Otherwise the BSTR is a
    // fresh copy the caller has to free.
    if (!field) return S_OK;
    *text = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
    return *text == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  // Starts at one for the reference CreateErrorInfo hands to its caller.
  std::atomic<ULONG> m_references{1};
  GUID m_guid = GUID_NULL;
  std::optional<std::u16string> m_source, m_description, m_helpFile;
  DWORD m_helpContext = 0;
};

// The calling thread's error object; released when the thread ends.
struct Slot {
  // Owns one reference, taken in SetErrorInfo and given away in GetErrorInfo.
  IErrorInfo* info = nullptr;
  ~Slot() {
    if (info != nullptr) info->Release();
  }
};
thread_local Slot t_slot;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) {
  if (errorInfo == nullptr) return E_INVALIDARG;
  *errorInfo = new (std::nothrow) ErrorObject;
  return *errorInfo == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Replaces the thread's error object; null just clears it. A nonzero `reserved` fails before the
// slot is touched.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo) {
  if (reserved != 0) return E_INVALIDARG;
  // The new reference is taken before the old one is dropped, so setting the object already in the
  // slot cannot delete it.
  if (errorInfo != nullptr) errorInfo->AddRef();
  // The slot holds its new value before the old object's Release runs, so code run by that Release
  // finds a consistent slot.
  IErrorInfo* old = std::exchange(t_slot.info, errorInfo);
  if (old != nullptr) old->Release();
  return S_OK;
}

// Moves the slot's reference to the caller without an AddRef and leaves the slot empty, so a
// second call in a row gives S_FALSE and null. S_FALSE passes SUCCEEDED, so callers must compare
// with S_OK.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo) {
  if (errorInfo == nullptr || reserved != 0) return E_INVALIDARG;
  *errorInfo = std::exchange(t_slot.info, nullptr);
  return *errorInfo == nullptr ? S_FALSE : S_OK;
}

}  // extern "C"
