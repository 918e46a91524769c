// The synchronisation procedures: the full, partial, multi-drive and embedded-controller synchronisations.

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"
#include "sync/SyncPortNames.h"
#include "sync/SyncToDriveButton.h"
#include "sync/SyncToDriveTrace.h"

namespace {

// The procedures below answer 1 for success and 0 for failure, and most failures first leave one
// of these text ids behind through SetFailureMessage. A path that returns 0 without setting a
// message gets the default text from SyncAndReport, so a new failure path needs an id of its own
// if the user is to learn the particular cause.
constexpr UINT kProcBrandDiffers = 8000, kProcFamilyDiffers = 8001, kProcConfigDiffers = 8002;
constexpr UINT kProcCacheUnreadable = 8003, kProcCacheNotBuilt = 8005, kProcOnlineFailed = 8006;
constexpr UINT kProcDatalinksFailed = 8007, kProcCommModuleNotPlaced = 8010;
constexpr UINT kProcRefusedText = 171, kProcCaption = 158;
// Cache creation reports through two channels, an HRESULT and a status. A succeeded HRESULT alone
// does not prove that a cache exists where the caller also compares the status with this value.
constexpr int kProcCacheCreated = 200;
constexpr LONG kProcUploadKind = 5;
// These are bits of one reply word and are tested with a mask, not for equality. A reply of 0x12
// carries both 0x10 and 0x2, so it counts as failed, while 0x10 alone does not.
constexpr LONG kProcReplyCancelled = 0x10, kProcReplyFailed = 0x2, kProcReplyAborted = 0x400000;
constexpr LONG kProcFennickDriveData = 3011, kProcFennickCacheData = 3012;
// On a multi-drive the online host is the adapter and the drive sits on this port below it. The
// same port number is used for the online lookup and for the project's attributes, so both sides
// of the comparison describe the same device.
constexpr int kProcMultiDrivePort = 5, kProcMultiDriveBrand = 1;

}  // namespace

