// The device type and revision of a peripheral for one of the offered ports, or the converter.
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "PeripheralListCombos.h"
#include "SelectPeripheralDlgs.h"
#include "common/Utilities.h"
#include "services/DriveModuleCodes.h"

using namespace selection_ids;

namespace {

constexpr int kPortDeviceHighestPort = 14;
// Room for each port from 0 to 14 once; it belongs together with the highest port above.
constexpr int kPortDeviceMostPorts = 15;

const WCHAR kTagPortDeviceData01[] = u"  --CSelectPortDeviceDlg::GetModuleLevelData 01";
const WCHAR kTagPortDevicePorts01[] = u"  --CSelectPortDeviceDlg::LoadPortList 01";
const WCHAR kTagPortDeviceTypes01[] = u"  --CSelectPortDeviceDlg::LoadDeviceTypeList 01";
const WCHAR kTagPortDeviceRevisions01[] = u"  --CSelectPortDeviceDlg::LoadRevisionComboBox 01";
const WCHAR kTagPortDeviceConverter01[] = u"  --CSelectPortDeviceDlg::OnPbSelectConverter 01";
const WCHAR kTagPortDeviceOk01[] = u"  --CSelectPortDeviceDlg::OnOK 01";

}  // namespace

// Only the device type combo box and the converter button are handled as they change. The port and
// the revision have no handler here, because OnOK reads them from their controls.
BEGIN_MESSAGE_MAP(CSelectPortDeviceDlg, CDialog)
  ON_CBN_SELCHANGE(kCtrlDeviceTypeCombo, &CSelectPortDeviceDlg::OnSelChangeDeviceType)
  ON_BN_CLICKED(kCtrlConverterButton, &CSelectPortDeviceDlg::OnPbSelectConverter)
END_MESSAGE_MAP()

CSelectPortDeviceDlg::CSelectPortDeviceDlg(CWnd* parent, const CString& ports, IDriveModule* driveModule,
                                           IQXDriveSchemaManager* schemaManager, IQXDriveDBManager* dbManager)
    : CDialog(kSelectPortDeviceTemplate, parent),
      m_strPorts(ports),
      m_pIDriveModule(driveModule),
      m_pIQXDriveSchemaManager(schemaManager),
      m_pIQXDriveDBManager(dbManager) {}

void CSelectPortDeviceDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlPortCombo, m_comboPort);
  DDX_Control(dx, kCtrlDeviceTypeCombo, m_comboDeviceType);
  DDX_Control(dx, kCtrlDeviceRevisionCombo, m_comboRevision);
  DDX_Control(dx, kCtrlConverterButton, m_buttonConverter);
}

// Each step needs the one before. GetModuleLevelData sets the brand, language and option bits that
// select the device types, LoadPortList finds out whether port 6 is offered, and
// LoadDeviceTypeList takes the family and configuration for which LoadRevisionComboBox lists
// revisions.
BOOL CSelectPortDeviceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The loading methods below use these pointers without testing them again, so this check has to
  // come before them.
  if (m_pIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr || m_pIQXDriveDBManager == nullptr)
    return FALSE;
  if (!GetModuleLevelData() || !LoadPortList()) return FALSE;
  // Two separate conditions: front end support decides whether the button is seen, and port 6 in
  // the offered list decides whether it can be pressed. A drive with the support but without port
  // 6 on offer shows a disabled button.
  m_buttonConverter.ShowWindow(m_bFrontEndSupport ? SW_SHOW : SW_HIDE);
  m_buttonConverter.EnableWindow(m_bPort6Offered);
  if (!LoadDeviceTypeList()) return FALSE;
  return LoadRevisionComboBox();
}

