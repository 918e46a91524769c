// The rating choices of the rating-coded dialogs: the special options and duty modes the rating table offers for
// the chosen voltage, the rating code and options derived from the three selections (written to the drive
// model's cache tree when they change), the rating texts, and the names of the parameters datalink words carry.
#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ComboLineText.h"
#include "definition/ModDefIds.h"
#include "families/RatingDriveModDefDlg.h"
#include "families/RatingDriveTrace.h"
#include "families/RatingSelectionText.h"
#include "services/DriveModuleCodes.h"

namespace {

// The answer to device attribute 506 for which names are read through m_pIQXDriveVirtualParameter;
// with another value they come from m_pIQXDriveParameter.
constexpr LONG kRatingSelVirtualParameterServer = 3;

// The view borrows the BSTR's buffer without copying it, so the CComBSTR must stay alive and
// unchanged as long as the view is used. A null BSTR gives an empty view.
std::u16string_view RatingSelView(const CComBSTR& text) {
  return text.m_str != nullptr ? std::u16string_view(text.m_str, text.Length()) : std::u16string_view();
}

// Turns a missing control into a null handle, so that callers have one test for "no window to talk
// to".
HWND RatingSelHandle(CWnd* control) { return control != nullptr ? control->m_hWnd : nullptr; }

}  // namespace

