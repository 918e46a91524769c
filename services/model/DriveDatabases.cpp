// The drive databases: whether one exists, the databases of the drive online created by the server, the
// embedded-controller help data carried from one instance to another, the static assembly of a module
// without a communication module of its own, and the two embedded-controller configurations.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"

namespace {

constexpr LONG kFlagEmbeddedHelpData = 108;
constexpr LONG kFlagDatabaseCreation = 2000;
constexpr LONG kPathKindNetwork = 1;
constexpr LONG kEmbeddedConfigIds[] = {device_codes::kFormatLinksAndCard, device_codes::kFormatCardOnly};

// Result bits of CreateNecessaryDatabases.
constexpr int kDatabasesDeclined = 1;
// The bits can add up: a declined creation with neither database present gives 1 + 2 + 4 = 7. A
// failure replaces them with -1, which has every bit set, so -1 must be tested for before single
// bits are.
constexpr int kEnglishDatabaseMissing = 2;
constexpr int kLocaleDatabaseMissing = 4;
// Reported together with return 0, unlike the three bits above, which come with return 1.
constexpr int kNoOnlineTree = 8;

// The result is -1 when LcidToLanguageIndex leaves the variable untouched, because its return
// value is not looked at.
int LanguageOfLocale(int nLocale) {
  int language = -1;
  LcidToLanguageIndex(static_cast<LCID>(nLocale), language);
  return language;
}

}  // namespace

// Turns the device and its host into two identity keys and asks the server about the pair.
// *pbExists is written only when the server answered; after a return of 0 it still holds whatever
// the caller put there.
int CDriveInterface::DoesDBExistV2(int nBrand, int nLanguage, int nFamily, int nConfig, int nCustom, int nMajor,
                                   int nMinor, int nHostLanguage, int nHostFamily, int nHostConfig, int nHostCustom,
                                   int nHostMajor, int nHostMinor, int* pbExists) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::DoesDBExistV2 01";
  if (pbExists == nullptr || m_pIQXDriveDBManager == nullptr) return 0;
  DriveIdentityRecord device;
  DriveIdentityRecord host;
  CString deviceKey;
  CString hostKey;
  // The host has no brand parameter of its own: nBrand goes into both records.
  if (!BuildDriveIdentityRecord(nBrand, nLanguage, nFamily, nConfig, nCustom, nMajor, nMinor, &device) ||
      !BuildDriveIdentityRecord(nBrand, nHostLanguage, nHostFamily, nHostConfig, nHostCustom, nHostMajor, nHostMinor,
                                &host) ||
      !FormatDriveIdentity(&device, deviceKey) || !FormatDriveIdentity(&host, hostKey))
    return 0;
  LONG exists = 0;
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveDBManager->DoesDBExistV2(1, CComBSTR(deviceKey), CComBSTR(u""), CComBSTR(hostKey), &exists);
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to DoesDBExistV2(%s, Host: %s) Failed %08X", deviceKey, hostKey, hr);
    return 0;
  }
  *pbExists = exists != 0 ? 1 : 0;
  return 1;
}

// Checks whether the online drive has its databases in English and in the model's language, lets
// the server create them from the drive if one is absent, and reports what is still missing.
// Return 1 does not mean that both exist; the result bits tell that.
int CDriveInterface::CreateNecessaryDatabases(int* pnResultBits) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateNecessaryDatabases 01";
  if (pnResultBits == nullptr) return 0;
  *pnResultBits = 0;
  const int localeLanguage = LanguageOfLocale(m_nLocale);
  // No online instance is an ordinary state and gets its own bit. The failures further down go
  // through fail(), which sets -1.
  const int host = GetHostSchemaInstance(kTreeOnline);
  if (host == 0) {
    *pnResultBits |= kNoOnlineTree;
    return 0;
  }
  auto fail = [&]() {
    *pnResultBits = -1;
    return 0;
  };
  if (m_pIQXDriveSchemaManager == nullptr || m_pIQXDriveDBManager == nullptr) return fail();

  CComBSTR key;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(host, &key);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceDefinition: %08X SI: %d", hr, host);
    return fail();
  }
  // The call can succeed and still deliver an empty key, which leaves nothing to parse.
  if (key.Length() == 0) {
    TRACE_DUMP(1, kTag, "ERROR: No Device Definition for existing Port Device: %d", host);
    return fail();
  }
  DriveIdentityRecord record;
  // The parsed record is shared by all later calls of the lambda below, which changes nothing in
  // it but the language.
  if (!ParseDriveIdentity(CString(key.m_str, static_cast<int>(key.Length())), &record)) return fail();

  // Whether the drive's database exists in English and in the model's language.
  auto exists = [&](int nLanguage, bool* pbExists) {
    // Only the language is rewritten, so each question concerns the same drive and revision. The
    // lambda's return tells whether the server answered, and *pbExists holds the answer.
    record.nLanguageCode = static_cast<WORD>(nLanguage);
    CString languageKey;
    if (!FormatDriveIdentity(&record, languageKey)) return false;
    LONG answer = 0;
    const HRESULT asked = InLongCOMOperation(
        this, [&] { return m_pIQXDriveDBManager->DoesDBExist(1, CComBSTR(languageKey), CComBSTR(u""), &answer); });
    if (FAILED(asked)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to DoesDBExist(%s) Failed %08X", languageKey, asked);
      return false;
    }
    *pbExists = answer != 0;
    return true;
  };
  bool english = false;
  bool local = false;
  // Language 0 is English. A false return here means that the question failed, not that a database
  // is missing, and so ends in fail().
  if (!exists(0, &english) || !exists(localeLanguage, &local)) return fail();
  // Nothing has to be created, and the result bits stay 0.
  if (english && local) return 1;

  LONG flag = 0;
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(host, kFlagDatabaseCreation, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttributeFlag(%d, %d) Failed: %08X", host,
               static_cast<int>(kFlagDatabaseCreation), hr);
    return fail();
  }
  CComBSTR path;
  hr = m_pIQXDriveSchemaManager->GetPath(host, kPathKindNetwork, &path);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetPath(%d): %08X SI: %d", static_cast<int>(kPathKindNetwork), hr, host);
    return fail();
  }
  CString languages;
  // A locale language of 7 gives "0,7": English is requested along with the local language.
  languages.Format(u"%d,%d", 0, localeLanguage);
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveDBManager->CreateDBFromDriveHWND(
        path, CComBSTR(u""), CComBSTR(u""), CComBSTR(languages), 1, 1,
        static_cast<LONG>(reinterpret_cast<intptr_t>(GetMainWindowHandle())));
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: creating CreateDBFromDriveHWND: %08X ", hr);
    return fail();
  }
  // S_FALSE is a success code and passes the FAILED test above. In that case the answers from
  // before the attempt are kept; after any other success both databases are asked for again, so
  // the bits rest on what the server now holds.
  if (hr == S_FALSE) {
    *pnResultBits |= kDatabasesDeclined;
  } else if (!exists(0, &english) || !exists(localeLanguage, &local)) {
    return fail();
  }
  if (!english) *pnResultBits |= kEnglishDatabaseMissing;
  if (!local) *pnResultBits |= kLocaleDatabaseMissing;
  return 1;
}

