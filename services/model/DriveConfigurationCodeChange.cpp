// A new configuration code or rating of a tree's host drive, a fresh instance of a port's device with the same
// identity, and the four predefined tag names the module extension object hands the model. A configuration
// code needs a new host instance that takes over the configuration object and every peripheral; a rating is
// changed in the instance the host already has.
#include <algorithm>

#include "PVComponents/TraceLog.h"
#include "model/DriveConfigurationLists.h"

namespace {

// Selector numbers for the server's GetGenericData and SetGenericData calls. The first reads a
// host's configuration object as a text and a number, the second writes that pair into another
// instance, and the third deletes an instance. Read and write use different numbers, so they
// cannot be swapped.
constexpr LONG kGenericReadConfigObject = 3011;
constexpr LONG kGenericWriteConfigObject = 3012;
constexpr LONG kGenericDelete = 1051;

bool IsEnglishTree(int nModuleType) { return nModuleType == kTreeEnglish || nModuleType == kTreeEnglishCache; }
// A range test on the numeric values of the tree constants: adding or renumbering a constant
// changes what passes here. Tree() is called before this check in the callers, so they also test
// pnBrand before they read through the record.
bool IsTree(int nModuleType) { return nModuleType >= kTreeWorking && nModuleType <= kTreeEnglishCache; }

// The trace of a configuration object's compatibility verdict; false when the change must stop.
bool AcceptConfigObjectVerdict(LONG nStatus, int nSchemaInstance, const char16_t* pszTag) {
  // Only status 2 stops the change. A data mismatch (1) and a status outside 0 to 2 are traced and
  // let through, so a status of 7, for example, is logged as unknown and the change still goes on.
  switch (nStatus) {
    case 0:
      TRACE_DUMP(3, pszTag, "SUCCESS: Config Object is COMPATIBLE SI: %d", nSchemaInstance);
      return true;
    case 1:
      TRACE_DUMP(1, pszTag, "WARNING: Config Object DATA MISMATCH SI: %d", nSchemaInstance);
      return true;
    case 2:
      TRACE_DUMP(1, pszTag, "ERROR: Config Object INCOMPATIBLE SI: %d", nSchemaInstance);
      return false;
    default:
      TRACE_DUMP(1, pszTag, "UNKNOWN: Config Object status is unknown SI: %d", nSchemaInstance);
      return true;
  }
}

}  // namespace

int CDriveInterface::ChangeConfigCodeSameLanguage(int nPort, int nConfigCode, int* pnNewSchemaInstance,
                                                  int nModuleType) {
  // The -1 stands for "no language given"; ChangeConfigCode then takes the language the tree
  // already has.
  return ChangeConfigCode(nPort, nConfigCode, -1, pnNewSchemaInstance, nModuleType);
}

