// The slot settings' changes to the module: a move to another slot, the delete, and OK (delete or replace, names,
// mode parameter, swaps) and Cancel of a drive just added.
#include "ModDefCore/PVMessageBox.h"
#include "ModDefCore/WindowHandleValue.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "families/MultiDriveSettings.h"
#include "families/MultiDriveSlotText.h"
#include "families/MultiDriveTrace.h"
#include "families/VK4MultiDriveModDefDlg.h"
#include "services/DriveModuleCodes.h"

using multi_drive_trace::SettingsTag;

namespace {

// The drive parameter OnOK writes the mode to, and the family a slot must have held when the
// dialog opened for that write to happen.
constexpr int kOkParameterMode = 122;
constexpr int kOkModeFamily = 9;

}  // namespace

// The return value and `agreed` answer different questions: 0 means the question could not be put
// and the error has already been shown here, while 1 with `agreed` 0 means that the user declined.
// Callers therefore just return on 0 and change nothing.
BOOL CMultiDriveSettings::VerifyDisplacement(const std::u16string& description, BOOL* agreed) {
  *agreed = 0;
  // A missing validation interface is turned into E_POINTER, so that it takes the same trace and
  // error path as a failed call.
  IQXPortValidation* validation = m_pParent->GetPortValidation();
  LONG answer = 0;
  const HRESULT hr = validation != nullptr
                         ? validation->VerifyWantToDisplace_2(CComBSTR(description.c_str()), WindowHandleValue(m_hWnd), 1, &answer)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, SettingsTag(u"VerifyDisplacement", 1), "ERROR: Call to VerifyWantToDisplace_2(): %08X", multi_drive_trace::Hex(hr));
    ShowSettingsError(u"CMultiDriveSettings::VerifyWantToDisplace_2()");
    return 0;
  }
  *agreed = answer != 0 ? TRUE : FALSE;
  return 1;
}

// Only plans the move: the module stays as it is until OnOK runs m_SwapList. The index in the port
// list is used directly as the slot number. Each choice is planned from the slot the drive still
// occupies, m_nInitialPort, and not from the slot chosen before, so a new plan replaces the old
// list instead of adding to it.
void CMultiDriveSettings::OnCbnSelchangePort() {
  const int target = m_cbPort.GetCurSel();
  const int original = m_nInitialPort;
  if (target < 0) {
    TRACE_DUMP(1, SettingsTag(u"OnCbnSelchangePort", 1), "ERROR: Call to GetCurSel()");
    ShowSettingsError(u"CMultiDriveSettings::OnCbnSelchangePort()");
    return;
  }
  // Choosing the original slot again takes an agreed move back, so the planned swaps must go too,
  // or OnOK would still run them.
  if (target == original) {
    m_nCurrentPort = original;
    m_SwapList.clear();
    return;
  }
  // This target has already been agreed to and its swaps are stored, so the user is not asked a
  // second time.
  if (target == m_nCurrentPort) return;
  // With drives in slots 1, 2 and 3, moving 3 to 1 gives way as 1 to 2 and 2 to 3, and plans the
  // swaps (3,2) and (2,1). If slot 2 is empty, only the drive of slot 1 gives way. Whether a drive
  // is supported plays no part here; its presence decides.
  const multi_drive::SlotMove move = multi_drive::PlanSlotMove(original, target, [this](int slot) {
    BOOL present = 0, supported = 0;
    m_pParent->GetDriveSlotState(slot, &present, &supported);
    return present != 0;
  });
  std::vector<multi_drive::MovedDrive> moves;
  for (const auto& [from, to] : move.givesWay) moves.push_back({from, m_pParent->GetDriveDisplayName(from).GetString(), to});
  BOOL agreed = 0;
  if (!VerifyDisplacement(multi_drive::DisplacementXml(original, m_csName.GetString(), target, moves), &agreed)) return;
  // Port and swap list are set together, because OnOK runs the list while the caller reads the
  // port to learn where the drive went.
  if (agreed) {
    m_nCurrentPort = target;
    m_SwapList = move.swaps;
  } else {
    // After a refusal the list shows the last agreed slot again, which still matches the unchanged
    // m_SwapList.
    m_cbPort.SetCurSel(m_nCurrentPort);
  }
}

// Asks for consent and then leaves the work to OnOK, which takes a current port of -1 as the order
// to delete. Swaps planned earlier do not run in that case, because OnOK's delete branch returns
// before it reaches them.
void CMultiDriveSettings::OnBnClickedDelete() {
  const int original = m_nInitialPort;
  std::vector<multi_drive::MovedDrive> moves;
  // The question names the drives that will move down, matching the swaps OnOK makes after the
  // delete: deleting slot 1 with drives in 2 and 3 lists 2 to 1 and 3 to 2. Empty slots are left
  // out, as there is no drive to name.
  for (int i = original + 1; i <= m_pParent->LastDriveSlot(); ++i) {
    const CString name = m_pParent->GetDriveDisplayName(i);
    BOOL present = 0, supported = 0;
    m_pParent->GetDriveSlotState(i, &present, &supported);
    if (!name.IsEmpty() && present) moves.push_back({i, name.GetString(), i - 1});
  }
  BOOL agreed = 0;
  if (!VerifyDisplacement(multi_drive::DisplacementXml(original, m_csName.GetString(), -1, moves), &agreed)) return;
  if (!agreed) return;
  m_nCurrentPort = -1;
  OnOK();
}

