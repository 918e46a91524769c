// What the drive definition dialog does when its directed controls report a change and when the host reports an
// event, and the S3 safety options that follow the chosen major revision.
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "host/ModuleData.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

constexpr long kConfigWithoutSafetyCard = 115;
constexpr int kS3FamilyCode = 144, kFirstS3MajorRevision = 13, kFirstS3ControllerRevision = 30;

}  // namespace

// ---- director operations -------------------------------------------------------------------------------------------

HRESULT CBaseDriveModDefDlg::Notify(int) { return S_OK; }

HRESULT CBaseDriveModDefDlg::OnElecKeyingChange() {
  TRACE_DUMP(3, Tag(u"OnElecKeyingChange", 1), "Entered:");
  return S_OK;
}

HRESULT CBaseDriveModDefDlg::OnFieldChange(int) {
  ITypeDefinition* definition = GetTypeDefinition();
  LONG id = m_lConfigID;
  const HRESULT hr = definition != nullptr ? definition->get_ConfigID(&id) : E_POINTER;
  if (SUCCEEDED(hr)) m_lConfigID = id;
  return hr;
}

HRESULT CBaseDriveModDefDlg::OnMajorRevChange() {
  if (m_nCachedSchemaInstance == 0) return E_FAIL;
  const int previousMinor = m_nMinorRevision;
  AllowFieldGridEdits(CheckS3SafetyOptionsSupported());
  CheckSetupOptionsForS3Safety();
  m_bS3SafetyOptionsSupported = CheckS3SafetyOptionsSupported() != FALSE;
  BOOL changed = 0;
  if (!UpdateCacheForRevisionChange(&changed)) return E_FAIL;
  m_bRevisionChanged |= changed;
  // After the move: the module's card fits the cache tree only once it holds the module's revision again.
  RestoreSetupAfterS3Withdrawal();
  if (!changed) return S_OK;
  if (!LoadDeviceAttributes(drive_module::kModuleCache)) return E_FAIL;
  if (!UpdateMinorRevisionControl(m_nMajorRevision)) return S_OK;
  if (m_nMinorRevision != previousMinor) CommitMinorRevisionChoice();
  if (!(m_bUsesRatingCode ? LoadRatingCodeSelectionComboBox() : LoadConfigCodeSelectionComboBox())) return S_OK;
  UpdateExplanation();
  ITypeDefinition* definition = GetTypeDefinition();
  return definition != nullptr ? definition->put_ConfigID(m_lConfigID) : E_POINTER;
}

HRESULT CBaseDriveModDefDlg::OnMinorRevChange() {
  if (m_nCachedSchemaInstance == 0) return E_FAIL;
  if (m_bInMinorRevChange) return S_OK;
  m_bInMinorRevChange = 1;
  HRESULT hr = S_OK;
  BOOL changed = 0;
  if (!UpdateCacheForRevisionChange(&changed)) {
    hr = E_FAIL;
  } else if (changed) {
    if (!LoadDeviceAttributes(drive_module::kModuleCache)) {
      hr = E_FAIL;
    } else if (m_bUsesRatingCode ? LoadRatingCodeSelectionComboBox() : LoadConfigCodeSelectionComboBox()) {
      UpdateExplanation();
      ITypeDefinition* definition = GetTypeDefinition();
      hr = definition != nullptr ? definition->put_ConfigID(m_lConfigID) : E_POINTER;
    }
  }
  m_bInMinorRevChange = 0;
  return hr;
}

// ---- host events ---------------------------------------------------------------------------------------------------

void CBaseDriveModDefDlg::TraceSchemaInstance(const WCHAR* event) {
  TRACE_DUMP(3, Tag(event, 1), "m_nCachedSchemaInstance: %d", m_nCachedSchemaInstance);
}

STDMETHODIMP CBaseDriveModDefDlg::TessarStateChanged(LONG mode) {
  TraceSchemaInstance(u"TessarStateChanged");
  if ((mode & 1) == 0) return UpdateControls();
  const HRESULT hr = RefreshKeyingChoiceFromCache();
  if (SUCCEEDED(hr)) UpdateExplanation();
  return hr;
}

STDMETHODIMP CBaseDriveModDefDlg::ModuleStatusChanged() {
  TraceSchemaInstance(u"ModuleStatusChanged");
  return S_OK;
}

STDMETHODIMP CBaseDriveModDefDlg::Flush() {
  TraceSchemaInstance(u"Flush");
  return S_OK;
}

STDMETHODIMP CBaseDriveModDefDlg::DataChanged() {
  TraceSchemaInstance(u"DataChanged");
  return CModDefDlg::DataChanged();
}

STDMETHODIMP CBaseDriveModDefDlg::ModuleDefinitionChanged() {
  TraceSchemaInstance(u"ModuleDefinitionChanged");
  return E_FAIL;
}