// Creates the databases with hParent as the owner window handed to the server. Unlike
// CreateNecessaryDatabases it does not check what exists, and S_FALSE counts as success here.
int CDriveInterface::CreateDatabase(HWND hParent) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateDatabase 01";
  // Switches MFC to this module's state until the method returns, so that resources are looked up
  // in this DLL and not in the calling program.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (m_pIQXDriveDBManager == nullptr) return 0;
  int locale = 0;
  GetLocale(&locale);
  CString languages;
  languages.Format(u"0,%d,", LanguageOfLocale(locale));
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveDBManager->CreateDBFromDriveHWND(CComBSTR(u""), CComBSTR(u""), CComBSTR(languages), CComBSTR(u""),
                                                       1, 1, static_cast<LONG>(reinterpret_cast<intptr_t>(hParent)));
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: creating CreateDBFromDriveHWND: %08X ", hr);
    return 0;
  }
  return 1;
}

// Copies the help data from source to target; the source is not cleared here. Return 1 also covers
// the case where nothing was copied because one side lacks the flag.
int CDriveInterface::MoveFNKData(int nSourceSchemaInstance, int nTargetSchemaInstance) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::MoveFNKData 01";
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG targetFlag = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(nTargetSchemaInstance, kFlagEmbeddedHelpData,
                                                                &targetFlag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttributeFlag: %08X Type: %d SI: %d", hr,
               static_cast<int>(kFlagEmbeddedHelpData), nTargetSchemaInstance);
    return 0;
  }
  LONG sourceFlag = 0;
  // An unreadable flag on the source counts as "no data" and ends in return 1, whereas the same
  // failure on the target above is an error.
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(nSourceSchemaInstance, kFlagEmbeddedHelpData,
                                                              &sourceFlag)))
    sourceFlag = 0;
  if (sourceFlag != 1 || targetFlag != 1) return 1;

  LONG size = 0;
  CComBSTR data;
  hr = m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(nSourceSchemaInstance, 0, &size, &data);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceFNKHLPData: %08X SI: %d", hr, nSourceSchemaInstance);
    return 0;
  }
  // The size delivered with the data is passed on unchanged, so the two must stay together.
  hr = m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(nTargetSchemaInstance, size, data);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to SetDeviceFNKHLPData: %08X", hr);
    return 0;
  }
  return 1;
}

int CDriveInterface::InitializeStaticAssembly(int nHostSchemaInstance) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::InitializeStaticAssembly 01";
  // Selections 100 to 109 name the assembly letters 'd' to 'm'.
  const int selection = m_nStaticAssemblySelection;
  int number = 0;
  // The range test comes first, so only letters from 'd' to 'm' reach the mapping: selection 103
  // becomes 'd' + 3 = 'g'. The mapping then supplies the number that is made active on the host.
  if (selection < 100 || selection > 109 || !MapStaticAssemblyCode(static_cast<WCHAR>(u'd' + (selection - 100)), number))
    return 0;
  if (m_pIQXDrivePeerCommunication == nullptr) return 0;
  const HRESULT hr = m_pIQXDrivePeerCommunication->SetActiveSANumber(nHostSchemaInstance, number);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling SetActiveSANumber(%d): %08X", nHostSchemaInstance, hr);
    return 0;
  }
  return 1;
}

// Each failure on the way gives 0, so 0 means "not established" as well as "no". The module
// pointer is borrowed and must not be released here, while the definition is released by its
// CComPtr.
int CDriveInterface::IsEmbeddedConfigId() {
  IModule* module = m_pNotRefcountedIModule;
  if (module == nullptr) return 0;
  CComPtr<ITypeDefinition> definition;
  if (FAILED(module->get_TypeDefinitionInterface(&definition)) || definition == nullptr) return 0;
  LONG configId = 0;
  if (FAILED(definition->get_ConfigID(&configId))) return 0;
  bool embedded = false;
  for (LONG id : kEmbeddedConfigIds) embedded = embedded || configId == id;
  // The comparison and the && bind before the ?:, so the result is 1 only if both conditions hold.
  // The internal state is asked for only when the configuration matches.
  return embedded && HasModuleInternalState() == 1 ? 1 : 0;
}
