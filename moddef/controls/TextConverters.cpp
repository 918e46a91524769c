/*
 * Checks typed numbers and converts between decimal text and 32- or 64-bit integers. The
 * conversions from text pass through PrepareText, which trims the text and runs ValidateText, and
 * then parse the digits with std::from_chars. The 32-bit ones use ConvertTextToValue and compare
 * its 64-bit result with their own limits, while ConvertTextToUnsigned64 parses for itself because
 * the upper half of its range does not fit a LONGLONG. The converters keep no state between calls.
 */
#include "controls/TextConverters.h"

#include <charconv>
#include <climits>
#include <string>

#include "kpl/kpllog.h"
#include "kpl/text/localeinfo.h"

namespace {

constexpr int kPromptEmpty = 2;
constexpr int kPromptNotANumber = 3;
constexpr int kPromptAboveMaximum = 5;
constexpr int kPromptBelowMinimum = 6;

bool TextConvertersIsSign(WCHAR c) { return c == u'+' || c == u'-'; }
// The blanks trimmed from a text: the C locale's white space.
constexpr const WCHAR* kBlanks = u" \t\n\v\f\r";

// The user locale's decimal point ("." when it cannot be read).
CString DecimalPoint() {
  WCHAR point[8] = {};
  // The count returned includes the terminating null, so 1 means an empty separator and 0 a failed
  // call.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, 8) <= 1) return u".";
  return point;
}

// The ASCII digits of a validated text (an optional sign, then digits), without a leading "+".
std::string Digits(const CString& text) {
  std::string digits;
  for (WCHAR c : text.View()) digits += static_cast<char>(c);
  // std::from_chars takes a leading "-" but not a "+".
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  return digits;
}

void LogOverflow(const CString& text) {
  CString message;
  message.Format("Error: Conversion of text %s exceeded __int64 data type!", text.GetString());
  KplLog(0, message, u"CnvTextToInteger", u"CCnvTextToInteger::ConvertTextToValue", __LINE__);
}

}  // namespace

// ValidateText asks this for the characters of a text, so an override changes which texts are
// accepted.
HRESULT CCnvTextToValue::IsValidChar(WCHAR character) {
  return (character >= u'0' && character <= u'9') || TextConvertersIsSign(character) ? S_OK : kCnvCharNotAllowed;
}

CCnvTextToInteger& CCnvTextToInteger::GetInstance() {
  // A static object, not a heap one: the library is unloaded before the process ends, and its heap copy
  // would outlive every reference to it.
  static CCnvTextToInteger converter;
  return converter;
}

CCnvTextToText& CCnvTextToText::GetInstance() {
  // A static object, not a heap one: the library is unloaded before the process ends, and its heap copy
  // would outlive every reference to it.
  static CCnvTextToText converter;
  return converter;
}

HRESULT CCnvTextToInteger::ValidateText(const CString& text) {
  if (text.IsEmpty()) return kCnvEmptyText;
  const CString point = DecimalPoint();
  CString digits = text;
  // This copy serves only the no-digit test: "+" or a lone decimal point gives kCnvNoDigit, while
  // "1.5" gets past it and is then refused at its point by IsValidChar.
  digits.Remove(u'+');
  digits.Remove(u'-');
  if (!point.IsEmpty()) digits.Replace(point, u"");
  if (digits.IsEmpty()) return kCnvNoDigit;
  for (WCHAR c : text.View())
    if (const HRESULT hr = IsValidChar(c); FAILED(hr)) return hr;
  // The last sign is looked for, so a second one is found too: "--5" has its last minus at
  // position 1 and is refused.
  const int lastMinus = text.ReverseFind(u'-'), lastPlus = text.ReverseFind(u'+');
  if (lastMinus > 0 || lastPlus > 0) return kCnvSignNotAtStart;
  return S_OK;
}

HRESULT CCnvTextToInteger::PrepareText(const CString& text, CString& trimmed, CPromptInfo* prompt) {
  trimmed = text;
  // Trimming comes first, so a text of blanks counts as empty rather than as not a number.
  trimmed.Trim(kBlanks);
  const HRESULT hr = ValidateText(trimmed);
  if (SUCCEEDED(hr)) return hr;
  if (hr == kCnvEmptyText) {
    if (prompt != nullptr) LoadPromptInfo(kPromptEmpty, prompt);
    return hr;
  }
  // The prompt names the text as typed, blanks included. The finer code from ValidateText is
  // replaced by kCnvNotANumber.
  if (prompt != nullptr) LoadFormattedPromptInfo(kPromptNotANumber, text, prompt);
  return kCnvNotANumber;
}

