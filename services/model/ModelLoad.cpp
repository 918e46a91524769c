// Reading the module-level data back from the host's extended properties, with the defaults that an old or a
// new module lacks, the stored host project version, and the drive database reads of device definitions and
// config objects that the rest of the model goes through.
#include <utility>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "model/DriveConfigurationLists.h"
#include "model/DriveInterface.h"
#include "model/StoredProperties.h"
#include "model/TimedStep.h"
#include "services/DeviceCodes.h"

using drive_model::PropertyHolder;
using drive_model::StoredNumberText;
using drive_model::StoredPropertyId;
using drive_model::StoredPropertyName;
using drive_model::Timed;

namespace {

constexpr int kModelLoadDeviceKindCommModule = 2;
constexpr LONG kModelLoadGenericConfigObjectRead = 3013;

// Builds the label of a timed property call, such as get_Property with the property's name in
// brackets. The %hs marks pszCall as a narrow string, whatever the width of the finished text.
CString TimedCallText(const char* pszCall, const CString& csName) {
  CString text;
  text.Format("IExtendedProperties::%hs(%s)", pszCall, csName);
  return text;
}

}  // namespace

// Works in three passes: missing properties get a default, the required ones are read into locals,
// and the members take them over. A return of 0 leaves m_bModuleDataLoaded unset, so the next call
// starts over and finds the defaults already put as stored values.
int CDriveInterface::GetModuleLevelDataFromExtendedProperties() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetModuleLevelDataFromExtendedProperties 01";
  TRACE_DUMP(3, kTag, "Enter GetModuleLevelDataFromExtendedProperties(). m_bModuleDataLoaded: %d",
             m_bModuleDataLoaded);
  if (m_bModuleDataLoaded) return 1;
  PropertyHolder main;
  HRESULT hr = main.Open(m_pNotRefcountedIModule);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Create pIExtendedProperties: %08X ", hr);
    return 0;
  }

  // These start at 0 because GetDefaultModuleData fills only one of the configuration and rating
  // codes; the other is used below as 0.
  int defaultConfig = 0;
  int defaultRating = 0;
  int defaultPort = 0;
  int defaultMajor = 0;
  int defaultMinor = 0;
  // Asked for even when no property is missing, since the default port also decides which stored
  // ports are accepted further down. A failure ends the load before a property is read or written.
  const int defaults = Timed(u"CDriveInterface::GetDefaultModuleData()", [&] {
    return GetDefaultModuleData(&defaultConfig, &defaultRating, &defaultPort, &defaultMajor, &defaultMinor);
  });
  if (!defaults) {
    TRACE_DUMP(1, kTag, "ERROR call to GetDefaultModuleData(): %d", defaults);
    return 0;
  }
  TRACE_DUMP(3, kTag,
             "nDefaultDriveConfigCode: %d nDefaultCommModulePort: %d nDefaultCommModuleMajorRev: %d "
             "nDefaultCommModuleMinorRev: %d",
             defaultConfig, defaultPort, defaultMajor, defaultMinor);

  // Cleared before the defaults are written, because each default that has to be put marks the
  // working tree modified again. Clearing afterwards would lose the sign that the properties
  // changed.
  SetModified(0, kTreeWorking);
  SetHostConfigChanged(0, 0, kTreeWorking);
  SetCommModuleConfigChanged(0, 0, kTreeWorking);
  SetHostFlag119(0, 0, kTreeWorking);
  m_nPromptImport = 0;

  auto get = [&](StoredPropertyId id, CString& text) {
    const CString name = StoredPropertyName(id);
    return Timed(TimedCallText("get_Property", name), [&] { return main.Get(name, text); });
  };
  // A missing property is given its default, made by `defaultText` only then; 0 when the put failed.
  auto writeDefault = [&](StoredPropertyId id, auto&& defaultText, auto&& beforeWrite) {
    CString stored;
    // A get that fails for whatever reason counts as a missing property. A stored text is kept as
    // it is, even one that the number checks further down will refuse.
    if (SUCCEEDED(get(id, stored))) return 1;
    beforeWrite();
    const CString name = StoredPropertyName(id);
    const CString text = defaultText();
    const HRESULT putResult = Timed(TimedCallText("put_Property", name), [&] { return main.Put(name, text); });
    if (FAILED(putResult)) {
      TRACE_DUMP(1, kTag, "ERROR: calling put_Property(%s): %08X ", name, putResult);
      return 0;
    }
    SetModified(1, kTreeWorking);
    return 1;
  };
  auto nothing = [] {};
  // The version has to be settled first: when it is missing, m_nPromptImport becomes 1, and the
  // table of number defaults below copies that value. With a version stored but no import prompt,
  // the default is 0.
  if (!writeDefault(drive_model::kPropKPLVersion, drive_model::PluginVersionText, [&] { m_nPromptImport = 1; }))
    return 0;
  // A failed query is not kept (IsConfigScriptSupported asks again), so that no layout is chosen from it.
  int hostVersion = 0;
  if (QueryHostProjectVersion(&hostVersion)) {
    m_nHostProjectVersion = hostVersion;
    m_nEnglishHostProjectVersion = hostVersion;
  }
  // A configuration code the model already holds wins over the listed default: with 12 in
  // m_nDeviceConfigCode and 5 as the default, 12 is written; with 0 in the member, 5 is.
  const std::pair<StoredPropertyId, int> numberDefaults[] = {
      {drive_model::kPropDriveConfigCode, m_nDeviceConfigCode != 0 ? m_nDeviceConfigCode : defaultConfig},
      {drive_model::kPropDriveRatingCode, defaultRating},
      {drive_model::kPropDriveRatingOptions, 0},
      {drive_model::kPropPromptImport, m_nPromptImport},
      {drive_model::kPropCommModulePort, defaultPort},
      {drive_model::kPropCommModuleMajorRev, defaultMajor},
      {drive_model::kPropCommModuleMinorRev, defaultMinor}};
  for (const auto& [id, value] : numberDefaults)
    if (!writeDefault(id, [value = value] { return StoredNumberText(value); }, nothing)) return 0;

  // The required values: the plug-in version as its text (nothing reads it as a number, and a save writes back
  // what was read), the others each read as a number of its range. Every one is read before any is taken, so
  // that a refused one leaves the model as it was.
  auto readText = [&](StoredPropertyId id, CString& text) {
    const HRESULT readResult = get(id, text);
    if (FAILED(readResult)) {
      TRACE_DUMP(1, kTag, "ERROR: calling get_Property(%s): %08X ", StoredPropertyName(id), readResult);
      return false;
    }
    return true;
  };
  auto read = [&](StoredPropertyId id, drive_model::StoredRange range, int* pnValue) {
    CString text;
    return readText(id, text) && ReadStoredValue(StoredPropertyName(id), text, range, pnValue);
  };
  // A drive whose communication module has a default port keeps it at one of ports 1-14: port 0 is the drive's
  // own. One without keeps 0.
  const drive_model::StoredRange commPortRange{defaultPort != 0 ? 1 : 0, kModelPortCount - 1};
  // Codes and revisions the model writes as it holds them (-1 for a code not known yet): any 32-bit number.
  constexpr drive_model::StoredRange kCode = drive_model::kStoredAnyNumber;
  constexpr drive_model::StoredRange kRevision = drive_model::kStoredAnyNumber;
  int promptImport = 0;
  int configCode = 0;
  int ratingCode = 0;
  int ratingOptions = 0;
  int commPort = 0;
  int commMajor = 0;
  int commMinor = 0;
  int usingNat = 0;
  CString storedVersion;
  if (!readText(drive_model::kPropKPLVersion, storedVersion) ||
      !read(drive_model::kPropPromptImport, drive_model::kStoredBoolean, &promptImport) ||
      !read(drive_model::kPropDriveConfigCode, kCode, &configCode) ||
      !read(drive_model::kPropDriveRatingCode, kCode, &ratingCode) ||
      !read(drive_model::kPropDriveRatingOptions, kCode, &ratingOptions) ||
      !read(drive_model::kPropCommModulePort, commPortRange, &commPort) ||
      !read(drive_model::kPropCommModuleMajorRev, kRevision, &commMajor) ||
      !read(drive_model::kPropCommModuleMinorRev, kRevision, &commMinor))
    return 0;
  // This property is optional: no default is written for it, and without it usingNat stays 0. One
  // that is present must still pass the boolean check, or the load fails as for the required ones.
  CString natText;
  if (SUCCEEDED(get(drive_model::kPropUsingNAT, natText)) &&
      !ReadStoredValue(StoredPropertyName(drive_model::kPropUsingNAT), natText, drive_model::kStoredBoolean, &usingNat))
    return 0;
  // There is no early return from here on, so the members change together. The English members
  // take the working values, which starts both sides out equal.
  m_csStoredKPLVersion = storedVersion;
  m_csEnglishStoredKPLVersion = m_csStoredKPLVersion;
  m_nPromptImport = promptImport;
  m_nDeviceConfigCode = configCode;
  m_nEnglishDeviceConfigCode = m_nDeviceConfigCode;
  m_nDeviceRatingCode = ratingCode;
  m_nEnglishDeviceRatingCode = m_nDeviceRatingCode;
  m_nDeviceRatingOptions = ratingOptions;
  m_nEnglishDeviceRatingOptions = m_nDeviceRatingOptions;
  SetConnectedCommModulePort(kTreeWorking, commPort);
  // Takes the port as the working tree now reports it, so this line has to follow the one above.
  SetConnectedCommModulePort(kTreeEnglish, GetConnectedCommModulePort(kTreeWorking));
  SetCommModuleRevision(commMajor, commMinor, kTreeWorking);
  SetCommModuleRevision(commMajor, commMinor, kTreeEnglish);
  m_bUsingNAT = usingNat;

  TRACE_DUMP(3, kTag, "KPLVersion: %s TxqVersion: %d", m_csStoredKPLVersion, m_nHostProjectVersion);
  TRACE_DUMP(3, kTag, "ConfigCode: %d CommPort: %d CommRev: %d.%03d", m_nDeviceConfigCode,
             m_nConnectedCommModulePort, m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev);
  // Set last, so that only a complete load makes later calls return at once.
  m_bModuleDataLoaded = 1;
  return 1;
}

