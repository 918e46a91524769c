// Whether the drive database server holds a parameter database for a tree's revision, configuration code and
// rating code, and for a new revision; the default codes when it does not.
#include <vector>

#include "model/DriveConfigurationLists.h"
#include "model/ListChoices.h"

using drive_model::FindListedCode;
using drive_model::ListedRevision;

// The return value tells whether the check could be carried out, and *pbValid alone carries the
// answer. A return of 1 with *pbValid at 0 therefore means that the list was read and the revision
// is not in it.
int CDriveInterface::IsRevisionValid(int* pbValid, int nModuleType) {
  if (pbValid == nullptr) return 0;
  const drive_model::RevisionDevice device = drive_model::ReadRevisionDevice(*this, nModuleType);
  // Both parts are read through the same device port that the revision list is chosen for below,
  // so that the revision and the list describe one device.
  const int major = GetMajorRevision(nModuleType, device.nPort);
  const int minor = GetMinorRevision(nModuleType, device.nPort);
  *pbValid = 0;
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::IsRevisionValid 05", u"  --CDriveInterface::IsRevisionValid 01",
      "ERROR: calling GetRevisionList: %08X", u"  --CDriveInterface::IsRevisionValid 02",
      "Revision list length %d exceeds 2048"};
  std::vector<ListedRevision> revisions;
  // When the list cannot be fetched the method ends with 0, and *pbValid has already been cleared,
  // so a caller never sees a stale 1.
  if (!drive_model::FetchRevisionList(*this, drive_model::RevisionListOf(*this, device), kTrace, revisions)) return 0;
  // Major and minor must match within one entry: revision 3.2 is not found in a list holding only
  // 3.1 and 2.2.
  for (const ListedRevision& revision : revisions)
    if (revision.nMajor == major && revision.nMinor == minor) {
      *pbValid = 1;
      TRACE_DUMP(3, u"  --CDriveInterface::IsRevisionValid 03", "Revision Found: nMinorRevision: %d nMajorRevision: %d",
                 minor, major);
      return 1;
    }
  TRACE_DUMP(3, u"  --CDriveInterface::IsRevisionValid 04",
             "Revision NOT Found: nDeviceFWMinorRev: %d nDeviceFWMajorRev: %d", minor, major);
  return 1;
}

// The code is checked in one of two ways: against the single code of a connected communication
// module, or against the server's list for the tree's brand, language, family and revision. A
// negative nConfigCode stands for the tree's own code, and revision 0.0 for the tree's own
// revision. Return 0 means that no answer was reached; a code that is merely not listed gives
// return 1 with *pbValid at 0.
int CDriveInterface::IsConfigCodeValid(int nMajor, int nMinor, int nConfigCode, int* pnDefaultCode, int* pbValid,
                                       int nModuleType) {
  if (pnDefaultCode == nullptr || pbValid == nullptr) return 0;
  if (m_bUsesConnectedCommModule) {
    // The code that counts is the communication module's: a module reached through it has no list to check.
    *pbValid = 0;
    *pnDefaultCode = -1;
    int port = GetConnectedCommModulePort(nModuleType);
    // A port of 0 or below counts as no port. The working tree is the second source when the tree
    // asked for yields none.
    if (port <= 0) port = GetConnectedCommModulePort(kTreeWorking);
    if (port <= 0) {
      TRACE_DUMP(1, u"  --CDriveInterface::IsConfigCodeValid 01", "ERROR: Invalid port: %d", port);
      return 0;
    }
    // A code of 0 or below is refused here, and the caller then gets *pnDefaultCode -1 together
    // with return 0.
    const int commConfig = GetDeviceConfigCode(nModuleType, port);
    if (commConfig <= 0) {
      TRACE_DUMP(1, u"  --CDriveInterface::IsConfigCodeValid 02", "ERROR: Invalid config code: %d", commConfig);
      return 0;
    }
    *pnDefaultCode = commConfig;
    // The code in question is valid when it is the tree's own (below 0) or the communication module's.
    *pbValid = nConfigCode < 0 || nConfigCode == commConfig ? 1 : 0;
    return 1;
  }

  // The record holds pointers that may be null, so each one is tested before it is read. Missing
  // values become 0, except the configuration code, which becomes -1 because 0 would look like a
  // real code.
  const TreeRecord tree = Tree(nModuleType);
  const int brand = tree.pnBrand != nullptr ? *tree.pnBrand : 0;
  const int language = tree.pnLanguage != nullptr ? *tree.pnLanguage : 0;
  const int family = tree.pnFamily != nullptr ? *tree.pnFamily : 0;
  // Only the pair 0.0 is replaced by the tree's revision. A single zero is kept: 5.0 is asked for
  // as 5.0.
  if (nMajor == 0 && nMinor == 0) {
    nMajor = tree.pnMajor != nullptr ? *tree.pnMajor : 0;
    nMinor = tree.pnMinor != nullptr ? *tree.pnMinor : 0;
  }
  if (nConfigCode < 0) nConfigCode = tree.pnConfig != nullptr ? *tree.pnConfig : -1;

  *pbValid = 0;
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::IsConfigCodeValid 07", u"  --CDriveInterface::IsConfigCodeValid 03",
      "ERROR: calling GetConfigCodeList(): %08X", u"  --CDriveInterface::IsConfigCodeValid 04",
      "Length (%d) exceeds 2048"};
  std::vector<int> codes;
  // The configuration code is not part of the request, since it is the thing being looked up. On
  // this path *pnDefaultCode has not been written before the fetch, so it means nothing after a
  // return of 0 from here.
  if (!drive_model::FetchCodeList(*this,
                                  {.kind = drive_model::CodeListKind::kConfigCodes, .nBrand = brand,
                                   .nLanguage = language, .nFamily = family, .nMajor = nMajor, .nMinor = nMinor,
                                   .bBracketed = true, .bEnglishWhenEmpty = true},
                                  kTrace, codes))
    return 0;
  if (FindListedCode(codes, nConfigCode, pnDefaultCode)) {
    *pbValid = 1;
    TRACE_DUMP(3, u"  --CDriveInterface::IsConfigCodeValid 05", "Config Code %d Found", nConfigCode);
    return 1;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::IsConfigCodeValid 06", "Using default Config Code %d", *pnDefaultCode);
  return 1;
}

