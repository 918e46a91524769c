// The codes and the revision the model takes when the one it has is not listed: the valid configuration and
// rating code of an identity, the default revision of the drive, its communication module or a peripheral, and
// the configuration code of a new revision.
#include <vector>

#include "model/DriveConfigurationLists.h"
#include "model/ListChoices.h"

using drive_model::CodeListKind;
using drive_model::FindListedCodeOrFirstReal;
using drive_model::ListedRevision;
using drive_model::RevisionListKind;
using drive_model::RevisionListQuery;

namespace {

// The highest major revision a drive of brand 1 may default to (exclusive); 1000 for every other drive.
int DefaultRevisionCeiling(int nBrand, int nFamily, bool bFamilyGiven) {
  // The limit is exclusive, so 20 for family 104 means that major revision 19 is the highest that
  // can be chosen.
  if (nBrand != 1) return 1000;
  switch (nFamily) {
    case 104: case 105: case 106: return 20;
    // The same family has two limits: 29 when the caller named it, and 64 when it was taken from
    // the model's own drive.
    case 52: return bFamilyGiven ? 29 : 64;
    default: return 1000;
  }
}

}  // namespace

// Tries three answers in turn: the wanted code if a database exists for it, the wanted code if it
// is in the server's list, and otherwise a substitute from that list. A result of 0 leaves pnCode
// untouched.
int CDriveInterface::GetValidConfigCode(int nBrand, int nLanguage, int nFamily, int nMajor, int nMinor, int* pnCode,
                                        int nCode) {
  if (pnCode == nullptr) return 0;
  int exists = 0;
  // The direct question comes first, so the list is fetched only when no database is found for the
  // wanted code. A failed call is treated like a "no" and falls through to the list.
  if (DoesDBExistV2(nBrand, nLanguage, nFamily, nCode, 0, nMajor, nMinor, 0, 0, 0, 0, 0, 0, &exists) && exists) {
    *pnCode = nCode;
    return 1;
  }
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::GetValidConfigCode 06", u"  --CDriveInterface::GetValidConfigCode 01",
      "ERROR: Call to GetConfigCodeList Failed: %08X", u"  --CDriveInterface::GetValidConfigCode 02",
      "Config Code length %d exceeds 2048"};
  std::vector<int> codes;
  // The list depends on brand, language, family and revision, not on the wanted code. It is
  // fetched inside the long-operation bracket, unlike the rating list below.
  if (!drive_model::FetchCodeList(*this,
                                  {.kind = CodeListKind::kConfigCodes, .nBrand = nBrand, .nLanguage = nLanguage,
                                   .nFamily = nFamily, .nMajor = nMajor, .nMinor = nMinor, .bBracketed = true},
                                  kTrace, codes))
    return 0;
  // The substitute is collected in a local variable because a peripheral may still be refused
  // below, and pnCode must not have changed by then.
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
  // Uses the record's own language; the next overload lets the caller replace it while the other
  // codes still come from the record.
  return GetValidConfigCode(record, record.nLanguageCode, nMajor, nMinor, pnCode);
}

int CDriveInterface::GetValidConfigCode(const DriveIdentityRecord& record, int nLanguage, int nMajor, int nMinor,
                                        int* pnCode) {
  return GetValidConfigCode(record.nBrandCode, nLanguage, record.nFamilyCode, nMajor, nMinor, pnCode,
                            record.nConfigCode);
}

// Works like the configuration code search, with two differences: there is no direct database
// question first, and a substitute is accepted for every family. Once the list has been fetched
// the result is 1, whether the wanted code was found or not, so a caller must compare pnCode with
// nCode to notice a replacement.
int CDriveInterface::GetValidRatingCode(int nBrand, int nLanguage, int nFamily, int nConfigCode, int nMajor,
                                        int nMinor, int* pnCode, int nCode) {
  if (pnCode == nullptr) return 0;
  // The rating list is asked outside the long-operation bracket on purpose: no bracket is missing here.
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::GetValidRatingCode 05", u"  --CDriveInterface::GetValidRatingCode 01",
      "ERROR: Call to GetRatingCodeList Failed: %08X", u"  --CDriveInterface::GetValidRatingCode 02",
      "Rating Code length %d exceeds 2048"};
  std::vector<int> codes;
  if (!drive_model::FetchCodeList(*this,
                                  {.kind = CodeListKind::kRatingCodes, .nBrand = nBrand, .nLanguage = nLanguage,
                                   .nFamily = nFamily, .nConfig = nConfigCode, .nMajor = nMajor, .nMinor = nMinor,
                                   .bBracketed = false},
                                  kTrace, codes))
    return 0;
  // The search writes its substitute straight into pnCode, so the else branch only has to trace
  // it.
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
  // The configuration code comes from the record too, since the rating list is asked for one
  // particular configuration.
  return GetValidRatingCode(record.nBrandCode, nLanguage, record.nFamilyCode, record.nConfigCode, nMajor, nMinor,
                            pnCode, static_cast<int>(record.nRatingCode));
}