// Fills either *pnRatingCode or *pnConfigCode, depending on whether the device is rating coded,
// and leaves the other as the caller set it. Port and revision follow in both cases. A return of 0
// can come after some outputs were already written, so they count only with 1.
int CDriveInterface::GetDefaultModuleData(int* pnConfigCode, int* pnRatingCode, int* pnCommModulePort,
                                          int* pnCommModuleMajor, int* pnCommModuleMinor) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetDefaultModuleData 01";
  if (pnConfigCode == nullptr || pnRatingCode == nullptr || pnCommModulePort == nullptr ||
      pnCommModuleMajor == nullptr || pnCommModuleMinor == nullptr)
    return 0;
  TRACE_DUMP(3, kTag,
             "m_nDeviceBrandCode: %d m_nDeviceLanguageCode: %d m_nDeviceFamilyCode: %d m_nDeviceFWMajorRev: %d "
             "m_nDeviceFWMinorRev: %d",
             m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceFWMajorRev,
             m_nDeviceFWMinorRev);
  drive_model::CodeListQuery query{.nBrand = m_nDeviceBrandCode, .nLanguage = m_nDeviceLanguageCode,
                                   .nFamily = m_nDeviceFamilyCode, .nConfig = m_nDeviceConfigCode,
                                   .nMajor = m_nDeviceFWMajorRev, .nMinor = m_nDeviceFWMinorRev,
                                   .bLeadingCodeOnly = true};
  std::vector<int> codes;
  // The default code is the first listed one, 0 for a list without a code; a long list is no reason to fail
  // the module's load.
  if (IsRatingCodedDevice(m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceConfigCode)) {
    if (!SaveDBServerUIFlags() || !DisableDBServerUI()) return 0;
    // The server's dialogs are off instead of a long-operation bracket; a list that cannot be had leaves the
    // default rating code 0.
    static constexpr drive_model::ListTrace kTrace{
        u"  --CDriveInterface::GetDefaultModuleData 02", u"  --CDriveInterface::GetDefaultModuleData 03",
        "ERROR: calling GetRatingCodeList(): %08X ", u"  --CDriveInterface::GetDefaultModuleData 04",
        "Rating Code length %d exceeds 2048"};
    query.kind = drive_model::CodeListKind::kRatingCodes;
    drive_model::FetchCodeList(*this, query, kTrace, codes);
    // Reached whether or not the fetch succeeded, since its result is not looked at. A return
    // placed between the fetch and this line would leave the server's dialogs off.
    RestoreDBServerUIFlags();
    *pnRatingCode = codes.empty() ? 0 : codes.front();
  } else {
    static constexpr drive_model::ListTrace kTrace{
        u"  --CDriveInterface::GetDefaultModuleData 05", u"  --CDriveInterface::GetDefaultModuleData 06",
        "ERROR: calling GetConfigCodeList(): %08X ", u"  --CDriveInterface::GetDefaultModuleData 07",
        "Config Code length %d exceeds 2048"};
    query.kind = drive_model::CodeListKind::kConfigCodes;
    query.bBracketed = true;
    // Unlike the rating list, a configuration list that cannot be fetched fails the whole call.
    // One that was fetched but is empty does not: the code is then 0.
    if (!drive_model::FetchCodeList(*this, query, kTrace, codes)) return 0;
    *pnConfigCode = codes.empty() ? 0 : codes.front();
  }
  if (!GetDefaultCommModulePort(pnCommModulePort)) return 0;
  int major = 0;
  int minor = 0;
  // The revision lands in locals first, so the caller's two outputs change only on success while
  // the trace can still show what came back.
  if (!GetDefaultRevision(kModelLoadDeviceKindCommModule, &major, &minor, 0, 0, 0, -1, CString())) {
    TRACE_DUMP(2, kTag, " resulted in FALSE: nNewMajorRevision=%d, nNewMinorRevision=%d", major, minor);
    return 0;
  }
  *pnCommModuleMajor = major;
  *pnCommModuleMinor = minor;
  TRACE_DUMP(3, kTag,
             "m_nConnectedCommModuleFamilyCode: %d m_nConnectedCommModuleConfigCode: %d *pnDefaultCommModulePort: %d "
             "*pnDefaultCommModuleMajorRev: %d *pnDefaultCommModuleMinorRev: %d",
             m_nConnectedCommModuleFamilyCode, m_nConnectedCommModuleConfigCode, *pnCommModulePort, major, minor);
  return 1;
}