// Creates a new host instance with the new code, carries the old host's configuration object and
// MoveFNKData's data over, hands the tree to the new instance, deletes the old one and only then
// records the code in the model. The result is 1 with the new instance number in
// pnNewSchemaInstance, or 0 with that output left at 0. The output is cleared before the other
// checks, so a caller with a valid pointer can rely on it after a refusal too.
int CDriveInterface::ChangeConfigCode(int nPort, int nConfigCode, int nLanguage, int* pnNewSchemaInstance,
                                      int nModuleType) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort != 0) return 0;  // only the host drive has a configuration code of its own to change
  if (nConfigCode < 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeConfigCode 01", "ERROR: Config code not selected.  Code: %d",
               nConfigCode);
    return 0;
  }
  const TreeRecord tree = Tree(nModuleType);
  if (!IsTree(nModuleType) || tree.pnBrand == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeConfigCode 02", "ERROR: Invalid Module Type.  ModuleType %d",
               nModuleType);
    return 0;
  }
  // The record holds pointers to the tree's codes. Reading them into constants here fixes the
  // identity that the revision trace and the creation call below both use.
  const int brand = *tree.pnBrand;
  const int family = *tree.pnFamily;
  const int major = *tree.pnMajor;
  const int minor = *tree.pnMinor;
  // A given language counts only for trees that are not English; an English tree keeps its own.
  // With nLanguage 2 the working tree asks for language 2, while kTreeEnglish still asks for the
  // one stored in it. A negative value keeps the stored language in either case.
  const int language = nLanguage < 0 || IsEnglishTree(nModuleType) ? *tree.pnLanguage : nLanguage;
  int valid = 0;
  // Both answers are needed: the return value tells whether the check could be made, and valid
  // tells what it found.
  if (!IsRevisionValid(&valid, nModuleType) || !valid) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeConfigCode 03", "Invalid Revision: Major: %d Minor: %d", major, minor);
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // Filled through the reference capture while the creation call runs inside InLongCOMOperation,
  // so it must outlive the lambda.
  LONG newHost = 0;
  HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(brand, language, family, nConfigCode, 0, major,
                                                                  minor, &newHost);
  });
  // A successful HRESULT is not enough. An instance number of 0 or below also counts as failure,
  // and the trace can then show a success code.
  if (FAILED(hr) || newHost <= 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeConfigCode 04",
               "ERROR: Call to ExternalCreateSchemaInstance() Failed: %08X", hr);
    return 0;
  }

  // Read before ReassignObjectTree, because afterwards the tree refers to the new host and the old
  // number could no longer be asked for. A 0 means that the tree has no host yet: there is nothing
  // to carry over or delete, and the new instance simply goes into the tree.
  const int oldHost = GetHostSchemaInstance(nModuleType);
  CComBSTR empty(u"");
  LONG status = 0;
  if (oldHost != 0) {
    static constexpr char16_t kTag[] = u"  --CDriveInterface::ChangeConfigCode 05";
    // Until the tree takes the new instance nothing else holds it: a change stopped here deletes it again
    // rather than leave it in the server.
    auto discardNewHost = [&]() {
      // A separate status variable keeps the deletion's answer apart from the verdict held in
      // status. The lambda returns 0 so that each failing step can delete the new host and leave
      // the method in one statement, even when the deletion itself fails and is only traced.
      LONG discarded = 0;
      const HRESULT deleted = m_pIQXDriveSchemaManager->SetGenericData(newHost, kGenericDelete, empty, 0, &discarded);
      if (FAILED(deleted))
        TRACE_DUMP(1, kTag, "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", deleted,
                   static_cast<int>(kGenericDelete), static_cast<int>(newHost));
      return 0;
    };
    CComBSTR configObject;
    LONG number = 0;
    // The object comes back in two parts, the text and number. Both go unchanged into the write
    // below, so neither may be reused in between.
    hr = m_pIQXDriveSchemaManager->GetGenericData(oldHost, kGenericReadConfigObject, &configObject, &number, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", hr,
                 static_cast<int>(kGenericReadConfigObject), oldHost);
      return discardNewHost();
    }
    // A successful read can still deliver no object. Going on would give the new host an empty
    // configuration, so this counts as a failure.
    if (configObject.Length() == 0) {
      TRACE_DUMP(1, kTag, "ERROR: Invalid Config Object");
      return discardNewHost();
    }
    TRACE_DUMP(3, kTag, "Config Object Length: %d", static_cast<int>(configObject.Length()));
    hr = m_pIQXDriveSchemaManager->SetGenericData(newHost, kGenericWriteConfigObject, configObject, number, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
                 static_cast<int>(kGenericWriteConfigObject), static_cast<int>(newHost));
      return discardNewHost();
    }
    // The verdict is the status of the write, which has overwritten the one from the read. It has
    // to be looked at before another call reuses the variable.
    if (!AcceptConfigObjectVerdict(status, newHost, kTag)) return discardNewHost();
    // Runs while both instances still exist: the old host is the source, and it is deleted further
    // down.
    if (!MoveFNKData(oldHost, newHost)) return discardNewHost();
  }
  // This is the turning point of the change. Up to here the tree still uses the old host and a
  // stop leaves it as it was; from here on the new host is in use, which is why discardNewHost is
  // not used below.
  if (!ReassignObjectTree(newHost, nModuleType)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeConfigCode 06", "ERROR: Call to ReassignObjectTree Failed SI: %d",
               static_cast<int>(newHost));
    return 0;
  }
  if (oldHost != 0) {
    static constexpr char16_t kTag[] = u"  --CDriveInterface::ChangeConfigCode 07";
    LONG stillValid = 0;
    hr = m_pIQXDriveSchemaManager->IsValidSchemaInstance(oldHost, &stillValid);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to IsValidSchemaInstanceFailed: %08X SI: %d", hr, oldHost);
      return 0;
    }
    // The old host is deleted only if the server still knows it after the reassignment. If it is
    // already gone, that is not an error and the change carries on.
    if (stillValid) {
      hr = m_pIQXDriveSchemaManager->SetGenericData(oldHost, kGenericDelete, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
                   static_cast<int>(kGenericDelete), oldHost);
        return 0;
      }
    }
  }
  // The code is recorded after the instance has been exchanged, so a change refused earlier leaves
  // the model's stored code matching the host it still has.
  SetDeviceConfigCode(nConfigCode, nModuleType);
  static constexpr char16_t kDoneTag[] = u"  --CDriveInterface::ChangeConfigCode 08";
  TRACE_DUMP(3, kDoneTag, "SetNewConfigCode() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kDoneTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  SetModified(1, nModuleType);
  *pnNewSchemaInstance = newHost;
  // Comes last, when the tree already has the new host and the new code for it to work from.
  UpdateEnglishModelDefFromModel(nModuleType);
  return 1;
}