// The pointer returned points into the list at m_pRatingList and is not the caller's to delete.
// Both failures, no selection and a line without an entry, give null, and the trace tells them
// apart.
RatingData* CRatingDriveModDefDlg::SelectedRatingData(const WCHAR* method, int step) {
  HWND choice = RatingSelHandle(m_pConfigCodeComboBox);
  // A missing combo box is treated like one without a selection: CB_ERR is set without sending a
  // message.
  const LRESULT line = choice != nullptr ? ::SendMessageW(choice, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (line == CB_ERR) {
    TRACE_DUMP(1, rating_drive::RatingTag(method, step), "ERROR: m_pConfigCodeComboBox has no Current selection");
    return nullptr;
  }
  // The item data is compared as a plain number with the addresses in the list and is not
  // dereferenced itself, so a stale or foreign value ends in the trace below instead of a bad
  // read.
  const LRESULT data = ::SendMessageW(choice, CB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  // The base attaches its rating list entries to the lines; any other value is no entry.
  for (RatingListEntry* entry = m_pRatingList; entry != nullptr; entry = entry->pNext)
    if (reinterpret_cast<LRESULT>(entry) == data) return entry;
  TRACE_DUMP(1, rating_drive::RatingTag(method, step), "ERROR: the selected line carries no rating data");
  return nullptr;
}

CString CRatingDriveModDefDlg::SelectedSpecialOption() {
  HWND choice = RatingSelHandle(m_pSpecialOptionsComboBox);
  const LRESULT line = choice != nullptr ? ::SendMessageW(choice, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (line == CB_ERR) return CString();
  return ComboLineText(choice, line);
}

// Asks the rating table with the voltage, the joined duty modes and the special option. The answer
// decides how the duty-mode selection is encoded everywhere else here: duty index k without
// variants, k x 2 + variant with them. A missing table or a failed call takes the encoding without
// variants.
BOOL CRatingDriveModDefDlg::HasVariants(const RatingData& rating, const CString& specialOption) {
  if (m_pIQXRatingTable == nullptr) return FALSE;
  LONG variants = 0;
  CComBSTR voltage(rating.csVoltage.GetString()), duties(rating_selection::JoinDutyModes(rating).GetString()),
      option(specialOption.GetString());
  const HRESULT hr = m_pIQXRatingTable->HasDutyModeVariants(m_nCachedSchemaInstance, m_nDeviceLanguageCode, voltage,
                                                            duties, option, &variants);
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(u"HasVariants", 1), "ERROR: calling HasDutyModeVariants: %08X ",
               rating_drive::Hex(hr));
    return FALSE;
  }
  return variants != 0 ? TRUE : FALSE;
}

// First link of a chain: it fills the special options, selects the drive's own one, forgets the
// duty selection and goes on to LoadDutyModeList, which ends in UpdateRatingAndCatalogTexts. One
// call can therefore end with a new rating written to the drive model, and its result is the
// result of the whole chain.
int CRatingDriveModDefDlg::LoadSpecialOptionsList() {
  constexpr const WCHAR* kMethod = u"LoadSpecialOptionsList";
  if (m_lConfigID == kCardOnlyConfigId) return 1;
  // With no valid revision or voltage there is nothing to list yet. That counts as success, and
  // the choices keep their present contents.
  if (!m_bIsValidRevision || !m_bIsValidConfigCode) {
    TRACE_DUMP(3, rating_drive::RatingTag(kMethod, 1), "No list to load.");
    return 1;
  }
  RatingData* rating = SelectedRatingData(kMethod, 2);
  if (rating == nullptr) return 0;
  HWND options = RatingSelHandle(m_pSpecialOptionsComboBox);
  if (options == nullptr) return 0;
  CComBSTR list;
  if (m_pIQXRatingTable != nullptr) {
    CComBSTR voltage(rating->csVoltage.GetString()), duties(rating_selection::JoinDutyModes(*rating).GetString());
    const HRESULT hr = m_pIQXRatingTable->GetSpecialOptionsListV2(m_nCachedSchemaInstance, m_nDeviceLanguageCode,
                                                                  voltage, duties, &list);
    // A failed call is traced and the method goes on with an empty list: the choice is emptied and
    // disabled below, and LoadDutyModeList then finds no selected option and returns 0 when there
    // is a cached instance.
    if (FAILED(hr))
      TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 3), "ERROR: calling GetSpecialOptionsListV2: %08X ",
                 rating_drive::Hex(hr));
  }
  ::SendMessageW(options, CB_RESETCONTENT, 0, 0);
  for (const CString& option : rating_selection::SplitEndedList(RatingSelView(list)))
    ::SendMessageW(options, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option.GetString()));
  // The count is taken from the control after filling, so lines it failed to add are not counted
  // in the search or in the enabling below.
  const LRESULT count = ::SendMessageW(options, CB_GETCOUNT, 0, 0);
  // The drive's option can be asked for only with a cached instance. Without one the choice is
  // filled but no line is selected here.
  if (m_nCachedSchemaInstance > 0 && m_pIQXDriveSchemaManager != nullptr) {
    CComBSTR text1, text2, active;
    const HRESULT hr =
        m_pIQXDriveSchemaManager->GetActiveSpecialOption(m_nCachedSchemaInstance, &text1, &text2, &active);
    if (FAILED(hr))
      TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 4), "ERROR: calling GetActiveSpecialOption: %08X ",
                 rating_drive::Hex(hr));
    // After a failed call this text is normally empty and matches no named option, so the
    // selection falls to the first line below.
    const CString activeText(active.m_str != nullptr ? static_cast<const WCHAR*>(active.m_str) : u"");
    LRESULT selected = CB_ERR;
    // The search compares texts without regard to case and stops at the first match, because the
    // loop condition also tests `selected`.
    for (LRESULT line = 0; line < count && selected == CB_ERR; ++line) {
      if (activeText.CompareNoCase(ComboLineText(options, line)) == 0) selected = line;
    }
    // An active option that the table does not list for this voltage is replaced by the first
    // line, which then takes part in deriving the rating.
    if (selected == CB_ERR && count > 0) selected = 0;
    if (selected != CB_ERR) ::SendMessageW(options, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
  ::EnableWindow(options, count >= 2 ? TRUE : FALSE);
  // -1 tells LoadDutyModeList to derive the duty from the drive's rating options again. An index
  // kept from the former voltage could mean another duty in the new list.
  m_nDutyModeSelection = -1;
  return LoadDutyModeList();
}

