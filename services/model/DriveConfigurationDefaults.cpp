// The codes and the revision the model takes when the one it has is not listed: the valid configuration and
// rating code of an identity, the default revision of the drive, its communication module or a peripheral, and
// the configuration code of a new revision.
#include <vector>

#include "model/DriveConfigurationLists.h"
#include "model/ListChoices.h"

using drive_model::FindListedCodeOrFirstReal;
using drive_model::InLongOperation;
using drive_model::ListedRevision;
using drive_model::ListRefusal;
using drive_model::ListText;

namespace {

// The highest major revision a drive of brand 1 may default to (exclusive); 1000 for every other drive.
int DefaultRevisionCeiling(int nBrand, int nFamily, bool bFamilyGiven) {
  if (nBrand != 1) return 1000;
  switch (nFamily) {
    case 104: case 105: case 106: return 20;
    case 52: return bFamilyGiven ? 29 : 64;
    default: return 1000;
  }
}

}  // namespace

int CDriveInterface::GetValidConfigCode(int nBrand, int nLanguage, int nFamily, int nMajor, int nMinor, int* pnCode,
                                        int nCode) {
  if (pnCode == nullptr) return 0;
  int exists = 0;
  if (DoesDBExistV2(nBrand, nLanguage, nFamily, nCode, 0, nMajor, nMinor, 0, 0, 0, 0, 0, 0, &exists) && exists) {
    *pnCode = nCode;
    return 1;
  }
  CComBSTR list;
  HRESULT hr = E_POINTER;  // no database manager to ask
  if (m_pIQXDriveDBManager != nullptr)
    hr = InLongOperation(*this, [&] {
      return m_pIQXDriveDBManager->GetConfigCodeList(nBrand, nLanguage, nFamily, 0, nMajor, nMinor, &list);
    });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetValidConfigCode 01", "ERROR: Call to GetConfigCodeList Failed: %08X", hr);
    return 0;
  }
  std::vector<int> codes;
  ListRefusal refusal;
  if (!drive_model::ReadConfigCodeList(ListText(list), codes, refusal)) {
    TRACE_REFUSED_LIST(u"  --CDriveInterface::GetValidConfigCode 02", refusal, "Config Code length %d exceeds 2048");
    return 0;
  }
  int code = -1;
  if (FindListedCodeOrFirstReal(codes, nCode, &code)) {
    *pnCode = nCode;
    TRACE_DUMP(3, u"  --CDriveInterface::GetValidConfigCode 03", "Config code found: %d", nCode);
    return 1;
  }
  // A peripheral's code is its identity: no other code stands in for it.
  if (nFamily == 0 || nFamily == 160 || nFamily == 255) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetValidConfigCode 04", "ERROR: Config code not found: %d", nCode);
    return 0;
  }
  *pnCode = code;
  TRACE_DUMP(3, u"  --CDriveInterface::GetValidConfigCode 05", "Return first Config code found: %d", code);
  return 1;
}

int CDriveInterface::GetValidConfigCode(const DriveIdentityRecord& record, int nMajor, int nMinor, int* pnCode) {
  return GetValidConfigCode(record, record.nLanguageCode, nMajor, nMinor, pnCode);
}

int CDriveInterface::GetValidConfigCode(const DriveIdentityRecord& record, int nLanguage, int nMajor, int nMinor,
                                        int* pnCode) {
  return GetValidConfigCode(record.nBrandCode, nLanguage, record.nFamilyCode, nMajor, nMinor, pnCode,
                            record.nConfigCode);
}

int CDriveInterface::GetValidRatingCode(int nBrand, int nLanguage, int nFamily, int nConfigCode, int nMajor,
                                        int nMinor, int* pnCode, int nCode) {
  if (pnCode == nullptr) return 0;
  CComBSTR list;
  HRESULT hr = E_POINTER;  // no database manager to ask
  if (m_pIQXDriveDBManager != nullptr)
    hr = m_pIQXDriveDBManager->GetRatingCodeList(nBrand, nLanguage, nFamily, nConfigCode, 0, nMajor, nMinor, &list);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetValidRatingCode 01", "ERROR: Call to GetRatingCodeList Failed: %08X", hr);
    return 0;
  }
  std::vector<int> codes;
  ListRefusal refusal;
  if (!drive_model::ReadRatingCodeList(ListText(list), codes, refusal)) {
    TRACE_REFUSED_LIST(u"  --CDriveInterface::GetValidRatingCode 02", refusal, "Rating Code length %d exceeds 2048");
    return 0;
  }
  if (FindListedCodeOrFirstReal(codes, nCode, pnCode)) {
    *pnCode = nCode;
    TRACE_DUMP(3, u"  --CDriveInterface::GetValidRatingCode 03", "Rating code found: %d", nCode);
  } else {
    TRACE_DUMP(3, u"  --CDriveInterface::GetValidRatingCode 04", "Return first Rating code found: %d", *pnCode);
  }
  return 1;
}

