// The peripheral group dialog (the groups file's path, the XML library check) and the port dialog.
#include <vector>

#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "SelectPeripheralDlgs.h"
#include "common/Utilities.h"

using namespace selection_ids;

namespace {

const WCHAR kDrivesKplKey[] = u"Software\\Corvane Software\\DrivesKPL";
const WCHAR kPeripheralGroupsValue[] = u"PeripheralGroupsPath";
const WCHAR kPeripheralGroupsFile[] = u"\\PeripheralGroups.xml";
const WCHAR kXmlServerKey[] = u"CLSID\\{88d969c0-f192-11d4-a65f-0040963251e5}\\InProcServer32";
// Characters of the value buffers, the terminating zero included.
constexpr int kGroupsPathBufferChars = 260;
// Counted in bytes because RegQueryValueW takes its buffer size in bytes: 520 bytes hold 260
// characters of two bytes each.
constexpr int kXmlServerBufferBytes = 520;
constexpr double kXmlLibraryVersionNeeded = 4.0;
constexpr int kHighestPortNumber = 14;
// Ports 0 to 14 are 15 numbers, so a list that names each port once just fits. Change this
// together with kHighestPortNumber.
constexpr int kMostOfferedPorts = 15;

const WCHAR kTagGroupsPath01[] = u"  --CSelectPeripheralDlg::GetPeripheralGroupsPath 01";
const WCHAR kTagXmlCheck01[] = u"  --CSelectPeripheralDlg::isMSXMLInstalled 01";
const WCHAR kTagSelectPeripheral01[] = u"  --CSelectPeripheralDlg::CSelectPeripheralDlg 01";
const WCHAR kTagPortDlg01[] = u"  --CSelectPeripheralPortDlg::OnInitDialog 01";

}  // namespace

// Does both lookups at once, so PeripheralGroupsPath and IsMsxml4Installed can be read before
// DoModal. A failed lookup does not stop the construction; it leaves an empty path or FALSE. The
// drive module is held through a CComPtr, while the two managers are plain pointers and must
// outlive the dialog.
CSelectPeripheralDlg::CSelectPeripheralDlg(CWnd* parent, IDriveModule* driveModule,
                                           IQXDriveSchemaManager* schemaManager, IQXDriveDBManager* dbManager)
    : CDialog(kSelectPeripheralTemplate, parent),
      m_pIDriveModule(driveModule),
      m_pIQXDriveSchemaManager(schemaManager),
      m_pIQXDriveDBManager(dbManager) {
  GetPeripheralGroupsPath();
  m_bMSXMLInstalled = isMSXMLInstalled();
  if (m_pIQXDriveDBManager != nullptr) {
    // Asked once so that the server has its peripheral catalogue ready; the list itself is not needed.
    drive_model::DriveDbListRequest request;
    request.list = drive_model::DriveDbList::kConfigCodes;
    request.nBrand = 1;
    request.nLanguage = m_nLanguage;
    const HRESULT hr = drive_model::FetchDriveDbList(m_pIQXDriveDBManager, request).hr;
    if (FAILED(hr))
      TRACE_DUMP(1, kTagSelectPeripheral01, "ERROR: Call to GetConfigCodeList(%d, %d): %08X", 1,
                 static_cast<int>(m_nLanguage), static_cast<unsigned>(hr));
  }
}