// Rebuilds the cache and fills it from the drive: connect the cache host, refresh it into a new
// host, upload the values, take the new host over, read the configuration-change values,
// disconnect, then put the project's port names and datalinks back. Early failures return at once.
// From the uploads on, a failure may only set m_csFailureMessage, which the later loops and the
// final return test, so that message must be empty on entry; OnClicked clears it.
int CSyncToDriveButton::FullSync() {
  constexpr const WCHAR* kMethod = u"FullSync";
  // The datalinks are saved before the cache is rebuilt, because RestoreDatalinks at the end has
  // to bring back what the project held before the drive's values arrived.
  if (m_bKeepProjectDatalinks && !SaveDatalinks()) return 0;
  LONG flag = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking,
                                                        drive_module::kFlagPortRatingCoded, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "Unable to GetModuleAttribute SupportsRatingTable");
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  m_bSupportsRatingTable = flag;
  // MultiDriveSync has already loaded the online tree, checked the databases, read the port texts
  // and created the cache when it calls here. Repeating these steps would replace the cache host
  // it has just set to the adapter.
  if (!m_bIsMultiDrive) {
    if (!LoadOnlineTree(m_csSollenthPath, 0)) {
      if (m_bOnlineDeviceRefused) ShowWarning(LoadResourceText(kProcRefusedText), LoadResourceText(kProcCaption));
      SetFailureMessage(kProcOnlineFailed);
      return 0;
    }
    if (!CheckDatabases(kMethod)) return 0;
    // This has to run before BuildCache, since the texts are read from the cache that is about to
    // be replaced. They are used again only near the end, by KeepProjectPortNames.
    if (!ReadShownPortTexts(kMethod)) return 0;
    int status = 0;
    if (FAILED(BuildCache(&status)) || status != kProcCacheCreated) {
      SetFailureMessage(kProcCacheNotBuilt);
      return 0;
    }
  }
  if (!IdentifyOnlineCommModule(kMethod)) return 0;
  int port = 0, family = 0, configuration = 0;
  // The project's port, family and configuration are read now and handed to TakeOverNewHost after
  // the uploads.
  if (!ReadProjectCommModule(kMethod, &port, &family, &configuration)) return 0;

  CComBSTR path(m_csSollenthPath.GetString());
  CComBSTR none(u"");
  LONG wasConnected = 0;
  // From here on the cache host is bound to the drive, so a return added below has to disconnect
  // first, as the existing ones do.
  hr = m_pIQXDriveSchemaManager->Connect(m_nCacheHost, path, none, &wasConnected);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to Connect(%d, %d): %08X", m_nCacheHost,
               static_cast<int>(wasConnected), sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  LONG newHost = 0;
  {
    // The inner braces end the bracket's lifetime right after the refresh, so the failure handling
    // below runs outside the long operation.
    LongCOMOperationScope bracket(m_pLongOperation);
    hr = m_pIQXDriveSchemaManager->RefreshNodeData(m_nCacheHost, WindowHandle(), &newHost, nullptr);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to RefreshNodeData(%d): %08X", m_nCacheHost,
               sync_trace::Hex(hr));
    // The cache host stays bound to the drive otherwise.
    m_pIQXDriveSchemaManager->Disconnect(m_nCacheHost, nullptr);
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  // The check needs the refreshed host, because only that one reflects the connected drive. It
  // stands before the uploads so that an unsuitable card ends the run before any values are
  // transferred. The disconnect names newHost, not m_nCacheHost, since the refresh succeeded.
  if (!SafetyCardFitsFormat(kMethod, static_cast<int>(newHost))) {
    m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
    return 0;
  }

  // The drive's values: the host, then each port device unless the latest upload took the ports too.
  const LONG uploadFlags = UploadFlags();
  // The reply lives outside the lambda because the port loop reads the answer of the latest
  // upload. The lambda clears it before each call, so an old bit cannot be mistaken for a new
  // answer.
  LONG reply = 0;
  auto upload = [&](int si) {
    BSTR text = nullptr;
    reply = 0;
    const HRESULT result = m_pIQXDriveSchemaManager->ClientControlledUpload(si, uploadFlags, kProcUploadKind,
                                                                            WindowHandle(), &reply, &text);
    // The text is freed on success and failure alike. SysFreeString accepts null, so a call that
    // hands back no text needs no special case.
    SysFreeString(text);
    // Either a failed HRESULT or one of the two failure bits sets the message. Bit 0x10 is left
    // out on purpose of this mask: a reply of 0x10 gives 0 here, so the run goes on without a
    // failure.
    if (FAILED(result) || (reply & (kProcReplyFailed | kProcReplyAborted)) != 0) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to ClientControlledUpload(%d): %08X Reply: %08X", si,
                 sync_trace::Hex(result), static_cast<unsigned>(reply));
      SetFailureMessage(kProcOnlineFailed);
    }
  };
  upload(static_cast<int>(newHost));
  // Ports 1 to 14 are tried in order, and the loop ends as soon as a message is set. If the host
  // upload has failed, the loop body never runs.
  for (int at = 1; at <= 14 && m_csFailureMessage.IsEmpty(); ++at) {
    LONG si = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(newHost, at, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X",
                 static_cast<int>(newHost), at, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      break;
    }
    // An instance of 0 means there is nothing to upload at that port. Once a reply carries 0x10,
    // no later upload runs, so the reply keeps that bit for the remaining ports: with 0x10 from
    // the host, none of the 14 ports is uploaded.
    if (si > 0 && (reply & kProcReplyCancelled) == 0) upload(static_cast<int>(si));
  }

  // A failed upload does not return before this point. The takeover and the disconnect of the host
  // still run, and the stored message turns the final result into 0.
  if (!TakeOverNewHost(kMethod, static_cast<int>(newHost), port, family, configuration)) {
    // The new host stays bound to the drive otherwise.
    m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
    return 0;
  }

  // The configuration-change values of the host and its ports.
  auto uploadCcv = [&](int si, int at) {
    // The command demands an output argument, but its value carries nothing this procedure uses;
    // success is judged by the HRESULT alone.
    int ignored = 0;
    const HRESULT result =
        m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdReadCcvFromDrive, si, at, &ignored);
    if (FAILED(result)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 11), "ERROR: Call to _MODULE_COMMAND_SAVE_PORT_CCV: %08X",
                 sync_trace::Hex(result));
      SetFailureMessage(kProcOnlineFailed);
    }
  };
  // The host is passed as port 0 and its devices follow as ports 1 to 14. Both are now looked up
  // through m_nCacheHost, so this part depends on TakeOverNewHost having succeeded.
  if (m_csFailureMessage.IsEmpty()) uploadCcv(m_nCacheHost, 0);
  for (int at = 1; at <= 14 && m_csFailureMessage.IsEmpty(); ++at) {
    LONG si = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheHost, at, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 11), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", m_nCacheHost,
                 at, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      break;
    }
    if (si > 0) uploadCcv(static_cast<int>(si), at);
  }

  // The disconnect waits until the configuration-change values have been read, as that command
  // still needs the drive. It runs even when a message is already set, so the host is released
  // after a failed upload too.
  hr = m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 12), "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(newHost),
               sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
  }
  for (int at = 1; at <= 14 && m_csFailureMessage.IsEmpty(); ++at) {
    LONG si = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheHost, at, &si);
    // The HRESULT of the port lookup is reused for the disconnect, so the single check below
    // covers both calls. An empty port leaves it succeeded and is passed over.
    if (SUCCEEDED(hr) && si > 0) hr = m_pIQXDriveSchemaManager->Disconnect(si, nullptr);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 12), "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(si),
                 sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
    }
  }
  // The emptiness test comes first, so the names are written only into a cache whose uploads and
  // disconnects all succeeded.
  if (m_csFailureMessage.IsEmpty() &&
      !sync_port_names::KeepProjectPortNames(
          *m_spIDriveModule, m_shownPortTexts, [this](int si) { return GetFamilyCode(si); },
          [this](int si) { return GetConfigCode(si); }, kMethod)) {
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  if (m_bKeepProjectDatalinks && !RestoreDatalinks()) return 0;
  // Failures collected since the uploads surface here: a set message gives 0 even though the
  // function ran to its end.
  return m_csFailureMessage.IsEmpty() ? 1 : 0;
}