int CDriveInterface::GetValidRatingCode(const DriveIdentityRecord& record, int nMajor, int nMinor, int* pnCode) {
  return GetValidRatingCode(record, record.nLanguageCode, nMajor, nMinor, pnCode);
}

int CDriveInterface::GetValidRatingCode(const DriveIdentityRecord& record, int nLanguage, int nMajor, int nMinor,
                                        int* pnCode) {
  return GetValidRatingCode(record.nBrandCode, nLanguage, record.nFamilyCode, record.nConfigCode, nMajor, nMinor,
                            pnCode, static_cast<int>(record.nRatingCode));
}

int CDriveInterface::GetDefaultRevision(int nDeviceKind, int* pnMajor, int* pnMinor, int nFamily, int nConfig, int,
                                        int nLanguage, const CString& csDefinition) {
  if (pnMajor == nullptr || pnMinor == nullptr) return 0;
  const int language = nLanguage < 0 ? m_nDeviceLanguageCode : nLanguage;
  const int brand = m_nDeviceBrandCode;
  int ceiling = 1000;
  CComBSTR list;
  HRESULT hr = S_OK;
  if (nDeviceKind == 1) {
    const bool familyGiven = nFamily != 0;
    const int family = familyGiven ? nFamily : m_nDeviceFamilyCode;
    const int config = familyGiven ? nConfig : m_nDeviceConfigCode;
    if (m_pIQXDriveDBManager == nullptr) {
      hr = E_POINTER;
    } else if (IsRatingCodedDevice(brand, language, family, config)) {
      hr = InLongOperation(*this, [&] {
        return m_pIQXDriveDBManager->GetRevisionListRating(brand, language, family, config, 0, &list);
      });
    } else {
      hr = m_pIQXDriveDBManager->GetRevisionList(brand, language, family, 0, &list);
      ceiling = DefaultRevisionCeiling(brand, family, familyGiven);
    }
  } else {
    const int family = nDeviceKind == 2 ? GetCommModuleFamilyCode(kTreeWorking) : nFamily;
    const int config = nDeviceKind == 2 ? GetCommModuleConfigCode(kTreeWorking) : nConfig;
    // A rating-coded device has no peripheral revisions: its list stays empty.
    if (!IsRatingCodedDevice(brand, language, family, config)) {
      CString hostDefinition = csDefinition;
      if (hostDefinition.IsEmpty() && !GetPortDefinition(kTreeWorking, 0, hostDefinition)) {
        TRACE_DUMP(1, u"  --CDriveInterface::GetDefaultRevision 01", "ERROR: no definition of the host drive");
        return 0;
      }
      if (m_pIQXDriveDBManager == nullptr) {
        hr = E_POINTER;
      } else {
        CComBSTR hostKey(hostDefinition.GetString());
        hr = m_pIQXDriveDBManager->GetPeripheralRevisionListForHost(brand, language, family, config, hostKey, &list);
      }
    }
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetDefaultRevision 02", "ERROR: calling GetRevisionList: %08X", hr);
    return 0;
  }
  std::vector<ListedRevision> revisions;
  ListRefusal refusal;
  if (!drive_model::ReadRevisionList(ListText(list), revisions, refusal)) {
    TRACE_REFUSED_LIST(u"  --CDriveInterface::GetDefaultRevision 03", refusal, "Revision list Length %d exceeds 2048");
    return 0;
  }
  const ListedRevision best = drive_model::HighestRevisionBelow(revisions, ceiling);
  *pnMajor = best.nMajor;
  *pnMinor = best.nMinor;
  TRACE_DUMP(3, u"  --CDriveInterface::GetDefaultRevision 04", "nHighestMajorRevision: %d nHighestMinorRevision: %d",
             best.nMajor, best.nMinor);
  return 1;
}

int CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision(int nMajor, int nMinor, int nBrand, int nLanguage,
                                                                  int nFamily, int* pnConfigCode,
                                                                  int* pnRatingCode) {
  if (pnConfigCode == nullptr || pnRatingCode == nullptr) return 0;
  // A rating-coded drive keeps its configuration code; its rating is chosen anew.
  if (IsRatingCodedDevice(nBrand, nLanguage, nFamily, *pnConfigCode)) {
    *pnRatingCode = 0;
    return 1;
  }
  CComBSTR list;
  HRESULT hr = E_POINTER;  // no database manager to ask
  if (m_pIQXDriveDBManager != nullptr)
    hr = InLongOperation(*this, [&] {
      return m_pIQXDriveDBManager->GetConfigCodeList(nBrand, nLanguage, nFamily, 0, nMajor, nMinor, &list);
    });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision 01",
               "ERROR: calling GetConfigCodeList(): %08X ", hr);
    return 0;
  }
  std::vector<int> codes;
  ListRefusal refusal;
  if (!drive_model::ReadConfigCodeList(ListText(list), codes, refusal)) {
    TRACE_REFUSED_LIST(u"  --CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision 02", refusal,
                       "Config Code length %d exceeds 2048");
    return 0;
  }
  *pnConfigCode = codes.empty() ? 0 : codes.front();
  return 1;
}