HRESULT CCnvTextToInteger::ConvertTextToValue(const CString& text, LONGLONG* value, CPromptInfo* prompt) {
  CString trimmed;
  if (const HRESULT hr = PrepareText(text, trimmed, prompt); FAILED(hr)) return hr;
  const std::string digits = Digits(trimmed);
  long long converted = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), converted, 10);
  // A number beyond 64 bits leaves the prompt unfilled, unlike one that only exceeds a 32-bit
  // limit.
  if (error == std::errc::result_out_of_range) {
    LogOverflow(text);
    return E_FAIL;
  }
  if (error != std::errc() || end != digits.data() + digits.size()) return E_FAIL;
  if (value != nullptr) *value = converted;
  return S_OK;
}

void CCnvTextToInteger::LimitPrompt(int promptId, const CString& text, const CString& limit, CPromptInfo* prompt) {
  if (prompt != nullptr) LoadFormattedPromptInfo(promptId, text, limit, prompt);
}

HRESULT CCnvTextToInteger::ConvertTextToInteger(const CString& text, int* value, CPromptInfo* prompt) {
  LONGLONG converted = 0;
  if (const HRESULT hr = ConvertTextToValue(text, &converted, prompt); FAILED(hr)) return hr;
  CString limit;
  // "3000000000" fits 64 bits, so it gets this far and is refused with the limit 2147483647 in the
  // prompt.
  if (converted > INT_MAX) {
    limit.Format("%d", INT_MAX);
    LimitPrompt(kPromptAboveMaximum, text, limit, prompt);
    return kCnvAboveMaximum;
  }
  if (converted < INT_MIN) {
    limit.Format("%d", INT_MIN);
    LimitPrompt(kPromptBelowMinimum, text, limit, prompt);
    return kCnvBelowMinimum;
  }
  if (value != nullptr) *value = static_cast<int>(converted);
  return S_OK;
}

HRESULT CCnvTextToInteger::ConvertTextToUnsigned(const CString& text, UINT* value, CPromptInfo* prompt) {
  LONGLONG converted = 0;
  if (const HRESULT hr = ConvertTextToValue(text, &converted, prompt); FAILED(hr)) return hr;
  CString limit;
  if (converted > static_cast<LONGLONG>(UINT_MAX)) {
    limit.Format("%u", UINT_MAX);
    LimitPrompt(kPromptAboveMaximum, text, limit, prompt);
    return kCnvAboveMaximum;
  }
  // "-1" is refused with the limit 0, while "-0" has been parsed as 0 and passes.
  if (converted < 0) {
    LimitPrompt(kPromptBelowMinimum, text, u"0", prompt);
    return kCnvBelowMinimum;
  }
  if (value != nullptr) *value = static_cast<UINT>(converted);
  return S_OK;
}

HRESULT CCnvTextToInteger::ConvertTextToUnsigned64(const CString& text, ULONGLONG* value, CPromptInfo* prompt) {
  CString trimmed;
  if (const HRESULT hr = PrepareText(text, trimmed, prompt); FAILED(hr)) return hr;
  std::string digits = Digits(trimmed);
  // The sign is taken off first because std::from_chars accepts no minus for an unsigned type.
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  unsigned long long converted = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), converted, 10);
  if (error == std::errc::result_out_of_range) {
    LogOverflow(text);
    return E_FAIL;
  }
  if (error != std::errc() || end != digits.data() + digits.size()) return E_FAIL;
  // A negative value has no unsigned form ("-0" is 0).
  if (negative && converted != 0) return E_FAIL;
  if (value != nullptr) *value = converted;
  return S_OK;
}

HRESULT CCnvTextToInteger::FormatInteger(int value, CString& text) {
  text.Format("%d", value);
  return S_OK;
}
HRESULT CCnvTextToInteger::FormatUnsigned(UINT value, CString& text) {
  text.Format("%u", value);
  return S_OK;
}
HRESULT CCnvTextToInteger::FormatInteger64(LONGLONG value, CString& text) {
  text.Format("%lld", value);
  return S_OK;
}
HRESULT CCnvTextToInteger::FormatUnsigned64(ULONGLONG value, CString& text) {
  text.Format("%llu", value);
  return S_OK;
}

BOOL CCnvTextToInteger::StripLeadingZeros(CString& text) {
  // "007" becomes "7" and "000" becomes "0". "0" and "-007" stay as they are, the latter because
  // it does not start with a zero.
  int zeros = 0;
  while (zeros < text.GetLength() && text[zeros] == u'0') ++zeros;
  if (zeros == 0) return FALSE;
  if (zeros == text.GetLength()) --zeros;  // a text of zeros keeps one
  if (zeros == 0) return FALSE;
  text.Delete(0, zeros);
  return TRUE;
}
