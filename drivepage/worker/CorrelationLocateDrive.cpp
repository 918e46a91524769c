// The worker's second phase: the drive path, the online tree from the drive and the cache tree from the
// project, and the check that the drive answers at the network address the project gives it.
#include <optional>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/AddressAssignment.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

using namespace drive_module;

namespace {

constexpr const WCHAR* kCorrelationLocateDriveTagPath = u"  --CCorrelationWorker::GetValidSollenthPath 01";
constexpr const WCHAR* kCorrelationLocateDriveTagOnline = u"  --CCorrelationWorker::LoadOnlineTree 01";
constexpr const WCHAR* kCorrelationLocateDriveTagOffline = u"  --CCorrelationWorker::LoadOfflineTree 01";
constexpr const WCHAR* kTagLocateAddress = u"  --CCorrelationWorker::Subprocess_LocateDrive_VerifyConnectionAddress 01";
constexpr const WCHAR* kTagAddrText = u"  --CCorrelationWorker::GetNetAddrText 01";

using address_assignment::kAddressIP;
using address_assignment::kAddressNode;
using address_assignment::kConfiguredAddress;

}  // namespace

// Runs the phase's three steps in a fixed order. The path comes first because LoadOnlineTree opens
// the drive with it, and the address check comes last because it reads the online module that
// LoadOnlineTree has set up. A stop is looked for after each step, so a run ended from elsewhere
// goes no further even when the step itself succeeded.
BOOL CCorrelationWorker::Process_LocateDrive() {
  if (!Subprocess_LocateDrive_GetDrivePath() || m_pStatus->IsStopped()) return FALSE;
  if (!Subprocess_LocateDrive_SetupOnlineInfo() || m_pStatus->IsStopped()) return FALSE;
  // FALSE here has two meanings. A failed read brings no reason of its own, so the general one is
  // supplied; a difference that was found has already set kMsgAddressDiffers, which is why this
  // goes through SetStateIfRunning.
  if (!Subprocess_LocateDrive_VerifyConnectionAddress())
    m_pStatus->SetStateIfRunning(kMsgAddressNotChecked, kCorrelationStoppedWithReason);
  // The status decides, not the last step's result, since a failed address check does not return
  // by itself above.
  return m_pStatus->IsStopped() ? FALSE : TRUE;
}

BOOL CCorrelationWorker::Subprocess_LocateDrive_GetDrivePath() {
  ShowProgress(kCaptionLocatingDrive, 5);
  // A path that is already known is kept as it is. GetValidSollenthPath is then not called, so its
  // store into the cache module does not happen either.
  if (!m_strDrivePath.IsEmpty()) return TRUE;
  CString path;
  if (!GetValidSollenthPath(path)) {
    m_pStatus->SetStateIfRunning(kMsgNoProjectDrivePath, kCorrelationStoppedWithReason);
    return FALSE;
  }
  m_strDrivePath = path;
  return TRUE;
}