// The rebuilt cache starts from the project's texts: what the user typed in this opening lives in the cache
// being replaced, and is read first so that the synchronisation keeps it.
BOOL CSyncToDriveButton::ReadShownPortTexts(const WCHAR* method) {
  // The family and configuration lookups are members of this class, so they are passed to the free
  // function as lambdas. On failure the message is already set, and callers simply return 0.
  if (sync_port_names::ReadShownPortTexts(
          *m_spIDriveModule, [this](int si) { return GetFamilyCode(si); }, [this](int si) { return GetConfigCode(si); },
          &m_shownPortTexts))
    return TRUE;
  TRACE_DUMP(1, sync_trace::Tag(method, 23), "ERROR: the port texts the dialog shows cannot be read");
  SetFailureMessage(kProcCacheUnreadable);
  return FALSE;
}

// Matches the cache to the online device's identity and revision without uploading the drive's
// parameter values. It loads the online tree, compares brand and family, then builds a cache if
// there is none or moves the existing one to the device's revision, and last deals with the
// datalinks. FennickSync also uses it as its first stage and relies on m_nOnlineHost and
// m_nCacheHost being set afterwards.
int CSyncToDriveButton::PartialSync() {
  constexpr const WCHAR* kMethod = u"PartialSync";
  // Loading may succeed and still leave no usable host, so an instance below 1 counts as a failure
  // as well. A refused device gets its own warning on top of the failure message that is reported
  // later.
  if (!LoadOnlineTree(m_csSollenthPath, 0) || m_nOnlineHost < 1) {
    if (m_bOnlineDeviceRefused) ShowWarning(LoadResourceText(kProcRefusedText), LoadResourceText(kProcCaption));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  if (!IdentifyOnlineCommModule(kMethod)) return 0;
  LONG flag = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleCache,
                                                        drive_module::kFlagUsesConnectedCommModule, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "Unable to get Is-MultiDrive.");
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagPortRatingCoded, 0, 0,
                                                &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "Unable to GetModuleAttribute SupportsRatingTable");
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  m_bSupportsRatingTable = flag;
  if (!CheckDatabases(kMethod)) return 0;
  if (!SafetyCardFitsFormat(kMethod, m_nOnlineHost)) return 0;

  const int onlineBrand = GetBrandCode(m_nOnlineHost), onlineFamily = GetFamilyCode(m_nOnlineHost);
  // Without a cache there is nothing to compare on the cache side, so the project's brand and
  // family come from the working module instead. The comparisons come before BuildCache so that a
  // mismatch does not create a cache.
  if (m_nCacheHost < 1) {
    int brand = 0, family = 0;
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrBrandCode, 0, &brand);
    if (SUCCEEDED(hr))
      hr =
          m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrFamilyCode, 0, &family);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kAttrBrandCode, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      return 0;
    }
    if (onlineBrand != brand) {
      SetFailureMessage(kProcBrandDiffers);
      return 0;
    }
    if (onlineFamily != family) {
      SetFailureMessage(kProcFamilyDiffers);
      return 0;
    }
    // The configuration has to match only for modules with the rating table flag; for others a
    // different configuration is no obstacle here.
    if (m_bSupportsRatingTable) {
      int config = 0;
      hr =
          m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConfigCode, 0, &config);
      if (FAILED(hr)) {
        SetFailureMessage(kProcOnlineFailed);
        return 0;
      }
      if (config != GetConfigCode(m_nOnlineHost)) {
        SetFailureMessage(kProcConfigDiffers);
        return 0;
      }
    }
    // A new cache as a full synchronisation builds it; its values stay the database's.
    int status = 0;
    if (FAILED(BuildCache(&status))) {
      SetFailureMessage(kProcCacheNotBuilt);
      return 0;
    }
  } else {
    if (GetBrandCode(m_nCacheHost) != onlineBrand) {
      SetFailureMessage(kProcBrandDiffers);
      return 0;
    }
    if (GetFamilyCode(m_nCacheHost) != onlineFamily) {
      SetFailureMessage(kProcFamilyDiffers);
      return 0;
    }
    // The cache moves to the online device's revision. The code that goes with it depends on the
    // flag read above: the rating code and its options with a rating table, the configuration code
    // without one.
    const int major = GetMajorRev(m_nOnlineHost), minor = GetMinorRev(m_nOnlineHost);
    int changed = 0, code = 0;
    if (m_bSupportsRatingTable) {
      code = GetRatingCode(m_nOnlineHost);
      hr = m_spIDriveModule->ChangeFirmwareRevisionRatingCodeLanguage(drive_module::kModuleCache, 0, major, minor, code,
                                                                      GetRatingOptions(m_nOnlineHost), m_nCacheLanguage,
                                                                      &changed);
    } else {
      code = GetConfigCode(m_nOnlineHost);
      hr = m_spIDriveModule->ChangeFirmwareRevisionConfigCodeLanguage(drive_module::kModuleCache, 0, major, minor, code,
                                                                      m_nCacheLanguage, &changed);
    }
    // Both branches share this check and trace. With a rating table the number logged as
    // ConfigCode is therefore the rating code.
    if (FAILED(hr)) {
      TRACE_DUMP(
          1, sync_trace::Tag(kMethod, 7),
          "ERROR: Call to ChangeFirmwareRevisionConfigCodeLanguage(): %08X MajorRev: %d MinorRev: %d ConfigCode: %d",
          sync_trace::Hex(hr), major, minor, code);
      SetFailureMessage(kProcCacheNotBuilt);
      return 0;
    }
    // The change may yield another instance, so the cache host is replaced and the English one
    // read again. A failure to read the English host is only traced and does not end the
    // synchronisation.
    m_nCacheHost = changed;
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance,
                                              0, &m_nEnglishCacheHost);
    if (FAILED(hr))
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance, sync_trace::Hex(hr));
  }

  // The datalinks: the drive's taken over unless the project's are kept.
  if (m_bIsFennick) {
    // When the project's datalinks are kept, nothing is taken over here. In a full run FennickSync
    // has saved them beforehand and restores them after its upload.
    if (!m_bKeepProjectDatalinks && !GetStaticAssemblyDifferences()) {
      SetFailureMessage(kProcDatalinksFailed);
      return 0;
    }
    return 1;
  }
  if (m_bKeepProjectDatalinks) return 1;
  hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagClassicDatalinks, 0, 0,
                                                &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kFlagClassicDatalinks, sync_trace::Hex(hr));
    SetFailureMessage(kProcDatalinksFailed);
    return 0;
  }
  // Drives with classic datalinks are finished at this point, and the flag counts as success
  // rather than as a reason to report.
  if (flag) return 1;
  int productCode = 0, productType = 0;
  if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductCode, 0,
                                                  &productCode)))
    return 0;
  int taken = 0;
  // The product code picks the method. Whole-sync products either upload the datalink enables, if
  // the product type calls for parameter values, or compare with argument 1; all others compare
  // with argument 0. The product type is read only where it is needed. Failing to read either
  // attribute returns 0 without a message, so the default text is shown.
  if (sync_trace::IsWholeSyncProductCode(productCode)) {
    if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductType, 0,
                                                    &productType)))
      return 0;
    taken = sync_trace::IsParameterValuesProductType(productType) ? UploadDatalinkEnables() : GetDatalinkDifferences(1);
  } else {
    taken = GetDatalinkDifferences(0);
  }
  if (!taken) {
    SetFailureMessage(kProcDatalinksFailed);
    return 0;
  }
  return 1;
}