// Reads the module data at port 0, then turns the interface flags of that device into the option
// bits that later filter the device types. A failing call ends it with FALSE.
BOOL CSelectPortDeviceDlg::GetModuleLevelData() {
  int values[5] = {};
  // The order is fixed by the assignments after the loop, which pick the results by index:
  // values[4], for instance, is the schema instance used for the flag queries.
  const int attributes[5] = {drive_module::kAttrBrandCode, drive_module::kAttrLanguageCode, drive_module::kAttrFamilyCode,
                             drive_module::kAttrConfigCode, drive_module::kAttrDriveSchemaInstance};
  for (int i = 0; i < 5; ++i) {
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, attributes[i], 0, &values[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPortDeviceData01, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 static_cast<int>(drive_module::kModuleWorking), attributes[i], static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  // Copied only after all five reads have succeeded, so a failed read does not leave a mixture of
  // new and old codes.
  m_nBrand = values[0];
  m_nLanguage = values[1];
  m_nModuleFamily = values[2];
  m_nModuleConfig = values[3];
  const LONG si = values[4];
  LONG frontEnd = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagFrontEndSupport,
                                                       0, 0, &frontEnd);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPortDeviceData01, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               static_cast<int>(drive_module::kModuleWorking), drive_module::kFlagFrontEndSupport,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  m_bFrontEndSupport = frontEnd != 0;
  // Both, high, low: the chain below relies on this order when it tests flags[0] to flags[2].
  const LONG flagIds[3] = {kDevFlagInterfaceBoth, kDevFlagInterfaceHigh, kDevFlagInterfaceLow};
  LONG flags[3] = {};
  for (int i = 0; i < 3; ++i) {
    hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, flagIds[i], &flags[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPortDeviceData01, "ERROR: call to GetDeviceAttributeFlag(%d): %08X SI: %d",
                 static_cast<int>(flagIds[i]), static_cast<unsigned>(hr), static_cast<int>(si));
      return FALSE;
    }
  }
  // The first flag that is set wins. Both gives 0x200000 | 0x100000 = 0x300000, high alone gives
  // 0x400000, low alone gives 0x100000, and no flag leaves 0.
  m_nOptions = 0;
  if (flags[0] != 0)
    m_nOptions = kOptionFamily0High | kOptionFamily0Low;
  else if (flags[1] != 0)
    m_nOptions = kOptionFamily255;
  else if (flags[2] != 0)
    m_nOptions = kOptionFamily0Low;
  TRACE_DUMP(3, kTagPortDeviceData01, "Flags: %d %d %d Options: %08X Front end: %d", static_cast<int>(flags[0]),
             static_cast<int>(flags[1]), static_cast<int>(flags[2]), static_cast<unsigned>(m_nOptions),
             static_cast<int>(m_bFrontEndSupport));
  return TRUE;
}

// Fills the port combo box and notes on the way whether the converter's port is among the ports:
// 4,6 sets m_bPort6Offered, 4,5 leaves it FALSE. OnInitDialog must call this before it enables the
// converter button.
BOOL CSelectPortDeviceDlg::LoadPortList() {
  std::vector<int> ports;
  if (!CUtilities::ParseNumberList(m_strPorts, NumberListLimits{kPortDeviceMostPorts, 0, kPortDeviceHighestPort}, ports)) {
    TRACE_DUMP(1, kTagPortDevicePorts01, "ERROR: the offered ports cannot be read");
    return FALSE;
  }
  m_bPort6Offered = FALSE;
  for (int port : ports) {
    CString text;
    text.Format(u"%d", port);
    m_comboPort.AddString(text);
    if (port == kConverterPort) m_bPort6Offered = TRUE;
  }
  if (!ports.empty()) m_comboPort.SetCurSel(0);
  return TRUE;
}

// Adds those items that OffersDeviceType accepts for the option bits and the family. The family is
// not kept separately; it is folded into the item data, from which TakeDeviceTypeOfItem recovers
// it.
void CSelectPortDeviceDlg::AddDeviceTypes(const std::vector<peripheral_selection::ListedItem>& items, bool family255) {
  for (const peripheral_selection::ListedItem& item : items) {
    if (!peripheral_selection::OffersDeviceType(m_nOptions, family255, item.nNumber))
      continue;
    // The data is attached through the index AddString returns, since a sorting combo box may
    // insert the text anywhere. A negative index means that nothing was added.
    const int index = m_comboDeviceType.AddString(CString(item.text.c_str()));
    // Code 12 is stored as 12 for family 0 and as 1012 for family 255. This works only while
    // family 0 codes stay below 1000.
    if (index >= 0)
      m_comboDeviceType.SetItemData(index,
                                    static_cast<DWORD_PTR>(family255 ? item.nNumber + kFamily255ItemOffset : item.nNumber));
  }
}

BOOL CSelectPortDeviceDlg::LoadDeviceTypeList() {
  std::vector<peripheral_selection::ListedItem> items;
  if (!peripheral_selection::RequestConfigCodeItems(m_pIQXDriveDBManager, m_nBrand, m_nLanguage, 0, items,
                                                    kTagPortDeviceTypes01))
    return FALSE;
  // Emptied only after the first request has succeeded, so a failure there leaves the combo box as
  // it was.
  m_comboDeviceType.ResetContent();
  AddDeviceTypes(items, false);
  // The mask is 0x600000. With the low bit alone, 0x100000, the result is 0 and family 255 is not
  // requested. The vector is used again, so the request has to replace its content; family 0 items
  // left in it could be added a second time as family 255.
  if (m_nOptions & (kOptionFamily0High | kOptionFamily255)) {
    if (!peripheral_selection::RequestConfigCodeItems(m_pIQXDriveDBManager, m_nBrand, m_nLanguage, 255, items,
                                                      kTagPortDeviceTypes01))
      return FALSE;
    AddDeviceTypes(items, true);
  }
  // Setting the selection from code sends no change notification, so the family and configuration
  // are taken here directly. On an empty list they keep their -1 and OnOK refuses.
  if (m_comboDeviceType.GetCount() > 0) {
    m_comboDeviceType.SetCurSel(0);
    TakeDeviceTypeOfItem(0);
  }
  return TRUE;
}