// Works like the list path of IsConfigCodeValid, but the request also carries the tree's
// configuration code, and there is no separate branch for a connected communication module.
int CDriveInterface::IsRatingCodeValid(int nMajor, int nMinor, int nRatingCode, int* pnDefaultCode, int* pbValid,
                                       int nModuleType) {
  if (pnDefaultCode == nullptr || pbValid == nullptr) return 0;
  const TreeRecord tree = Tree(nModuleType);
  const int brand = tree.pnBrand != nullptr ? *tree.pnBrand : 0;
  const int language = tree.pnLanguage != nullptr ? *tree.pnLanguage : 0;
  const int family = tree.pnFamily != nullptr ? *tree.pnFamily : 0;
  const int config = tree.pnConfig != nullptr ? *tree.pnConfig : -1;
  if (nMajor == 0 && nMinor == 0) {
    nMajor = tree.pnMajor != nullptr ? *tree.pnMajor : 0;
    nMinor = tree.pnMinor != nullptr ? *tree.pnMinor : 0;
  }
  // A negative code stands for the tree's own. The fallback is 0 here, where the configuration
  // code falls back to -1.
  if (nRatingCode < 0) nRatingCode = tree.pnRatingCode != nullptr ? *tree.pnRatingCode : 0;

  *pbValid = 0;
  *pnDefaultCode = nRatingCode;
  // A device without rating codes has no list to ask for. The caller gets return 1, *pbValid 0 and
  // its own code, or the tree's if it passed a negative one, as the default.
  if (!IsRatingCodedDevice(brand, language, family, config)) return 1;
  // The rating list is asked outside the long-operation bracket on purpose: no bracket is missing here.
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::IsRatingCodeValid 05", u"  --CDriveInterface::IsRatingCodeValid 01",
      "ERROR: calling GetRatingCodeList(): %08X", u"  --CDriveInterface::IsRatingCodeValid 02",
      "Length (%d) exceeds 2048"};
  std::vector<int> codes;
  if (!drive_model::FetchCodeList(*this,
                                  {.kind = drive_model::CodeListKind::kRatingCodes, .nBrand = brand,
                                   .nLanguage = language, .nFamily = family, .nConfig = config, .nMajor = nMajor,
                                   .nMinor = nMinor, .bBracketed = false, .bEnglishWhenEmpty = true},
                                  kTrace, codes))
    return 0;
  if (FindListedCode(codes, nRatingCode, pnDefaultCode)) {
    *pbValid = 1;
    TRACE_DUMP(3, u"  --CDriveInterface::IsRatingCodeValid 03", "Rating Code %d Found", nRatingCode);
    return 1;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::IsRatingCodeValid 04", "Using default Rating Code %d", *pnDefaultCode);
  return 1;
}