// Prepares what FullSync expects and then hands over to it. It verifies the drive on port 5
// against the project, creates the drive's cache, creates an adapter instance from the online
// host's definition and attaches it with AddPeripheral. The adapter then becomes the cache host.
// Every check on the drive precedes the new cache, so a mismatch leaves the old one in place.
int CSyncToDriveButton::MultiDriveSync() {
  constexpr const WCHAR* kMethod = u"MultiDriveSync";
  if (!LoadOnlineTree(m_csSollenthPath, 0)) {
    if (m_bOnlineDeviceRefused) ShowWarning(LoadResourceText(kProcRefusedText), LoadResourceText(kProcCaption));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  LONG drive = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nOnlineHost, kProcMultiDrivePort, &drive);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", m_nOnlineHost,
               kProcMultiDrivePort, sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheUnreadable);
    return 0;
  }
  const int driveSi = static_cast<int>(drive);
  const int brand = GetBrandCode(driveSi), family = GetFamilyCode(driveSi), configuration = GetConfigCode(driveSi);
  int projectFamily = 0, projectConfiguration = 0;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrCommModuleFamilyCode,
                                            kProcMultiDrivePort, &projectFamily);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrCommModuleConfigCode,
                                              kProcMultiDrivePort, &projectConfiguration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kAttrCommModuleFamilyCode, sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  // The brand is compared with a fixed value, while family and configuration are compared with the
  // project's. The order decides which message appears when several differ: brand first, then
  // family, then configuration.
  if (brand != kProcMultiDriveBrand) {
    SetFailureMessage(kProcBrandDiffers);
    return 0;
  }
  if (family != projectFamily) {
    SetFailureMessage(kProcFamilyDiffers);
    return 0;
  }
  if (configuration != projectConfiguration) {
    SetFailureMessage(kProcConfigDiffers);
    return 0;
  }
  if (!CheckDatabases(kMethod)) return 0;
  if (!ReadShownPortTexts(kMethod)) return 0;
  int cacheHost = 0, englishHost = 0, status = 0;
  hr = m_spIDriveModule->CreateNewCacheEnglishLang(GetMajorRev(driveSi), GetMinorRev(driveSi), configuration,
                                                   m_nCacheLanguage, &cacheHost, &englishHost, &status);
  if (FAILED(hr) || status != kProcCacheCreated) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 5), "ERROR: Call to CreateNewCacheEnglishLang(): %08X Status: %d",
               sync_trace::Hex(hr), status);
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  // These hosts belong to the drive and hold only for the steps in between; both are replaced once
  // the adapter has been attached.
  m_nCacheHost = cacheHost;
  m_nEnglishCacheHost = englishHost;

  BSTR key = nullptr;
  hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(m_nOnlineHost, &key);
  CComBSTR adapterDefinition;
  // Attach takes ownership before the result is checked, so the string is released on every return
  // below.
  adapterDefinition.Attach(key);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to GetDeviceDefinition(%d): %08X", m_nOnlineHost,
               sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  LONG adapter = 0, second = 0;
  {
    LongCOMOperationScope bracket(m_pLongOperation);
    BSTR aux = SysAllocString(u"");
    // The string is passed by address and may be replaced by the call, so the variable itself is
    // freed afterwards, not a copy of the pointer made earlier.
    hr = m_pIQXDriveSchemaManager->CreateSchemaInstance(1, adapterDefinition, &aux, 0, &adapter, &second, 0);
    SysFreeString(aux);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to CreateSchemaInstance: %08X", sync_trace::Hex(hr));
    SetFailureMessage(kProcCommModuleNotPlaced);
    return 0;
  }
  hr = m_spIDriveModule->AddPeripheral(drive_module::kModuleCache, 0, static_cast<int>(adapter));
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to AddPeripheral(): %08X", sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  int ignored = 0;
  hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdUpdateEnglishModelDef, 0, 0, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to DoCommand(%d): %08X ",
               drive_module::kCmdUpdateEnglishModelDef, sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  // FullSync connects and walks the ports through m_nCacheHost, so it has to name the adapter from
  // now on, not the drive created above.
  m_nCacheHost = static_cast<int>(adapter);
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance, 0,
                                            &m_nEnglishCacheHost);
  // A succeeded call that yields host 0 is a failure too. Its trace then logs E_FAIL, 80004005,
  // because the HRESULT itself would show success.
  if (FAILED(hr) || m_nEnglishCacheHost == 0) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance,
               sync_trace::Hex(FAILED(hr) ? hr : E_FAIL));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  return FullSync();
}

