// The revision of the peripheral already on a port.
#include "PVComponents/TraceLog.h"
#include "PeripheralListCombos.h"
#include "SelectPeripheralDlgs.h"
#include "services/DriveModuleCodes.h"

using namespace selection_ids;

namespace {

const WCHAR kTagRevisionData01[] = u"  --CSelectPeripheralRevisionDlg::GetModuleLevelData 01";
const WCHAR kTagRevisionCombo01[] = u"  --CSelectPeripheralRevisionDlg::LoadRevisionComboBox 01";
const WCHAR kTagRevisionOk01[] = u"  --CSelectPeripheralRevisionDlg::OnOK 01";

}  // namespace

// Stores its arguments and reads nothing; the queries start in OnInitDialog. The managers are kept
// as plain pointers and must stay valid while the dialog is in use.
CSelectPeripheralRevisionDlg::CSelectPeripheralRevisionDlg(CWnd* parent, int port, IDriveModule* driveModule,
                                                           IQXDriveSchemaManager* schemaManager,
                                                           IQXDriveDBManager* dbManager)
    : CDialog(kSelectPeripheralRevisionTemplate, parent),
      m_nPort(port),
      m_pIDriveModule(driveModule),
      m_pIQXDriveSchemaManager(schemaManager),
      m_pIQXDriveDBManager(dbManager) {}

void CSelectPeripheralRevisionDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlRevisionCombo, m_comboRevision);
}

// The order matters. The base call attaches the combo box, GetModuleLevelData then fills m_data,
// and LoadRevisionComboBox uses its brand, language, family and configuration as the query and its
// revision as the preselection.
BOOL CSelectPeripheralRevisionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!GetModuleLevelData()) return FALSE;
  return LoadRevisionComboBox();
}

// Succeeds only when all six attributes were read. After a failure m_data may be partly filled, so
// it must not be used then.
BOOL CSelectPeripheralRevisionDlg::GetModuleLevelData() {
  if (m_pIDriveModule == nullptr) return FALSE;
  // Pairs each attribute with the field that receives it, so a further attribute needs one more
  // row here and no change to the loop.
  const struct {
    int attribute;
    LONG* value;
  } reads[] = {{drive_module::kAttrBrandCode, &m_data.nBrand},         {drive_module::kAttrLanguageCode, &m_data.nLanguage},
               {drive_module::kAttrFamilyCode, &m_data.nFamily},       {drive_module::kAttrConfigCode, &m_data.nConfig},
               {drive_module::kAttrMajorRevision, &m_data.nMajor},     {drive_module::kAttrMinorRevision, &m_data.nMinor}};
  for (const auto& read : reads) {
    int value = 0;
    // Asks for the device at m_nPort, not for the drive itself. The value goes through a local int
    // because the fields are LONG, a different pointer type.
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, read.attribute, m_nPort, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagRevisionData01, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 static_cast<int>(drive_module::kModuleWorking), read.attribute, static_cast<unsigned>(hr));
      return FALSE;
    }
    *read.value = value;
  }
  TRACE_DUMP(3, kTagRevisionData01, "Brand: %d Language: %d Family: %d Config: %d Major: %d Minor: %d Port: %d",
             static_cast<int>(m_data.nBrand), static_cast<int>(m_data.nLanguage), static_cast<int>(m_data.nFamily),
             static_cast<int>(m_data.nConfig), static_cast<int>(m_data.nMajor), static_cast<int>(m_data.nMinor), m_nPort);
  return TRUE;
}

BOOL CSelectPeripheralRevisionDlg::LoadRevisionComboBox() {
  if (m_pIQXDriveDBManager == nullptr) return FALSE;
  std::vector<peripheral_selection::ListedItem> items;
  if (!peripheral_selection::LoadRevisionItems(m_pIQXDriveDBManager, m_data.nBrand, m_data.nLanguage, m_data.nFamily,
                                               m_data.nConfig, m_comboRevision, items, kTagRevisionCombo01))
    return FALSE;
  // The port's own revision when listed, else the last one.
  int selected = static_cast<int>(items.size()) - 1;
  // The position in items is used as the combo box index, so both must hold the revisions in the
  // same order. With three revisions the choice starts at index 2; if the second matches the
  // port's major and minor numbers, it becomes 1. Text that cannot be split is passed over.
  for (size_t i = 0; i < items.size(); ++i) {
    peripheral_selection::RevisionNumbers revision;
    if (peripheral_selection::SplitRevisionText(items[i].text, revision) && revision.nMajor == m_data.nMajor &&
        revision.nMinor == m_data.nMinor) {
      selected = static_cast<int>(i);
      break;
    }
  }
  // An empty list gives 0 - 1 = -1, and no selection is made.
  if (selected >= 0) m_comboRevision.SetCurSel(selected);
  return TRUE;
}

// The chosen numbers stay -1 until a revision can be read from the combo box; otherwise the dialog
// beeps and stays open.
void CSelectPeripheralRevisionDlg::OnOK() {
  peripheral_selection::RevisionNumbers revision;
  if (!peripheral_selection::SelectedRevision(m_comboRevision, revision)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  m_nChosenMajor = revision.nMajor;
  m_nChosenMinor = revision.nMinor;
  // Compared with the revision read when the dialog opened. If that was 2.1, choosing 2.3 or 3.1
  // gives TRUE and choosing 2.1 again gives FALSE. When the port's own revision was not listed,
  // accepting the preselected last one also counts as a change.
  m_bChanged = revision.nMajor != m_data.nMajor || revision.nMinor != m_data.nMinor;
  TRACE_DUMP(3, kTagRevisionOk01, "Port: %d Maj: %d Min: %d", m_nPort, m_nChosenMajor, m_nChosenMinor);
  CDialog::OnOK();
}