// A zero in nMajor or nMinor means that this part was not given. The database check fills it from
// the device, while the list check lets it match anything.
int CDriveInterface::IsNewRevisionValid(int nMajor, int nMinor, int nLanguage, int* pbValid, int nModuleType) {
  if (pbValid == nullptr) return 0;
  *pbValid = 0;
  // With neither part given there is no revision to look up, so the answer is "not valid" without
  // asking the server. The list loop below relies on this: at least one part is nonzero there.
  if (nMajor == 0 && nMinor == 0) return 1;

  const int port = m_bUsesConnectedCommModule ? GetConnectedCommModulePort(nModuleType) : 0;
  const int brand = GetDeviceBrandCode(nModuleType, port);
  // Only a negative language is replaced by the device's; 0 is a language of its own and is passed
  // on.
  const int language = nLanguage < 0 ? GetDeviceLanguageCode(nModuleType, port) : nLanguage;
  int family = GetDeviceFamilyCode(nModuleType, port);
  int config = GetDeviceConfigCode(nModuleType, port);
  // Without a schema instance on the port, family and configuration are read again through the
  // fallback kind. Brand and language stay as read above.
  if (m_bUsesConnectedCommModule && GetPortSchemaInstance(port, nModuleType) == 0) {
    // Not the kept record of the communication module: the device its definition names.
    const int fallback = GetDefinitionKindForTree(nModuleType);
    family = GetDeviceFamilyCode(fallback, port);
    config = GetDeviceConfigCode(fallback, port);
  }
  // The missing part comes from the device: a request for 0.3 on a device with major 5 checks 5.3.
  const int major = nMajor != 0 ? nMajor : GetMajorRevision(nModuleType, port);
  const int minor = nMinor != 0 ? nMinor : GetMinorRevision(nModuleType, port);

  // Families 16, 32 and 35 go to the revision list, but only without a connected communication
  // module and without rating codes. Family 17, for example, is checked directly by database.
  if (m_bUsesConnectedCommModule || IsRatingCodedDevice(brand, language, family, config) ||
      (family != 16 && family != 32 && family != 35)) {
    // DoesDBExistV2 writes *pbValid itself, and only when it succeeds, so after a failure the 0
    // set at the top still stands.
    if (!DoesDBExistV2(brand, language, family, config, 0, major, minor, 0, 0, 0, 0, 0, 0, pbValid)) {
      TRACE_DUMP(1, u"  --CDriveInterface::IsNewRevisionValid 01",
                 "Error calling DoesDBExistV2: nDeviceFWMinorRev: %d nDeviceFWMajorRev: %d", minor, major);
      return 0;
    }
    return 1;
  }

  // These families are checked against the revision list, with the revision as the caller gave it.
  static constexpr drive_model::ListTrace kTrace{
      u"  --CDriveInterface::IsNewRevisionValid 08", u"  --CDriveInterface::IsNewRevisionValid 02",
      "ERROR: calling GetRevisionList: %08X", u"  --CDriveInterface::IsNewRevisionValid 03",
      "Revision list nLength %d exceeds 2048"};
  std::vector<ListedRevision> revisions;
  if (!drive_model::FetchRevisionList(*this,
                                      {.kind = drive_model::RevisionListKind::kFamily, .nBrand = brand,
                                       .nLanguage = language, .nFamily = family, .bBracketed = true},
                                      kTrace, revisions))
    return 0;
  for (const ListedRevision& revision : revisions) {
    // A part that was not given matches any value: 4.0 accepts the first entry with major 4, 0.3
    // the first with minor 3, and 4.3 needs both in the same entry.
    if (nMinor == 0) {
      if (revision.nMajor != nMajor) continue;
      TRACE_DUMP(3, u"  --CDriveInterface::IsNewRevisionValid 04", "Major Revision Found: %d", nMajor);
    } else if (nMajor == 0) {
      if (revision.nMinor != nMinor) continue;
      TRACE_DUMP(3, u"  --CDriveInterface::IsNewRevisionValid 05", "Minor Revision Found: %d", nMinor);
    } else {
      if (revision.nMajor != nMajor || revision.nMinor != nMinor) continue;
      TRACE_DUMP(3, u"  --CDriveInterface::IsNewRevisionValid 06", "Both Revisions Found. Major %d Minor: %d", nMajor,
                 nMinor);
    }
    *pbValid = 1;
    return 1;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::IsNewRevisionValid 07", "No Revisions Found. Major %d Minor: %d", nMajor, nMinor);
  return 1;
}

// The -1 makes IsNewRevisionValid take the language from the device.
int CDriveInterface::IsNewRevisionValidSameLanguage(int nMajor, int nMinor, int* pbValid, int nModuleType) {
  return IsNewRevisionValid(nMajor, nMinor, -1, pbValid, nModuleType);
}
