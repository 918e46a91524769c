// _com_error: the exception the compiler-support wrappers throw for a failed HRESULT. It stays inside the
// library that throws it: nothing throws across a COM boundary.
#pragma once
#include "kpl/com/comutil.h"
#include "kpl/com/errorinfo.h"

class KPL_API _com_error {
 public:
  // With addRef false, the error takes over the caller's reference to `errorInfo`.
  explicit _com_error(HRESULT hr, IErrorInfo* errorInfo = nullptr, bool addRef = false) noexcept;
  _com_error(const _com_error& other) noexcept;
  _com_error& operator=(const _com_error& other) noexcept;
  virtual ~_com_error();

  HRESULT Error() const noexcept { return m_hresult; }
  // The error object with a reference for the caller, or NULL.
  IErrorInfo* ErrorInfo() const noexcept;
  // From the error object; empty when there is none.
  _bstr_t Description() const;
  _bstr_t Source() const;
  _bstr_t HelpFile() const;
  DWORD HelpContext() const noexcept;
  ::GUID GUID() const noexcept;
  // The system's text for the HRESULT without its line break, or "Unknown error 0x%08X" when the system
  // has none. Lives as long as this error.
  const WCHAR* ErrorMessage() const noexcept;

 private:
  HRESULT m_hresult;
  IErrorInfo* m_errorInfo;
  mutable WCHAR* m_message = nullptr;
};