// Runs PartialSync first, for a full match as well, because it supplies the online and cache hosts
// that the upload and the data copy work on. The full part uploads the online host, copies one
// generic data item to the cache, and then restores the datalinks if they were kept.
int CSyncToDriveButton::FennickSync(BOOL full) {
  constexpr const WCHAR* kMethod = u"FennickSync";
  // Saving and restoring is needed only in a full run, where the upload follows. In a partial run
  // the same choice acts inside PartialSync, which then leaves the datalinks alone.
  const bool keep = full == 1 && m_bKeepProjectDatalinks;
  if (keep && !SaveDatalinks()) return 0;
  if (!PartialSync()) return 0;
  if (full) {
    HRESULT hr = m_pIQXDriveSchemaManager->UploadHWND(m_nOnlineHost, UploadFlags(), WindowHandle());
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: calling UploadHWND(%d): %08X SI: %d",
                 static_cast<int>(UploadFlags()), sync_trace::Hex(hr), m_nOnlineHost);
      // No message is set here or after the data copy, so the user sees the default failure text.
      return 0;
    }
    BSTR text = SysAllocString(u"");
    LONG value = 0, status = 0;
    hr = m_pIQXDriveSchemaManager->GetGenericData(m_nOnlineHost, kProcFennickDriveData, &text, &value, &status);
    CComBSTR data;
    // The string was allocated above and may have been replaced by the call. Attaching whatever
    // the variable holds now frees it exactly once.
    data.Attach(text);
    // The data is written to the cache only if it was read, and one check covers both calls. It is
    // read under one id from the online host and stored under another on the cache host.
    if (SUCCEEDED(hr))
      hr = m_pIQXDriveSchemaManager->SetGenericData(m_nCacheHost, kProcFennickCacheData, data, 0, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: copying the embedded controller's data: %08X",
                 sync_trace::Hex(hr));
      return 0;
    }
  }
  if (keep) return RestoreDatalinks();
  return 1;
}
