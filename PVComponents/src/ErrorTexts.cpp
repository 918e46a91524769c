// Identifier and error texts, error information and the small checks of the component package's globals.
#include "PVComponents/ErrorTexts.h"

#include <cmath>
#include <string>

namespace {

constexpr WCHAR kLogSource[] = u"PVComponentsGlobals";
constexpr size_t kGuidTextBuffer = 64;  // a GUID text or ProgID, with its terminator

}  // namespace

// The braced text has 38 characters and a terminator, which fits the 40 places; a failed
// conversion gives an empty string.
CString GuidToString(REFGUID guid) {
  WCHAR text[40] = {};
  if (StringFromGUID2(guid, text, 40) == 0) return CString();
  return CString(text);
}

// Takes a ProgID as well as a braced GUID, because CLSIDFromString resolves both.
HRESULT StringToGuid(LPCWSTR text, GUID& guid) {
  if (text == nullptr) return E_INVALIDARG;
  // Nothing longer than the work buffer is taken: a cut ProgID could name another class.
  const size_t length = kpl::WideLength(text);
  if (length >= kGuidTextBuffer) return E_INVALIDARG;
  WCHAR buffer[kGuidTextBuffer] = {};
  std::copy(text, text + length, buffer);
  // Converted into a local first, so the caller's guid keeps its value when the conversion fails.
  GUID converted{};
  const HRESULT hr = CLSIDFromString(buffer, &converted);
  if (SUCCEEDED(hr)) guid = converted;
  return hr;
}

// Asks the object whether it reports errors for this interface before taking the thread's error
// object, which might otherwise come from another source. On S_OK the caller owns the returned
// reference.
HRESULT GetInterfaceErrorInfo(IUnknown* object, REFIID iid, IErrorInfo** errorInfo) {
  if (errorInfo == nullptr) return E_POINTER;
  *errorInfo = nullptr;
  if (object == nullptr) return E_POINTER;
  CComPtr<ISupportErrorInfo> support;
  HRESULT hr = object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support));
  if (FAILED(hr)) return hr;
  if (support->InterfaceSupportsErrorInfo(iid) != S_OK) return E_NOINTERFACE;
  // GetErrorInfo also clears the thread's error object, so a second call finds nothing until a new
  // error is set. S_FALSE means there was none and becomes E_FAIL.
  hr = GetErrorInfo(0, errorInfo);
  if (hr != S_OK || *errorInfo == nullptr) return E_FAIL;
  return S_OK;
}

// Removes the error object from the thread even when it has no description to return.
CString TakeThreadErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return CString();
  CComBSTR description;
  if (FAILED(info->GetDescription(&description)) || description.m_str == nullptr) return CString();
  return CString(static_cast<const WCHAR*>(description.m_str));
}

CString GetLastErrorText() {
  // Read first, since the calls below may change the thread's last error; it is set back before
  // returning.
  const DWORD code = GetLastError();
  LPWSTR buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  CString text;
  if (length > 0 && buffer != nullptr) {
    text = CString(buffer, static_cast<int>(length));
    // System messages end in a line break, so trailing characters below a blank are cut.
    int end = text.GetLength();
    while (end > 0 && text[end - 1] < u' ') --end;
    text = text.Left(end);
  } else {
    text.Format("Unknown error 0x%08X", static_cast<unsigned>(code));
  }
  LocalFree(buffer);
  SetLastError(code);
  return text;
}

CString HResultToText(HRESULT hr) {
  // The cast to DWORD prevents sign extension in a 64-bit argument, so E_FAIL reads "0x80004005".
  // There is no zero padding: S_OK reads "0x0".
  const DWORD_PTR arguments[1] = {static_cast<DWORD>(hr)};
  LPWSTR buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"0x%1!X!", 0, 0,
      reinterpret_cast<LPWSTR>(&buffer), 0, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
  CString text = length > 0 && buffer != nullptr ? CString(buffer, static_cast<int>(length)) : CString();
  LocalFree(buffer);
  return text;
}

// Success codes other than S_OK, such as S_FALSE, count too.
bool IsSucceeded(HRESULT hr) { return hr >= 0; }

// Tests for null only and logs a failure; the object itself is not called.
bool InterfaceIsValid(const IUnknown* pointer) {
  if (pointer != nullptr) return true;
  KplLog(0, u"Error: Interface pointer check failed!", kLogSource, u"InterfaceIsValid", __LINE__);
  return false;
}

bool IsControllerModeOnline(int mode) { return mode >= 1 && mode <= 6; }

// Divides in double, so a large int is rounded to float only once, at the end.
float ScaleFromThousandths(int value) { return static_cast<float>(static_cast<double>(value) / 1000.0); }

// Truncates toward zero: 1.2345 gives 1234 and -1.2345 gives -1234.
int ScaleToThousandths(float value) {
  const float product = value * 1000.0f;
  if (std::isnan(product)) return 0;
  // The limits are powers of two that float holds exactly. Converting a value outside the int
  // range would be undefined, so it is clamped first.
  if (product >= 2147483648.0f) return INT32_MAX;
  if (product <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(product);
}

// Only the low 16 bits count, so 0xFFFF and -1 are both unset.
bool IsWordUnset(int value) { return (value & 0xFFFF) == 0xFFFF; }
