// The methods of IDriveModule that hand their call to the drive model: each switches to the plug-in's module
// state, refuses a null [out] pointer with E_POINTER before anything is asked of the model, passes the
// arguments in the order the model's operation takes them and turns its 1/0 into S_OK/E_FAIL. The methods
// that change the drive's firmware revision or build a cache ask the host first whether it lists the major
// revision.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "services/DriveModuleCodes.h"

namespace {

// Any nonzero answer counts as success, so a model operation that answers -1 for a failure must
// not go through here: it would come out as S_OK.
HRESULT Result(int modelResult) { return modelResult ? S_OK : E_FAIL; }

// The fold compares each argument with nullptr and stops at the first match, so pointers of
// different types (LONG*, int*, BSTR*) can be checked in one call. It looks at the pointers alone
// and never reads what they point to, so a BSTR* that holds a null string passes.
template <class... Pointers>
bool AnyNull(Pointers... pointers) {
  return ((pointers == nullptr) || ...);
}

// Replaces the caller's text by `text`: the old string is freed, a new one stored.
void ReplaceText(BSTR* target, const CString& text) {
  // The caller's variable must hold null or a string allocated as a BSTR, because it is freed
  // here; SysFreeString does nothing on null. `text` has to be a separate copy, as nothing of the
  // old string may be read after this line. The new string is allocated by length, so characters
  // after an embedded null are kept, and it belongs to the caller.
  SysFreeString(*target);
  *target = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
}

// A null BSTR is a valid empty string by COM convention, so it reads as empty text. The length
// comes from the BSTR's own prefix, not from a search for the terminator, so embedded nulls
// survive.
CString TextOf(BSTR text) { return text != nullptr ? CString(text, static_cast<int>(SysStringLen(text))) : CString(); }

}  // namespace

// The return value says whether the host gave an answer, and *pbListed holds that answer. With
// majors 3, 4 and 5, asking for 4 returns 1 with *pbListed 1, and asking for 7 returns 1 with
// *pbListed 0. On a return of 0 *pbListed is left as the caller set it, so it must not be read
// without checking the return value first.
int CDriveModuleMdlExt::IsMajorRevisionListed(int nMajor, LONG* pbListed) {
  // Without a host module there is nobody to ask, which counts as no answer, just like a refused
  // call.
  if (m_pModule == nullptr) return 0;
  SAFEARRAY* majors = nullptr;
  SAFEARRAY* minors = nullptr;
  const HRESULT hr = m_pModule->GetRevisionLists(&majors, &minors);
  // The minor revisions play no part in the decision. The call hands out both arrays together, so
  // this one is released first, before the paths part, and no later return has to think of it.
  if (minors != nullptr) SafeArrayDestroy(minors);
  // A refused call or a missing list tells nothing about the revision: it is no answer, not "not listed".
  if (FAILED(hr) || majors == nullptr) {
    // A failed call may still have filled in the array pointer, so it is released on this path
    // too.
    if (majors != nullptr) SafeArrayDestroy(majors);
    // When the call itself succeeded but gave no list, hr would trace as a success code; E_POINTER
    // is written in its place so that the entry shows an error.
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GetModuleAttributeFlag 01", "ERROR: calling GetRevisionLists: %08X",
               FAILED(hr) ? hr : E_POINTER);
    return 0;
  }
  *pbListed = 0;
  // These start values describe an empty range: if either bound cannot be read the loop is not
  // entered and the revision counts as not listed. The lower bound is read because a SAFEARRAY
  // need not start at 0. An array without elements has an upper bound one below its lower bound
  // and is skipped in the same way.
  LONG lower = 0, upper = -1;
  if (SUCCEEDED(SafeArrayGetLBound(majors, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(majors, 1, &upper))) {
    for (LONG i = lower; i <= upper; ++i) {
      // SafeArrayGetElement copies an element of the array's own type into this variable, so the
      // code relies on the host's list holding 32-bit integers. An element that cannot be read is
      // passed over and the search goes on.
      LONG value = 0;
      LONG index = i;
      if (SUCCEEDED(SafeArrayGetElement(majors, &index, &value)) && value == nMajor) {
        *pbListed = 1;
        break;
      }
    }
  }
  // Reached with and without a match, since the loop leaves by break and not by return; a return
  // inside the loop would leak the array.
  SafeArrayDestroy(majors);
  return 1;
}