// Reverses the coding of AddDeviceTypes: 12 gives family 0 and configuration 12, 1012 gives family
// 255 and configuration 12, and exactly 1000 is configuration 0 of family 255.
void CSelectPortDeviceDlg::TakeDeviceTypeOfItem(int index) {
  const int data = static_cast<int>(m_comboDeviceType.GetItemData(index));
  if (data < kFamily255ItemOffset) {
    m_nFamily = 0;
    m_nConfig = data;
  } else {
    m_nFamily = 255;
    m_nConfig = data - kFamily255ItemOffset;
  }
}

// Lists the revisions for the current m_nFamily and m_nConfig, so those must be up to date before
// the call. The last revision in the list is preselected.
BOOL CSelectPortDeviceDlg::LoadRevisionComboBox() {
  std::vector<peripheral_selection::ListedItem> items;
  if (!peripheral_selection::LoadRevisionItems(m_pIQXDriveDBManager, m_nBrand, m_nLanguage, m_nFamily, m_nConfig,
                                               m_comboRevision, items, kTagPortDeviceRevisions01))
    return FALSE;
  if (!items.empty()) m_comboRevision.SetCurSel(static_cast<int>(items.size()) - 1);
  return TRUE;
}

// The revisions belong to one device type, so a new type needs a new list. The type is taken
// first, because the reload reads it from the members.
void CSelectPortDeviceDlg::OnSelChangeDeviceType() {
  const int selected = m_comboDeviceType.GetCurSel();
  if (selected < 0) return;
  TakeDeviceTypeOfItem(selected);
  LoadRevisionComboBox();
}

// The second way to end the dialog with IDOK. It sets only the port, the converter flag and the
// definition: the revision members stay -1 and the family and configuration still describe the
// device type list. A caller should therefore test ConverterChosen before it uses them.
void CSelectPortDeviceDlg::OnPbSelectConverter() {
  CComBSTR key;
  const HRESULT hr = m_pIQXDriveDBManager->SelectDeviceByBrand(kConverterBrandMask, &key);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPortDeviceConverter01, "ERROR: Call to SelectDeviceByBrand(%d): %08X",
               static_cast<int>(kConverterBrandMask), static_cast<unsigned>(hr));
    return;
  }
  if (key.Length() == 0) return;  // nothing picked
  const CString definition(static_cast<const WCHAR*>(key.m_str));
  DriveIdentityRecord identity;
  const int parsed = ParseDriveIdentity(definition, &identity);
  if (!parsed) {
    TRACE_DUMP(1, kTagPortDeviceConverter01, "ERROR: Call to _ConvertDeviceDefinitionStringToStructure(): %d", parsed);
    return;
  }
  // An answer other than Yes returns to the open dialog with no member changed.
  if (MessageBox(LoadResourceText(kStrConverterQuestion), LoadResourceText(kStrConverterCaption),
                 MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // The converter's port is used whatever the port combo box shows.
  m_nPort = kConverterPort;
  m_bConverter = TRUE;
  m_strConverterDefinition = definition;
  // Ends the dialog directly, because OnOK would demand a readable port and revision and would
  // overwrite m_nPort.
  EndDialog(IDOK);
}

// Checks the port, the revision and the device type together before it stores anything, so a
// refused OK leaves the earlier results alone. The family and configuration are not set here, as
// TakeDeviceTypeOfItem has already kept them in step with the list.
void CSelectPortDeviceDlg::OnOK() {
  CString portText;
  m_comboPort.GetWindowText(portText);
  int port = -1;
  peripheral_selection::RevisionNumbers revision;
  if (!StringToInt(portText, port) || !peripheral_selection::SelectedRevision(m_comboRevision, revision) ||
      m_nFamily < 0) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  m_nPort = port;
  m_nMajor = revision.nMajor;
  m_nMinor = revision.nMinor;
  TRACE_DUMP(3, kTagPortDeviceOk01, "Port: %d Family: %d Config: %d Maj: %d Min: %d", m_nPort, m_nFamily, m_nConfig,
             m_nMajor, m_nMinor);
  CDialog::OnOK();
}
