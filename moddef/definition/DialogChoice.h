// Which drive family's definition dialog a host module gets, by its product type and, for some types, its
// product code; and the hooks that make each family's dialog. A hook answers a new dialog, or its failure.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "ModDefCore/ModDefDlg.h"

enum class FamilyDialog { ClassicRating, SixteenDLRating, VK4, Standard, Fennick, VK4MultiDrive };

struct FamilyDialogClass {
  const WCHAR* className;
  UINT templateId;
};
const FamilyDialogClass& DescribeFamilyDialog(FamilyDialog family);

struct DialogChoice {
  std::vector<LONG> productTypes;
  bool readsProductCode;
  std::vector<LONG> productCodes;  // empty with readsProductCode: any code
  FamilyDialog family;
  int initStep;                    // the trace step of a failed Init of this row's dialog
};
// The rows in order: the first row whose type (and code) match wins.
const std::vector<DialogChoice>& DialogChoices();

// The row for `productType`; the product code is read with `readProductCode` only when a row of that type
// needs it. S_OK, E_INVALIDARG for a type without dialog, or the failure of the code read.
HRESULT ChooseFamilyDialog(LONG productType, const std::function<HRESULT(LONG*)>& readProductCode,
                           const DialogChoice** choice);

using FamilyDialogHook = std::function<HRESULT(std::unique_ptr<CModDefDlg>* dialog)>;
// Makes the family's dialog through its hook.
HRESULT CreateFamilyDialog(FamilyDialog family, std::unique_ptr<CModDefDlg>* dialog);
// Puts `hook` in place of the family's (an empty hook restores the built one).
void SetFamilyDialogHook(FamilyDialog family, FamilyDialogHook hook);
