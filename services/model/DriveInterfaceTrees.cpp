// The per-tree members of the drive model: identity, connected communication module, port instances, port
// texts and stored definitions, with their accessors.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

// Turns a tree selector into the members that hold that tree's data, so that one accessor serves
// several trees. Device and communication module codes are reached through a record of pointers,
// port instances, texts and definitions through array lookups. A selector without matching members
// gives null, which the accessors answer with 0 or by doing nothing, and port numbers are checked
// before an array is indexed. Setting a revision does more than store it: it can also start
// updates of the parts that depend on it.
bool DriveInterfaceTreesIsPort(int nPort) { return nPort >= 0 && nPort < kModelPortCount; }

}  // namespace

// The record holds pointers to the live members, not copies, so a write through it changes the
// model at once. For an unknown selector the record is returned as constructed, and the setters
// rely on its pointers being null then.
CDriveInterface::TreeRecord CDriveInterface::Tree(int nModuleType) {
  TreeRecord tree;
  switch (nModuleType) {
    case kTreeWorking:
      // The list is matched to the fields of TreeRecord by position. Entries such as family and
      // config are int pointers alike, so two swapped ones would still compile and send writes to
      // the wrong member. The order must be the same in each case below.
      tree = {&m_nDeviceBrandCode, &m_nDeviceLanguageCode, &m_nDeviceFamilyCode, &m_nDeviceConfigCode,
              &m_nDeviceRatingCode, &m_nDeviceRatingOptions, &m_nDeviceFWMajorRev, &m_nDeviceFWMinorRev,
              m_nPortSchemaInstance, &m_nConnectedCommModuleFamilyCode, &m_nConnectedCommModuleConfigCode,
              &m_nConnectedCommModulePort, &m_nConnectedCommModuleMajorRev, &m_nConnectedCommModuleMinorRev};
      break;
    case kTreeOnline:
      tree = {&m_nOnlineDeviceBrandCode, &m_nOnlineDeviceLanguageCode, &m_nOnlineDeviceFamilyCode,
              &m_nOnlineDeviceConfigCode, &m_nOnlineDeviceRatingCode, &m_nOnlineDeviceRatingOptions,
              &m_nOnlineDeviceFWMajorRev, &m_nOnlineDeviceFWMinorRev, m_nOnlinePortSchemaInstance,
              &m_nOnlineConnectedCommModuleFamilyCode, &m_nOnlineConnectedCommModuleConfigCode,
              &m_nOnlineConnectedCommModulePort, &m_nOnlineConnectedCommModuleMajorRev,
              &m_nOnlineConnectedCommModuleMinorRev};
      break;
    case kTreeCache:
      tree = {&m_nCacheDeviceBrandCode, &m_nCacheDeviceLanguageCode, &m_nCacheDeviceFamilyCode,
              &m_nCacheDeviceConfigCode, &m_nCacheDeviceRatingCode, &m_nCacheDeviceRatingOptions,
              &m_nCacheDeviceFWMajorRev, &m_nCacheDeviceFWMinorRev, m_nCachePortSchemaInstance,
              &m_nCacheConnectedCommModuleFamilyCode, &m_nCacheConnectedCommModuleConfigCode,
              &m_nCacheConnectedCommModulePort, &m_nCacheConnectedCommModuleMajorRev,
              &m_nCacheConnectedCommModuleMinorRev};
      break;
    case kTreeEnglish:
      tree = {&m_nEnglishDeviceBrandCode, &m_nEnglishDeviceLanguageCode, &m_nEnglishDeviceFamilyCode,
              &m_nEnglishDeviceConfigCode, &m_nEnglishDeviceRatingCode, &m_nEnglishDeviceRatingOptions,
              &m_nEnglishDeviceFWMajorRev, &m_nEnglishDeviceFWMinorRev, m_nEnglishPortSchemaInstance,
              &m_nEnglishConnectedCommModuleFamilyCode, &m_nEnglishConnectedCommModuleConfigCode,
              &m_nEnglishConnectedCommModulePort, &m_nEnglishConnectedCommModuleMajorRev,
              &m_nEnglishConnectedCommModuleMinorRev};
      break;
    case kTreeEnglishCache:
      tree = {&m_nEnglishCacheDeviceBrandCode, &m_nEnglishCacheDeviceLanguageCode,
              &m_nEnglishCacheDeviceFamilyCode, &m_nEnglishCacheDeviceConfigCode,
              &m_nEnglishCacheDeviceRatingCode, &m_nEnglishCacheDeviceRatingOptions,
              &m_nEnglishCacheDeviceFWMajorRev, &m_nEnglishCacheDeviceFWMinorRev, m_nEnglishCachePortSchemaInstance,
              &m_nEnglishCacheConnectedCommModuleFamilyCode, &m_nEnglishCacheConnectedCommModuleConfigCode,
              &m_nEnglishCacheConnectedCommModulePort, &m_nEnglishCacheConnectedCommModuleMajorRev,
              &m_nEnglishCacheConnectedCommModuleMinorRev};
      break;
    default:
      break;
  }
  return tree;
}