int CDriveInterface::ChangeRatingCodeSameLanguage(int nPort, int nRatingCode, int nRatingOptions,
                                                  int* pnNewSchemaInstance, int nModuleType) {
  // Passes -1 as the language and keeps the caller's rating options.
  return ChangeRatingCodeLanguage(nPort, nRatingCode, nRatingOptions, -1, pnNewSchemaInstance, nModuleType);
}

int CDriveInterface::ChangeRatingCodeOnlyLanguage(int nPort, int nRatingCode, int nLanguage,
                                                  int* pnNewSchemaInstance, int nModuleType) {
  // Passes -1 as the rating options, which leaves the options stored in the model as they are.
  return ChangeRatingCodeLanguage(nPort, nRatingCode, -1, nLanguage, pnNewSchemaInstance, nModuleType);
}

int CDriveInterface::ChangeRatingCodeOnly(int nPort, int nRatingCode, int* pnNewSchemaInstance, int nModuleType) {
  return ChangeRatingCodeOnlyLanguage(nPort, nRatingCode, -1, pnNewSchemaInstance, nModuleType);
}

// The other rating methods end here. Unlike a change of configuration code, no instance is
// created: the host's instance gets the new rating from the server, then the model records it. The
// number returned in pnNewSchemaInstance is therefore the one the host had before, and it stays 0
// on each refusal.
int CDriveInterface::ChangeRatingCodeLanguage(int nPort, int nRatingCode, int nRatingOptions, int /*nLanguage*/,
                                              int* pnNewSchemaInstance, int nModuleType) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort != 0) return 0;  // the rating belongs to the host drive
  if (nRatingCode < 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeRatingCodeLanguage 01", "ERROR: Rating code not selected.  Code: %d",
               nRatingCode);
    return 0;
  }
  static constexpr char16_t kTag[] = u"  --CDriveInterface::ChangeRatingCodeLanguage 02";
  const TreeRecord tree = Tree(nModuleType);
  if (!IsTree(nModuleType) || tree.pnBrand == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid Module Type.  ModuleType %d", nModuleType);
    return 0;
  }
  const int host = GetHostSchemaInstance(nModuleType);
  if (host == 0) {
    TRACE_DUMP(1, kTag, "ERROR: Object tree does not exist.  ModuleType %d", nModuleType);
    return 0;
  }
  // nPort can only be 0 at this point, so this is the instance in the host's own port.
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  if (instance == 0) {
    TRACE_DUMP(1, kTag, "ERROR: Schema object does not exist.  Port: %d", nPort);
    return 0;
  }
  // The tree's present codes decide this. A host that is not rating-coded is refused before the
  // server is asked to change anything.
  if (!IsRatingCodedDevice(*tree.pnBrand, *tree.pnLanguage, *tree.pnFamily, *tree.pnConfig)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeRatingCodeLanguage 03", "ERROR: Not a rating coded device.  Family: %d",
               *tree.pnFamily);
    return 0;
  }
  int valid = 0;
  if (!IsRevisionValid(&valid, nModuleType) || !valid) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeRatingCodeLanguage 03", "Invalid Revision: Major: %d Minor: %d",
               *tree.pnMajor, *tree.pnMinor);
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // Options of 1 or more are sent with 255 as the argument before them; otherwise both arguments
  // are 0. Options 5 give (255, 5), while 0 and -1 both give (0, 0).
  const bool withOptions = nRatingOptions >= 1;
  const HRESULT hr = m_pIQXDriveSchemaManager->SetActiveRatingOffline(instance, nRatingCode, withOptions ? 255 : 0,
                                                                      withOptions ? nRatingOptions : 0);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeRatingCodeLanguage 04",
               "ERROR: Call to SetActiveRatingOffline() Failed: %08X", hr);
    return 0;
  }
  // Reached only after the server accepted the rating, so a refused call leaves the model's rating
  // as it was.
  SetDeviceRatingCode(nRatingCode, nModuleType);
  // The limit differs from the one for the server call: 0 is stored as a real choice, while -1
  // means "not given" and keeps the stored options.
  if (nRatingOptions >= 0) SetDeviceRatingOptions(nRatingOptions, nModuleType);
  static constexpr char16_t kDoneTag[] = u"  --CDriveInterface::ChangeRatingCodeLanguage 05";
  TRACE_DUMP(3, kDoneTag, "ChangeRatingCodeLanguage() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kDoneTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  // Called once the new rating is in both the server and the model, so that the ports are judged
  // against the changed host.
  RemovePortsInvalidForHost(nModuleType);
  SetModified(1, nModuleType);
  *pnNewSchemaInstance = instance;
  UpdateEnglishModelDefFromModel(nModuleType);
  return 1;
}

