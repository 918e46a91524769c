// The English copies of the working tree and of the cache (trees 4 and 5): the same devices as their tree in
// language 0, so that the names given to the host do not depend on the user's language. With an English
// locale both trees share their instances.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr int kEnglishLocale = 1033;

// A tree other than the working tree or the cache gives -1, and the update below then returns 0
// without touching a port.
int EnglishTreeOf(int nModuleType) {
  return nModuleType == kTreeWorking ? kTreeEnglish : nModuleType == kTreeCache ? kTreeEnglishCache : -1;
}

}  // namespace

// Works in three passes: find the instance wanted at each port, delete those that no longer match,
// then add the new ones. The lookups finish first because they may read the English tree's port 0
// key as the host, which must not change between two ports. A failing port turns the result to 0
// but does not stop the others.
int CDriveInterface::UpdateEnglishModelDefFromModel(int nModuleType) {
  const int english = EnglishTreeOf(nModuleType);
  if (english < 0) return 0;
  // The English tree takes over the source tree's instance numbers as they are; nothing is looked
  // up, created or deleted, and this branch sets no modified mark.
  if (m_nLocale == kEnglishLocale) {
    for (int port = 0; port < kModelPortCount; ++port)
      SetPortSchemaInstance(port, GetPortSchemaInstance(port, nModuleType), english);
    return 1;
  }
  int result = 1;
  // A port whose lookup fails stays at 0, just like one without an English counterpart, so an
  // instance already in place there is deleted in the second pass.
  int found[kModelPortCount] = {};
  for (int port = 0; port < kModelPortCount; ++port)
    if (!UpdateEnglishModelDefPortFromModel(nModuleType, english, port, &found[port])) result = 0;

  bool changed[kModelPortCount] = {};
  bool anyChanged = false;
  for (int port = 0; port < kModelPortCount; ++port) {
    // With 57 found and 57 in place the port is left alone; 58 against 57 deletes and then adds, 0
    // against 57 only deletes, 58 against 0 only adds.
    if (found[port] == GetPortSchemaInstance(port, english)) continue;
    changed[port] = anyChanged = true;
    if (GetPortSchemaInstance(port, english) != 0 && !DeletePeripheral(english, port, 1)) result = 0;
  }
  for (int port = 0; port < kModelPortCount; ++port) {
    if (!changed[port]) continue;
    if (found[port] != 0) {
      if (!AddPeripheral(english, port, found[port], 1, CString(), CcvInfo())) result = 0;
      if (port == 0 && IsProductType125() && !InitializeStaticAssembly(found[port])) result = 0;
    }
    // Stands outside the check for a found instance, so the English record follows the source tree
    // even when the changed port ends up empty.
    if (port == GetConnectedCommModulePort(nModuleType)) {
      SetConnectedCommModulePort(english, port);
      SetCommModuleFamilyCode(GetDeviceFamilyCode(nModuleType, port), english);
      SetCommModuleConfigCode(GetDeviceConfigCode(nModuleType, port), english);
      SetCommModuleRevision(GetMajorRevision(nModuleType, port), GetMinorRevision(nModuleType, port), english);
    }
  }
  if (anyChanged) SetModified(1, english);
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateEnglishModelDefFromModel 01";
  TRACE_DUMP(3, kTag, "UpdateEnglishModelDefFromModel() for the host Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, english));
  return result;
}

// The return value tells whether the lookup worked, the out value which instance belongs at the
// port. Returning 1 with an instance of 0 is a valid answer: the port gets no English device.
int CDriveInterface::UpdateEnglishModelDefPortFromModel(int nModuleType, int nEnglishModuleType, int nPort,
                                                        int* pnSchemaInstance) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateEnglishModelDefPortFromModel 01";
  if (pnSchemaInstance == nullptr) return 0;
  *pnSchemaInstance = 0;
  CString key;
  CString englishKey;
  if (!GetPortDefinition(nModuleType, nPort, key) || !GetPortDefinition(nEnglishModuleType, nPort, englishKey)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetPortDefinition() Failed");
    return 0;
  }
  if (englishKey.IsEmpty()) return 1;
  DriveIdentityRecord record{};
  DriveIdentityRecord englishRecord{};
  if (!ParseDriveIdentity(key, &record) || !ParseDriveIdentity(englishKey, &englishRecord)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to _ConvertDeviceDefinitionStringToStructure() Failed");
    return 0;
  }
  int major = 0;
  int minor = 0;
  int englishMajor = 0;
  int englishMinor = 0;
  DecodeRevision(record, &major, &minor);
  DecodeRevision(englishRecord, &englishMajor, &englishMinor);
  // The source's language is left out of the comparison: only the English key must have language
  // 0. A revision of 5.002 against 5.003 is enough to make a new instance necessary.
  const bool fits = englishRecord.nBrandCode == record.nBrandCode && englishRecord.nFamilyCode == record.nFamilyCode &&
                    englishRecord.nConfigCode == record.nConfigCode &&
                    englishRecord.nRatingCode == record.nRatingCode &&
                    englishRecord.nRatingOptions == record.nRatingOptions && englishMajor == major &&
                    englishMinor == minor && englishRecord.nLanguageCode == 0;
  if (fits) {
    *pnSchemaInstance = GetPortSchemaInstance(nPort, nEnglishModuleType);
    // A matching key alone is not enough: without an instance behind it, one is created below.
    if (*pnSchemaInstance != 0) return 1;
  }

  DriveIdentityRecord wanted = record;
  wanted.nLanguageCode = 0;
  CString wantedKey;
  if (!FormatDriveIdentity(&wanted, wantedKey)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to _ConvertDeviceDefinitionStructureToString() Failed");
    return 0;
  }
  CString englishHostKey;
  if (!GetPortDefinition(nEnglishModuleType, 0, englishHostKey)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetPortDefinition() Failed");
    return 0;
  }
  if (m_pIQXDriveDBManager == nullptr || m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR keyText(wantedKey);
  CComBSTR empty(u"");
  CComBSTR hostText(englishHostKey);
  LONG exists = 0;
  HRESULT hr = InLongCOMOperation(
      this, [&] { return m_pIQXDriveDBManager->DoesDBExistV2(1, keyText, empty, hostText, &exists); });
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to DoesDBExistV2(%s, Host: %s) Failed %08X", wantedKey, englishHostKey, hr);
    return 0;
  }
  // A database that does not exist is no error; the port simply stays without an English instance.
  if (!exists) return 1;
  // A rating value that is negative as a LONG, such as -1, goes into the call below as 0; 3 goes
  // in unchanged.
  const LONG ratingCode = static_cast<LONG>(wanted.nRatingCode);
  const LONG ratingOptions = static_cast<LONG>(wanted.nRatingOptions);
  LONG instance = 0;
  // The host is the source tree's, since the English one may be about to be replaced by the
  // caller.
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRatingV2(
        wanted.nBrandCode, 0, wanted.nFamilyCode, wanted.nConfigCode, ratingCode < 0 ? 0 : ratingCode,
        ratingOptions < 0 ? 0 : ratingOptions, 0, major, minor, GetHostSchemaInstance(nModuleType), &instance);
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to ExternalCreateSchemaInstanceRatingV2() Failed %08X", hr);
    return 0;
  }
  *pnSchemaInstance = instance;
  return 1;
}