// A const counterpart to the instance entry of Tree(), which const methods cannot call. A new tree
// has to be added in both switches, or its ports would read as empty.
const int* CDriveInterface::PortSchemaInstances(int nModuleType) const {
  switch (nModuleType) {
    case kTreeWorking: return m_nPortSchemaInstance;
    case kTreeOnline: return m_nOnlinePortSchemaInstance;
    case kTreeCache: return m_nCachePortSchemaInstance;
    case kTreeEnglish: return m_nEnglishPortSchemaInstance;
    case kTreeEnglishCache: return m_nEnglishCachePortSchemaInstance;
    default: return nullptr;
  }
}

// Only the working tree and the cache have port texts. The null for other trees makes the name
// accessors return 0.
CString* CDriveInterface::PortNames(int nModuleType) {
  return nModuleType == kTreeWorking ? m_csPortName : nModuleType == kTreeCache ? m_csCachePortName : nullptr;
}

CString* CDriveInterface::PortDescriptions(int nModuleType) {
  return nModuleType == kTreeWorking ? m_csPortDescription
         : nModuleType == kTreeCache ? m_csCachePortDescription
                                     : nullptr;
}

// Takes a definition kind, not a tree: kTreeWorking gives null here. GetDefinitionKindForTree
// turns a working or cache tree into its kind.
CString* CDriveInterface::StoredDefinitions(int nKind) {
  return nKind == kKindStoredWorking ? m_csPortDeviceDefinition
         : nKind == kKindStoredCache ? m_csCachePortDeviceDefinition
                                     : nullptr;
}

// An unknown tree or a port out of range gives 0, the same as an empty port. Callers that must
// tell these apart have to check first, as IsPortFree does.
int CDriveInterface::GetPortSchemaInstance(int nPort, int nModuleType) const {
  const int* instances = PortSchemaInstances(nModuleType);
  return instances != nullptr && DriveInterfaceTreesIsPort(nPort) ? instances[nPort] : 0;
}

// Port 0 is the answer when no connected communication module is used, so 0 alone does not show
// that there is one.
int CDriveInterface::GetCommModulePortIfUsed(int nModuleType) {
  return m_bUsesConnectedCommModule ? GetConnectedCommModulePort(nModuleType) : 0;
}

int CDriveInterface::HasNetworkPortDevice(int nModuleType) {
  int port = 0;
  if (m_bUsesConnectedCommModule) {
    port = GetConnectedCommModulePort(nModuleType);
    // A negative port means that no module port is known, so there is no device to look up.
    // Without a communication module the question is about port 0.
    if (port < 0) return 0;
  }
  return GetPortSchemaInstance(port, nModuleType) != 0 ? 1 : 0;
}

// Trees and stored kinds share one set of numbers, which must differ for this switch to compile. A
// stored kind maps to itself, so converting twice does no harm. The English trees map to the plain
// working and cache selectors, which StoredDefinitions does not accept, and an unknown value gives
// -1.
int CDriveInterface::GetDefinitionKindForTree(int nModuleType) {
  switch (nModuleType) {
    case kTreeWorking:
    case kKindStoredWorking: return kKindStoredWorking;
    case kTreeCache:
    case kKindStoredCache: return kKindStoredCache;
    case kTreeEnglish: return kTreeWorking;
    case kTreeEnglishCache: return kTreeCache;
    default: return -1;
  }
}

void CDriveInterface::SetCommModuleFamilyCode(int nFamilyCode, int nModuleType) {
  // An unknown tree is ignored without a sign to the caller; the other setters written this way do
  // the same.
  if (int* family = Tree(nModuleType).pnCommFamily) *family = nFamilyCode;
}

void CDriveInterface::SetCommModuleConfigCode(int nConfigCode, int nModuleType) {
  if (int* config = Tree(nModuleType).pnCommConfig) *config = nConfigCode;
}

void CDriveInterface::SetCommModuleRevision(int nMajor, int nMinor, int nModuleType) {
  const TreeRecord tree = Tree(nModuleType);
  // One test covers both pointers, because Tree() fills the whole record or none of it.
  if (tree.pnCommMajor == nullptr) return;
  *tree.pnCommMajor = nMajor;
  *tree.pnCommMinor = nMinor;
  if (nModuleType == kTreeWorking) {
    // The working tree's adapter revision decides the safety-interface peripherals and whether the adapter can
    // take unicast connections.
    UpdateSIPeripheralsForHostChange(kTreeWorking);
    UpdateUnicastBasedOnCommModuleRev();
  }
}

// The revision of the device found at the tree's communication module port. The drive with an embedded
// controller has no communication module (it is reached at its own port): the device there is the drive itself,
// whose revision is the module's own, so the revision the project keeps for a communication module stays as it
// is, and taking the drive over from the network or a tree changes nothing the drive did not differ in.
void CDriveInterface::TakeCommModuleRevisionOfDevice(int nMajor, int nMinor, int nModuleType) {
  if (IsProductType125()) return;
  SetCommModuleRevision(nMajor, nMinor, nModuleType);
}

