// The language of a tree's devices: each device gets an instance of its current revision in the new language
// (the host first, the peripherals only when the host changed); the online tree instead asks the drive to
// answer in that language and is loaded again. Also the language of one port's device and the refresh of a
// tree's cached host identity from its host instance.
#include <cstdint>

#include "PVComponents/TraceLog.h"
#include "model/DriveConfigurationLists.h"

namespace {

// The selectors for the generic data calls: ChangeOnlineLanguage reads the offered languages with
// the first and requests one of them with the second.
constexpr LONG kGenericLanguagesOffered = 1055;
constexpr LONG kGenericLanguageToUse = 1054;
constexpr LONG kAttributeLanguage = 2;
constexpr LONG kDriveConfigurationLanguageAttributeConfig = 3;
constexpr LONG kDriveConfigurationLanguageAttributeMajor = 11;
constexpr LONG kDriveConfigurationLanguageAttributeMinor = 12;

// The drive lists the languages it offers as ",c1,c2,...,cn,".
bool IsLanguageOffered(const CComBSTR& offered, int nLanguage) {
  // The commas are part of the search so that a code matches whole: language 1 looks for ",1," and
  // is not found in ",11,21,". The list's own leading and trailing commas let its first and last
  // codes match the same way.
  CString pattern;
  pattern.Format(u",%d,", nLanguage);
  // A null BSTR becomes empty text, in which no pattern is found, so a drive that returned no list
  // offers no language.
  const CString text = offered.m_str != nullptr ? CString(offered.m_str) : CString();
  return text.Find(pattern) >= 0;
}

}  // namespace

// Changes one port's device by asking ChangeFirmwareRevisionLanguage for the revision it already
// has, in the new language. The out value is zeroed first, so after a refused port the caller
// reads 0 and not an old instance.
int CDriveInterface::ChangeLanguage(int nLanguage, int* pnNewSchemaInstance, int nModuleType, int nPort) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort < 0 || nPort >= kModelPortCount) return 0;
  // A device already in the language is left alone and its present instance is reported, so
  // repeating a change creates nothing.
  if (GetDeviceLanguageCode(nModuleType, nPort) == nLanguage) {
    *pnNewSchemaInstance = GetPortSchemaInstance(nPort, nModuleType);
    return 1;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::ChangeLanguage 01", "nPort: %d nNewLanguage: %d nModuleType: %d", nPort,
             nLanguage, nModuleType);
  const int major = GetMajorRevision(nModuleType, nPort);
  const int minor = GetMinorRevision(nModuleType, nPort);
  return ChangeFirmwareRevisionLanguage(nPort, major, minor, nLanguage, pnNewSchemaInstance, nModuleType);
}

// Returns 0 when the host could not be changed. A peripheral that fails is traced and the loop
// goes on, so 1 does not mean that every port has the new language.
int CDriveInterface::ChangeLanguageDrive(int nLanguage, int* pnNewSchemaInstance, int nModuleType) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  const int host = GetHostSchemaInstance(nModuleType);
  if (host == 0) {
    // Without a drive there is nothing to re-create: the module's language is all there is to change.
    m_nDeviceLanguageCode = nLanguage;
    return 1;
  }
  // The instances as they stood before the change; ChangeOnlineLanguage puts them back when the
  // drive does not take the language.
  int noted[kModelPortCount] = {};
  for (int port = 0; port < kModelPortCount; ++port) noted[port] = GetPortSchemaInstance(port, nModuleType);
  if (nModuleType == kTreeOnline) return ChangeOnlineLanguage(nLanguage, pnNewSchemaInstance, noted);

  if (!ChangeLanguage(nLanguage, pnNewSchemaInstance, nModuleType, 0)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 05",
               "failed to change host, didn't try to change peripherals. nPort: %d nNewLanguage: %d nModuleType: %d",
               0, nLanguage, nModuleType);
    return 0;
  }
  const int commModulePort = GetConnectedCommModulePort(nModuleType);
  for (int port = 1; port < kModelPortCount; ++port) {
    // An empty port is skipped, except the connected communication module's, which is tried even
    // when the tree holds no instance there.
    if (GetPortSchemaInstance(port, nModuleType) == 0 && port != commModulePort) continue;
    if (!ChangeLanguage(nLanguage, pnNewSchemaInstance, nModuleType, port))
      TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 05",
                 "ERROR: failed to change peripheral. nPort: %d nNewLanguage: %d nModuleType: %d", port, nLanguage,
                 nModuleType);
  }
  return 1;
}