// Takes the communication path from the working module and also stores it as the cache module's
// text. `path` is assigned only once a non-empty text has been found, so on FALSE the caller's
// string is unchanged. The caller supplies the reason for the user.
BOOL CCorrelationWorker::GetValidSollenthPath(CString& path) {
  BSTR text = nullptr;
  HRESULT hr = GetModuleTextAttribute(kModuleWorking, kTextDirectCommPath, 0, &text);
  if (FAILED(hr)) {
    // SysFreeString accepts null, so this holds whether or not the failed call filled the string.
    SysFreeString(text);
    TRACE_DUMP(1, kCorrelationLocateDriveTagPath, "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kTextDirectCommPath), static_cast<unsigned>(hr));
    return FALSE;
  }
  // The text is copied before its BSTR is freed. A null BSTR counts as an empty path, and both end
  // in FALSE without a log line.
  const CString found = text != nullptr ? CString(text) : CString();
  SysFreeString(text);
  if (found.IsEmpty()) return FALSE;
  path = found;
  BSTR stored = path.AllocSysString();
  // A failed store is only logged: the path itself was read and the run can go on with it.
  hr = SetModuleTextAttribute(kModuleCache, kTextModuleText, stored);
  SysFreeString(stored);
  if (FAILED(hr))
    TRACE_DUMP(1, kCorrelationLocateDriveTagPath, "ERROR: Call to SetModuleTextAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kTextModuleText), static_cast<unsigned>(hr));
  return TRUE;
}

BOOL CCorrelationWorker::Subprocess_LocateDrive_SetupOnlineInfo() {
  ShowProgress(kCaptionLoadingDrive, 6);
  if (!LoadOnlineTree()) return FALSE;
  // LoadOnlineTree sets a specific reason at each of its exits, while LoadOfflineTree only returns
  // FALSE, so the reason for the project side is given here.
  if (!LoadOfflineTree()) {
    m_pStatus->SetStateFromResource(kMsgOfflineTreeFailed, kCorrelationStoppedWithReason);
    return FALSE;
  }
  return m_pStatus->IsStopped() ? FALSE : TRUE;
}

// Creates a schema instance from the drive path, refuses a faulted drive, loads the online tree
// from that instance and then reads back the host and communication module instances that later
// steps use. Every failing exit has to set a stop reason, because the caller adds none.
BOOL CCorrelationWorker::LoadOnlineTree() {
  // Sets the reason and yields FALSE, so that an exit is one statement and cannot forget the
  // reason.
  const auto fail = [this](UINT reason) {
    m_pStatus->SetStateFromResource(reason, kCorrelationStoppedWithReason);
    return FALSE;
  };
  if (m_pIQXDriveSchemaManager == nullptr) return fail(kMsgNoOnlineDrive);
  TRACE_DUMP(3, kCorrelationLocateDriveTagOnline, "calling CreateSchemaInstance(%d, Path: |%s|, AuxCommData: |%s|, LoadType %d) ",
             static_cast<int>(drivedb_codes::kCreateFromDrivePath), m_strDrivePath.GetString(), u"",
             static_cast<int>(drivedb_codes::kModeDrivePath3));
  // Both strings belong to this method and are freed right after the call, before its result is
  // looked at, so no exit below has to release them. `aux` goes in by address, so what is freed is
  // whatever it holds afterwards.
  BSTR source = m_strDrivePath.AllocSysString();
  BSTR aux = SysAllocString(u"");
  LONG si = 0;
  LONG alreadyExists = 0;
  HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->CreateSchemaInstance(drivedb_codes::kCreateFromDrivePath, source, &aux,
                                                          drivedb_codes::kModeDrivePath3, &si, &alreadyExists, 0);
  });
  SysFreeString(source);
  SysFreeString(aux);
  TRACE_DUMP(3, kCorrelationLocateDriveTagOnline, "called CreateSchemaInstance() nOnlineHostSchemaInstance: %d, bAlreadyExists %d, hr %08X",
             static_cast<int>(si), static_cast<int>(alreadyExists), static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOnline, "ERROR: calling CreateSchemaInstance(%d %d): hr %08X Path: |%s|",
               static_cast<int>(drivedb_codes::kCreateFromDrivePath), static_cast<int>(drivedb_codes::kModeDrivePath3),
               static_cast<unsigned>(hr), m_strDrivePath.GetString());
    return fail(OnlineInstanceFailure(hr));
  }
  // The fault flag is read between creating the instance and loading the tree: a drive that
  // reports a fault ends the run with kMsgDriveRefusesLoad and LoadObjectTree is never tried on
  // it.
  LONG faulted = 0;
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, drivedb_codes::kDevFlagFaultAtLoad, &faulted);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOnline, "ERROR: calling GetDeviceAttributeFlag(%d): %08X SI: %d",
               static_cast<int>(drivedb_codes::kDevFlagFaultAtLoad), static_cast<unsigned>(hr), static_cast<int>(si));
    return fail(kMsgDriveStateUnreadable);
  }
  m_bDriveFaulted = faulted != 0 ? TRUE : FALSE;
  if (m_bDriveFaulted) return fail(kMsgDriveRefusesLoad);
  hr = LoadObjectTree(kLoadOnlineTree, static_cast<int>(si), 0);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOnline, "ERROR: Call to LoadObjectTree(%d): %08X", static_cast<int>(kLoadOnlineTree),
               static_cast<unsigned>(hr));
    // The text is built for this instance rather than taken from a resource number, hence SetState
    // in place of the `fail` helper.
    m_pStatus->SetState(OnlineTreeFailureText(m_pIQXDriveSchemaManager, si), kCorrelationStoppedWithReason);
    return FALSE;
  }
  // The host instance is read back from the loaded module instead of reusing `si`. Zero means
  // there is no host object even though the read succeeded, so it is tested apart from the
  // failure.
  int onlineDrive = 0;
  if (FAILED(GetModuleAttribute(kModuleOnline, kAttrDriveSchemaInstance, 0, &onlineDrive)))
    return fail(kMsgOnlineDriveUnreadable);
  if (onlineDrive == 0) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOnline, "ERROR: No host schema object found: %d", onlineDrive);
    return fail(kMsgNoOnlineDrive);
  }
  m_nOnlineHostSI = onlineDrive;
  // The first read gives the port number that the second uses as its index: if it yields 4, the
  // second asks for the schema instance of port 4. The || keeps the second from running with the
  // initial -1 when the first fails.
  int commPort = -1;
  int commPortSI = 0;
  if (FAILED(GetModuleAttribute(kModuleOnline, kAttrConnectedCommPort, 0, &commPort)) ||
      FAILED(GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, commPort, &commPortSI)))
    return fail(kMsgOnlineCommPortUnreadable);
  m_nOnlineCommModuleSI = commPortSI;
  return TRUE;
}

