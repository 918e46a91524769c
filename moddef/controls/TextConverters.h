// Text converters of the numeric edits and grids: the checks of a typed number (digits and one leading sign)
// and its conversion to and from 32- and 64-bit integers, with the host's prompt for the user when the text
// is refused. One instance of each converter serves the process.
#pragma once
#include "PVComponents/PromptTexts.h"
#include "kpl/afx.h"

// Why a text or a character was refused (the host's own error codes).
inline constexpr HRESULT kCnvCharNotAllowed = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT kCnvSignNotAtStart = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kCnvMinusNotAllowed = static_cast<HRESULT>(0x80040204);
inline constexpr HRESULT kCnvPlusNotAllowed = static_cast<HRESULT>(0x80040205);
inline constexpr HRESULT kCnvNoDigit = static_cast<HRESULT>(0x80040206);
inline constexpr HRESULT kCnvEmptyText = static_cast<HRESULT>(0x80040214);
inline constexpr HRESULT kCnvNotANumber = static_cast<HRESULT>(0x80040215);
inline constexpr HRESULT kCnvAboveMaximum = static_cast<HRESULT>(0x80040217);
inline constexpr HRESULT kCnvBelowMinimum = static_cast<HRESULT>(0x80040218);

class CCnvTextToValue {
 public:
  virtual ~CCnvTextToValue() = default;
  // The digits, "+" and "-" are valid; any other character gives kCnvCharNotAllowed.
  virtual HRESULT IsValidChar(WCHAR character);
};

class CCnvTextToInteger : public CCnvTextToValue {
 public:
  static CCnvTextToInteger& GetInstance();

  // Empty: kCnvEmptyText; nothing but signs and decimal points: kCnvNoDigit; the first character that is not
  // valid: its code; a sign after position 0: kCnvSignNotAtStart.
  HRESULT ValidateText(const CString& text);
  // The text without blanks at its ends as a signed 64-bit integer. A refused text gives kCnvEmptyText with
  // prompt 2, or kCnvNotANumber with prompt 3 naming the text; a value beyond 64 bits E_FAIL (logged).
  // `value` is written only on success; `prompt` may be null.
  HRESULT ConvertTextToValue(const CString& text, LONGLONG* value, CPromptInfo* prompt);
  // The same within the range of int: kCnvAboveMaximum with prompt 5, kCnvBelowMinimum with prompt 6 (the
  // text and the limit exceeded).
  HRESULT ConvertTextToInteger(const CString& text, int* value, CPromptInfo* prompt);
  HRESULT ConvertTextToUnsigned(const CString& text, UINT* value, CPromptInfo* prompt);
  // Unsigned 64 bits; a text with a leading "-" converts only when its value is 0.
  HRESULT ConvertTextToUnsigned64(const CString& text, ULONGLONG* value, CPromptInfo* prompt);

  // Decimal texts; S_OK.
  HRESULT FormatInteger(int value, CString& text);
  HRESULT FormatUnsigned(UINT value, CString& text);
  HRESULT FormatInteger64(LONGLONG value, CString& text);
  HRESULT FormatUnsigned64(ULONGLONG value, CString& text);
  // Removes the zeros the text starts with ("0" stays of a text of zeros); TRUE when the text changed.
  BOOL StripLeadingZeros(CString& text);

 private:
  // Trims and validates, filling the prompt of a refusal.
  HRESULT PrepareText(const CString& text, CString& trimmed, CPromptInfo* prompt);
  // The prompt of a value beyond a limit.
  static void LimitPrompt(int promptId, const CString& text, const CString& limit, CPromptInfo* prompt);
};

// Texts taken as they are; no part of the program converts with it.
class CCnvTextToText : public CCnvTextToValue {
 public:
  static CCnvTextToText& GetInstance();
};