// Answers from m_nStoredTxqVersion once that is 0 or more and opens the properties only while it
// is negative. A failed read leaves it negative, so the next call tries again, and the caller
// finds 0 in *pnVersion.
int CDriveInterface::GetStoredTxqVersion(int* pnVersion) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetStoredTxqVersion 01";
  if (pnVersion == nullptr) return 0;
  *pnVersion = 0;
  if (m_nStoredTxqVersion >= 0) {
    *pnVersion = m_nStoredTxqVersion;
    return 1;
  }
  PropertyHolder main;
  HRESULT hr = main.Open(m_pNotRefcountedIModule);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Create pIExtendedProperties: %08X ", hr);
    return 0;
  }
  const CString name = StoredPropertyName(drive_model::kPropTxqVersion);
  CString text;
  hr = main.Get(name, text);
  // A property that cannot be got ends here without a trace or a recorded refusal; text that is no
  // valid count is recorded by ReadStoredValue.
  if (FAILED(hr)) return 0;
  // A negative version is no version: it would read as "unknown" the next time.
  int version = 0;
  if (!ReadStoredValue(name, text, drive_model::kStoredCount, &version)) return 0;
  m_nStoredTxqVersion = version;
  *pnVersion = m_nStoredTxqVersion;
  return 1;
}