// Rebuilds the duty-mode choice and settles m_nDutyModeSelection. On entry that field is either
// the item data to keep selected or -1 for "derive it from the drive"; on leaving it is the item
// data of the line really selected, from which the rating is then derived.
int CRatingDriveModDefDlg::LoadDutyModeList() {
  constexpr const WCHAR* kMethod = u"LoadDutyModeList";
  // Without a cache tree there is no drive to rate: the choice stays as it is and the call
  // succeeds.
  if (m_nCachedSchemaInstance < 1) return 1;
  bool derived = false;
  // `derived` remembers that the value came from the drive and not from an earlier selection. Only
  // a derived value is converted and checked against the drive's rating below.
  if (m_nDutyModeSelection == -1) {
    m_nDutyModeSelection = m_nDeviceRatingOptions;
    derived = true;
  }
  CComBSTR names, variantNames;
  const HRESULT hr =
      m_pIQXRatingTable != nullptr
          ? m_pIQXRatingTable->GetDutyModeNames(m_nCachedSchemaInstance, m_nDeviceLanguageCode, &names, &variantNames)
          : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 1), "ERROR: calling GetDutyModeNames: %08X ", rating_drive::Hex(hr));
    return 0;
  }
  RatingData* rating = SelectedRatingData(kMethod, 2);
  if (rating == nullptr) return 0;
  HWND options = RatingSelHandle(m_pSpecialOptionsComboBox);
  HWND duties = RatingSelHandle(m_pDutyModeComboBox);
  // The special option takes part in every rating call that follows, so without a selected option
  // the method stops before it empties the duty choice.
  if (options == nullptr || duties == nullptr || ::SendMessageW(options, CB_GETCURSEL, 0, 0) == CB_ERR) return 0;
  const BOOL variants = HasVariants(*rating, SelectedSpecialOption());
  // Rating options hold the duty in the bits above the variant bit, while item data without
  // variants is the bare index. Options 2 thus become 1, the second duty; with variants, options 3
  // stay 3, duty 1 with variant 1.
  if (!variants && derived) m_nDutyModeSelection >>= 1;
  ::SendMessageW(duties, CB_RESETCONTENT, 0, 0);
  const std::vector<rating_selection::DutyModeChoice> choices =
      rating_selection::DutyModeChoices(RatingSelView(names), RatingSelView(variantNames), *rating, variants != 0);
  // The drive's rating options tell its duty only where the table gives each duty options of its own; where
  // the duties share options (each has a rating code of its own), the duty is the one whose rating is the drive's.
  if (derived) m_nDutyModeSelection = DriveDutyModeSelection(*rating, choices, variants);
  LRESULT matching = CB_ERR;
  for (const rating_selection::DutyModeChoice& choice : choices) {
    // The index CB_ADDSTRING returns is used for the item data, not the loop position: the two
    // differ once an entry was not added or when the control sorts its lines.
    const LRESULT line = ::SendMessageW(duties, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.text.GetString()));
    // CB_ERR and CB_ERRSPACE are both negative: the entry is left out and the others are still
    // added.
    if (line < 0) continue;
    ::SendMessageW(duties, CB_SETITEMDATA, static_cast<WPARAM>(line), static_cast<LPARAM>(choice.itemData));
    if (choice.itemData == m_nDutyModeSelection && matching == CB_ERR) matching = line;
  }
  ::SendMessageW(duties, CB_SETCURSEL, static_cast<WPARAM>(matching != CB_ERR ? matching : 0), 0);
  const LRESULT selected = ::SendMessageW(duties, CB_GETCURSEL, 0, 0);
  m_nDutyModeSelection =
      selected == CB_ERR ? -1
                         : static_cast<int>(::SendMessageW(duties, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  return UpdateRatingAndCatalogTexts();
}

// Translates item data into the table's form and asks for the rating. It changes no state of the
// dialog, so DriveDutyModeSelection can use it to try out duties before one is settled.
HRESULT CRatingDriveModDefDlg::RatingOfDutyModeSelection(const RatingData& rating, const CString& specialOption,
                                                         BOOL variants, int dutyModeSelection, LONG* code,
                                                         LONG* options) {
  if (m_pIQXRatingTable == nullptr) return E_POINTER;
  // The table is given the form with the variant bit in both cases. Without variants the index is
  // doubled, so duty 1 is passed as 2; with variants, item data 3 is passed unchanged.
  const LONG selection = variants ? dutyModeSelection : dutyModeSelection * 2;
  CComBSTR voltage(rating.csVoltage.GetString()), duties(rating_selection::JoinDutyModes(rating).GetString()),
      optionText(specialOption.GetString());
  const HRESULT hr = m_pIQXRatingTable->GetRatingCodeFromSelections(m_nCachedSchemaInstance, m_nDeviceLanguageCode,
                                                                    voltage, duties, optionText, variants, selection,
                                                                    code, options);
  // With variants the item data itself is the options value, and it replaces what the table
  // returned. DriveDutyModeSelection relies on this when it leaves a selection with variants
  // untouched.
  if (SUCCEEDED(hr) && variants) *options = dutyModeSelection;
  return hr;
}

// Finds the duty whose code and options are both the drive's. For example, duties 0 and 1 both
// give options 0 with codes 10 and 11, and the drive has code 11 and options 0: the derived
// selection 0 gives code 10, so the search runs and returns 1. Without this step, merely loading
// the list would change the drive's code to 10.
int CRatingDriveModDefDlg::DriveDutyModeSelection(const RatingData& rating,
                                                  const std::vector<rating_selection::DutyModeChoice>& choices,
                                                  BOOL variants) {
  // With variants the options are the choice's item data itself: they name the duty.
  if (variants || m_nDeviceRatingCode < 0) return m_nDutyModeSelection;
  const CString option = SelectedSpecialOption();
  LONG code = -1, options = -1;
  // Each call may overwrite the shared `code` and `options`. The conditions below therefore call
  // rate() first and read the two afterwards in the same && or || chain; that order has to stay.
  auto rate = [&](int selection) {
    return SUCCEEDED(RatingOfDutyModeSelection(rating, option, variants, selection, &code, &options));
  };
  // The derived selection stands when it cannot be rated, when it already gives the drive's code,
  // or when its options differ from the drive's. In the last case the duties are told apart by
  // their options, and no search by code is needed.
  if (!rate(m_nDutyModeSelection) || code == m_nDeviceRatingCode || options != m_nDeviceRatingOptions)
    return m_nDutyModeSelection;
  for (const rating_selection::DutyModeChoice& choice : choices)
    if (rate(choice.itemData) && code == m_nDeviceRatingCode && options == m_nDeviceRatingOptions)
      return choice.itemData;
  // No offered duty has the drive's rating, so the derived selection stands and the caller goes on
  // to derive a rating from it.
  return m_nDutyModeSelection;
}

// Derives the rating, and when it differs from the drive's, changes the cache tree and then
// refreshes what depends on that tree: the two schema instances, the communication module's
// instance and the virtual-parameter flag. The drive's code and options are recorded last, so
// after a failure in between the next call still sees a difference and tries the change again.
int CRatingDriveModDefDlg::GetAndUpdateRatingCodeAndOptionsFromSelections(int* ratingCode, int* ratingOptions) {
  constexpr const WCHAR* kMethod = u"GetAndUpdateRatingCodeAndOptionsFromSelections";
  RatingData* rating = SelectedRatingData(kMethod, 1);
  if (rating == nullptr) return 0;
  // Without a duty mode there is no rating to derive: an empty duty-mode choice would otherwise ask the rating
  // table for the rating of selection -1 and write whatever it answers into the drive.
  if (m_nDutyModeSelection < 0) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 2), "ERROR: no duty mode selected: %d", m_nDutyModeSelection);
    return 0;
  }
  const CString option = SelectedSpecialOption();
  const BOOL variants = HasVariants(*rating, option);
  LONG code = -1, options = -1;
  HRESULT hr = RatingOfDutyModeSelection(*rating, option, variants, m_nDutyModeSelection, &code, &options);
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 3), "ERROR: calling GetRatingCodeFromSelections: %08X ",
               rating_drive::Hex(hr));
    return 0;
  }
  // The results are handed out before the drive model is touched. They can be set although the
  // method returns 0 later, so callers have to test the result first.
  if (ratingCode != nullptr) *ratingCode = static_cast<int>(code);
  if (ratingOptions != nullptr) *ratingOptions = static_cast<int>(options);
  // An unchanged rating ends here. Loading the lists runs through this method too, and without
  // this test merely showing the dialog would rewrite the cache tree and set m_bRatingCodeChanged.
  if (code == m_nDeviceRatingCode && options == m_nDeviceRatingOptions) return 1;

  // Set before the call because ShowErrorExplanation gets it as the source of the failure.
  m_csErrorSource = u"CRatingDriveModDefDlg::GetAndUpdateRatingCodeAndOptionsFromSelections()";
  int cache = 0;
  // A missing drive module becomes E_POINTER and leaves through the failure branch, so the calls
  // further down can use m_spIDriveModule without another test.
  hr = m_spIDriveModule != nullptr
           ? m_spIDriveModule->ChangeRatingCode(drive_module::kModuleCache, 0, static_cast<int>(code),
                                                static_cast<int>(options), &cache)
           : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 4),
               "ERROR: Call to ChangeRatingCode(): %08X RatingCode: %d RatingOptions: %d", rating_drive::Hex(hr),
               static_cast<int>(code), static_cast<int>(options));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // The English instance is helpful but not required: if it cannot be read, the previous one is
  // restored and the method continues.
  int english = m_nCachedEnglishSchemaInstance;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance, 0,
                                            &english);
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 5), "ERROR: Call to GetModuleAttribute(): %08X",
               rating_drive::Hex(hr));
    english = m_nCachedEnglishSchemaInstance;
  }
  m_nCachedEnglishSchemaInstance = english;
  // Later calls must use the instance the change returned: UpdateRatingAndCatalogTexts asks for
  // the texts with it right after this method.
  m_nCachedSchemaInstance = cache;
  int port = 0;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, 0, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 6), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, rating_drive::Hex(hr));
    return 0;
  }
  // Port 0 stands for the drive itself, so a connected communication module needs a port of at
  // least 1.
  if (port < 1) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 7), "ERROR: Invalid connected comm module port: %d", port);
    return 0;
  }
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port,
                                            &m_nCommModuleSchemaInstance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 8), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, rating_drive::Hex(hr));
    return 0;
  }
  // Without an instance for the module there is no device to ask, and the virtual-parameter flag
  // keeps its former value.
  if (m_nCommModuleSchemaInstance > 0) {
    LONG kind = 0;
    // Without this attribute it is unknown which parameter interface the datalinks need, so the
    // dialog enters its error state and the I/O controls are updated to match.
    if (!ReadParameterServerKind(m_nCommModuleSchemaInstance, &kind)) {
      TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 9), "ERROR: calling GetDeviceAttribute(%d, 506)",
                 m_nCommModuleSchemaInstance);
      m_bErrorState = 1;
      UpdateIOControls();
      return 0;
    }
    m_bUsesVirtualParameters = kind == kRatingSelVirtualParameterServer ? 1 : 0;
  }
  // Reached only when the change and the required reads after it succeeded.
  m_bRatingCodeChanged = 1;
  m_nDeviceRatingCode = static_cast<int>(code);
  m_nDeviceRatingOptions = static_cast<int>(options);
  return 1;
}

