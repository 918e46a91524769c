// IDriveModule::DoCommand: the general entry through which the other plug-ins tell the drive model to do what
// has no method of its own. Most codes are one model operation; the few that are more live in
// ModuleCommandSteps.cpp. *pnReturnValue is 0 before anything else runs, for every code.
#include <cstdint>

#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/ModuleCommands.h"

namespace {

// Model operations report success as a nonzero int, so 0 becomes E_FAIL and anything else,
// negative numbers included, becomes S_OK. An HRESULT must not be passed through here: S_OK is 0
// and would come out as E_FAIL. That is why the cases whose call already yields an HRESULT return
// it directly or test it with SUCCEEDED.
HRESULT CommandResult(int modelResult) { return modelResult ? S_OK : E_FAIL; }

// The command carries a window handle in an int. Windows keeps only 32 significant bits in a
// handle, so widening through intptr_t, which extends the sign, gives the full handle back in a
// 64-bit process too.
HWND WindowFromCommandData(int nData) { return reinterpret_cast<HWND>(static_cast<intptr_t>(nData)); }

}  // namespace

// The outcome reaches the caller in one of three ways, and a new case has to pick one.
// CommandResult turns the model's success into S_OK or E_FAIL; a step with its own HRESULT hands
// that on; and the cases that store the model's answer in *pnReturnValue return S_OK whatever the
// answer is, so there the caller has to read the value to learn of a failure.
STDMETHODIMP CDriveModuleMdlExt::DoCommand(int nModuleType, int nCommand, int nData1, int nData2,
                                          int* pnReturnValue) {
  // Has to come before any other work: it makes this DLL's MFC module state current until the
  // method returns, so that resources and windows used further down are looked up here and not in
  // the host.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(3, u"  --CDriveModuleMdlExt::DoCommand 00",
             "Entered DoCommand(nModuleType: %d, nCommand: %d, nData1: %d, nData2: %d", nModuleType, nCommand, nData1,
             nData2);
  // Refused for every code, also for those that give no value back, so the cases below can write
  // through the pointer or pass it on without a test of their own.
  if (pnReturnValue == nullptr) return E_POINTER;
  *pnReturnValue = 0;
  CDriveInterface& model = m_DriveInterface;
  // Where a case uses it as a tree selector it is compared with kTreeWorking or kTreeCache. Most
  // cases hand it to the model unchecked; only a few near the end test it first.
  const int t = nModuleType;
  switch (nCommand) {
    case MODULE_COMMAND_CLEAR_MODIFIED: model.ClearModified(t); return S_OK;
    case MODULE_COMMAND_COMMIT: return CommandResult(model.CommitModel(0));
    case MODULE_COMMAND_CLONE_OBJECT_TREE: return CommandResult(model.CloneObjectTree(pnReturnValue, 1));
    case MODULE_COMMAND_UPDATE_WORKING_FROM_CACHE: {
      // Both ratings are read before the update, because the comparison needs the working tree's
      // rating as it was. With working 5, cache 7 and nData2 equal to 1, the embedded Ethernet
      // configuration is updated afterwards; with 7 in both trees, or another nData2, it is not.
      // Read after the update, the difference could already be gone.
      const int workingRating = model.GetDeviceRatingCode(kTreeWorking, 0);
      const int cacheRating = model.GetDeviceRatingCode(kTreeCache, 0);
      // A failed update ends the command here, so the configuration is not adjusted to a cache
      // that was not taken over.
      if (!model.UpdateWorkingFromCache(nData1)) return E_FAIL;
      if (nData2 == 1 && workingRating != cacheRating) UpdateConfigForEmbeddedEthernet();
      return S_OK;
    }
    case MODULE_COMMAND_DELETE_CACHE_TREE: return CommandResult(model.DeleteCacheObjectTree());
    case MODULE_COMMAND_GET_VALID_CONFIG_CODE:
      // The caller sends only two numbers; the brand, language and family that narrow the lookup
      // come from the device at port 0 of the tree t.
      return CommandResult(model.GetValidConfigCode(model.GetDeviceBrandCode(t, 0), model.GetDeviceLanguageCode(t, 0),
                                                    model.GetDeviceFamilyCode(t, 0), nData1, nData2, pnReturnValue,
                                                    0));
    case MODULE_COMMAND_SET_ONLINE: return CommandResult(model.SetOnlineStatus(nData1, nData2));
    case MODULE_COMMAND_COPY_PORT_CONFIG_DATA: return CommandResult(model.CopyPortConfigData(nData1, t, nData2));
    case MODULE_COMMAND_DELETE_ONLINE_TREE: return CommandResult(model.DeleteOnlineObjectTree());
    case MODULE_COMMAND_SET_MODIFIED: model.SetModified(nData1, t); return S_OK;
    case MODULE_COMMAND_SET_HOST_CONFIG_CHANGED: model.SetHostConfigChanged(nData1, nData2, t); return S_OK;
    case MODULE_COMMAND_SET_TYPE_DEFINITION_DIRTY: model.SetTypeDefinitionDirty(nData1); return S_OK;
    case MODULE_COMMAND_REVISION_DIRTY: model.SetRevisionDirty(nData1); return S_OK;
    case MODULE_COMMAND_IO_CONFIG_DIRTY: model.SetIOConfigDirty(nData1); return S_OK;
    case MODULE_COMMAND_RATING_DIRTY: model.SetRatingDirty(nData1); return S_OK;
    case MODULE_COMMAND_SET_FLAG_154: model.SetAxisAssignmentDirty(nData1); return S_OK;
    case MODULE_COMMAND_SET_FLAG_118: model.m_nComparisonState = nData1; return S_OK;
    case MODULE_COMMAND_SET_FLAG_124: model.m_bParametersStale = nData1; return S_OK;
    case MODULE_COMMAND_SET_HOST_FLAG_119: model.SetHostFlag119(nData1, nData2, t); return S_OK;
    case MODULE_COMMAND_COMMIT_IMMEDIATE: return CommandResult(model.CommitModelImmediate());
    case MODULE_COMMAND_FORCE_TYPE_REDEFINITION: return CommandResult(ForceTypeRedefinition(nData1));
    case MODULE_COMMAND_SYNC_HOST_ADDRESS: {
      int changed = 0;
      model.SyncHostAddressToDrive(&changed);
      // The commit depends on the sync having changed something. With nothing changed the command
      // succeeds without a commit; with a change, a failed commit is reported as E_FAIL.
      if (changed && !model.CommitModel(0)) return E_FAIL;
      return S_OK;
    }
    case MODULE_COMMAND_SET_COMM_MODULE_CONFIG_CHANGED:
      model.SetCommModuleConfigChanged(nData1, nData2, t);
      return S_OK;
    case MODULE_COMMAND_SET_PARENT_WINDOW: return CommandResult(model.SetParentWindow(WindowFromCommandData(nData1)));
    case MODULE_COMMAND_SET_STORED_OPTION:
      // A nonzero nData2 lets only the value 1 through: (1, 1) and (0, 0) are stored, while (0, 1)
      // fails before the option is touched.
      if (nData1 != 1 && nData2 != 0) return E_FAIL;
      model.SetStoredOption(nData1);
      return S_OK;
    case MODULE_COMMAND_GET_STORED_OPTION: model.GetStoredOption(pnReturnValue); return S_OK;
    case MODULE_COMMAND_GET_LOCALE: model.GetLocale(pnReturnValue); return S_OK;
    case MODULE_COMMAND_DELETE_ENGLISH_CACHE_TREE: return CommandResult(model.DeleteEnglishCacheObjectTree());
    case MODULE_COMMAND_SET_PROMPT_IMPORT:
      model.SetPromptImport(nData1);
      // Saved right after the change, so that the extended properties are written with the new
      // value already in the model.
      model.SaveNonDeviceDataToExtendedProperties(1);
      return S_OK;
    case MODULE_COMMAND_TAKE_PROMPT_IMPORT:
      *pnReturnValue = model.GetPromptImport();
      // A set flag is reported only while m_nPreInitValue is nonzero, and this case then leaves it
      // set. With flag 1 and m_nPreInitValue 0, the flag is cleared, the cleared state is saved
      // and the caller gets 0.
      if (*pnReturnValue == 1 && model.m_nPreInitValue == 0) {
        model.SetPromptImport(0);
        model.SaveNonDeviceDataToExtendedProperties(1);
        *pnReturnValue = 0;
      }
      return S_OK;
    case MODULE_COMMAND_GET_HOST_PROJECT_VERSION: *pnReturnValue = model.GetHostProjectVersion(); return S_OK;
    case MODULE_COMMAND_SYNC_TYPE_DEFINITION_REVISION: return SyncTypeDefinitionRevision();
    case MODULE_COMMAND_GET_VALID_RATING_CODE:
      // Same pattern as the configuration lookup, one level deeper: the configuration code of port
      // 0 is part of the key as well.
      return CommandResult(model.GetValidRatingCode(model.GetDeviceBrandCode(t, 0), model.GetDeviceLanguageCode(t, 0),
                                                    model.GetDeviceFamilyCode(t, 0), model.GetDeviceConfigCode(t, 0),
                                                    nData1, nData2, pnReturnValue, 0));
    case MODULE_COMMAND_REFRESH_PORT_SCHEMAS: *pnReturnValue = model.RefreshPortSchemaInstances(1); return S_OK;
    case MODULE_COMMAND_SAVE_DEVICE_DATA: {
      // Needed for the call only; the caller learns the model's result through *pnReturnValue, not
      // whether anything changed.
      int changed = 0;
      *pnReturnValue = model.SaveDeviceDataToExtendedProperties(&changed, nData1, nData2);
      return S_OK;
    }
    case MODULE_COMMAND_UPDATE_ENGLISH_MODEL_DEF: return CommandResult(model.UpdateEnglishModelDefFromModel(t));
    // The reset is a write of a default-constructed CcvInfo to port nData1 of the tree t.
    case MODULE_COMMAND_RESET_PORT_CCV_INFO: return CommandResult(model.SetPortCcvInfo(nData1, CcvInfo(), t));
    case MODULE_COMMAND_UPLOAD_PORT_CCV: return CommandResult(model.UploadCcvInfoToPort(nData1, t, nData2));
    // Incremented before it is handed out, so a counter standing at 4 gives 5, then 6. The counter
    // belongs to this extension object and not to the model.
    case MODULE_COMMAND_NEXT_SEQUENCE: *pnReturnValue = ++m_nSequenceNumber; return S_OK;
    case MODULE_COMMAND_SYNC_CACHED_PORTS: return CommandResult(model.SyncCachedPorts(nData1));
    case MODULE_COMMAND_CREATE_NECESSARY_DATABASES: return CommandResult(model.CreateNecessaryDatabases(pnReturnValue));
    case MODULE_COMMAND_UPDATE_USER_TEXT_FROM_NAME: return CommandResult(model.UpdateUserTextFromName());
    case MODULE_COMMAND_UPDATE_TREE_FROM_DEVICE_DEFINITIONS:
      return CommandResult(model.UpdateTreeFromDeviceDefinitions(t, pnReturnValue, 0));
    case MODULE_COMMAND_ACCEPT_CACHED_MODULE_TEXT: return CommandResult(model.AcceptCachedModuleText());
    case MODULE_COMMAND_DELETE_FAILED_PERIPHERAL: return DeleteFailedPeripheral(t, pnReturnValue);
    case MODULE_COMMAND_RESET_FAILED_PORT_REVISION: return ResetFailedPortRevision(t, pnReturnValue);
    case MODULE_COMMAND_UPDATE_COMM_FORMAT: return UpdateCommFormat(t);
    case MODULE_COMMAND_UPLOAD_PORT_CCV_TO_MODEL: return CommandResult(model.UploadCcvInfoForSchemaInstance(nData1));
    case MODULE_COMMAND_REVALIDATE_PORTS: return CommandResult(model.ValidatePortsAndRefresh(t));
    case MODULE_COMMAND_CHANGE_REVISION_CONFIG_LANGUAGE:
      return CommandResult(model.RecreatePortSchemaInstance(nData1, t, pnReturnValue));
    // ResetModel yields an HRESULT, so it is tested with SUCCEEDED; its particular failure code is
    // folded into E_FAIL.
    case MODULE_COMMAND_RESET_MODEL: return SUCCEEDED(model.ResetModel()) ? S_OK : E_FAIL;
    case MODULE_COMMAND_RECONNECT_DRIVE_DATABASE: return CommandResult(model.RecreateDriveDBInterfaces());
    case MODULE_COMMAND_SAVE_CONFIG_SCRIPT: return SaveConfigScript(nData1);
    case MODULE_COMMAND_GET_DEFAULT_CONFIG_AND_RATING: {
      // The codes it finds are not the caller's business here: only whether the database has the revision.
      int configCode = 0;
      int ratingCode = 0;
      return CommandResult(model.GetDefaultDriveConfigAndRatingForNewRevision(
          nData1, nData2, model.GetDeviceBrandCode(t, 0), model.GetDeviceLanguageCode(t, 0),
          model.GetDeviceFamilyCode(t, 0), &configCode, &ratingCode));
    }
    case MODULE_COMMAND_SAVE_WITH_COMPOSITE_COMMIT: {
      // The flag may be 0 on entry, as it is during an import, so the earlier value is put back
      // and not a fixed one. A return added between the two assignments would leave composite
      // commits allowed.
      const int allowed = model.m_bAllowCompositeModuleCommit;
      model.m_bAllowCompositeModuleCommit = 1;
      *pnReturnValue = model.SaveAllDataToExtendedProperties(nData2);
      model.m_bAllowCompositeModuleCommit = allowed;
      return S_OK;
    }
    case MODULE_COMMAND_UPDATE_WORKING_FROM_ONLINE: return CommandResult(model.UpdateWorkingDataFromOnlineData(nData1));
    case MODULE_COMMAND_UPDATE_ONLINE_PORT_SCHEMA_LIST:
      return CommandResult(model.UpdatePortSchemaList(model.GetHostSchemaInstance(kTreeOnline), 1, 1));
    case MODULE_COMMAND_CREATE_TREE_FROM_PROPERTIES:
      // Sent after the tree was rebuilt from the device definitions of a project with automatic device
      // configuration: the ports' stored data go back into that tree, which is neither rebuilt nor replaced.
      return CommandResult(model.CreateObjectTreeFromExtendedPropertiesADC());
    case MODULE_COMMAND_FIND_FAMILY_160_PORT: *pnReturnValue = model.FindFamily160Config66Port(t); return S_OK;
    case MODULE_COMMAND_ADD_SAFETY_CARD: *pnReturnValue = model.AddSafetyCard(t, nData1); return S_OK;
    case MODULE_COMMAND_REFRESH_PORT_SCHEMAS_FROM_COMM_PORT:
      *pnReturnValue = model.ResyncPortSchemaInstances(t);
      return S_OK;
    case MODULE_COMMAND_GET_CONFIG_ID: *pnReturnValue = static_cast<int>(GetConfigId()); return S_OK;
    case MODULE_COMMAND_GET_SAFETY_CARD_PORT: *pnReturnValue = GetSafetyCardPort(); return S_OK;
    case MODULE_COMMAND_UPDATE_PORT_SCHEMA_LIST: *pnReturnValue = model.UpdatePortSchemaList(nData1, 0, t); return S_OK;
    case MODULE_COMMAND_GET_DEFAULT_MAJOR_REVISION:
    case MODULE_COMMAND_MINOR: {
      int major = 0;
      int minor = 0;
      // Both codes share one lookup and differ only in the half they return: for revision 4.002
      // that is 4 or 2. When the lookup fails the command still returns S_OK and the value stays
      // 0.
      if (model.GetDefaultRevision(1, &major, &minor, 0, 0, 0, -1, CString()))
        *pnReturnValue = nCommand == MODULE_COMMAND_MINOR ? minor : major;
      return S_OK;
    }
    case MODULE_COMMAND_UPDATE_SAFETY_INTERFACE: return model.UpdateSafetyInterface();
    case MODULE_COMMAND_ADD_NEW_DEVICE: *pnReturnValue = model.AddNewDevice(t, nData1, nData2); return S_OK;
    case MODULE_COMMAND_DELETE_DEVICE: return DeleteDeviceAndRepairDatalinks(t, nData1, nData2, pnReturnValue);
    case MODULE_COMMAND_CHECK_PORT_VALIDATION: *pnReturnValue = model.CheckPortValidation(t); return S_OK;
    case MODULE_COMMAND_176: *pnReturnValue = model.QueryDeviceDeletion(t, nData1, nData2); return S_OK;
    case MODULE_COMMAND_IS_SAFETY_LOCKED: *pnReturnValue = model.IsSafetyLocked(); return S_OK;
    case MODULE_COMMAND_IS_EMBEDDED_CONFIG: *pnReturnValue = model.IsEmbeddedConfigId(); return S_OK;
    case MODULE_COMMAND_CREATE_DATABASE:
      *pnReturnValue = model.CreateDatabase(WindowFromCommandData(nData1));
      return S_OK;
    case MODULE_COMMAND_HOLD_PORT_CHILD_MODULE:
      // The tree is tested first, so for any other tree the model is not called and the result is
      // E_FAIL, unlike the two cases below, which answer a wrong tree with E_INVALIDARG.
      return CommandResult(t == kTreeWorking && model.HoldPortChildModule(nData1, nData2, pnReturnValue));
    case MODULE_COMMAND_RECORD_CACHE_PORT_ORIGIN:
      // Both numbers must be ports from 0 to kModelPortCount - 1, and only the cache tree is
      // accepted; nothing is recorded otherwise.
      if (t != kTreeCache || nData1 < 0 || nData1 >= kModelPortCount || nData2 < 0 || nData2 >= kModelPortCount)
        return E_INVALIDARG;
      model.RecordCachePortOrigin(nData1, nData2);
      return S_OK;
    case MODULE_COMMAND_LOAD_NOT_LOADED_PORT_DATA:
      if (t != kTreeWorking) return E_INVALIDARG;
      *pnReturnValue = model.LoadNotLoadedPortDataAgain();
      return S_OK;
    default: return E_FAIL;  // not assigned
  }
}