// Returns the lowest port whose device IsSafetyCard accepts by its family and configuration codes,
// passing over ports without a positive schema instance. Port 0 is searched too, so 0 is a find
// and -1 means none.
int CDriveInterface::FindFamily160Config66Port(int nModuleType) {
  for (int port = 0; port < kModelPortCount; ++port)
    if (GetPortSchemaInstance(port, nModuleType) > 0 &&
        device_codes::IsSafetyCard(GetDeviceFamilyCode(nModuleType, port), GetDeviceConfigCode(nModuleType, port)))
      return port;
  return -1;
}

// The caller's string changes only on success. A null schema manager is handled as a call that
// failed with E_POINTER, so it is traced and answered with 0 too.
int CDriveInterface::GetDeviceDefinitionFromDBMgr(int nSchemaInstance, CString& csDefinition) {
  CComBSTR key;
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                         ? m_pIQXDriveSchemaManager->GetDeviceDefinition(nSchemaInstance, &key)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetDeviceDefinitionFromDBMgr 01", "ERROR: calling GetDeviceDefinition: %08X SI: %d",
               hr, nSchemaInstance);
    return 0;
  }
  // A null BSTR counts as an empty definition, not as an error.
  csDefinition = key.m_str != nullptr ? CString(key.m_str, static_cast<int>(SysStringLen(key.m_str))) : CString();
  return 1;
}