// The texts belong to the rating the method called first has just derived and, where needed,
// written. The code and options come from that call and not from the dialog's fields.
int CRatingDriveModDefDlg::UpdateRatingAndCatalogTexts() {
  constexpr const WCHAR* kMethod = u"UpdateRatingAndCatalogTexts";
  int code = 0, options = 0;
  if (!GetAndUpdateRatingCodeAndOptionsFromSelections(&code, &options)) return 0;
  TRACE_DUMP(3, rating_drive::RatingTag(kMethod, 1), "rating code: %d, rating options: %d", code, options);
  CComBSTR ratingText, catalogText, description;
  // Missing texts are no failure of the rating: the error is traced, the statics are filled with
  // empty inserts where no text came back, and the result is still 1.
  const HRESULT hr = m_pIQXRatingTable != nullptr
                         ? m_pIQXRatingTable->GetRatingTexts(m_nCachedSchemaInstance, m_nDeviceLanguageCode, code,
                                                             options, &ratingText, &catalogText, &description)
                         : E_POINTER;
  if (FAILED(hr))
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 2), "ERROR: calling GetRatingTexts: %08X ", rating_drive::Hex(hr));
  CString text;
  text.FormatMessage(LoadResourceText(rating_drive::kRatingTextFormat),
                     ratingText.m_str != nullptr ? static_cast<const WCHAR*>(ratingText.m_str) : u"");
  SetDlgItemText(moddef_ids::kRatingText, text);
  text.FormatMessage(LoadResourceText(rating_drive::kCatalogTextFormat),
                     catalogText.m_str != nullptr ? static_cast<const WCHAR*>(catalogText.m_str) : u"");
  SetDlgItemText(moddef_ids::kCatalogNumberText, text);
  return 1;
}

