// _com_error and the calls that throw it.
#include "kpl/com/comerror.h"

#include <cstdio>
#include <string>
#include <utility>

#include "kpl/text/message.h"

namespace {

// The text of the error object's field, empty without an error object.
_bstr_t FieldOf(IErrorInfo* info, HRESULT (STDMETHODCALLTYPE IErrorInfo::*getter)(BSTR*)) {
  // The getter hands over a BSTR that the caller owns; `false` makes the _bstr_t take it over
  // instead of copying it.
  BSTR text = nullptr;
  if (info == nullptr || FAILED((info->*getter)(&text))) return _bstr_t();
  return _bstr_t(text, false);
}

}  // namespace

// With addRef false the new object takes over the caller's reference, and the destructor releases
// it.
_com_error::_com_error(HRESULT hr, IErrorInfo* errorInfo, bool addRef) noexcept
    : m_hresult(hr), m_errorInfo(errorInfo) {
  if (addRef && m_errorInfo != nullptr) m_errorInfo->AddRef();
}

// The cached message is not copied, since each object frees its own; the copy builds one when
// asked.
_com_error::_com_error(const _com_error& other) noexcept : m_hresult(other.m_hresult), m_errorInfo(other.m_errorInfo) {
  if (m_errorInfo != nullptr) m_errorInfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
  if (this != &other) {
    // AddRef comes before Release because both sides may share one error object, whose count could
    // otherwise reach zero in between.
    if (other.m_errorInfo != nullptr) other.m_errorInfo->AddRef();
    if (m_errorInfo != nullptr) m_errorInfo->Release();
    m_hresult = other.m_hresult;
    m_errorInfo = other.m_errorInfo;
    // The cached message belongs to the old m_hresult, so it is dropped and built again on demand.
    LocalFree(std::exchange(m_message, nullptr));
  }
  return *this;
}

_com_error::~_com_error() {
  if (m_errorInfo != nullptr) m_errorInfo->Release();
  LocalFree(m_message);
}

// The caller gets a reference of its own and must release it; null when there is no error object.
IErrorInfo* _com_error::ErrorInfo() const noexcept {
  if (m_errorInfo != nullptr) m_errorInfo->AddRef();
  return m_errorInfo;
}

_bstr_t _com_error::Description() const { return FieldOf(m_errorInfo, &IErrorInfo::GetDescription); }

_bstr_t _com_error::Source() const { return FieldOf(m_errorInfo, &IErrorInfo::GetSource); }

_bstr_t _com_error::HelpFile() const { return FieldOf(m_errorInfo, &IErrorInfo::GetHelpFile); }

DWORD _com_error::HelpContext() const noexcept {
  DWORD context = 0;
  if (m_errorInfo != nullptr) m_errorInfo->GetHelpContext(&context);
  return context;
}

::GUID _com_error::GUID() const noexcept {
  ::GUID guid = GUID_NULL;
  if (m_errorInfo != nullptr) m_errorInfo->GetGUID(&guid);
  return guid;
}

// The text is built once and cached. It stays owned by this object, so the pointer is valid until
// the object is assigned to or destroyed.
const WCHAR* _com_error::ErrorMessage() const noexcept {
  if (m_message != nullptr) return m_message;
  LPWSTR text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(m_hresult), 0, reinterpret_cast<LPWSTR>(&text), 0,
                                      nullptr);
  if (length > 0 && text != nullptr) {
    // System messages usually end in a line break, which is cut off here: "Failed.\r\n" becomes
    // "Failed.".
    DWORD end = length;
    while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n')) --end;
    text[end] = 0;
    m_message = text;
    return m_message;
  }
  LocalFree(text);
  // The fallback is 14 characters of text plus 10 for the number, 24 in all, so it fits. The loop
  // below runs to n inclusive and thereby copies the terminator too.
  char fallback[40];
  const int n = std::snprintf(fallback, sizeof fallback, "Unknown error 0x%08X", static_cast<unsigned>(m_hresult));
  m_message = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
  // The literal is not stored in m_message, because the destructor would pass it to LocalFree.
  if (m_message == nullptr) return u"";
  for (int i = 0; i <= n; ++i) m_message[i] = static_cast<WCHAR>(fallback[i]);
  return m_message;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid) {
  IErrorInfo* info = nullptr;
  ISupportErrorInfo* support = nullptr;
  if (object != nullptr &&
      SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
    // GetErrorInfo also clears the thread's error object, so it is asked only when the object
    // vouches for this interface. Otherwise a stale error from another call could be attached.
    if (support->InterfaceSupportsErrorInfo(iid) == S_OK && GetErrorInfo(0, &info) != S_OK) info = nullptr;
    support->Release();
  }
  // `false` passes the reference from GetErrorInfo on to the exception.
  throw _com_error(hr, info, false);
}