int CDriveInterface::GetConfigObjectFromDBMgr(int nSchemaInstance, CString& csConfigObject) {
  return ReadConfigObjectFromDBMgr(nSchemaInstance, csConfigObject, nullptr);
}

// Tells two failures apart through pbEmpty: a return of 0 with *pbEmpty at 1 means the call
// succeeded but gave no object, and with *pbEmpty at 0 that the call itself failed. The caller's
// string is written only for an object that is not empty.
int CDriveInterface::ReadConfigObjectFromDBMgr(int nSchemaInstance, CString& csConfigObject, int* pbEmpty) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetConfigObjectFromDBMgr 01";
  if (pbEmpty != nullptr) *pbEmpty = 0;
  TRACE_DUMP(3, kTag, "nSchemaInstance: %d m_bIsOnline: %d", nSchemaInstance, m_bIsOnline);
  CComBSTR text;
  LONG value = 0;
  LONG status = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                         ? m_pIQXDriveSchemaManager->GetGenericData(nSchemaInstance, kModelLoadGenericConfigObjectRead, &text,
                                                                    &value, &status)
                         : E_POINTER;
  // Converted before the result is checked, because the failure trace prints whatever text came
  // back.
  const CString object =
      text.m_str != nullptr ? CString(text.m_str, static_cast<int>(SysStringLen(text.m_str))) : CString();
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kModelLoadGenericConfigObjectRead), nSchemaInstance);
    TRACE_DUMP(1, kTag, "Status: %d Config Object: |%s|", static_cast<int>(status), object);
    return 0;
  }
  if (object.IsEmpty()) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid Config Object");
    if (pbEmpty != nullptr) *pbEmpty = 1;
    return 0;
  }
  csConfigObject = object;
  TRACE_DUMP(3, kTag, "nLength: %d Object: %s", object.GetLength(), object);
  return 1;
}

bool CDriveInterface::ReadStoredValue(const CString& csName, const CString& csText, drive_model::StoredRange range,
                                      int* pnValue) {
  CString problem;
  if (drive_model::ReadStoredNumber(csText, range, pnValue, problem)) return true;
  RefuseStoredValue(csName, csText, problem);
  return false;
}

// The error code is set on each refusal, but name, text and problem are kept from the first alone;
// later ones reach only the trace. BuildTreeFromStoredProperties looks for a kept refusal after
// loading the ports and then returns 0.
void CDriveInterface::RefuseStoredValue(const CString& csName, const CString& csText, const CString& csProblem) {
  TRACE_DUMP(1, u"  --CDriveInterface::RefuseStoredValue 01", "ERROR: the stored value %s = |%s| %s: not opened",
             csName, csText, csProblem);
  m_nLastErrorCode = kErrorStoredValueRefused;
  if (HasRefusedStoredValue()) return;
  m_csRefusedStoredName = csName;
  m_csRefusedStoredText = csText;
  m_csRefusedStoredProblem = csProblem;
}

CString CDriveInterface::RefusedStoredValueText() const {
  CString text;
  // The loaded format string must take its three strings in this order: property name, stored
  // text, problem.
  text.Format(LoadModelString(model_strings::kStoredValueRefused), m_csRefusedStoredName,
              m_csRefusedStoredText, m_csRefusedStoredProblem);
  return text;
}