// Works in two stages: the datalink value is converted into port, parameter and bit on the
// instance that owns the datalink, then the name is read from the device at that port in the
// displayed language. A failed conversion or name lookup gives "", the same answer as for no link,
// which EditDatalinkParameter uses to recognise values that name nothing.
CString CRatingDriveModDefDlg::GetDatalinkParameterName(int schemaInstance, int datalinkParameter, int datalinkValue,
                                                        bool makeTagName) {
  constexpr const WCHAR* kMethod = u"GetDatalinkParameterName";
  if (datalinkParameter == 0) return CString();
  LONG port = 0, parameter = 0, bit = 0;
  HRESULT hr = E_POINTER;
  // The conversion follows the virtual-parameter flag of the communication module. The name
  // further down follows attribute 506 of the device the link points to, which can be of the other
  // kind.
  if (m_bUsesVirtualParameters == 1 && m_pIQXDriveVirtualParameter != nullptr)
    hr = m_pIQXDriveVirtualParameter->ConvertIndirectToPortParamBit(schemaInstance, datalinkParameter, datalinkValue,
                                                                    &port, &parameter, &bit);
  else if (m_bUsesVirtualParameters != 1 && m_pIQXDriveParameter != nullptr)
    hr = m_pIQXDriveParameter->ConvertIndirectToPortParamBit(schemaInstance, datalinkParameter, datalinkValue, &port,
                                                             &parameter, &bit);
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 1), "ERROR: calling ConvertIndirectToPortParamBit: %08X ",
               rating_drive::Hex(hr));
    return CString();
  }
  if (parameter == 0) return CString();
  const int displayed = DisplayedSchemaInstance();
  // For port 0 the device is the displayed drive itself; another port replaces it with the
  // instance found at that port of the displayed tree.
  LONG device = displayed;
  if (port != 0) {
    hr = m_pIQXDriveSchemaManager != nullptr ? m_pIQXDriveSchemaManager->GetPortSchemaInstance(displayed, port, &device)
                                             : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 2), "ERROR: calling GetPortSchemaInstance: %08X ",
                 rating_drive::Hex(hr));
      return CString();
    }
  }
  LONG kind = 0;
  // A failed read is only traced, and the name is still asked for with whatever `kind` then holds.
  if (!ReadParameterServerKind(static_cast<int>(device), &kind))
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 3), "ERROR: calling GetDeviceAttribute(%d, 506)",
               static_cast<int>(device));
  CComBSTR name;
  if (kind == kRatingSelVirtualParameterServer)
    hr = m_pIQXDriveVirtualParameter != nullptr
             ? m_pIQXDriveVirtualParameter->GetParameterName(device, parameter, &name)
             : E_POINTER;
  else
    hr = m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->GetParameterName(device, parameter, &name) : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 4), "ERROR: calling GetParameterName: %08X ", rating_drive::Hex(hr));
    return CString();
  }
  CString text(name.m_str != nullptr ? static_cast<const WCHAR*>(name.m_str) : u"");
  // The name is made valid before the prefix is added, so the prefix is not part of that
  // conversion.
  if (makeTagName) MakeValidTagName(text, true);
  // The drive's own parameters keep the bare name. Parameter "Output" of the device at port 5
  // becomes "P5_Output".
  if (port < 1) return text;
  CString prefixed;
  prefixed.Format(u"P%d_%s", static_cast<int>(port), text.GetString());
  return prefixed;
}