// Clones the working module into the cache and records the project's host and communication module
// instances. It sets no stop reason; failures are logged at most, and the caller reports them.
BOOL CCorrelationWorker::LoadOfflineTree() {
  // All three flags must be set before the clone. A clear flag ends the load just as a failed read
  // does, only without a log line.
  for (int flag : {kFlagRevisionValid, kFlagConfigCodeValid, kFlagNetworkPortDevice}) {
    LONG set = 0;
    const HRESULT hr = GetModuleAttributeFlag(kModuleWorking, flag, 0, 0, &set);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kCorrelationLocateDriveTagOffline, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
                 static_cast<int>(kModuleWorking), flag, static_cast<unsigned>(hr));
      return FALSE;
    }
    if (set == 0) return FALSE;
  }
  int cacheDrive = 0;
  HRESULT hr = DoCommand(kModuleWorking, kCmdCloneWorkingToCache, 0, 0, &cacheDrive);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOffline, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kCmdCloneWorkingToCache), static_cast<unsigned>(hr));
    return FALSE;
  }
  TRACE_DUMP(3, kCorrelationLocateDriveTagOffline, "Host Schema Instance: %d", cacheDrive);
  // A zero host instance is accepted when the module is reached through a communication module;
  // m_nProjectHostSI is then 0, and code using it has to allow for that.
  if (cacheDrive == 0 && !m_bUsesCommModule) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOffline, "Invalid Host Schema Instance: %d", cacheDrive);
    return FALSE;
  }
  m_nProjectHostSI = cacheDrive;
  int commPort = -1;
  int commPortSI = 0;
  // These reads go to the cache module, so they must follow the clone. The second runs only if the
  // first gave a port, and one FAILED test covers both.
  hr = GetModuleAttribute(kModuleCache, kAttrConnectedCommPort, 0, &commPort);
  if (SUCCEEDED(hr)) hr = GetModuleAttribute(kModuleCache, kAttrPortSchemaInstance, commPort, &commPortSI);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kCorrelationLocateDriveTagOffline, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  m_nProjectCommModuleSI = commPortSI;
  return TRUE;
}

