// The identity record of a device as the model builds it, and the two ways a record's revision word is coded.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

// Product kinds whose revision word holds the major revision in its low byte and the minor in its high byte;
// every other kind holds major x 100 + minor.
bool HasByteRevision(WORD nProductKind) { return nProductKind == 0 || nProductKind == 5 || nProductKind == 6; }

}  // namespace

void CDriveInterface::DecodeRevision(DriveIdentityRecord record, int* pnMajor, int* pnMinor) const {
  const WORD word = record.nRevision;
  if (HasByteRevision(record.nProductKind)) {
    *pnMajor = word & 0xFF;
    *pnMinor = (word >> 8) & 0xFF;
  } else {
    *pnMajor = word / 100;
    *pnMinor = word % 100;
  }
}

void CDriveInterface::SetIdentityRevision(DriveIdentityRecord* pRecord, int nMajor, int nMinor) {
  if (pRecord == nullptr) return;
  if (HasByteRevision(pRecord->nProductKind))
    pRecord->nRevision = static_cast<WORD>((nMajor & 0xFF) + 256 * (nMinor & 0xFF));
  else
    pRecord->nRevision = static_cast<WORD>(nMajor * 100 + nMinor);
}

int CDriveInterface::BuildDriveIdentityRecord(int nBrand, int nLanguage, int nFamily, int nConfig, int nCustom,
                                              int nMajor, int nMinor, DriveIdentityRecord* pRecord) {
  if (pRecord == nullptr) return 0;
  *pRecord = DriveIdentityRecord{};
  pRecord->nFormat = 2;
  // The product kind follows the host module's product type as the host reports it now.
  WORD kind = 0;
  LONG productType = m_nProductType;
  if (m_pNotRefcountedIModule != nullptr) {
    const HRESULT hr = m_pNotRefcountedIModule->get_ProductType(&productType);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::BuildDriveIdentityRecord 01", "ERROR: get_ProductType failed: %08X", hr);
      productType = -1;
    }
  }
  if (productType == 110 || productType == 128)
    kind = 1;
  else if (productType == 127 || productType == 136)
    kind = 5;
  pRecord->nProductKind = kind;
  pRecord->nFamilyCode = static_cast<WORD>(nFamily);
  pRecord->nLanguageCode = static_cast<WORD>(nLanguage);
  pRecord->nConfigCode = static_cast<WORD>(nConfig);
  pRecord->nBrandCode = static_cast<WORD>(nBrand);
  pRecord->nCustomCode = static_cast<WORD>(nCustom);
  SetIdentityRevision(pRecord, nMajor, nMinor);
  pRecord->nCount = 1;
  return 1;
}