// Kind 1 is the drive, kind 2 the communication module of the working tree, and other kinds are
// peripherals described by nFamily and nConfig. Each case fills the same query and picks a
// ceiling; one shared part then fetches the list and takes the highest revision. The unnamed
// parameter has no effect.
int CDriveInterface::GetDefaultRevision(int nDeviceKind, int* pnMajor, int* pnMinor, int nFamily, int nConfig, int,
                                        int nLanguage, const CString& csDefinition) {
  if (pnMajor == nullptr || pnMinor == nullptr) return 0;
  // A negative language stands for the model's own. The brand comes from the model in each case,
  // as there is no parameter for it.
  const int language = nLanguage < 0 ? m_nDeviceLanguageCode : nLanguage;
  const int brand = m_nDeviceBrandCode;
  // This ceiling stays in force for peripherals and rating-coded drives; only the plain family
  // list may lower it.
  int ceiling = 1000;
  RevisionListQuery query{.nBrand = brand, .nLanguage = language};
  bool listed = true;
  if (nDeviceKind == 1) {
    // A family of 0 means the model's own drive, and nConfig is then ignored as well, so that
    // family and configuration code come from the same source.
    const bool familyGiven = nFamily != 0;
    query.nFamily = familyGiven ? nFamily : m_nDeviceFamilyCode;
    query.nConfig = familyGiven ? nConfig : m_nDeviceConfigCode;
    // This choice decides which revision list is asked and whether the call runs inside the
    // long-operation bracket.
    if (IsRatingCodedDevice(brand, language, query.nFamily, query.nConfig)) {
      query.kind = RevisionListKind::kRatingCoded;
      query.bBracketed = true;
    } else {
      query.kind = RevisionListKind::kFamily;  // outside the long-operation bracket
      ceiling = DefaultRevisionCeiling(brand, query.nFamily, familyGiven);
    }
  } else {
    query.kind = RevisionListKind::kPeripheralForHost;  // outside the long-operation bracket
    // For the communication module the caller's family and configuration code are ignored in
    // favour of those stored in the working tree.
    query.nFamily = nDeviceKind == 2 ? GetCommModuleFamilyCode(kTreeWorking) : nFamily;
    query.nConfig = nDeviceKind == 2 ? GetCommModuleConfigCode(kTreeWorking) : nConfig;
    // A rating-coded device has no peripheral revisions: its list stays empty.
    listed = !IsRatingCodedDevice(brand, language, query.nFamily, query.nConfig);
    if (listed) {
      query.csHostDefinition = csDefinition;
      // The caller's host definition is preferred; if it is empty, port 0 of the working tree
      // supplies it. Without either, the list cannot be asked for and the outputs stay as they
      // were.
      if (query.csHostDefinition.IsEmpty() && !GetPortDefinition(kTreeWorking, 0, query.csHostDefinition)) {
        TRACE_DUMP(1, u"  --CDriveInterface::GetDefaultRevision 01", "ERROR: no definition of the host drive");
        return 0;
      }
    }
  }
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::GetDefaultRevision 05", u"  --CDriveInterface::GetDefaultRevision 02",
      "ERROR: calling GetRevisionList: %08X", u"  --CDriveInterface::GetDefaultRevision 03",
      "Revision list Length %d exceeds 2048"};
  std::vector<ListedRevision> revisions;
  // For a rating-coded device the fetch is skipped on purpose. The empty list then goes through
  // the same selection below, and the method still returns 1.
  if (listed && !drive_model::FetchRevisionList(*this, query, kTrace, revisions)) return 0;
  // The ceiling applies to the major number: with 20, a list of 19.2 and 20.1 gives 19.2.
  const ListedRevision best = drive_model::HighestRevisionBelow(revisions, ceiling);
  *pnMajor = best.nMajor;
  *pnMinor = best.nMinor;
  TRACE_DUMP(3, u"  --CDriveInterface::GetDefaultRevision 04", "nHighestMajorRevision: %d nHighestMinorRevision: %d",
             best.nMajor, best.nMinor);
  return 1;
}

// pnConfigCode works in both directions: the caller passes the present code, which is needed for
// the rating-coded test, and may find a new one in it afterwards. pnRatingCode is written only for
// a rating-coded drive.
int CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision(int nMajor, int nMinor, int nBrand, int nLanguage,
                                                                  int nFamily, int* pnConfigCode,
                                                                  int* pnRatingCode) {
  if (pnConfigCode == nullptr || pnRatingCode == nullptr) return 0;
  // A rating-coded drive keeps its configuration code; its rating is chosen anew.
  if (IsRatingCodedDevice(nBrand, nLanguage, nFamily, *pnConfigCode)) {
    *pnRatingCode = 0;
    // No list is fetched on this path. The rating was set to 0 and the configuration code is still
    // the caller's.
    return 1;
  }
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision 03",
      u"  --CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision 01",
      "ERROR: calling GetConfigCodeList(): %08X ",
      u"  --CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision 02", "Config Code length %d exceeds 2048"};
  std::vector<int> codes;
  // The present code is not looked for in the list: the first entry is taken, so 4 and 9 give 4
  // even if the caller came with 9. An empty list gives 0. If the list cannot be fetched, both
  // outputs keep their values.
  if (!drive_model::FetchCodeList(*this,
                                  {.kind = CodeListKind::kConfigCodes, .nBrand = nBrand, .nLanguage = nLanguage,
                                   .nFamily = nFamily, .nMajor = nMajor, .nMinor = nMinor, .bBracketed = true},
                                  kTrace, codes))
    return 0;
  *pnConfigCode = codes.empty() ? 0 : codes.front();
  return 1;
}
