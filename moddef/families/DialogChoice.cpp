/*
 * Maps a product type, and where needed a product code, to a dialog family and creates the dialog
 * of that family. ChooseFamilyDialog walks the table from DialogChoices in order and returns the
 * first row that fits; CreateFamilyDialog then builds the dialog for a family, through a hook if
 * one is set. The class descriptions and the hooks are both indexed by the numeric value of
 * FamilyDialog.
 */
#include "definition/DialogChoice.h"

#include <algorithm>
#include <array>

#include "families/ClassicRatingDriveModDefDlg.h"
#include "families/Rating16DLDriveModDefDlg.h"
#include "families/FennickModDefDlg.h"
#include "families/StdDriveModDefDlg.h"
#include "families/VK4DriveModDefDlg.h"
#include "families/VK4MultiDriveModDefDlg.h"

namespace {

constexpr size_t kFamilies = 6;

// The entries must stand in the order of the FamilyDialog values, since DescribeFamilyDialog
// indexes by them; a new family also needs a larger kFamilies.
const std::array<FamilyDialogClass, kFamilies> kClasses = {
    {{u"CClassicRatingDriveModDefDlg", CClassicRatingDriveModDefDlg::kTemplateId},
     {u"C16DLRatingDriveModDefDlg", C16DLRatingDriveModDefDlg::kTemplateId},
     {u"CVK4DriveModDefDlg", CVK4DriveModDefDlg::kTemplateId},
     {u"CStdDriveModDefDlg", CStdDriveModDefDlg::kTemplateId},
     {u"CFennickModDefDlg", CFennickModDefDlg::kTemplateId},
     {u"CVK4MultiDriveModDefDlg", CVK4MultiDriveModDefDlg::kTemplateId}}};

HRESULT BuiltFamilyDialog(FamilyDialog family, std::unique_ptr<CModDefDlg>* dialog) {
  switch (family) {
    case FamilyDialog::ClassicRating:
      *dialog = std::make_unique<CClassicRatingDriveModDefDlg>(nullptr);
      return S_OK;
    case FamilyDialog::SixteenDLRating:
      *dialog = std::make_unique<C16DLRatingDriveModDefDlg>(nullptr);
      return S_OK;
    case FamilyDialog::Standard:
      *dialog = std::make_unique<CStdDriveModDefDlg>(nullptr);
      return S_OK;
    case FamilyDialog::VK4:
      *dialog = std::make_unique<CVK4DriveModDefDlg>(nullptr);
      return S_OK;
    case FamilyDialog::VK4MultiDrive:
      *dialog = std::make_unique<CVK4MultiDriveModDefDlg>(nullptr);
      return S_OK;
    case FamilyDialog::Fennick:
      *dialog = std::make_unique<CFennickModDefDlg>(nullptr);
      return S_OK;
  }
  return E_INVALIDARG;  // a value of no family
}

std::array<FamilyDialogHook, kFamilies>& Hooks() {
  // Built on first use, so a hook can be set even during the static initialisation of another
  // source file.
  static std::array<FamilyDialogHook, kFamilies> hooks;
  return hooks;
}

bool Contains(const std::vector<LONG>& values, LONG value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

const FamilyDialogClass& DescribeFamilyDialog(FamilyDialog family) { return kClasses[static_cast<size_t>(family)]; }

const std::vector<DialogChoice>& DialogChoices() {
  static const std::vector<LONG> kRatingCodes = {1168, 2192, 3216, 6288, 6544};
  static const std::vector<LONG> kDriveTypes = {110, 120, 123, 128, 129, 140, 142, 143, 152};
  // Row order decides, with narrow rows before general ones: type 120 with code 2192 gets
  // ClassicRating, with code 20 VK4, and with another code Standard, whose empty code list accepts
  // all. kDriveTypes is the union of the types in the first two rows; a type added there but not
  // to it would find no row for other codes.
  static const std::vector<DialogChoice> choices = {
      {{120, 123, 129, 152}, true, kRatingCodes, FamilyDialog::ClassicRating, 9},
      {{110, 128, 140, 142, 143}, true, kRatingCodes, FamilyDialog::SixteenDLRating, 9},
      {kDriveTypes, true, {20, 21, 25}, FamilyDialog::VK4, 10},
      {kDriveTypes, true, {}, FamilyDialog::Standard, 9},
      {{125}, false, {}, FamilyDialog::Fennick, 7},
      {{127, 136}, true, {34048, 35840}, FamilyDialog::VK4MultiDrive, 11},
      {{127, 136}, true, {}, FamilyDialog::VK4, 11}};
  return choices;
}

// On success `choice` points into the static table, so the caller must not free it; on failure it
// is null.
HRESULT ChooseFamilyDialog(LONG productType, const std::function<HRESULT(LONG*)>& readProductCode,
                           const DialogChoice** choice) {
  *choice = nullptr;
  bool codeRead = false;
  LONG productCode = 0;
  for (const DialogChoice& row : DialogChoices()) {
    if (!Contains(row.productTypes, productType)) continue;
    // The code is read only when a row for this type asks for it, and then once for all later
    // rows. Type 125 never calls the reader.
    if (row.readsProductCode && !codeRead) {
      const HRESULT hr = readProductCode(&productCode);
      if (FAILED(hr)) return hr;
      codeRead = true;
    }
    if (!row.productCodes.empty() && !Contains(row.productCodes, productCode)) continue;
    *choice = &row;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CreateFamilyDialog(FamilyDialog family, std::unique_ptr<CModDefDlg>* dialog) {
  const FamilyDialogHook& hook = Hooks()[static_cast<size_t>(family)];
  // An empty hook falls back to the built-in dialog, so setting an empty one undoes an earlier
  // hook.
  return hook ? hook(dialog) : BuiltFamilyDialog(family, dialog);
}

void SetFamilyDialogHook(FamilyDialog family, FamilyDialogHook hook) {
  Hooks()[static_cast<size_t>(family)] = std::move(hook);
}
