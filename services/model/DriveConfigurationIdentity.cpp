// The identity of the device at each port of each tree, where a schema instance sits, the drive series, and the
// kept connected communication module record with what it can do.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

int CDriveInterface::GetConnectedCommModulePort(int nModuleType) const {
  const int* port = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommPort;
  return port != nullptr ? *port : 0;
}

int CDriveInterface::GetCommModuleFamilyCode(int nModuleType) const {
  const int* family = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommFamily;
  return family != nullptr ? *family : 0;
}

int CDriveInterface::GetCommModuleConfigCode(int nModuleType) const {
  const int* config = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommConfig;
  return config != nullptr ? *config : 0;
}

int CDriveInterface::GetCommModuleMajorRev(int nModuleType) const {
  const int* major = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommMajor;
  return major != nullptr ? *major : 0;
}

int CDriveInterface::GetCommModuleMinorRev(int nModuleType) const {
  const int* minor = const_cast<CDriveInterface*>(this)->Tree(nModuleType).pnCommMinor;
  return minor != nullptr ? *minor : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The identity of the device at a port of a tree, or of a stored definition key (selectors 6 and 7).

namespace {

struct IdentityFieldInfo {
  const char16_t* pszTag;  // the trace tag of the operation that reads it
  LONG nAttribute;         // the device attribute of the drive database server; 0 for the active rating
};

IdentityFieldInfo InfoOf(int nField) {
  static const IdentityFieldInfo kInfo[] = {
      {u"  --CDriveInterface::GetDeviceBrandCode 01", 4},      {u"  --CDriveInterface::GetDeviceLanguageCode 01", 2},
      {u"  --CDriveInterface::GetDeviceFamilyCode 01", 1},     {u"  --CDriveInterface::GetDeviceConfigCode 01", 3},
      {u"  --CDriveInterface::GetDeviceRatingCode 01", 0},     {u"  --CDriveInterface::GetDeviceRatingOptions 01", 0},
      {u"  --CDriveInterface::GetMajorRevision 01", 11},       {u"  --CDriveInterface::GetMinorRevision 01", 12},
  };
  return kInfo[nField];
}

}  // namespace

int CDriveInterface::ResolveDeviceIdentity(IdentityField field, int nSelector, int nPort) {
  const int failure = field == IdentityField::kFamily ? -1 : 0;
  const bool rating = field == IdentityField::kRatingCode || field == IdentityField::kRatingOptions;
  if (nSelector < 1 || nPort < 0 || nPort >= kModelPortCount) return failure;
  if (rating && !IsRatingCodedPort(nSelector, nPort)) return 0;

  if (nSelector == kKindStoredWorking || nSelector == kKindStoredCache) {
    DriveIdentityRecord record;
    if (!ParseDriveIdentity(StoredDefinitions(nSelector)[nPort], &record)) return failure;
    int major = 0;
    int minor = 0;
    DecodeRevision(record, &major, &minor);
    switch (field) {
      case IdentityField::kBrand: return record.nBrandCode;
      case IdentityField::kLanguage: return record.nLanguageCode;
      case IdentityField::kFamily: return record.nFamilyCode;
      case IdentityField::kConfig: return record.nConfigCode;
      case IdentityField::kRatingCode: return static_cast<int>(record.nRatingCode);
      case IdentityField::kRatingOptions: return static_cast<int>(record.nRatingOptions);
      case IdentityField::kMajor: return major;
      case IdentityField::kMinor: return minor;
    }
    return failure;
  }

  const TreeRecord tree = Tree(nSelector);
  // The drive itself answers from the model's own values, whatever its instance says, unless the module
  // reaches its network through a communication module in one of its ports.
  if (nPort == 0 && !m_bUsesConnectedCommModule) {
    if (tree.pnBrand == nullptr) return failure;
    switch (field) {
      case IdentityField::kBrand: return *tree.pnBrand;
      case IdentityField::kLanguage: return *tree.pnLanguage;
      case IdentityField::kFamily: return *tree.pnFamily;
      case IdentityField::kConfig: return *tree.pnConfig;
      case IdentityField::kRatingCode: return *tree.pnRatingCode;
      case IdentityField::kRatingOptions: return *tree.pnRatingOptions;
      case IdentityField::kMajor: return *tree.pnMajor;
      case IdentityField::kMinor: return *tree.pnMinor;
    }
    return failure;
  }

  const IdentityFieldInfo info = InfoOf(static_cast<int>(field));
  const int instance = GetPortSchemaInstance(nPort, nSelector);
  if (instance != 0) {
    HRESULT hr = E_POINTER;  // no schema manager to ask
    LONG value = 0;
    if (rating) {
      LONG code = 0;
      LONG options = 0;
      if (m_pIQXDriveSchemaManager != nullptr) hr = m_pIQXDriveSchemaManager->GetActiveRating(instance, &code, &options);
      if (FAILED(hr)) {
        TRACE_DUMP(1, info.pszTag, "ERROR: Call to GetActiveRating(): %08X SI: %d", hr, instance);
        return failure;
      }
      return field == IdentityField::kRatingCode ? code : options;
    }
    if (m_pIQXDriveSchemaManager != nullptr)
      hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, info.nAttribute, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, info.pszTag, "ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d", info.nAttribute, hr, instance);
      return failure;
    }
    return value;
  }

  // An empty port that is the tree's communication module port answers from the module's record.
  if (tree.pnCommPort != nullptr && nPort == *tree.pnCommPort) {
    switch (field) {
      case IdentityField::kBrand:
        if (m_bUsesConnectedCommModule) return *tree.pnBrand;
        break;
      case IdentityField::kLanguage:
        if (m_bUsesConnectedCommModule) return *tree.pnLanguage;
        break;
      case IdentityField::kFamily: return *tree.pnCommFamily;
      case IdentityField::kConfig: return *tree.pnCommConfig;
      case IdentityField::kMajor: return *tree.pnCommMajor;
      case IdentityField::kMinor: return *tree.pnCommMinor;
      case IdentityField::kRatingCode:
      case IdentityField::kRatingOptions: break;
    }
  }
  // Otherwise the tree the selector falls back to: the stored keys for the working tree and the cache, the
  // working tree or the cache for their English copies; the online tree has none.
  return ResolveDeviceIdentity(field, GetDefinitionKindForTree(nSelector), nPort);
}

