// Helpers shared by the host's COM objects: reference counting, the IDispatch members of dual interfaces that
// nobody calls by dispatch id, reserved slots, and output helpers.
#pragma once
#include <string>
#include <vector>

#include "CallLog.h"
#include "kpl/com.h"
#include "kpl/com/connpt.h"
#include "kpl/com/errorinfo.h"
#include "kpl/msxml.h"

namespace host {

// The IDispatch members of the host's dual interfaces: the deliverables call them through their vtables only.
#define HOST_NO_DISPATCH()                                                                                \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                                   \
    if (count != nullptr) *count = 0;                                                                     \
    return S_OK;                                                                                          \
  }                                                                                                       \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {                                       \
    if (info != nullptr) *info = nullptr;                                                                 \
    return E_NOTIMPL;                                                                                     \
  }                                                                                                       \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }       \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {    \
    return E_NOTIMPL;                                                                                     \
  }

// A reserved slot: logged, E_NOTIMPL.
#define HOST_RESERVED(Iface, n)                                                 \
  STDMETHODIMP Iface##_Reserved##n() override {                                 \
    HostCall call(Describe(), HOST_METHOD(#Iface, "Reserved" #n));              \
    return call.Failed() ? call.Result() : call.Return(E_NOTIMPL);              \
  }

// Reference counting of a host object that is not aggregated.
#define HOST_REFCOUNT()                                                   \
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }             \
  STDMETHODIMP_(ULONG) Release() override {                               \
    const ULONG left = --m_refs;                                          \
    if (left == 0) delete this;                                           \
    return left;                                                          \
  }                                                                       \
  ULONG m_refs = 0;

// The name of a known interface id for the log, else its text.
std::string IidName(const IID& iid);

// Outputs.
HRESULT PutBstr(const std::u16string& text, BSTR* out);
HRESULT PutBool(bool value, VARIANT_BOOL* out);
SAFEARRAY* LongArray(const std::vector<LONG>& values);
SAFEARRAY* TextArray(const std::vector<std::u16string>& values);
SAFEARRAY* UnknownArray(const std::vector<IUnknown*>& values);
// A copy in CoTaskMemAlloc memory (null for no bytes).
BYTE* TaskBytes(const std::vector<BYTE>& bytes);
std::u16string Text(BSTR text);
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);
std::string Num(long value);

// A QueryInterface answer: *out = pointer with a reference.
template <class I>
HRESULT Answer(I* pointer, void** out) {
  pointer->AddRef();
  *out = pointer;
  return S_OK;
}

// One interface a host object answers, with the object's pointer for it.
struct InterfaceEntry {
  const IID* iid;
  IUnknown* pointer;
};
using InterfaceTable = std::vector<InterfaceEntry>;

// QueryInterface of a host object from its table: logged with the IID and the answer, injectable, and refused
// where the fault table says so.
HRESULT QueryHostObject(const std::string& object, REFIID iid, void** out, const InterfaceTable& table);
// InterfaceSupportsErrorInfo of such an object: S_OK for the interfaces of its table (not IUnknown or
// ISupportErrorInfo itself), else S_FALSE.
HRESULT SupportsErrorInfo(const std::string& object, REFIID iid, const InterfaceTable& table);

// ISupportErrorInfo of a host object whose class gives Describe() and Interfaces() (its table, which lists
// ISupportErrorInfo too): a failure injected with a description leaves it readable through GetErrorInfo.
template <class Derived>
class HostErrorInfo : public ISupportErrorInfo {
 public:
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    const Derived* self = static_cast<const Derived*>(this);
    return SupportsErrorInfo(self->Describe(), iid, const_cast<Derived*>(self)->Interfaces());
  }
};

}  // namespace host
