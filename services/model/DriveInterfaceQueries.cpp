// Small questions and settings of the drive model that the module extension object and the sibling plug-ins
// use.
#include "PVComponents/TraceLog.h"
#include "model/ServicesGlobals.h"
#include "model/DriveInterface.h"

// Answers questions about the drive model and stores settings for callers outside it, mostly
// straight from members and otherwise through the schema manager or the address type. The getters
// with an output pointer return 1 when they wrote an answer and 0 when they did not, so a caller
// must test the result before reading the output. The Is... questions return their answer
// directly, and there a 0 can also mean that the address type could not be read.
int CDriveInterface::GetStoredOption(int* pnOption) {
  if (pnOption == nullptr) return 0;
  *pnOption = m_nStoredOption;
  return 1;
}

int CDriveInterface::SetStoredOption(int nOption) {
  m_nStoredOption = nOption;
  return 1;
}

int CDriveInterface::GetLocale(int* pnLocale) {
  if (pnLocale == nullptr) return 0;
  *pnLocale = m_nLocale;
  return 1;
}

int CDriveInterface::SetPromptImport(int nPromptImport) {
  m_nPromptImport = nPromptImport;
  return 1;
}

int CDriveInterface::SetParentWindow(HWND hWnd) {
  m_hParentWindow = hWnd;
  return 1;
}

int CDriveInterface::SetEmbeddedTagParameters(int nSelection, int nInputSize, int nOutputSize,
                                              const CString& csInputParameters,
                                              const CString& csOutputParameters) {
  m_nStaticAssemblySelection = nSelection;
  m_nEmbeddedInputSize = nInputSize;
  m_nEmbeddedOutputSize = nOutputSize;
  m_csEmbeddedInputParameters = csInputParameters;
  m_csEmbeddedOutputParameters = csOutputParameters;
  return 1;
}

int CDriveInterface::IsFamilyGroup76Or104() const {
  switch (m_nDeviceFamilyCode) {
    case 76: case 77: case 78: case 104: case 105: case 106: return 1;
    default: return 0;
  }
}

int CDriveInterface::IsFamily1Or23() const { return m_nDeviceFamilyCode == 1 || m_nDeviceFamilyCode == 23 ? 1 : 0; }

// Product type 125 is ruled out before the address type is read. Type 1 counts here and type 2 in
// IsIPAddressed, so both return 0 for another type or a failed read.
int CDriveInterface::IsNodeAddressed() {
  if (IsProductType125()) return 0;
  int type = 0;
  return GetAddressType(&type) && type == 1 ? 1 : 0;
}

int CDriveInterface::IsIPAddressed() {
  if (IsProductType125()) return 0;
  int type = 0;
  return GetAddressType(&type) && type == 2 ? 1 : 0;
}

int CDriveInterface::GetHostSchemaState(int nModuleType, int* pnState) {
  if (pnState == nullptr || nModuleType < kTreeWorking || nModuleType > kTreeEnglishCache) return 0;
  const int host = GetHostSchemaInstance(nModuleType);
  // A tree without a host instance reports state 1 before the manager is looked at, so this answer
  // needs no manager.
  if (host == 0) {
    *pnState = 1;
    return 1;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG state = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetSchemaState(host, &state);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostSchemaState 01", "ERROR: calling GetSchemaState(%d): %08X", host, hr);
    return 0;
  }
  *pnState = state;
  return 1;
}

int CDriveInterface::GetSchemaManagerState(int* pnState) {
  if (pnState == nullptr) return 0;
  // A missing manager is an answer here, state 0 with result 1, whereas GetHostSchemaState fails
  // without one.
  if (m_pIQXDriveSchemaManager == nullptr) {
    *pnState = 0;
    return 1;
  }
  // Instance 0 serves as a probe: the state it delivers is dropped, and only success or failure of
  // the call counts.
  LONG state = 0;
  *pnState = SUCCEEDED(m_pIQXDriveSchemaManager->GetSchemaState(0, &state)) ? 1 : 0;
  return 1;
}

int CDriveInterface::GetModuleText(int nModuleType, CString& csText) {
  const CString* text = nModuleType == kTreeWorking ? &m_csSollenthPath
                        : nModuleType == kTreeCache ? &m_csCacheSollenthPath
                                                    : nullptr;
  if (text == nullptr) return 0;
  // The stored default "none" stands for no text.
  csText = *text == LoadModelString(model_strings::kNone) ? CString() : *text;
  return 1;
}

int CDriveInterface::SetModuleText(int nModuleType, const CString& csText) {
  CString* text = nModuleType == kTreeWorking ? &m_csSollenthPath
                  : nModuleType == kTreeCache ? &m_csCacheSollenthPath
                                              : nullptr;
  if (text == nullptr) return 0;
  // The comparison uses the raw stored text, so writing back the empty text that GetModuleText
  // gives for the stored default counts as a change.
  if (*text != csText) {
    *text = csText;
    SetModified(1, kTreeWorking);
  }
  return 1;
}

void CDriveInterface::ResetLastError() {
  // The range test depends on the order of the error constants. The two exceptions and codes
  // outside the range survive the reset, but the failed port is reset regardless.
  if (m_nLastErrorCode >= kErrorCreatingDefaultTree && m_nLastErrorCode <= kErrorDatabaseFileMissing &&
      m_nLastErrorCode != kErrorReadingCIPKey && m_nLastErrorCode != kErrorHostObjectUnavailable)
    m_nLastErrorCode = kModelOK;
  m_nFailedPort = -1;
}

HWND CDriveInterface::GetMainWindowHandle() {
  CWnd* window = AfxGetMainWnd();
  return window != nullptr ? window->GetSafeHwnd() : nullptr;
}

int CDriveInterface::AddUnsolicitedRequestsForPorts(int nModuleType) {
  if (g_bEnableDA == 0) return 1;
  // Port 0 is left out and empty ports are skipped. The first failure ends the loop, leaving
  // requests already added for lower ports in place.
  for (int port = 1; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, nModuleType);
    if (instance != 0 && !AddUnsolicitedRequests(instance)) return 0;
  }
  return 1;
}