// Builds a second instance from the codes and revision the model holds for the port, then fills it
// with the port's configuration object and MoveFNKData's data. The new number goes back to the
// caller; putting it into the tree and deleting the old instance are not done here. On failure the
// output stays 0.
int CDriveInterface::RecreatePortSchemaInstance(int nPort, int nModuleType, int* pnNewSchemaInstance) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort < 0 || nPort >= kModelPortCount || !IsTree(nModuleType) || m_pIQXDriveSchemaManager == nullptr)
    return 0;
  const int brand = GetDeviceBrandCode(nModuleType, nPort);
  const int language = GetDeviceLanguageCode(nModuleType, nPort);
  const int family = GetDeviceFamilyCode(nModuleType, nPort);
  const int config = GetDeviceConfigCode(nModuleType, nPort);
  const int major = GetMajorRevision(nModuleType, nPort);
  const int minor = GetMinorRevision(nModuleType, nPort);
  const int oldInstance = GetPortSchemaInstance(nPort, nModuleType);
  const int host = GetHostSchemaInstance(nModuleType);
  LONG newInstance = 0;
  HRESULT hr = S_OK;
  if (IsRatingCodedDevice(brand, language, family, config)) {
    // A negative stored code or option becomes 0 for the call, so -1 is sent as 0. The parentheses
    // around std::max keep a max macro from the Windows headers from expanding.
    const int ratingCode = (std::max)(GetDeviceRatingCode(nModuleType, nPort), 0);
    const int ratingOptions = (std::max)(GetDeviceRatingOptions(nModuleType, nPort), 0);
    hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRatingV2(
          brand, language, family, config, ratingCode, ratingOptions, 0, major, minor, host, &newInstance);
    });
  } else {
    // Same call pattern as above without the two rating arguments. The host's instance is passed
    // in both forms.
    hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(brand, language, family, config, 0, major,
                                                                      minor, host, &newInstance);
    });
  }
  if (FAILED(hr) || newInstance <= 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::RecreatePortSchemaInstance 02",
               "ERROR: Call to ExternalCreateSchemaInstanceV2() Failed: %08X", hr);
    return 0;
  }
  CString configObject;
  // The order matters: the object is read from the port first, and only a successful read is
  // written into the new instance.
  if (!GetPortConfigObject(nModuleType, nPort, configObject) || !SetConfigObjectIntoDBMgr(newInstance, configObject))
    return 0;
  if (!MoveFNKData(oldInstance, newInstance)) return 0;
  *pnNewSchemaInstance = newInstance;
  return 1;
}

// The four tag name setters take the string as it comes, an empty one too, and return 1. They do
// not mark a tree as modified.
int CDriveInterface::SetCommandTagName(const CString& csName) {
  m_csCommandTagName = csName;
  return 1;
}

int CDriveInterface::SetReferenceTagName(const CString& csName) {
  m_csReferenceTagName = csName;
  return 1;
}

int CDriveInterface::SetStatusTagName(const CString& csName) {
  m_csStatusTagName = csName;
  return 1;
}

int CDriveInterface::SetFeedbackTagName(const CString& csName) {
  m_csFeedbackTagName = csName;
  return 1;
}