int CDriveInterface::ChangeOnlineLanguage(int nLanguage, int* pnNewSchemaInstance, const int* pnNotedInstances) {
  const int host = GetHostSchemaInstance(kTreeOnline);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR offered;
  LONG number = 0;
  LONG status = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(host, kGenericLanguagesOffered, &offered, &number, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 01", "ERROR: calling GetGenericData(%d): %08X SI: %d",
               static_cast<int>(kGenericLanguagesOffered), hr, host);
    return 0;
  }
  // The check comes before SetGenericData, so a language that is not offered leaves the drive and
  // the tree as they were.
  if (!IsLanguageOffered(offered, nLanguage)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 02", "ERROR: Language %d is not offered by the drive",
               nLanguage);
    return 0;
  }
  CComBSTR empty(u"");
  hr = m_pIQXDriveSchemaManager->SetGenericData(host, kGenericLanguageToUse, empty, nLanguage, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 03", "ERROR: calling SetGenericData(%d , %d): %08X SI: %d",
               static_cast<int>(kGenericLanguageToUse), nLanguage, hr, host);
    m_pIQXDriveSchemaManager->SetGenericData(host, kGenericLanguageToUse, empty, nLanguage, &status);
    const int commModulePort = GetConnectedCommModulePort(kTreeOnline);
    // The range check keeps the port from indexing outside the noted instances. The module's port
    // is put back first and the loop below skips it.
    if (commModulePort >= 1 && commModulePort < kModelPortCount)
      SetPortSchemaInstance(commModulePort, pnNotedInstances[commModulePort], kTreeOnline);
    for (int port = 0; port < kModelPortCount; ++port)
      if (port != commModulePort) SetPortSchemaInstance(port, pnNotedInstances[port], kTreeOnline);
    return 0;
  }
  // RefreshNodeData takes the window as a LONG. Window handles have 32 significant bits even in a
  // 64-bit Windows process, so the narrowing loses nothing.
  const LONG window = static_cast<LONG>(reinterpret_cast<intptr_t>(GetMainWindowHandle()));
  LONG newHost = 0;
  LONG second = 0;
  // The old host instance goes in and newHost receives the one to load. It reaches the caller only
  // after hr has been checked; until then the 0 set by ChangeLanguageDrive stands.
  hr = InLongCOMOperation(this,
                          [&] { return m_pIQXDriveSchemaManager->RefreshNodeData(host, window, &newHost, &second); });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 04", "ERROR: calling RefreshNodeData(SI: %d ,HWnd %d, SInew:%d, %d)",
               host, static_cast<int>(window), static_cast<int>(newHost), static_cast<int>(second));
    return 0;
  }
  *pnNewSchemaInstance = newHost;
  // By now the drive has accepted the language, so a failed load is traced and the tree's language
  // code is still recorded.
  if (!LoadOnlineObjectTree(newHost))
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeLanguageDrive 04", "ERROR: calling LoadOnlineObjectTree(%d)",
               static_cast<int>(newHost));
  SetDeviceLanguageCode(nLanguage, kTreeOnline);
  return 1;
}

int CDriveInterface::GetLanguagePort(int nPort, int* pnLanguage, int nModuleType) {
  if (pnLanguage == nullptr || nPort < 0 || nPort >= kModelPortCount) return 0;
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  TRACE_DUMP(3, u"  --CDriveInterface::GetLanguagePort 01", "nPort: %d nPortSchemaInstance: %d", nPort, instance);
  // An empty port counts as success but *pnLanguage is not written, so the caller reads back its
  // own initial value.
  if (instance == 0) return 1;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG language = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, kAttributeLanguage, &language);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetLanguagePort 02", "ERROR: Call to GetDeviceAttribute Failed: %08X Type: %d",
               hr, static_cast<int>(kAttributeLanguage));
    return 0;
  }
  *pnLanguage = language;
  return 1;
}

// Each value is stored as soon as it is read, so a later failure returns 0 with the earlier ones
// already refreshed.
int CDriveInterface::UpdateDeviceAttributes(int nModuleType) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateDeviceAttributes 01";
  const int host = GetHostSchemaInstance(nModuleType);
  if (host == 0 || m_pIQXDriveSchemaManager == nullptr) return 0;
  auto read = [&](LONG id, LONG* value) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(host, id, value);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(id), hr, host);
    return SUCCEEDED(hr);
  };
  LONG major = 0;
  LONG minor = 0;
  // Both halves are read before SetDeviceRevision, so a failure on the minor number cannot leave a
  // new major beside an old minor.
  if (!read(kDriveConfigurationLanguageAttributeMajor, &major) || !read(kDriveConfigurationLanguageAttributeMinor, &minor)) return 0;
  SetDeviceRevision(major, minor, nModuleType);
  LONG config = 0;
  if (!read(kDriveConfigurationLanguageAttributeConfig, &config)) return 0;
  SetDeviceConfigCode(config, nModuleType);
  LONG language = 0;
  if (!read(kAttributeLanguage, &language)) return 0;
  SetDeviceLanguageCode(language, nModuleType);
  TRACE_DUMP(3, kTag, "nDeviceFWMajorRev: %d nDeviceFWMinorRev: %d nDeviceConfigCode: %d nDeviceLanguageCode: %d",
             static_cast<int>(major), static_cast<int>(minor), static_cast<int>(config), static_cast<int>(language));
  // This test reads the codes back through the getters, so the configuration and language codes
  // have to be stored above it. For other devices the rating code and options are left as they
  // were.
  if (!IsRatingCodedDevice(GetDeviceBrandCode(nModuleType, 0), GetDeviceLanguageCode(nModuleType, 0),
                           GetDeviceFamilyCode(nModuleType, 0), GetDeviceConfigCode(nModuleType, 0)))
    return 1;
  LONG ratingCode = 0;
  LONG ratingOptions = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetActiveRating(host, &ratingCode, &ratingOptions);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetActiveRating(): %08X SI: %d", hr, host);
    return 0;
  }
  SetDeviceRatingCode(ratingCode, nModuleType);
  SetDeviceRatingOptions(ratingOptions, nModuleType);
  return 1;
}