// The gate for operations that take a new major revision. It returns true when the port is not the
// one the host's list speaks for, and otherwise only when the host lists the major. The last
// parameter, the minor revision, is unnamed because it has no influence: a minor outside the
// host's range is not caught here.
bool CDriveModuleMdlExt::IsRevisionChangeAllowed(int nModuleType, int nPort, int nNewMajorRevision, int) {
  // The majors the host lists are the module's own revisions: those of the device it is reached through, port 0
  // or the connected communication module. Another port's device (a multi-drive module's drive at port 0, whose
  // language change re-creates it at its own revision) is not the module's revision and is not checked; a tree
  // without a connected communication module (port -1) is.
  const int viaCommModule = m_DriveInterface.UsesConnectedCommModule();
  // The port is looked up in the tree the caller names, so the same port can be checked for one
  // tree and passed for another if their communication modules sit at different ports.
  const int commModulePort = viaCommModule ? m_DriveInterface.GetConnectedCommModulePort(nModuleType) : 0;
  // Without a communication module, port 0 is checked and port 3 is not. With one at port 5, port
  // 5 is checked and port 0 is not. If the lookup gives -1, every port is checked, and if it gives
  // 0, none is.
  const bool hostRevision = (nPort == 0 && !viaCommModule) ||
                            (viaCommModule && commModulePort != 0 && (commModulePort < 0 || nPort == commModulePort));
  if (!hostRevision) return true;
  LONG listed = 0;
  // Both parts are needed: no answer from the host refuses the change just as an unlisted major
  // does. `listed` starts at 0, so it has a defined value even when the call leaves it untouched.
  return IsMajorRevisionListed(nNewMajorRevision, &listed) && listed != 0;
}

// The cache methods take no port, so this supplies the one that IsRevisionChangeAllowed compares
// with its own lookup in the working tree. With a communication module at port 5 it gives 5, which
// matches and is checked; -1 is checked as well. Callers must pair it with kTreeWorking, because
// for another tree the two lookups could differ and the check would be skipped.
int CDriveModuleMdlExt::CachePortToCheck() {
  return m_DriveInterface.UsesConnectedCommModule() ? m_DriveInterface.GetConnectedCommModulePort(kTreeWorking) : 0;
}