// Returns 0 after showing the error, and OnOK then stops with the dialog still open. It works on
// m_nInitialPort even when a move is planned, since the swaps follow later. Both texts of the old
// drive must be read before the delete; if either read fails, the slot has not been touched yet.
BOOL CMultiDriveSettings::ReplaceDrive() {
  constexpr const WCHAR* kMethod = u"ReplaceDrive";
  const int slot = m_nInitialPort;
  // The old drive is kept so that a failed add can put it back: the slot must not be left empty.
  CComBSTR oldDefinition, oldConfiguration;
  HRESULT hr = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, slot,
                                                      drive_module::kPortTextDefinition, &oldDefinition);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, slot, drive_module::kPortTextConfigObject,
                                                &oldConfiguration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, SettingsTag(kMethod, 1), "ERROR: Call to GetPortTextAttribute(%d, %d): %08X", slot,
               drive_module::kPortTextConfigObject, multi_drive_trace::Hex(hr));
    ShowSettingsError(u"CMultiDriveSettings::OnOK()");
    return 0;
  }
  // The drive's settings go along to another revision or configuration code of the same drive: the drive
  // database takes what the new one can hold and drops the rest. Only another brand or family starts afresh.
  const bool keepConfiguration = m_nBrand == m_nInitialBrand && m_nFamily == m_nInitialFamily;
  // The old drive has to leave the slot before the new one is added; from here until an add
  // succeeds the slot is empty.
  hr = m_spIDriveModule->DeletePeripheral(drive_module::kModuleCache, slot);
  if (FAILED(hr)) {
    TRACE_DUMP(1, SettingsTag(kMethod, 2), "ERROR: Call to DeletePeripheral");
    ShowSettingsError(u"CMultiDriveSettings::OnOK()");
    return 0;
  }
  const CString key = ChosenDriveKey();
  hr = m_spIDriveModule->AddPeripheral_2(drive_module::kModuleCache, slot, CComBSTR(key.GetString()),
                                         keepConfiguration ? oldConfiguration : CComBSTR(u""));
  if (FAILED(hr)) {
    TRACE_DUMP(1, SettingsTag(kMethod, 3), "ERROR: Call to AddPeripheral_2(%d, %s): %08X", slot, key.GetString(), multi_drive_trace::Hex(hr));
    // The old drive gets its own configuration back even where the new one was to start with an
    // empty one. The result is 0 whether or not this succeeds, because the requested replacement
    // did not take place.
    const HRESULT restored =
        m_spIDriveModule->AddPeripheral_2(drive_module::kModuleCache, slot, oldDefinition, oldConfiguration);
    if (FAILED(restored))
      TRACE_DUMP(1, SettingsTag(kMethod, 4), "ERROR: the old drive could not be put back: %08X", multi_drive_trace::Hex(restored));
    ShowSettingsError(u"CMultiDriveSettings::OnOK()");
    return 0;
  }
  return 1;
}

// Creates a schema instance for the chosen identity and reads the definition key from it. A
// missing manager, a failed call, an instance number that is not positive or an empty key all lead
// to the slot's own key form at the end.
CString CMultiDriveSettings::ChosenDriveKey() {
  LONG instance = 0;
  const HRESULT created =
      m_pIQXDriveSchemaManager != nullptr
          ? m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(m_nBrand, m_nLanguage, m_nFamily, m_nConfigCode, 0,
                                                                   m_nMajor, m_nMinor, &instance)
          : E_POINTER;
  CComBSTR key;
  // The order of these tests matters: a null manager has set `created` to E_POINTER, so the
  // evaluation stops before the pointer is used.
  if (SUCCEEDED(created) && instance > 0 && SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceDefinition(instance, &key)) &&
      key.m_str != nullptr && SysStringLen(key.m_str) > 0)
    return CString(key.m_str, static_cast<int>(SysStringLen(key.m_str)));
  return CVK4MultiDriveModDefDlg::SlotDriveKey(m_nBrand, m_nLanguage, m_nFamily, m_nConfigCode, m_nMajor, m_nMinor);
}

