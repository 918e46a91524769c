// The safety card in a port of the drive in the cache tree the dialog edits: taken out through the port
// validation, and the card the module holds put back as the module holds it when a choice that took it out is
// taken back in the same opening.
#include "ModDefCore/WindowHandleValue.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

}  // namespace

BOOL CBaseDriveModDefDlg::RemoveSafetyCard(int port) {
  constexpr const WCHAR* kMethod = u"RemoveSafetyCard";
  int host = 0;
  HRESULT hr = m_spIDriveModule != nullptr
                   ? m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache,
                                                          drive_module::kAttrDriveSchemaInstance, 0, &host)
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to RemoveSafetyCard(%d, %d): %08X", drive_module::kModuleCache, port,
               Hex(hr));
    return FALSE;
  }
  m_spIDriveModule->UpdateDBMgrFromConnectedPort(drive_module::kModuleCache);
  CComBSTR displaced;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXPortValidation != nullptr ? m_pIQXPortValidation->DeleteDeviceFromPort(
                                                 host, CComBSTR(u""), port, WindowHandleValue(m_hWnd), &displaced)
                                           : E_POINTER;
  });
  // Only an answer of the server says what was displaced: a failed query is no "nothing displaced".
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to DeleteDeviceFromPort(%d, %d): %08X", host, port, Hex(hr));
    return FALSE;
  }
  if (displaced.Length() == 0) return TRUE;
  hr = m_spIDriveModule->UpdateDatalinksForPortDisplace(drive_module::kModuleCache, displaced);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: calling UpdateDatalinksForPortDisplace: %08X ", Hex(hr));
    return FALSE;
  }
  int result = 0;
  hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdSetModified, 1, 0, &result);
  if (FAILED(hr))
    TRACE_DUMP(1, Tag(kMethod, 4), "ERROR: calling DoCommand(%d): %08X", drive_module::kCmdSetModified, Hex(hr));
  hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdResyncPortSchemas, 0, 0, &result);
  if (FAILED(hr))
    TRACE_DUMP(1, Tag(kMethod, 5), "ERROR: calling DoCommand(%d): %08X", drive_module::kCmdResyncPortSchemas, Hex(hr));
  return TRUE;
}

bool CBaseDriveModDefDlg::RemovesModuleSafetyCard() {
  // Only the links-and-card format holds a card in a port of the drive.
  if (m_spIDriveModule == nullptr || m_lOriginalConfigID != device_codes::kFormatLinksAndCard) return false;
  int held = 0, kept = 0;
  return SUCCEEDED(m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdFindSafetyCardPort, 0,
                                               0, &held)) &&
         held > 0 &&
         SUCCEEDED(m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdFindSafetyCardPort, 0, 0,
                                               &kept)) &&
         kept <= 0;
}

int CBaseDriveModDefDlg::PutBackModuleSafetyCard() {
  constexpr const WCHAR* kMethod = u"PutBackModuleSafetyCard";
  if (m_spIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr || m_nCachedSchemaInstance <= 0) return 0;
  int port = 0, taken = 0;
  CComBSTR definition;
  if (FAILED(m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdFindSafetyCardPort, 0, 0,
                                         &port)) ||
      port <= 0 ||
      FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance,
                                                  port, &taken)) ||
      taken != 0 ||
      FAILED(m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, port,
                                                    drive_module::kPortTextDefinition, &definition)) ||
      definition.Length() == 0)
    return 0;
  // The card fits the drive revision it was made for: after a revision change of the drive in this opening the
  // ports follow the new revision, and the module's card has no place there.
  for (int attribute : {drive_module::kAttrMajorRevision, drive_module::kAttrMinorRevision}) {
    int working = 0, cache = 0;
    if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, attribute, 0, &working)) ||
        FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, attribute, 0, &cache)) ||
        working != cache)
      return 0;
  }
  LONG copy = 0, value = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, definition, CComBSTR(u""), 0,
                                                                m_nCachedSchemaInstance, &copy, &value);
  if (FAILED(hr) || copy <= 0) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to CreateSchemaInstanceV2: %08X", Hex(hr));
    return 0;
  }
  hr = m_pIQXDriveSchemaManager->AddAdapterPort(m_nCachedSchemaInstance, port, copy, &value);
  if (SUCCEEDED(hr)) {
    RefreshPortSchemaList(m_nCachedSchemaInstance);
    // The card's values, help data, configuration-change record and safety password, from the module's card.
    int copied = 0;
    hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdCopyConfigObject,
                                     drive_module::kModuleWorking, port, &copied);
    if (SUCCEEDED(hr)) {
      for (int text : {drive_module::kPortTextName, drive_module::kPortTextDescription}) {
        CComBSTR own;
        if (SUCCEEDED(m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, port, text, &own)))
          m_spIDriveModule->SetPortTextAttribute(drive_module::kModuleCache, port, text, own);
      }
      return port;
    }
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kCmdCopyConfigObject, Hex(hr));
    m_pIQXDriveSchemaManager->RemoveAdapterPort(m_nCachedSchemaInstance, port);
  } else {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to AddAdapterPort: %08X", Hex(hr));
  }
  // A copy without the card's values is no card of the module's: it goes.
  LONG status = 0;
  m_pIQXDriveSchemaManager->SetGenericData(copy, drivedb_codes::kGenericDeleteInstance, CComBSTR(u""), 0, &status);
  RefreshPortSchemaList(m_nCachedSchemaInstance);
  return 0;
}

int CBaseDriveModDefDlg::RefreshPortSchemaList(int cachedSchemaInstance) {
  constexpr const WCHAR* kMethod = u"RefreshPortSchemaList";
  if (m_spIDriveModule == nullptr) return 0;
  int value = 0;
  HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdSetModified, 1, 0, &value);
  if (FAILED(hr))
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kCmdSetModified, Hex(hr));
  hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdUpdatePortSchemaList,
                                   cachedSchemaInstance, 0, &value);
  if (FAILED(hr))
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kCmdUpdatePortSchemaList, Hex(hr));
  return SUCCEEDED(hr) ? 1 : 0;
}