// The result 0 means both "no link" and "could not be read". Where that difference matters, as
// before something is written back, TryReadDatalinkValue has to be used.
LONG CRatingDriveModDefDlg::ReadDatalinkValue(int schemaInstance, int datalinkParameter, bool virtualTable) {
  LONG value = 0;
  return SUCCEEDED(TryReadDatalinkValue(schemaInstance, datalinkParameter, virtualTable, &value)) ? value : 0;
}

HRESULT CRatingDriveModDefDlg::TryReadDatalinkValue(int schemaInstance, int datalinkParameter, bool virtualTable,
                                                    LONG* value) {
  *value = 0;
  if (virtualTable)
    return m_pIQXDriveVirtualParameter != nullptr
               ? m_pIQXDriveVirtualParameter->GetParameterValue(schemaInstance, datalinkParameter, 0, value)
               : E_POINTER;
  return m_pIQXDriveParameter != nullptr
             ? m_pIQXDriveParameter->GetParameterValue(schemaInstance, datalinkParameter, 0, value)
             : E_POINTER;
}

// The editor writes the value itself, so the check comes afterwards: the value is read before and
// after, and a new one without a name is undone.
void CRatingDriveModDefDlg::EditDatalinkParameter(int schemaInstance, int datalinkParameter, bool virtualTable,
                                                  const CString& tag) {
  if (m_pIQXDriveParmProperties == nullptr) return;
  // A value that could not be read is not known: it is never "put back" as 0 over what the link carries.
  LONG before = 0;
  const HRESULT beforeRead = TryReadDatalinkValue(schemaInstance, datalinkParameter, virtualTable, &before);
  if (FAILED(beforeRead))
    TRACE_DUMP(1, tag, "ERROR: calling GetParameterValue(%d): %08X ", datalinkParameter, rating_drive::Hex(beforeRead));
  // The editor's result only goes to the trace. Whether something was entered is decided by
  // reading the value again.
  const HRESULT hr =
      virtualTable ? m_pIQXDriveParmProperties->EditVirtualParameter(schemaInstance, schemaInstance, datalinkParameter)
                   : m_pIQXDriveParmProperties->EditParameter(schemaInstance, schemaInstance, datalinkParameter);
  if (FAILED(hr)) TRACE_DUMP(3, tag, "EditParameter(%d): %08X", datalinkParameter, rating_drive::Hex(hr));
  LONG entered = 0;
  if (FAILED(TryReadDatalinkValue(schemaInstance, datalinkParameter, virtualTable, &entered))) return;
  // Three cases are accepted: the value is unchanged, it is 0 for no link, or it names a
  // parameter. An unknown value that was there before thus raises no box. The comparison needs a
  // successful first read, because otherwise `before` is not the old value.
  if ((SUCCEEDED(beforeRead) && entered == before) || entered == 0 ||
      !GetDatalinkParameterName(schemaInstance, datalinkParameter, static_cast<int>(entered), false).IsEmpty())
    return;
  // What the link carried is put back; when it could not be read there is nothing known to put back.
  auto putBack = [&]() -> HRESULT {
    if (virtualTable)
      return m_pIQXDriveVirtualParameter != nullptr
                 ? m_pIQXDriveVirtualParameter->SetParameterValue(schemaInstance, datalinkParameter, before)
                 : E_POINTER;
    return m_pIQXDriveParameter != nullptr
               ? m_pIQXDriveParameter->SetParameterValue(schemaInstance, datalinkParameter, before)
               : E_POINTER;
  };
  // When the old value is unknown, its read failure stands in for the result, so the box uses the
  // text for a value that was not restored.
  const HRESULT restored = SUCCEEDED(beforeRead) ? putBack() : beforeRead;
  if (SUCCEEDED(beforeRead) && FAILED(restored))
    TRACE_DUMP(1, tag, "ERROR: calling SetParameterValue(%d): %08X ", datalinkParameter, rating_drive::Hex(restored));
  CString text;
  text.FormatMessage(LoadResourceText(FAILED(restored) ? rating_drive::kUnknownLinkNotRestored
                                                       : rating_drive::kUnknownLinkRefused),
                     static_cast<int>(entered));
  OwnedMessageBox(text, LoadResourceText(rating_drive::kDatalinksCaption), MB_OK | MB_ICONEXCLAMATION);
}