// TRUE means that the check does not apply or found no difference. A difference always ends in
// FALSE, with the stop reason set here.
BOOL CCorrelationWorker::Subprocess_LocateDrive_VerifyConnectionAddress() {
  ShowProgress(kCaptionCheckingAddress, 20);
  if (!address_assignment::ChecksConfiguredAddress(m_bProductCode125)) return TRUE;
  int addressType = 0;
  const HRESULT hr = GetAddressType(&addressType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagLocateAddress, "ERROR: Failed GetAddressType.  hr: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  // The verify methods report through two channels: their result says whether the reading worked,
  // and a filled `question` says that something differs.
  std::shared_ptr<CorrelationRequest> question;
  if (addressType == kAddressNode) {
    if (!VerifyNodeAddress(question)) return FALSE;
  } else if (addressType == kAddressIP) {
    if (!VerifyIPAddress(question)) return FALSE;
  }
  if (addressType == kAddressNode || addressType == kAddressIP) {
    if (question == nullptr) return TRUE;
    // The page only shows the differences: the run ends however the user leaves it.
    if (!AskQuestion(question) && !m_pStatus->IsStopped()) return FALSE;
  }
  // A run stopped while the page was up keeps the reason it already has.
  if (m_pStatus->IsStopped()) return FALSE;
  m_pStatus->SetStateFromResource(kMsgAddressDiffers, kCorrelationStoppedWithReason);
  return FALSE;
}

// Leaves `question` empty when the drive's node agrees with the project's.
BOOL CCorrelationWorker::VerifyNodeAddress(std::shared_ptr<CorrelationRequest>& question) {
  // `actual` selects which of the node addresses is asked for; below, the drive is read with both
  // 0 and 1, the project with 0 only.
  const auto read = [this](int tree, LONG actual, int& node) {
    int status = 0;
    const HRESULT hr = GetCNETAddress(tree, actual, &node, &status);
    if (FAILED(hr)) TRACE_DUMP(1, kTagLocateAddress, "ERROR: Call to GetCNETAddress(%d): %08X", tree, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
  };
  auto record = std::make_shared<CNETDifferencesRequest>();
  if (!read(kModuleWorking, 0, record->nProjectAddress)) return FALSE;
  // A project node of -1 leaves nothing to compare, so the drive is not read at all.
  if (record->nProjectAddress == -1) return TRUE;
  if (!read(kModuleOnline, 0, record->nDriveAddress1) || !read(kModuleOnline, 1, record->nDriveAddress2))
    return FALSE;
  // The second flag compares the drive's two addresses with each other, not with the project. With
  // project 5 and drive 5 and 7, bDiffers1 is 0 and bDiffers2 is 1, which is enough to raise the
  // question.
  record->bDiffers1 = record->nProjectAddress != record->nDriveAddress1 ? 1 : 0;
  record->bDiffers2 = record->nDriveAddress2 != record->nDriveAddress1 ? 1 : 0;
  if (record->bDiffers1 != 0 || record->bDiffers2 != 0) question = record;
  return TRUE;
}

BOOL CCorrelationWorker::ReadIPText(int tree, int addressType, CString& text) {
  return address_assignment::ReadAddressText(this, tree, addressType, kTagLocateAddress, text);
}

// Leaves `question` empty when the drive's addresses agree with the project's.
BOOL CCorrelationWorker::VerifyIPAddress(std::shared_ptr<CorrelationRequest>& question) {
  LONG usingNat = 0;
  HRESULT hr = GetUsingNAT(&usingNat);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagLocateAddress, "ERROR: Call to GetUsingNAT(%d): %08X", 0, static_cast<unsigned>(hr));
    return FALSE;
  }
  // Behind address translation the drive is reached at an address other than its own.
  if (usingNat != 0) return TRUE;

  auto record = std::make_shared<IPDifferencesRequest>();
  // The three tables let the loops fill the record by index: values 1 to 4 are the project's, 5 to
  // 8 the drive's configured ones and 9 to 12 those in use. Entries 0 to 2 are address texts,
  // entry 3 the text of the assignment.
  CString* const project[] = {&record->strValue1, &record->strValue2, &record->strValue3, &record->strValue4};
  CString* const configured[] = {&record->strValue5, &record->strValue6, &record->strValue7, &record->strValue8};
  CString* const actual[] = {&record->strValue9, &record->strValue10, &record->strValue11, &record->strValue12};
  address_assignment::Assignment projectAssignment, driveAssignment;
  std::optional<address_assignment::Assignment> driveSource;
  // Any failed read from here on returns before `question` is assigned, so a half-filled record
  // never reaches the page.
  for (int index = 0; index < 3; ++index)
    if (!ReadIPText(kModuleWorking, kConfiguredAddress[index], *project[index])) return FALSE;
  if (!address_assignment::ReadAssignment(this, kModuleWorking, kTagAddrText, projectAssignment)) return FALSE;
  *project[3] = projectAssignment.text;
  for (int index = 0; index < 3; ++index)
    if (!ReadIPText(kModuleOnline, kConfiguredAddress[index], *configured[index])) return FALSE;
  if (!address_assignment::ReadAssignment(this, kModuleOnline, kTagAddrText, driveAssignment)) return FALSE;
  *configured[3] = driveAssignment.text;
  for (int index = 0; index < 3; ++index)
    if (!ReadIPText(kModuleOnline, address_assignment::kAddressInUse[index], *actual[index])) return FALSE;
  // The read can succeed and still give no source; the twelfth value then keeps its initial text.
  if (!address_assignment::ReadSource(this, kModuleOnline, kTagAddrText, driveSource)) return FALSE;
  if (driveSource.has_value()) *actual[3] = driveSource->text;

  // The comparison is a chain: project against configured, then configured against in use. If
  // project and configured are both A and the address in use is B, only bDiffers2 is set. The loop
  // only ever writes 1, so the flags must start at 0.
  for (int index = 0; index < 3; ++index) {
    if (*project[index] != *configured[index]) record->bDiffers1 = 1;
    if (*configured[index] != *actual[index]) record->bDiffers2 = 1;
  }
  // How the adapter takes its address is compared by its code: two codes without a text are not one.
  record->bDiffers3 = projectAssignment.code != driveAssignment.code ? 1 : 0;
  if (record->bDiffers1 == 0 && record->bDiffers2 == 0 && record->bDiffers3 == 0) return TRUE;

  // A drive that takes its address from a server differs from the project by design.
  bool agrees = false;
  // The result says whether the check could be made, `agrees` what it found. Only a completed
  // check that does not agree goes on to raise the question.
  if (!address_assignment::AgreesByAssignment(this, kTagLocateAddress, projectAssignment, driveAssignment, driveSource,
                                              *actual[0], agrees))
    return FALSE;
  if (agrees) return TRUE;
  question = record;
  return TRUE;
}