// Takes one of two ways: delete when m_nCurrentPort is -1, otherwise replace, texts, mode and
// swaps in that order. Up to the swaps each call addresses the drive by m_nInitialPort, so the
// swaps must stay last. A failing step shows the error and returns without closing the dialog.
void CMultiDriveSettings::OnOK() {
  constexpr const WCHAR* kMethod = u"OnOK";
  const CString source = u"CMultiDriveSettings::OnOK()";
  const int slot = m_nInitialPort;
  // A drive about to be removed needs no name, so neither Delete nor the Cancel of a new drive is
  // held up by this check.
  if (m_nCurrentPort != -1 && !m_bDeleteOnCancel && m_csName.IsEmpty()) {
    PVMessageBox(m_hWnd, LoadResourceText(multi_drive_trace::kSettingsNameMissingText),
                 LoadResourceText(multi_drive_trace::kOkCaption), MB_ICONINFORMATION, 0, nullptr);
    return;
  }
  HRESULT hr = S_OK;
  if (m_nCurrentPort == -1) {
    hr = m_spIDriveModule->DeletePeripheral(drive_module::kModuleCache, slot);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 1), "ERROR: Call to DeletePeripheral");
      ShowSettingsError(source);
      return;
    }
    // Taking back a drive that was just added leaves the slot empty again and the drives above
    // where they are, and the dialog reports Cancel.
    if (m_bDeleteOnCancel) {
      EndDialog(IDCANCEL);
      return;
    }
    // The drives above move down one by one, so that the gap ends up at the top.
    for (int i = slot; i < m_pParent->LastDriveSlot(); ++i) {
      // Each swap carries the gap one slot up: for slot 1 and last slot 4 the pairs are (1,2),
      // (2,3) and (3,4).
      hr = m_spIDriveModule->SwapPeripheral(drive_module::kModuleCache, i, i + 1, 1);
      if (FAILED(hr)) {
        TRACE_DUMP(1, SettingsTag(kMethod, 2), "ERROR: Call to SwapPeripheral(%d, %d): %08X", i, i + 1, multi_drive_trace::Hex(hr));
        ShowSettingsError(source);
        return;
      }
    }
    EndDialog(IDOK);
    return;
  }
  const bool identityChanged = m_nBrand != m_nInitialBrand || m_nLanguage != m_nInitialLanguage ||
                               m_nFamily != m_nInitialFamily || m_nConfigCode != m_nInitialConfigCode ||
                               m_nMajor != m_nInitialMajor || m_nMinor != m_nInitialMinor;
  // Replacing comes before the texts and the mode, which would otherwise be written to a drive
  // that is then deleted. With an unchanged identity the drive stays in place.
  if (identityChanged && !ReplaceDrive()) return;
  for (const std::pair<int, const CString*>& text :
       {std::pair<int, const CString*>{drive_module::kPortTextName, &m_csName},
        {drive_module::kPortTextDescription, &m_csDescription}}) {
    hr = m_spIDriveModule->SetPortTextAttribute(drive_module::kModuleCache, slot, text.first,
                                                CComBSTR(text.second->GetString()));
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 3), "ERROR: Call to SetPortTextAttribute(%d, %d): %08X", slot, text.first,
                 multi_drive_trace::Hex(hr));
      ShowSettingsError(source);
      return;
    }
  }
  // The mode is written only as the user chose it: where the family's module type offers no mode (the choice is
  // empty), the drive keeps the mode it holds rather than taking an index that names none.
  const int mode = m_cbTypeDefinition.m_hWnd != nullptr ? m_cbTypeDefinition.GetCurSel() : -1;
  // The selected index itself is the value stored, so the third entry writes 2. A list without a
  // selection gives -1 and skips the write.
  if (m_nInitialFamily == kOkModeFamily && mode >= 0) {
    // The instance is asked for here and not earlier, because ReplaceDrive may just have put
    // another drive into the slot.
    int instance = 0;
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, slot,
                                              &instance);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 4), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, multi_drive_trace::Hex(hr));
      ShowSettingsError(source);
      return;
    }
    hr = m_pIQXDriveParameter->SetParameterValue(instance, kOkParameterMode, mode);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 5), "ERROR: Call to SetParameterValue(%d): %08X", kOkParameterMode, multi_drive_trace::Hex(hr));
      ShowSettingsError(source);
      return;
    }
  }
  // The pairs build on each other and must run in the planned order: (3,2) and then (2,1) brings
  // the drive of slot 3 to slot 1.
  for (const auto& [a, b] : m_SwapList) {
    hr = m_spIDriveModule->SwapPeripheral(drive_module::kModuleCache, a, b, 1);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 6), "ERROR: Call to SwapPeripheral(%d, %d, %d): %08X", a, b, 1, multi_drive_trace::Hex(hr));
      ShowSettingsError(source);
      return;
    }
  }
  EndDialog(IDOK);
}

void CMultiDriveSettings::OnCancel() {
  if (m_bNewDrive && !m_bErrorState) {
    // The drive was added for these settings: Cancel takes it out again.
    m_nCurrentPort = -1;
    // This flag makes OnOK skip the name check and the closing of the gap, and end with IDCANCEL.
    m_bDeleteOnCancel = 1;
    OnOK();
    // If the delete failed, OnOK has returned with the dialog open, and Cancel must still close
    // it. After a successful delete this merely repeats the same result.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) EndDialog(IDCANCEL);
    return;
  }
  EndDialog(IDCANCEL);
}
