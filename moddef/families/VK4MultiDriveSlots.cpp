// The multi-drive dialog's slot buttons (a drive added through the device chooser, the slot's settings) and its
// OK with the checks of the slots.
#include "ModDefCore/WindowHandleValue.h"
#include "drivedb/DriveDbIds.h"
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "families/MultiDriveSettings.h"
#include "families/MultiDriveSlotText.h"
#include "families/MultiDriveTrace.h"
#include "families/VK4MultiDriveModDefDlg.h"
#include "services/DriveModuleCodes.h"

using multi_drive_trace::MultiTag;

namespace {

// Vendor numbers from here up stand for a drive already in a slot: the rest after subtracting
// 10000 is that slot's number, so 10003 means the drive in slot 3.
constexpr int kExistingDriveVendor = 10000;

// A null BSTR becomes an empty string, so callers can test the result with IsEmpty alone.
CString BstrText(const CComBSTR& text) { return CString(text.m_str != nullptr ? text.m_str : u""); }

}  // namespace

// The return value and `*added` answer different questions. 0 means a step failed; 1 with `*added`
// still 0 means that nothing was chosen; 1 with `*added` at 1 means that the slot now holds a
// drive. The caller goes on to the settings only in the last case.
BOOL CVK4MultiDriveModDefDlg::AddDriveToSlot(int slot, BOOL* added) {
  constexpr const WCHAR* kMethod = u"OnGridClickedButton";
  const CString source = u"CVK4MultiDriveModDefDlg::OnGridClickedButton()";
  *added = 0;
  int brand = 0, language = 0;
  GetBrandCode(drive_module::kModuleCache, -1, &brand);
  GetLanguageCode(drive_module::kModuleCache, -1, &language);
  // The drives already in supported slots are offered along with the new ones, each under its slot
  // number j, so that one of them can be copied into this slot.
  std::vector<multi_drive::ExistingDrive> existing;
  for (int j = 0; j < m_nDriveSlots; ++j) {
    BOOL present = 0, supported = 0;
    GetDriveSlotState(j, &present, &supported);
    if (!supported) continue;
    CString slotText, text;
    slotText.Format(LoadResourceText(multi_drive_trace::kEmptySlotText), j);
    text.Format(LoadResourceText(multi_drive_trace::kExistingDriveText),
                (slotText + u" " + GetDriveDisplayName(j)).GetString());
    existing.push_back({j, text.GetString()});
  }
  const std::u16string devices = multi_drive::DeviceListXml(brand, language, m_DriveFamilies, existing);
  IQXPortValidation* validation = GetPortValidation();
  CComBSTR result;
  // A missing validation object is turned into E_POINTER, so it takes the same trace and message
  // as a failed call.
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return validation != nullptr
               ? validation->GetNewDevice_2(CComBSTR(devices.c_str()), WindowHandleValue(m_hWnd), 0, 0, &result)
               : E_POINTER;
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(kMethod, 1), "ERROR: Call to GetNewDevice_2(%s) : %08X", devices.c_str(), multi_drive_trace::Hex(hr));
    ShowErrorExplanation(source);
    return 0;
  }
  const CString chosen = BstrText(result);
  // An empty answer is no error: the function succeeds and leaves `*added` at 0.
  if (chosen.IsEmpty()) return 1;
  const QXPortValidationInfo info = ParsePortValidationInfo(chosen);
  PortDeviceIdentity identity;
  if (!info.ReadPortValidationXml(-1, 0, identity)) {
    TRACE_DUMP(1, MultiTag(kMethod, 2), "ERROR: Call to GetDeviceIdentity(%s)", chosen.GetString());
    ShowErrorExplanation(source);
    return 0;
  }
  // Two ways lead on from here. A copied drive brings its definition and configuration texts from
  // its source port; a drive new to the module needs a schema instance or, failing that, a
  // definition key.
  if (identity.nVendorID >= kExistingDriveVendor) {
    const int sourcePort = identity.nVendorID - kExistingDriveVendor;
    CComBSTR definition, configuration;
    HRESULT read = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, sourcePort,
                                                          drive_module::kPortTextDefinition, &definition);
    // The configuration is asked for only once the definition was read, so `read` keeps the first
    // failure.
    if (SUCCEEDED(read))
      read = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, sourcePort,
                                                    drive_module::kPortTextConfigObject, &configuration);
    if (FAILED(read)) {
      // The copy goes on with what was read: the user sees why the copy may lack its configuration.
      TRACE_DUMP(1, MultiTag(kMethod, 3), "ERROR: Call to GetPortTextAttribute(%d): %08X", sourcePort, multi_drive_trace::Hex(read));
      ShowErrorExplanation(source);
    }
    // A text that was not read is still a null BSTR here and is replaced before the call, which is
    // what lets the copy go on after a failed read.
    const HRESULT add = m_spIDriveModule->AddPeripheral_2(
        drive_module::kModuleCache, slot, definition.m_str != nullptr ? definition : CComBSTR(u""),
        configuration.m_str != nullptr ? configuration : CComBSTR(u""));
    if (FAILED(add)) {
      TRACE_DUMP(1, MultiTag(kMethod, 4), "ERROR: Call to AddPeripheral_2() : %08X", multi_drive_trace::Hex(add));
      ShowErrorExplanation(source);
      return 0;
    }
  } else {
    LONG instance = 0;
    HRESULT create = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager != nullptr
                 ? m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(
                       identity.nVendorID, identity.nLanguage, identity.nFamilyCode, identity.nConfigCode,
                       identity.nCustomCode, identity.nMajorRev, identity.nMinorRev, &instance)
                 : E_POINTER;
    });
    // This case must be tested before the general FAILED below, since DDB_E_NO_DATABASE is itself
    // a failure code and would otherwise end the function.
    if (create == DDB_E_NO_DATABASE) {
      // No database for that revision: the slot takes the drive by its definition, and its settings offer the
      // revisions the database has.
      const CString key = SlotDriveKey(identity.nVendorID, identity.nLanguage, identity.nFamilyCode,
                                       identity.nConfigCode, identity.nMajorRev, identity.nMinorRev);
      create = m_spIDriveModule->AddPeripheral_2(drive_module::kModuleCache, slot, CComBSTR(key.GetString()),
                                                 CComBSTR(u""));
      if (FAILED(create)) {
        TRACE_DUMP(1, MultiTag(kMethod, 4), "ERROR: Call to AddPeripheral_2() : %08X", multi_drive_trace::Hex(create));
        ShowErrorExplanation(source);
        return 0;
      }
    } else if (FAILED(create) || instance == 0) {
      TRACE_DUMP(1, MultiTag(kMethod, 5), "ERROR: Call to ExternalCreateSchemaInstance(%s) : %08X", chosen.GetString(),
                 multi_drive_trace::Hex(FAILED(create) ? create : E_FAIL));
      ShowErrorExplanation(source);
      return 0;
    } else {
      create = m_spIDriveModule->AddPeripheral(drive_module::kModuleCache, slot, static_cast<int>(instance));
      if (FAILED(create)) {
        TRACE_DUMP(1, MultiTag(kMethod, 5), "ERROR: Call to AddPeripheral() : %08X", multi_drive_trace::Hex(create));
        ShowErrorExplanation(source);
        return 0;
      }
    }
  }
  // The slot has been filled by now, so the change is recorded before the remaining steps: if one
  // of them fails, the dialog still knows that it was modified.
  m_bDatatypesChanged = 1;
  MarkCaptionModified();
  const HRESULT described = m_spIDriveModule->SetPortTextAttribute(drive_module::kModuleCache, slot,
                                                                   drive_module::kPortTextDescription, CComBSTR(u""));
  if (FAILED(described)) {
    TRACE_DUMP(1, MultiTag(kMethod, 6), "ERROR: Call to SetPortTextAttribute() : %08X", multi_drive_trace::Hex(described));
    ShowErrorExplanation(source);
    return 0;
  }
  // `*added` is set after the last step that can fail, so a return of 0 never comes with a drive
  // reported as added.
  if (!UpdateDrivesCount()) return 0;
  *added = 1;
  return 1;
}