void CDriveInterface::SetDeviceConfigCode(int nConfigCode, int nModuleType) {
  if (int* config = Tree(nModuleType).pnConfig) *config = nConfigCode;
}

void CDriveInterface::SetDeviceLanguageCode(int nLanguageCode, int nModuleType) {
  if (int* language = Tree(nModuleType).pnLanguage) *language = nLanguageCode;
}

void CDriveInterface::SetDeviceRatingCode(int nRatingCode, int nModuleType) {
  if (int* rating = Tree(nModuleType).pnRatingCode) *rating = nRatingCode;
}

void CDriveInterface::SetDeviceRatingOptions(int nRatingOptions, int nModuleType) {
  if (int* options = Tree(nModuleType).pnRatingOptions) *options = nRatingOptions;
}

int CDriveInterface::SetDeviceMajorRevision(int nMajor, int nModuleType) {
  int* major = Tree(nModuleType).pnMajor;
  if (major == nullptr) return 0;
  *major = nMajor;
  // While the model is not yet loaded, and for the online tree, the number is only stored and the
  // result is 1. Otherwise the caller gets the result of the update, so a 0 can come back although
  // the revision was stored.
  return m_bModelLoaded && nModuleType != kTreeOnline ? UpdateSIPeripheralsForHostChange(nModuleType) : 1;
}

int CDriveInterface::SetDeviceMinorRevision(int nMinor, int nModuleType) {
  int* minor = Tree(nModuleType).pnMinor;
  if (minor == nullptr) return 0;
  *minor = nMinor;
  return m_bModelLoaded && nModuleType != kTreeOnline ? UpdateSIPeripheralsForHostChange(nModuleType) : 1;
}

// Stores both numbers before the single update. With the two separate setters, going from 3.9 to
// 4.1 on a loaded model would run an update in between, when the tree holds 4.9.
int CDriveInterface::SetDeviceRevision(int nMajor, int nMinor, int nModuleType) {
  const TreeRecord tree = Tree(nModuleType);
  if (tree.pnMajor == nullptr) return 0;
  *tree.pnMajor = nMajor;
  *tree.pnMinor = nMinor;
  return m_bModelLoaded && nModuleType != kTreeOnline ? UpdateSIPeripheralsForHostChange(nModuleType) : 1;
}

int CDriveInterface::GetPortName(int nModuleType, int nPort, CString& csName) const {
  // The cast is needed because PortNames is not const; the array is only read here. On failure
  // csName keeps its old value, which ReadPortTexts relies on.
  const CString* names = const_cast<CDriveInterface*>(this)->PortNames(nModuleType);
  if (names == nullptr || !DriveInterfaceTreesIsPort(nPort)) return 0;
  csName = names[nPort];
  return 1;
}

int CDriveInterface::SetPortName(int nModuleType, int nPort, const CString& csName) {
  CString* names = PortNames(nModuleType);
  if (names == nullptr || !DriveInterfaceTreesIsPort(nPort)) return 0;
  names[nPort] = csName;
  return 1;
}

int CDriveInterface::GetPortDescription(int nModuleType, int nPort, CString& csDescription) const {
  const CString* descriptions = const_cast<CDriveInterface*>(this)->PortDescriptions(nModuleType);
  if (descriptions == nullptr || !DriveInterfaceTreesIsPort(nPort)) return 0;
  csDescription = descriptions[nPort];
  return 1;
}

int CDriveInterface::SetPortDescription(int nModuleType, int nPort, const CString& csDescription) {
  CString* descriptions = PortDescriptions(nModuleType);
  if (descriptions == nullptr || !DriveInterfaceTreesIsPort(nPort)) return 0;
  descriptions[nPort] = csDescription;
  return 1;
}

// nKind must be one of the two stored kinds; a plain tree selector is refused with 0.
int CDriveInterface::SetPortDefinition(int nKind, int nPort, const CString& csDefinition) {
  CString* definitions = StoredDefinitions(nKind);
  if (definitions == nullptr || !DriveInterfaceTreesIsPort(nPort)) return 0;
  definitions[nPort] = csDefinition;
  return 1;
}

int CDriveInterface::IsOnline(int nModuleType) const {
  // The tree only has to be a valid one: the flag belongs to the whole model, so valid trees get
  // the same answer.
  return nModuleType >= kTreeWorking && nModuleType <= kTreeEnglishCache ? m_bIsOnline : 0;
}

int CDriveInterface::IsPortFree(int nPort, int nModuleType) const {
  // These checks must come before the lookup, since GetPortSchemaInstance returns 0 for bad
  // arguments too: port kModelPortCount, one past the end, would otherwise count as free. Ports of
  // the online tree are never reported free.
  if (nModuleType == kTreeOnline || PortSchemaInstances(nModuleType) == nullptr || !DriveInterfaceTreesIsPort(nPort)) return 0;
  return GetPortSchemaInstance(nPort, nModuleType) == 0 ? 1 : 0;
}