// Empties the stored path before anything can fail, so a FALSE answer goes with an empty path,
// even on a repeated call.
BOOL CSelectPeripheralDlg::GetPeripheralGroupsPath() {
  m_strPeripheralGroupsPath.Empty();
  // Read only: a user-interface plug-in never creates machine-wide configuration.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivesKplKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    TRACE_DUMP(1, kTagGroupsPath01, "Registry Key could not be opened: %s", kDrivesKplKey);
    return FALSE;
  }
  TRACE_DUMP(3, kTagGroupsPath01, "Registry Key Exists: %s", kDrivesKplKey);
  WCHAR buffer[kGroupsPathBufferChars] = {};
  DWORD type = 0;
  // In bytes on the way in; the call replaces it with the size of the stored data, which the check
  // below uses.
  DWORD size = sizeof buffer;
  const LSTATUS status =
      RegQueryValueExW(key, kPeripheralGroupsValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the result is judged, so none of the returns below can leak the key.
  RegCloseKey(key);
  // A value too long for the buffer counts as none, as does one that is no text.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(WCHAR)) {
    TRACE_DUMP(1, kTagGroupsPath01, "ERROR: Registry Key has no value: %s", kPeripheralGroupsValue);
    return FALSE;
  }
  // The registry does not guarantee that stored text ends in a zero. Without this, text filling
  // all 260 characters would be read past the end of the buffer.
  buffer[kGroupsPathBufferChars - 1] = 0;
  const CString folder(buffer);
  TRACE_DUMP(3, kTagGroupsPath01, "DrivesKPL Path: %s", folder.GetString());
  // A value holding just its terminating zero is two bytes long and passes the size check above.
  // Without this test the path would become the bare file name behind a backslash.
  if (folder.IsEmpty()) {
    TRACE_DUMP(1, kTagGroupsPath01, "ERROR: Registry Key has no value: %s", kPeripheralGroupsValue);
    return FALSE;
  }
  // The file constant brings its own backslash: C:\Data becomes C:\Data\PeripheralGroups.xml.
  m_strPeripheralGroupsPath = folder + kPeripheralGroupsFile;
  TRACE_DUMP(3, kTagGroupsPath01, "PeripheralGroupsXML Path: %s", m_strPeripheralGroupsPath.GetString());
  return TRUE;
}

// Reads the default value of the class's server key, cuts it down to the file name and takes the
// version from that name. The library is not loaded here. A missing key, a name without a readable
// version and a version below 4.0 end in the same trace line and FALSE.
BOOL CSelectPeripheralDlg::isMSXMLInstalled() {
  try {
    WCHAR buffer[kXmlServerBufferBytes / sizeof(WCHAR)] = {};
    LONG size = sizeof buffer;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, kXmlServerKey, buffer, &size) == ERROR_SUCCESS) {
      buffer[kXmlServerBufferBytes / sizeof(WCHAR) - 1] = 0;
      double version = 0.0;
      if (peripheral_selection::ReadXmlLibraryVersion(peripheral_selection::FileNameOfPath(CString(buffer)), version) &&
          version >= kXmlLibraryVersionNeeded)
        return TRUE;
    }
    TRACE_DUMP(1, kTagXmlCheck01, "Error: MSXML 4.0 is not installed.");
  } catch (...) {
    // An exception counts as not installed, so the constructor that calls this method can carry
    // on.
    TRACE_DUMP(1, kTagXmlCheck01, "Error: exception occured");
  }
  return FALSE;
}

// Keeps the list as text; it is parsed in OnInitDialog, when there is a combo box to fill.
CSelectPeripheralPortDlg::CSelectPeripheralPortDlg(CWnd* parent, const CString& ports)
    : CDialog(kSelectPeripheralPortTemplate, parent), m_strPorts(ports) {}

void CSelectPeripheralPortDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlPortCombo, m_comboPort);
}

// The base call has to come first: it runs DoDataExchange, which attaches m_comboPort to its
// control. The list is parsed as a whole before the first port is added, so an unreadable one
// leaves the combo box empty.
BOOL CSelectPeripheralPortDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  std::vector<int> ports;
  if (!CUtilities::ParseNumberList(m_strPorts, NumberListLimits{kMostOfferedPorts, 0, kHighestPortNumber}, ports)) {
    TRACE_DUMP(1, kTagPortDlg01, "ERROR: the offered ports cannot be read");
    return FALSE;
  }
  for (int port : ports) {
    CString text;
    text.Format(u"%d", port);
    m_comboPort.AddString(text);
  }
  // The first offered port is preselected, so OK without a further choice returns it.
  if (!ports.empty()) m_comboPort.SetCurSel(0);
  return TRUE;
}

// m_nPort changes only after the text has been read as a number, so it is still -1 after a refused
// OK or a cancelled dialog.
void CSelectPeripheralPortDlg::OnOK() {
  CString text;
  m_comboPort.GetWindowText(text);
  int port = -1;
  if (!StringToInt(text, port)) {
    // No port chosen: the dialog stays open.
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  m_nPort = port;
  CDialog::OnOK();
}