// Builds the text by which AddPeripheral_2 takes a drive without a schema instance: the codes go
// into a record, and FormatDriveIdentity turns that into the key. The casts keep the low 16 bits
// of each code.
CString CVK4MultiDriveModDefDlg::SlotDriveKey(int brand, int language, int family, int config, int major, int minor) {
  DriveIdentityRecord record{};
  record.nFormat = 2;
  record.nProductKind = 5;
  record.nFamilyCode = static_cast<WORD>(family);
  record.nLanguageCode = static_cast<WORD>(language);
  record.nConfigCode = static_cast<WORD>(config);
  record.nBrandCode = static_cast<WORD>(brand);
  // Both revision numbers share one word, the minor in the high byte and the major in the low one:
  // major 5, minor 3 gives 3 * 256 + 5 = 773. Each is cut to 0..255 first, so that neither spills
  // into the other's byte.
  record.nRevision = static_cast<WORD>(((minor % 256) << 8) | (major % 256));
  record.nCount = 1;
  CString key;
  FormatDriveIdentity(&record, key);
  return key;
}

// An empty slot is filled first, then the settings dialog runs, then the choices in the grid
// follow a deleted or moved drive. The counts, the module's tree and the controls are refreshed at
// the end, in that order.
void CVK4MultiDriveModDefDlg::OnGridClickedButton(long row, long column, int) {
  constexpr const WCHAR* kMethod = u"OnGridClickedButton";
  const CString source = u"CVK4MultiDriveModDefDlg::OnGridClickedButton()";
  if (column != m_nButtonCol || row < 1) return;
  // Rows 4i+1 to 4i+4 are slot i; the button sits on the slot's first row.
  const int slot = static_cast<int>((row - 1) / m_nRowsPerDrive);
  // The division maps each row of a slot to the same number: with four rows per drive, row 9 gives
  // (9 - 1) / 4 = 2. Rows below the last slot end here.
  if (slot >= m_nDriveSlots) return;
  BOOL present = 0, supported = 0;
  GetDriveSlotState(slot, &present, &supported);
  // Stays 0 for a slot that was occupied at the click, which tells the settings dialog that it
  // edits an existing drive.
  BOOL newDrive = 0;
  if (!present) {
    if (!AddDriveToSlot(slot, &newDrive) || !newDrive) return;
  }
  CMultiDriveSettings settings(slot, newDrive, this, this);
  const INT_PTR answer = settings.DoModal();
  // Cancelling skips the changes to the grid's choices but not the refresh further down, because
  // AddDriveToSlot may already have put a drive into the slot.
  const BOOL cancelled = answer != IDOK ? TRUE : FALSE;
  if (!cancelled) {
    m_bDatatypesChanged = 1;
    MarkCaptionModified();
  }
  // The port tells what became of the drive: negative when it was deleted, another number than
  // `slot` when it was moved, the same number when it stayed.
  const int port = settings.GetCurrentPort();
  if (!cancelled && port < 0) {
    // The drives behind the deleted one moved down by one: so do their choices.
    for (int j = slot; j < m_nLastDriveSlot; ++j)
      for (int offset : {m_nStartRowOffset, 3}) {
        // Slots are walked upwards so that each choice is read before its own row is overwritten.
        // With four rows per drive and offset 3, slot 1 takes row 12 into row 8, then slot 2 takes
        // row 16 into row 12.
        const int to = j * m_nRowsPerDrive + 1 + offset, from = (j + 1) * m_nRowsPerDrive + 1 + offset;
        SetChoiceValue(to, ChoiceValue(from));
      }
  } else if (!cancelled && port != slot) {
    // The swaps are replayed in the order of the list, since a later pair may name a slot that an
    // earlier pair has already changed.
    for (const auto& [a, b] : settings.GetSwapList())
      for (int offset : {m_nStartRowOffset, 3}) {
        const int rowA = a * m_nRowsPerDrive + 1 + offset, rowB = b * m_nRowsPerDrive + 1 + offset;
        // Held aside because the next line overwrites row A before row B is written.
        const CString valueA = ChoiceValue(rowA);
        SetChoiceValue(rowA, ChoiceValue(rowB));
        SetChoiceValue(rowB, valueA);
      }
  }
  if (!UpdateDrivesCount()) {
    TRACE_DUMP(1, MultiTag(kMethod, 7), "ERROR: Call to UpdateDrivesCount()");
    ShowErrorExplanation(source);
    return;
  }
  int ignored = 0;
  const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache,
                                                 drive_module::kCmdUpdateTreeFromDefinitions, 0, 0, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(kMethod, 8), "ERROR: Call to DoCommand()");
    ShowErrorExplanation(source);
    return;
  }
  // Every slot is refreshed, not just the clicked one, as a deletion or a move changes the drives
  // of other slots too.
  for (int j = 0; j < m_nDriveSlots; ++j) {
    // The new drive is looked for at `port`, where it ended up, and not at the clicked slot. After
    // a deletion `port` is negative and matches no slot.
    const BOOL isNew = !present && j == port ? TRUE : FALSE;
    if (!UpdateDrivePortControls(j, isNew, 0)) {
      TRACE_DUMP(1, MultiTag(kMethod, 9), "ERROR: Call to UpdateDrivePortControls()");
      ShowErrorExplanation(source);
      return;
    }
  }
}