int CDriveInterface::GetDeviceBrandCode(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kBrand, nModuleType, nPort);
}

int CDriveInterface::GetDeviceLanguageCode(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kLanguage, nModuleType, nPort);
}

int CDriveInterface::GetDeviceFamilyCode(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kFamily, nModuleType, nPort);
}

int CDriveInterface::GetDeviceConfigCode(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kConfig, nModuleType, nPort);
}

int CDriveInterface::GetDeviceRatingCode(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kRatingCode, nModuleType, nPort);
}

int CDriveInterface::GetDeviceRatingOptions(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kRatingOptions, nModuleType, nPort);
}

int CDriveInterface::GetMajorRevision(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kMajor, nModuleType, nPort);
}

int CDriveInterface::GetMinorRevision(int nModuleType, int nPort) {
  return ResolveDeviceIdentity(IdentityField::kMinor, nModuleType, nPort);
}

int CDriveInterface::IsRatingCodedDevice(int, int, int nFamily, int nConfig) {
  if (nFamily != 144) return 0;
  switch (nConfig) {
    case 4: case 8: case 12: case 24: case 25: return 1;
    default: return 0;
  }
}

int CDriveInterface::IsRatingCodedPort(int nModuleType, int nPort) {
  if (nModuleType < kTreeWorking || nModuleType > kKindStoredCache) return 0;
  const int brand = GetDeviceBrandCode(nModuleType, nPort);
  const int language = GetDeviceLanguageCode(nModuleType, nPort);
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  const int config = GetDeviceConfigCode(nModuleType, nPort);
  return IsRatingCodedDevice(brand, language, family, config);
}

// ---------------------------------------------------------------------------------------------------------------
// Where a schema instance sits.

int CDriveInterface::GetTreeOfSchemaInstance(int nSchemaInstance) {
  if (nSchemaInstance <= 0) return -1;
  for (int tree : {kTreeWorking, kTreeCache, kTreeOnline, kTreeEnglish, kTreeEnglishCache})
    if (GetHostSchemaInstance(tree) == nSchemaInstance) return tree;
  return -1;
}

int CDriveInterface::FindPortOfSchemaInstance(int nSchemaInstance, int* pnPort, int nModuleType) {
  // No port holds "no instance": an empty port is not an answer.
  if (pnPort == nullptr || nSchemaInstance <= 0) return 0;
  for (int port = 0; port < kModelPortCount; ++port)
    if (GetPortSchemaInstance(port, nModuleType) == nSchemaInstance) {
      *pnPort = port;
      return 1;
    }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The drive's series and what its communication module can do.

int CDriveInterface::GetDriveSeries(CString& csSeries, int nModuleType) {
  const int host = GetHostSchemaInstance(nModuleType);
  if (host != 0) {
    CComBSTR text;
    HRESULT hr = E_POINTER;  // no schema manager to ask
    if (m_pIQXDriveSchemaManager != nullptr) hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(host, 9, &text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::GetDriveSeries 01", "ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d",
                 9, hr, host);
      return 0;
    }
    csSeries = CString(kpl::com::BstrView(text.m_str));
    return 1;
  }
  // Without a drive in the tree the series is only known to be the first one when the database does not hold
  // the drive's revision and code.
  int revisionValid = 0;
  int configValid = 0;
  int defaultCode = -1;
  IsRevisionValid(&revisionValid, nModuleType);
  IsConfigCodeValid(0, 0, -1, &defaultCode, &configValid, nModuleType);
  if (revisionValid && configValid) return 0;
  csSeries = u"A";
  return 1;
}

int CDriveInterface::IsUnicastSupportedByCommModule(int nModuleType) {
  return IsRevisionUnicastCapable(GetCommModuleMajorRev(nModuleType), GetCommModuleMinorRev(nModuleType));
}

int CDriveInterface::IsRevisionUnicastCapable(int nMajor, int nMinor) {
  if (nMajor < 1) return 0;
  int thresholdMajor = 0;
  int thresholdMinor = 0;
  switch (m_nProductType) {
    case 123: thresholdMajor = 4; break;
    case 142: case 143: case 152: thresholdMajor = 1; break;
    case 127: thresholdMajor = 1; thresholdMinor = 8; break;
    default: return 0;
  }
  return nMajor > thresholdMajor || (nMajor == thresholdMajor && nMinor >= thresholdMinor) ? 1 : 0;
}