STDMETHODIMP CBaseDriveModDefDlg::Reverted() {
  TraceSchemaInstance(u"Reverted");
  // The host has dropped the pending changes: a box the dialog has open asks about or reports on what is gone,
  // so it is closed unanswered; the dialog drops its own changes whatever fails on the way.
  CloseBoxesOnRevert();
  IModulePropertyCache* cache = GetIModulePropertyCache();
  const HRESULT reverted = cache != nullptr ? cache->Revert() : E_POINTER;
  const HRESULT refreshed = UpdateControls();
  ClearDirty();
  return FAILED(reverted) ? reverted : refreshed;
}

STDMETHODIMP CBaseDriveModDefDlg::DirtyStateChanged() {
  TraceSchemaInstance(u"DirtyStateChanged");
  return S_OK;
}

STDMETHODIMP CBaseDriveModDefDlg::ModuleDeleted() {
  TraceSchemaInstance(u"ModuleDeleted");
  return S_OK;
}

// ---- revision validity and S3 safety options -----------------------------------------------------------------------

BOOL CBaseDriveModDefDlg::IsNewRevisionValid(int major, int minor, BOOL* valid) {
  m_csErrorSource = u"CBaseDriveModDefDlg::IsNewRevisionValid()";
  if (valid != nullptr) *valid = 0;
  const int tree = m_nCachedSchemaInstance != 0 ? drive_module::kModuleCache : drive_module::kModuleWorking;
  LONG flag = 0;
  const HRESULT hr = m_spIDriveModule != nullptr ? m_spIDriveModule->GetModuleAttributeFlag(
                                                       tree, drive_module::kFlagNewRevisionValid, major, minor, &flag)
                                                 : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(u"IsNewRevisionValid", 1), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", tree,
               drive_module::kFlagNewRevisionValid, Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  if (valid != nullptr && flag == 1) *valid = 1;
  return 1;
}

BOOL CBaseDriveModDefDlg::CheckS3SafetyOptionsSupported() {
  int major = 0;
  if (!SelectedMajorRevision(&major) || major < kFirstS3MajorRevision) return FALSE;
  int isSafetyController = 0, controllerRevision = 0;
  if (!GetControllerSafetyInfo(&isSafetyController, &controllerRevision) ||
      controllerRevision < kFirstS3ControllerRevision || isSafetyController != 1)
    return FALSE;
  BOOL online = FALSE;
  if (!IsControllerOnline(&online)) {
    const CString operation = u"ERROR: Call to IsControllerOnline() failed.";
    TRACE_DUMP(1, Tag(u"CheckS3SafetyOptionsSupported", 1), "ERROR: Call to IsControllerOnline() failed.");
    ShowErrorExplanation(operation);
    return FALSE;
  }
  if (online) return FALSE;
  return m_nDeviceFamilyCode == kS3FamilyCode && (m_nDeviceConfigCode == 8 || m_nDeviceConfigCode == 12) ? TRUE
                                                                                                         : FALSE;
}

void CBaseDriveModDefDlg::CheckSetupOptionsForS3Safety() {
  if (!m_bS3SafetyOptionsSupported || CheckS3SafetyOptionsSupported()) return;
  int port = 0;
  if (m_spIDriveModule != nullptr)
    m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdFindSafetyCardPort, -1, -1, &port);
  const bool removed = port > 0 && TakeOutSafetyCard(port);
  if (port > 0 && !removed)
    TRACE_DUMP(1, Tag(u"CheckSetupOptionsForS3Safety", 1), "ERROR: Call to RemoveSafetyCard(%d, %d)",
               drive_module::kModuleCache, port);
  // What the user had before the first withdrawal of this opening is what a revision offering the options
  // again puts back; a later withdrawal finds the format without the card already set.
  if (!m_s3Withdrawal)
    m_s3Withdrawal = S3Withdrawal{m_lConfigID, removed};
  else
    m_s3Withdrawal->cardRemoved = m_s3Withdrawal->cardRemoved || removed;
  SetS3ConfigID(kConfigWithoutSafetyCard);
}

void CBaseDriveModDefDlg::RestoreSetupAfterS3Withdrawal() {
  if (!m_s3Withdrawal || !m_bS3SafetyOptionsSupported) return;
  // The format with the card holds only with the card the module holds: while it cannot come back (another
  // drive revision than the module's, or a failed copy) the format without it stays, and a later choice of the
  // module's revision tries again. Where no card was taken out, the module's format alone comes back.
  if (m_s3Withdrawal->cardRemoved && PutBackSafetyCard() <= 0) return;
  const long configId = m_s3Withdrawal->configId;
  m_s3Withdrawal.reset();
  SetS3ConfigID(configId);
}

void CBaseDriveModDefDlg::SetS3ConfigID(long configId) {
  m_lConfigID = configId;
  if (ITypeDefinition* definition = GetTypeDefinition()) definition->put_ConfigID(m_lConfigID);
  UpdateFieldGridCells();
}
