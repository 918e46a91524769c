// Edit masks: what a numeric edit lets the user type or paste. A mask checks one character against the edit's
// text and selection, and a whole new text; the sign mode says which signs the range allows (bit 0 "+",
// bit 1 "-"). The integer mask checks with the integer converter; one instance serves the process.
#pragma once
#include "PVComponents/PromptTexts.h"
#include "kpl/afx.h"

inline constexpr int kSignModePlus = 1;
inline constexpr int kSignModePlusMinus = 3;

class IEditMask {
 public:
  virtual ~IEditMask() = default;
  // The text the edit would hold and the text inserted into it; on success `inserted` is trimmed.
  virtual HRESULT ValidateText(const CString& newText, CString& inserted, int signMode) = 0;
  // A character typed into `edit` at its selection.
  virtual HRESULT ValidateChar(CEdit* edit, WCHAR character, int signMode) = 0;
  // Removes leading zeros of a text that converts; `changed` says whether it did.
  virtual HRESULT NormaliseText(CString& text, BOOL* changed, CPromptInfo* prompt) = 0;
  virtual HRESULT IsValidChar(WCHAR character) = 0;
  virtual HRESULT ValidateChars(const CString& text) = 0;
};

class CEditValueMask : public IEditMask {
 public:
  HRESULT ValidateText(const CString& newText, CString& inserted, int signMode) override;
  HRESULT ValidateChar(CEdit* edit, WCHAR character, int signMode) override;
  // The same check for a text and a selection (start, end) of it.
  HRESULT ValidateChar(const CString& text, int selectionStart, int selectionEnd, WCHAR character, int signMode);
};

class CEditIntegerMask : public CEditValueMask {
 public:
  static CEditIntegerMask& GetInstance();

  using CEditValueMask::ValidateChar;
  HRESULT NormaliseText(CString& text, BOOL* changed, CPromptInfo* prompt) override;
  HRESULT IsValidChar(WCHAR character) override;
  HRESULT ValidateChars(const CString& text) override;
};