// Takes one snapshot of the slots, lets CheckSlots judge it and shows a message for the problem
// returned. TRUE comes only from Passed.
BOOL CVK4MultiDriveModDefDlg::CheckDriveSlots() {
  std::vector<multi_drive::SlotRecord> slots(static_cast<size_t>(m_nDriveSlots));
  // Slots behind the last used one keep their default record. The second bound protects the index
  // should the last slot number reach the slot count.
  for (int i = 0; i <= m_nLastDriveSlot && i < m_nDriveSlots; ++i) {
    multi_drive::SlotRecord& record = slots[static_cast<size_t>(i)];
    BOOL present = 0, supported = 0;
    GetDriveSlotState(i, &present, &supported);
    record.present = present != 0;
    record.supported = supported != 0;
    if (present) record.portName = GetDrivePortName(i).GetString();
    record.displayName = GetDriveDisplayName(i).GetString();
    record.longestMember = m_TagLengths[static_cast<size_t>(i)];
  }
  // Becomes true once the user accepts a gap; the same records are then checked again from the
  // start with gaps allowed.
  bool skipGaps = false;
  for (;;) {
    const multi_drive::SlotCheckResult result = multi_drive::CheckSlots(slots, m_nLastDriveSlot, skipGaps);
    CString text;
    UINT caption = 0;
    switch (result.check) {
      case multi_drive::SlotCheck::Passed:
        return TRUE;
      case multi_drive::SlotCheck::NameMissing:
        text.Format(LoadResourceText(multi_drive_trace::kNameMissingText), result.slot);
        caption = multi_drive_trace::kOkCaption;
        break;
      case multi_drive::SlotCheck::DuplicateName:
        text = LoadResourceText(multi_drive_trace::kDuplicateText);
        caption = multi_drive_trace::kDuplicateCaption;
        break;
      case multi_drive::SlotCheck::MemberTooLong:
        text.Format(LoadResourceText(multi_drive_trace::kMemberTooLongText),
                    slots[static_cast<size_t>(result.slot)].displayName.c_str(), result.allowedName);
        caption = multi_drive_trace::kMemberCaption;
        break;
      case multi_drive::SlotCheck::ImproperDrive:
        text.Format(LoadResourceText(multi_drive_trace::kImproperText), result.slot);
        caption = multi_drive_trace::kImproperCaption;
        break;
      case multi_drive::SlotCheck::Gap: {
        text.Format(LoadResourceText(multi_drive_trace::kGapQuestion), result.slot);
        const int answer = OwnedMessageBox(text, LoadResourceText(multi_drive_trace::kGapCaption),
                                           MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2);
        // Any answer but Yes keeps the dialog open, and No is the default button.
        if (answer != IDYES) return FALSE;
        skipGaps = true;
        continue;
      }
    }
    // Reached by the cases that leave the switch with a text and a caption; Passed and Gap have
    // their own ways out.
    OwnedMessageBox(text, LoadResourceText(caption), MB_ICONINFORMATION);
    return FALSE;
  }
}

void CVK4MultiDriveModDefDlg::OnOK() {
  // Marks the whole run of the OK handling, so each way out below has to clear it again.
  m_bInOK = 1;
  if (!CheckDriveSlots()) {
    m_bInOK = 0;
    return;
  }
  // Without the drive database the changes are settled before the next test asks whether there are
  // any.
  if (!m_bDriveDBAvailable) SettleChanges();
  if (!m_bDriveDBAvailable && !HasOtherChanges() && !HasModuleDefinitionChanges()) {
    m_bInOK = 0;
    EndOKFoundNoDevice();
    return;
  }
  // Cleared before the base class runs and read after it: a refusal set in between keeps the
  // dialog open, while one left from an earlier OK must not.
  m_bOKRefused = 0;
  CBaseDriveModDefDlg::OnOK();
  m_bInOK = 0;
  if (!m_bOKRefused) EndDialog(IDOK);
}