STDMETHODIMP CDriveModuleMdlExt::GetHostMinorRevisionRange(int nModuleType, int nSelectedMajorRevision, int* pnMin,
                                                          int* pnMax) {
  // AFX_MANAGE_STATE declares a local object that restores the previous MFC module state when it
  // goes out of scope, so it has to stand in the method's outermost scope, ahead of the work.
  // Helpers such as IsRevisionChangeAllowed do not switch the state themselves and rely on their
  // caller having done it.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnMin, pnMax)) return E_POINTER;
  // The interface puts the tree first and the model takes it last. Both are plain ints, so swapped
  // arguments would compile without complaint; the same holds for many of the calls below.
  return Result(m_DriveInterface.GetHostMinorRevisionRange(nSelectedMajorRevision, pnMin, pnMax, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevision(int nModuleType, int nPort, int nNewMajorRevision,
                                                       int nNewMinorRevision, int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  // The check comes before the model call, so a refused revision leaves both the model and
  // *pnNewSchemaInstance as they were. The caller sees the same E_FAIL as for a failure inside the
  // model and cannot tell the two apart.
  if (!IsRevisionChangeAllowed(nModuleType, nPort, nNewMajorRevision, nNewMinorRevision)) return E_FAIL;
  return Result(m_DriveInterface.ChangeFirmwareRevisionSameLanguage(nPort, nNewMajorRevision, nNewMinorRevision,
                                                                    pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::AddPeripheral(int nModuleType, int nPortNumber, int nPortSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The answer is kept in a local because the capabilities are refreshed between the attempt and
  // the return. The refresh runs whether or not the peripheral was added, and its outcome does not
  // change what the caller gets.
  const int added = m_DriveInterface.AddPeripheral(nModuleType, nPortNumber, nPortSchemaInstance, 1, CString(), CcvInfo());
  m_DriveInterface.UpdateADCCapabilities();
  return Result(added);
}

STDMETHODIMP CDriveModuleMdlExt::DeletePeripheral(int nModuleType, int nPortNumber) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.DeletePeripheral(nModuleType, nPortNumber, 1));
}

STDMETHODIMP CDriveModuleMdlExt::ChangePeripheralPort(int nModuleType, int nPortSchemaInstance, int nOldPortNumber,
                                                     int nNewPortNumber) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.ChangePeripheralPort(nModuleType, nPortSchemaInstance, nOldPortNumber, nNewPortNumber));
}

// nConnectedCommPort matters to the offline loads alone; an online load ignores it. An unknown
// nType ends in E_FAIL without touching the model.
STDMETHODIMP CDriveModuleMdlExt::LoadObjectTree(int nType, int nHostSchemaInstance, int nConnectedCommPort) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  switch (nType) {
    case drive_module::kLoadOnlineTree: return Result(m_DriveInterface.LoadOnlineObjectTree(nHostSchemaInstance));
    case drive_module::kLoadOfflineTree:
      // The two offline loads call the same model operation and differ only in its last two
      // arguments: 1 and 1 here, 3 and 0 for the cache tree.
      return Result(m_DriveInterface.LoadOfflineObjectTree(nHostSchemaInstance, nConnectedCommPort, 1, 1));
    case drive_module::kLoadOfflineCacheTree:
      return Result(m_DriveInterface.LoadOfflineObjectTree(nHostSchemaInstance, nConnectedCommPort, 3, 0));
    default:
      return E_FAIL;
  }
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCache(int nMajorRevision, int nMinorRevision, int nConfigCode,
                                               int* pnNewSchemaInstance, int* pnReturnStatus) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance, pnReturnStatus)) return E_POINTER;
  // The cache has no tree argument, so the check uses the working tree, the one CachePortToCheck
  // reads its port from.
  if (!IsRevisionChangeAllowed(kTreeWorking, CachePortToCheck(), nMajorRevision, nMinorRevision)) return E_FAIL;
  return Result(m_DriveInterface.CreateNewCache(nMajorRevision, nMinorRevision, nConfigCode, pnNewSchemaInstance,
                                                pnReturnStatus));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeConfigCode(int nModuleType, int nPort, int nNewConfigCode,
                                                 int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  // No new revision is involved, so the host is not asked. The variant that also takes a language
  // is ChangeConfigCodeLanguage, which calls the model's ChangeConfigCode; the interface names and
  // the model names are crossed here.
  return Result(
      m_DriveInterface.ChangeConfigCodeSameLanguage(nPort, nNewConfigCode, pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::GetPredefinedTag(int nTagType, BSTR* pbstrTagText) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbstrTagText)) return E_POINTER;
  // A pointer to the member avoids a copy and lets a single ReplaceText serve all four codes.
  // After a post-init in the card-only format, for example, code 101 gives "Reference".
  const CString* name = nullptr;
  switch (nTagType) {
    case 100: name = &m_csCommandTag; break;
    case 101: name = &m_csReferenceTag; break;
    case 102: name = &m_csStatusTag; break;
    case 103: name = &m_csFeedbackTag; break;
    // An unknown code leaves before ReplaceText, so the caller's string is neither freed nor
    // changed.
    default: return E_FAIL;
  }
  ReplaceText(pbstrTagText, *name);
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::GetIPAddress(int nModuleType, int nAddressType, int* pnAddr1, int* pnAddr2,
                                             int* pnAddr3, int* pnAddr4, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // All five pointers are required, even from a caller that wants only part of the address. The
  // outcome comes back in two places: the HRESULT from the model's 1/0, and the model's own code
  // in *pnReturnValue.
  if (AnyNull(pnAddr1, pnAddr2, pnAddr3, pnAddr4, pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.GetENetIPAddress(nModuleType, nAddressType, pnAddr1, pnAddr2, pnAddr3, pnAddr4,
                                                  pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::SetIPAddress(int nModuleType, int nAddressType, int nAddr1, int nAddr2, int nAddr3,
                                             int nAddr4, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnReturnValue)) return E_POINTER;
  return Result(
      m_DriveInterface.SetENetIPAddress(nModuleType, nAddressType, nAddr1, nAddr2, nAddr3, nAddr4, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::GetBootp(int nModuleType, LONG* pbBootp, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbBootp, pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.GetBootp(nModuleType, pbBootp, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::SetBootp(int nModuleType, LONG bBootp, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.SetBootp(nModuleType, bBootp, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::GetActiveDatalinkEnables(LONG* pbCmdRef, LONG* pbDatalinkA, LONG* pbDatalinkB,
                                                         LONG* pbDatalinkC, LONG* pbDatalinkD, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbCmdRef, pbDatalinkA, pbDatalinkB, pbDatalinkC, pbDatalinkD, pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.GetActiveDatalinkEnables(pbCmdRef, pbDatalinkA, pbDatalinkB, pbDatalinkC, pbDatalinkD,
                                                          pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::IsExistingConfigCodeValidForNewRev(int nNewMajorRev, int nNewMinorRev,
                                                                   int* pnDefaultConfigCode, LONG* pbIsValid) {
  // The module state switch and the null check are left to the method called, which does both
  // before it uses a pointer.
  return IsExistingConfigCodeValidForNewRev2(nNewMajorRev, nNewMinorRev, pnDefaultConfigCode, pbIsValid, kTreeWorking);
}

STDMETHODIMP CDriveModuleMdlExt::IsExistingConfigCodeValidForNewRev2(int nNewMajorRev, int nNewMinorRev,
                                                                    int* pnDefaultConfigCode, LONG* pbIsValid,
                                                                    int nModuleType) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnDefaultConfigCode, pbIsValid)) return E_POINTER;
  // The model works with an int and the interface with a LONG, so the flag travels through a
  // local. It starts from the caller's value, which makes *pbIsValid an input as well: the caller
  // must set it before the call. It is written back even when the model reports failure.
  int valid = static_cast<int>(*pbIsValid);
  // Config code -1 stands for the tree's current one.
  const int result =
      m_DriveInterface.IsConfigCodeValid(nNewMajorRev, nNewMinorRev, -1, pnDefaultConfigCode, &valid, nModuleType);
  *pbIsValid = valid;
  return Result(result);
}

STDMETHODIMP CDriveModuleMdlExt::ChangeLanguageDrive(int nModuleType, int nNewLanguage, int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  // The tree moves from first to last place and the language to the front; see the order the model
  // takes before adding an argument.
  return Result(m_DriveInterface.ChangeLanguageDrive(nNewLanguage, pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::GetLanguagePort(int nModuleType, int nPort, int* nLanguage) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(nLanguage)) return E_POINTER;
  return Result(m_DriveInterface.GetLanguagePort(nPort, nLanguage, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevisionLanguage(int nModuleType, int nPort, int nNewMajorRevision,
                                                               int nNewMinorRevision, int nNewLanguage,
                                                               int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  // The new language has no part in the check: only the tree, the port and the major revision
  // decide it.
  if (!IsRevisionChangeAllowed(nModuleType, nPort, nNewMajorRevision, nNewMinorRevision)) return E_FAIL;
  return Result(m_DriveInterface.ChangeFirmwareRevisionLanguage(nPort, nNewMajorRevision, nNewMinorRevision,
                                                                nNewLanguage, pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevisionConfigCodeLanguage(int nModuleType, int nPort,
                                                                         int nNewMajorRevision, int nNewMinorRevision,
                                                                         int nNewConfigCode, int nNewLanguage,
                                                                         int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  if (!IsRevisionChangeAllowed(nModuleType, nPort, nNewMajorRevision, nNewMinorRevision)) return E_FAIL;
  // Revision, configuration code and language go to the model in one call, so there is no step
  // between them at which this method could stop halfway.
  return Result(m_DriveInterface.ChangeFirmwareRevisionConfigCodeLanguage(
      nPort, nNewMajorRevision, nNewMinorRevision, nNewConfigCode, nNewLanguage, pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeConfigCodeLanguage(int nModuleType, int nPort, int nNewConfigCode,
                                                         int nNewLanguage, int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  // Despite its plain name, the model's ChangeConfigCode is the operation that takes a language;
  // the call without one is ChangeConfigCodeSameLanguage.
  return Result(
      m_DriveInterface.ChangeConfigCode(nPort, nNewConfigCode, nNewLanguage, pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheEnglish(int nMajorRevision, int nMinorRevision, int nConfigCode,
                                                      int* pnNewSchemaInstance, int* pnNewSchemaInstanceEnglish,
                                                      int* pnReturnStatus) {
  // The same as in the device's own language, which -1 keeps.
  return CreateNewCacheEnglishLang(nMajorRevision, nMinorRevision, nConfigCode, -1, pnNewSchemaInstance,
                                   pnNewSchemaInstanceEnglish, pnReturnStatus);
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheRating(int nMajorRevision, int nMinorRevision, int nRatingCode,
                                                     int nRatingOptions, int* pnNewSchemaInstance,
                                                     int* pnReturnStatus) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance, pnReturnStatus)) return E_POINTER;
  // The same gate as for a cache made from a configuration code: the rating code and its options
  // are passed on unchecked by the host.
  if (!IsRevisionChangeAllowed(kTreeWorking, CachePortToCheck(), nMajorRevision, nMinorRevision)) return E_FAIL;
  return Result(m_DriveInterface.CreateNewCacheRating(nMajorRevision, nMinorRevision, nRatingCode, nRatingOptions,
                                                      pnNewSchemaInstance, pnReturnStatus));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeRatingCode(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                                                 int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  return Result(m_DriveInterface.ChangeRatingCodeSameLanguage(nPort, nNewRatingCode, nNewRatingOptions,
                                                              pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::IsExistingRatingCodeValidForNewRev(int nNewMajorRev, int nNewMinorRev,
                                                                   int* pnDefaultRatingCode, LONG* pbIsValid,
                                                                   int nModuleType) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnDefaultRatingCode, pbIsValid)) return E_POINTER;
  // As with the configuration code, the flag is both input and output and passes through an int,
  // and -1 goes in the place of the code to be tested.
  int valid = static_cast<int>(*pbIsValid);
  const int result =
      m_DriveInterface.IsRatingCodeValid(nNewMajorRev, nNewMinorRev, -1, pnDefaultRatingCode, &valid, nModuleType);
  *pbIsValid = valid;
  return Result(result);
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevisionRatingCodeLanguage(int nModuleType, int nPort,
                                                                         int nNewMajorRevision, int nNewMinorRevision,
                                                                         int nNewRatingCode, int nNewRatingOptions,
                                                                         int nNewLanguage, int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  if (!IsRevisionChangeAllowed(nModuleType, nPort, nNewMajorRevision, nNewMinorRevision)) return E_FAIL;
  return Result(m_DriveInterface.ChangeFirmwareRevisionRatingCodeLanguage(nPort, nNewMajorRevision, nNewMinorRevision,
                                                                          nNewRatingCode, nNewRatingOptions,
                                                                          nNewLanguage, pnNewSchemaInstance,
                                                                          nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::ChangeRatingCodeLanguage(int nModuleType, int nPort, int nNewRatingCode,
                                                         int nNewRatingOptions, int nNewLanguage,
                                                         int* pnNewSchemaInstance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance)) return E_POINTER;
  return Result(m_DriveInterface.ChangeRatingCodeLanguage(nPort, nNewRatingCode, nNewRatingOptions, nNewLanguage,
                                                          pnNewSchemaInstance, nModuleType));
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheRatingEnglish(int nMajorRevision, int nMinorRevision, int nRatingCode,
                                                            int nNewRatingOptions, int* pnNewSchemaInstance,
                                                            int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) {
  // The -1 stands in the language position, as in CreateNewCacheEnglish. State switch, null checks
  // and revision check all happen in the method called.
  return CreateNewCacheRatingEnglishLang(nMajorRevision, nMinorRevision, nRatingCode, nNewRatingOptions, -1,
                                         pnNewSchemaInstance, pnNewSchemaInstanceEnglish, pnReturnStatus);
}

// Result() would turn this answer round: 0 would become E_FAIL and -1 S_OK. Cast directly, 0 is
// S_OK and -1 is a negative HRESULT, which FAILED() recognises.
STDMETHODIMP CDriveModuleMdlExt::SetConnectedCommModulePort(int nModuleType, int nPort) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The model's own answer passes unchanged: 0, or -1 when the port's data could not be read or written.
  return static_cast<HRESULT>(m_DriveInterface.SetConnectedCommModulePort(nModuleType, nPort));
}

STDMETHODIMP CDriveModuleMdlExt::UpdateDBMgrFromConnectedPort(int nModuleType) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.UpdateDBMgrFromConnectedPort(nModuleType));
}

// The last argument is part of the interface's signature but is unnamed and has no effect.
STDMETHODIMP CDriveModuleMdlExt::SwapPeripheral(int nModuleType, int nPortNumber1, int nPortNumber2, LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.SwapPeripheral(nModuleType, nPortNumber1, nPortNumber2));
}

STDMETHODIMP CDriveModuleMdlExt::AddPeripheral_2(int nModuleType, int nPortNumber, BSTR bstrDeviceDefinition,
                                                BSTR bstrConfigObject) {
  // This form describes the new device by two texts where AddPeripheral uses a schema instance.
  // Null strings are accepted and reach the model as empty texts, so the model has to cope with an
  // empty definition.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.AddPeripheral(nModuleType, nPortNumber, TextOf(bstrDeviceDefinition),
                                               TextOf(bstrConfigObject), 1));
}

STDMETHODIMP CDriveModuleMdlExt::UploadCCVFromDrive(int, int* pnCCV) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return pnCCV == nullptr ? E_POINTER : E_FAIL;
}

// The answer lies in *pbADCSupportedTxq, not in the HRESULT: a drive without the support still
// gives S_OK. It is the same test that decides in the component-change callbacks whether the model
// is reset or reloaded.
STDMETHODIMP CDriveModuleMdlExt::ADCSupportedTxq(LONG* pbADCSupportedTxq) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbADCSupportedTxq)) return E_POINTER;
  *pbADCSupportedTxq = m_DriveInterface.IsConfigScriptSupported();
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::GetPortADCSupport(int nPort, LONG* pbDrivesADCMode, LONG* pbDrivesADCEnabled,
                                                  LONG* pbShutdownParentOnFault, ULONG* plSafetyPassword) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbDrivesADCMode, pbDrivesADCEnabled, pbShutdownParentOnFault, plSafetyPassword)) return E_POINTER;
  return Result(m_DriveInterface.GetPortADCSupport(nPort, pbDrivesADCMode, pbDrivesADCEnabled, pbShutdownParentOnFault,
                                                   plSafetyPassword));
}

STDMETHODIMP CDriveModuleMdlExt::SetPortADCSupport(int nPort, LONG bDrivesADCEnabled, LONG bShutdownParentOnFault,
                                                  ULONG lSafetyPassword) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.SetPortADCEnables(nPort, bDrivesADCEnabled, bShutdownParentOnFault, lSafetyPassword));
}

STDMETHODIMP CDriveModuleMdlExt::GetKeyingChoices(int nPort, SAFEARRAY** pKeyingChoices, int* nKeyingID) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pKeyingChoices, nKeyingID)) return E_POINTER;
  return Result(m_DriveInterface.GetKeyingChoices(nPort, pKeyingChoices, nKeyingID));
}

STDMETHODIMP CDriveModuleMdlExt::SetKeyingChoice(int nPort, int nKeyingID) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Result(m_DriveInterface.SetKeyingChoice(nPort, nKeyingID));
}

// The model's setter gives nothing back to report, so the method has no failing path.
STDMETHODIMP CDriveModuleMdlExt::SetAllowCompositeModuleCommit(LONG bAllowCompositeModuleCommit) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  m_DriveInterface.SetAllowCompositeModuleCommit(bAllowCompositeModuleCommit);
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::CompositeModuleCommit() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The two flags are cleared only after the commit has succeeded. On failure they stay as they
  // were, so a pending type-definition change is not forgotten. Callback_OnPostApply clears the
  // same two flags.
  if (!m_DriveInterface.CompositeModuleCommit()) return E_FAIL;
  m_bTypeDefinitionChangePending = 0;
  m_DriveInterface.m_bPostTypeDefinitionChange = 0;
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::SetViewOpen(LONG bViewOpen) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // This is the flag RunPostInit sets to 1 when the module's profile has a view connector. It is
  // written directly, with no model operation behind it, so the last writer wins.
  m_DriveInterface.m_bViewOpen = bViewOpen;
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::GetNetAddrSel(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNetAddrSel, pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.GetNetAddrSel(nModuleType, pnNetAddrSel, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::SetNetAddrSel(int nModuleType, int nNetAddrSel, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.SetNetAddrSel(nModuleType, nNetAddrSel, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::GetNetAddrSelMaxValue(int nModuleType, int* pnNetAddrSelMaxValue, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNetAddrSelMaxValue, pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.GetNetAddrSelMaxValue(nModuleType, pnNetAddrSelMaxValue, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::GetAnyPortADCEnabled(LONG* pbDrivesADCEnabled) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbDrivesADCEnabled)) return E_POINTER;
  *pbDrivesADCEnabled = 0;
  // Stops at the first port that is enabled: if that is port 2, ports 0, 1 and 2 are asked and no
  // more.
  for (int port = 0; port < kModelPortCount; ++port) {
    // Declared inside the loop so that each port starts from 0. The model's result is not looked
    // at, so if it leaves the values untouched the port counts as not enabled rather than
    // inheriting the previous port's answer. Mode, shutdown and password are there only because
    // the call needs somewhere to put them.
    LONG mode = 0, enabled = 0, shutdown = 0;
    ULONG password = 0;
    m_DriveInterface.GetPortADCSupport(port, &mode, &enabled, &shutdown, &password);
    // Only the value 1 counts as enabled; another nonzero value would not.
    if (enabled == 1) {
      *pbDrivesADCEnabled = 1;
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::GetTypeDefinitionChoiceList(int nFamilyCode, BSTR* pbstrChoices) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbstrChoices)) return E_POINTER;
  // The list is built in a local first, so a failure leaves the caller's string as it was.
  CString choices;
  if (!m_DriveInterface.GetTypeDefinitionChoiceList(nFamilyCode, choices)) return E_FAIL;
  ReplaceText(pbstrChoices, choices);
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::GetUsingNAT(LONG* pbUsingNAT) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbUsingNAT)) return E_POINTER;
  *pbUsingNAT = m_DriveInterface.GetUsingNAT();
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::SetUsingNAT(LONG bUsingNAT) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  m_DriveInterface.SetUsingNAT(bUsingNAT);
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::GetAddressType(int* pnAddressType) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnAddressType)) return E_POINTER;
  return Result(m_DriveInterface.GetAddressType(pnAddressType));
}

STDMETHODIMP CDriveModuleMdlExt::GetCNETAddress(int nModuleType, LONG bActual, int* pnNode, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNode, pnReturnValue)) return E_POINTER;
  return Result(m_DriveInterface.GetCNETAddress(nModuleType, bActual, pnNode, pnReturnValue));
}

STDMETHODIMP CDriveModuleMdlExt::SendGeneric(int nPort, LONG bVirtual, LONG bSet, int nClass, int nInstance,
                                            int nAttribute, BSTR* pbstrData) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pbstrData)) return E_POINTER;
  // *pbstrData carries the request in and the reply out. The incoming text is copied before the
  // call, and ReplaceText later frees the original, so the copy must come first. A null string is
  // allowed and is sent as empty data; after a failure the caller still holds the request
  // unchanged.
  CString data = TextOf(*pbstrData);
  if (!m_DriveInterface.SendGeneric(nPort, bVirtual, bSet, nClass, nInstance, nAttribute, data)) return E_FAIL;
  ReplaceText(pbstrData, data);
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheEnglishLang(int nMajorRevision, int nMinorRevision, int nConfigCode,
                                                          int nLanguageCode, int* pnNewSchemaInstance,
                                                          int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance, pnNewSchemaInstanceEnglish, pnReturnStatus)) return E_POINTER;
  if (!IsRevisionChangeAllowed(kTreeWorking, CachePortToCheck(), nMajorRevision, nMinorRevision)) return E_FAIL;
  // The model has one operation for both kinds of English cache. Here the configuration code is
  // given and the two -1 fill the places of rating code and rating options.
  return Result(m_DriveInterface.CreateNewCacheEnglish(nMajorRevision, nMinorRevision, nConfigCode, -1, -1,
                                                       nLanguageCode, pnNewSchemaInstance, pnNewSchemaInstanceEnglish,
                                                       pnReturnStatus));
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheRatingEnglishLang(int nMajorRevision, int nMinorRevision,
                                                                int nRatingCode, int nNewRatingOptions,
                                                                int nLanguageCode, int* pnNewSchemaInstance,
                                                                int* pnNewSchemaInstanceEnglish,
                                                                int* pnReturnStatus) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNewSchemaInstance, pnNewSchemaInstanceEnglish, pnReturnStatus)) return E_POINTER;
  if (!IsRevisionChangeAllowed(kTreeWorking, CachePortToCheck(), nMajorRevision, nMinorRevision)) return E_FAIL;
  // The counterpart by rating: -1 takes the place of the configuration code, and the rating code
  // and options are real values. All these arguments are ints, so the order configuration code,
  // rating code, options, language must be kept by hand.
  return Result(m_DriveInterface.CreateNewCacheEnglish(nMajorRevision, nMinorRevision, -1, nRatingCode,
                                                       nNewRatingOptions, nLanguageCode, pnNewSchemaInstance,
                                                       pnNewSchemaInstanceEnglish, pnReturnStatus));
}

STDMETHODIMP CDriveModuleMdlExt::GetNetAddrSrc(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (AnyNull(pnNetAddrSel, pnReturnValue)) return E_POINTER;
  // The value comes from the model's GetNetAddrSrc and not from GetNetAddrSel, although the output
  // parameter has the same name in both methods.
  return Result(m_DriveInterface.GetNetAddrSrc(nModuleType, pnNetAddrSel, pnReturnValue));
}
