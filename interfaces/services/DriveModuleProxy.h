// The proxy of IDriveModule for the Global Interface Table: a thread that takes an IDriveModule registered by
// another thread (the comparison threads of the drive page) gets this object, and each of its calls runs on the
// registering thread, when that thread dispatches its messages and its message filter lets the call in.
//
// [out] and [in, out] arguments are carried the way a marshalled call carries them: the method writes a copy
// that starts with the caller's value, and the copy reaches the caller's storage only after the call returned
// to the caller's thread (also when the call failed or was refused, in which case the caller's value stays).
//
// The services plug-in registers the proxy while it is loaded (RegisterDriveModuleProxy in its application
// object); a test that registers an IDriveModule of its own in the table may register it too.
#pragma once
#include <atomic>
#include <utility>

#include "kpl/com/git.h"
#include "services/IDriveModule.h"

// Stands in for an IDriveModule that lives on another thread. IUnknown is answered here, on the
// calling thread, with an atomic count. The IDispatch and IDriveModule methods go through Call,
// which hands target_, a member pointer and the arguments to kpl::com::ProxyCall. A method that
// wraps an output pointer in Out lets the target write into a local copy, which reaches the caller
// when the call's expression ends. Beyond the target and the count the proxy holds no state, so
// nothing of the module is cached. RegisterDriveModuleProxy must have run before the table can use
// Create for this interface.
class CDriveModuleProxy final : public IDriveModule {
 public:
  // The proxy factory of the table: a new proxy of `target` in *out, with one reference.
  static HRESULT Create(const kpl::com::ProxyTarget& target, void** out) {
    // Tested before the allocation, so that a null `out` leaves no proxy behind that nobody could
    // release.
    if (out == nullptr) return E_POINTER;
    *out = static_cast<IDriveModule*>(new CDriveModuleProxy(target));
    // The count already starts at 1, so the reference the caller receives is that first one and no
    // AddRef is needed. The cast above matters because `out` is untyped: whoever reads it back
    // takes it for an IDriveModule pointer, so exactly that pointer has to be stored.
    return S_OK;
  }

  // A proxy is shared by pointer and count. A copy would carry a count that none of the holders of
  // the original had contributed to.
  CDriveModuleProxy(const CDriveModuleProxy&) = delete;
  CDriveModuleProxy& operator=(const CDriveModuleProxy&) = delete;

  // Answered without a trip to the target's thread, so it works even while that thread is busy.
  // The three ids share one pointer, which keeps the COM rule that an object has a single IUnknown
  // identity; that identity is the proxy's, not the target's. Any other interface the target may
  // have cannot be reached from here, and a new one would need a proxy of its own.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDriveModule) {
      *object = static_cast<IDriveModule*>(this);
      // The pointer handed out is a reference the caller must release, so it is counted before the
      // method returns.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    // The output was cleared first because COM requires a null pointer with E_NOINTERFACE; a
    // caller that looks only at the pointer then does not use an old value.
    return E_NOINTERFACE;
  }
  // The new count comes from the atomic increment itself and not from a second read, so two
  // threads that add a reference together still get different numbers.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // May run on any thread that holds a reference, and the last one destroys the proxy there,
  // together with target_. With two references left, two threads releasing at once get 1 and 0, so
  // exactly one of them deletes.
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because refs_ no longer exists once the object has been deleted, while the
    // count must still be returned.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return Call(&IDispatch::GetTypeInfoCount, Out(count)); }
  // T is ITypeInfo* here, so the copy carries only the pointer. Out neither adds nor drops a
  // reference: the one the target gives with its answer passes to the caller, who releases it.
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return Call(&IDispatch::GetTypeInfo, index, lcid, Out(info));
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return Call(&IDispatch::GetIDsOfNames, iid, names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argumentError) override {
    return Call(&IDispatch::Invoke, id, iid, lcid, flags, params, result, exception, argumentError);
  }

  // The model for the simple getters. Say the caller's variable holds -1 and the target answers 5:
  // Out starts its copy at -1, the target writes 5 into the copy, and the destructor stores 5 in
  // the variable after Call has produced the HRESULT. If the target is never reached, the copy
  // still holds -1 and the variable keeps it. The selector and attribute codes pass as plain
  // numbers, unchecked here.
  STDMETHODIMP GetModuleAttribute(int nModuleType, int nAttributeType, int nData, int* pnAttributeValue) override {
    return Call(&IDriveModule::GetModuleAttribute, nModuleType, nAttributeType, nData, Out(pnAttributeValue));
  }
  STDMETHODIMP GetModuleAttributeFlag(int nModuleType, int nAttributeType, int nData1, int nData2,
                                      LONG* pbAttributeFlag) override {
    return Call(&IDriveModule::GetModuleAttributeFlag, nModuleType, nAttributeType, nData1, nData2,
                Out(pbAttributeFlag));
  }
  // The copy holds just the BSTR pointer, so the string the target allocates becomes the caller's
  // without being duplicated. A string the variable held before is not freed here either; the
  // caller has to free it before reusing the variable.
  STDMETHODIMP GetModuleTextAttribute(int nModuleType, int nAttributeType, int nData,
                                      BSTR* pbstrAttributeText) override {
    return Call(&IDriveModule::GetModuleTextAttribute, nModuleType, nAttributeType, nData, Out(pbstrAttributeText));
  }
  // The command and its two data values go through untouched, so what they mean is decided by the
  // target alone. A caller that passes null for pnReturnValue has the target see null too, not the
  // address of a spare copy.
  STDMETHODIMP DoCommand(int nModuleType, int nCommand, int nData1, int nData2, int* pnReturnValue) override {
    return Call(&IDriveModule::DoCommand, nModuleType, nCommand, nData1, nData2, Out(pnReturnValue));
  }
  STDMETHODIMP GetHostMinorRevisionRange(int nModuleType, int nSelectedMajorRevision, int* pnMin, int* pnMax) override {
    return Call(&IDriveModule::GetHostMinorRevisionRange, nModuleType, nSelectedMajorRevision, Out(pnMin), Out(pnMax));
  }
  STDMETHODIMP ChangeFirmwareRevision(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision,
                                      int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeFirmwareRevision, nModuleType, nPort, nNewMajorRevision, nNewMinorRevision,
                Out(pnNewSchemaInstance));
  }
  // Has inputs only, so there is nothing to copy back and the HRESULT is the whole answer. The new
  // port number or instance, if the caller wants one, has to be asked for with another call.
  STDMETHODIMP AddPeripheral(int nModuleType, int nPortNumber, int nPortSchemaInstance) override {
    return Call(&IDriveModule::AddPeripheral, nModuleType, nPortNumber, nPortSchemaInstance);
  }
  STDMETHODIMP DeletePeripheral(int nModuleType, int nPortNumber) override {
    return Call(&IDriveModule::DeletePeripheral, nModuleType, nPortNumber);
  }
  STDMETHODIMP ChangePeripheralPort(int nModuleType, int nPortSchemaInstance, int nOldPortNumber,
                                    int nNewPortNumber) override {
    return Call(&IDriveModule::ChangePeripheralPort, nModuleType, nPortSchemaInstance, nOldPortNumber, nNewPortNumber);
  }
  STDMETHODIMP LoadObjectTree(int nType, int nHostSchemaInstance, int nConnectedCommPort) override {
    return Call(&IDriveModule::LoadObjectTree, nType, nHostSchemaInstance, nConnectedCommPort);
  }
  // Two results must be told apart: the HRESULT, which also reports a call that never got through,
  // and *pnReturnStatus, which the target writes. After a refused call the status is still
  // whatever the caller had put there, so the HRESULT has to be looked at first.
  STDMETHODIMP CreateNewCache(int nMajorRevision, int nMinorRevision, int nConfigCode, int* pnNewSchemaInstance,
                              int* pnReturnStatus) override {
    return Call(&IDriveModule::CreateNewCache, nMajorRevision, nMinorRevision, nConfigCode, Out(pnNewSchemaInstance),
                Out(pnReturnStatus));
  }
  STDMETHODIMP ChangeConfigCode(int nModuleType, int nPort, int nNewConfigCode, int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeConfigCode, nModuleType, nPort, nNewConfigCode, Out(pnNewSchemaInstance));
  }
  STDMETHODIMP GetPredefinedTag(int nTagType, BSTR* pbstrTagText) override {
    return Call(&IDriveModule::GetPredefinedTag, nTagType, Out(pbstrTagText));
  }
  // The input string is passed as the caller's own pointer. Its storage must stay valid until the
  // method returns, and it remains the caller's to free.
  STDMETHODIMP SetModuleTextAttribute(int nModuleType, int nAttributeType, BSTR bstrAttributeText) override {
    return Call(&IDriveModule::SetModuleTextAttribute, nModuleType, nAttributeType, bstrAttributeText);
  }
  STDMETHODIMP GetPredefinedFennickTag(int nConfigID, int nTagType, int nTagMember, BSTR* pbstrTagText) override {
    return Call(&IDriveModule::GetPredefinedFennickTag, nConfigID, nTagType, nTagMember, Out(pbstrTagText));
  }
  // Each part of the address has its own copy, and the copies go back whatever the HRESULT is. If
  // the caller starts with 0, 0, 0, 0 and the target writes 192 and 168 before failing, the caller
  // ends with 192, 168, 0, 0; a failed call therefore does not promise an untouched address.
  STDMETHODIMP GetIPAddress(int nModuleType, int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4,
                            int* pnReturnValue) override {
    return Call(&IDriveModule::GetIPAddress, nModuleType, nAddressType, Out(pnAddr1), Out(pnAddr2), Out(pnAddr3),
                Out(pnAddr4), Out(pnReturnValue));
  }
  STDMETHODIMP SetIPAddress(int nModuleType, int nAddressType, int nAddr1, int nAddr2, int nAddr3, int nAddr4,
                            int* pnReturnValue) override {
    return Call(&IDriveModule::SetIPAddress, nModuleType, nAddressType, nAddr1, nAddr2, nAddr3, nAddr4,
                Out(pnReturnValue));
  }
  STDMETHODIMP GetBootp(int nModuleType, LONG* pbBootp, int* pnReturnValue) override {
    return Call(&IDriveModule::GetBootp, nModuleType, Out(pbBootp), Out(pnReturnValue));
  }
  STDMETHODIMP SetBootp(int nModuleType, LONG bBootp, int* pnReturnValue) override {
    return Call(&IDriveModule::SetBootp, nModuleType, bBootp, Out(pnReturnValue));
  }
  STDMETHODIMP GetActiveDatalinkEnables(LONG* pbCmdRef, LONG* pbDatalinkA, LONG* pbDatalinkB, LONG* pbDatalinkC,
                                        LONG* pbDatalinkD, int* pnReturnValue) override {
    return Call(&IDriveModule::GetActiveDatalinkEnables, Out(pbCmdRef), Out(pbDatalinkA), Out(pbDatalinkB),
                Out(pbDatalinkC), Out(pbDatalinkD), Out(pnReturnValue));
  }
  STDMETHODIMP IsExistingConfigCodeValidForNewRev(int nNewMajorRev, int nNewMinorRev, int* pnDefaultConfigCode,
                                                  LONG* pbIsValid) override {
    return Call(&IDriveModule::IsExistingConfigCodeValidForNewRev, nNewMajorRev, nNewMinorRev, Out(pnDefaultConfigCode),
                Out(pbIsValid));
  }
  STDMETHODIMP ChangeLanguageDrive(int nModuleType, int nNewLanguage, int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeLanguageDrive, nModuleType, nNewLanguage, Out(pnNewSchemaInstance));
  }
  // nLanguage is an output pointer despite its name, hence the Out around it.
  STDMETHODIMP GetLanguagePort(int nModuleType, int nPort, int* nLanguage) override {
    return Call(&IDriveModule::GetLanguagePort, nModuleType, nPort, Out(nLanguage));
  }
  // Here nModuleType comes last, after the outputs, unlike in most methods of the interface. The
  // order has to follow the interface: the integer arguments share one type, so two of them
  // exchanged would still compile.
  STDMETHODIMP IsExistingConfigCodeValidForNewRev2(int nNewMajorRev, int nNewMinorRev, int* pnDefaultConfigCode,
                                                   LONG* pbIsValid, int nModuleType) override {
    return Call(&IDriveModule::IsExistingConfigCodeValidForNewRev2, nNewMajorRev, nNewMinorRev,
                Out(pnDefaultConfigCode), Out(pbIsValid), nModuleType);
  }
  STDMETHODIMP ChangeFirmwareRevisionLanguage(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision,
                                              int nNewLanguage, int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeFirmwareRevisionLanguage, nModuleType, nPort, nNewMajorRevision, nNewMinorRevision,
                nNewLanguage, Out(pnNewSchemaInstance));
  }
  STDMETHODIMP ChangeFirmwareRevisionConfigCodeLanguage(int nModuleType, int nPort, int nNewMajorRevision,
                                                        int nNewMinorRevision, int nNewConfigCode, int nNewLanguage,
                                                        int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeFirmwareRevisionConfigCodeLanguage, nModuleType, nPort, nNewMajorRevision,
                nNewMinorRevision, nNewConfigCode, nNewLanguage, Out(pnNewSchemaInstance));
  }
  STDMETHODIMP ChangeConfigCodeLanguage(int nModuleType, int nPort, int nNewConfigCode, int nNewLanguage,
                                        int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeConfigCodeLanguage, nModuleType, nPort, nNewConfigCode, nNewLanguage,
                Out(pnNewSchemaInstance));
  }
  STDMETHODIMP CreateNewCacheEnglish(int nMajorRevision, int nMinorRevision, int nConfigCode, int* pnNewSchemaInstance,
                                     int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) override {
    return Call(&IDriveModule::CreateNewCacheEnglish, nMajorRevision, nMinorRevision, nConfigCode,
                Out(pnNewSchemaInstance), Out(pnNewSchemaInstanceEnglish), Out(pnReturnStatus));
  }
  STDMETHODIMP CreateNewCacheRating(int nMajorRevision, int nMinorRevision, int nRatingCode, int nRatingOptions,
                                    int* pnNewSchemaInstance, int* pnReturnStatus) override {
    return Call(&IDriveModule::CreateNewCacheRating, nMajorRevision, nMinorRevision, nRatingCode, nRatingOptions,
                Out(pnNewSchemaInstance), Out(pnReturnStatus));
  }
  STDMETHODIMP ChangeRatingCode(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                                int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeRatingCode, nModuleType, nPort, nNewRatingCode, nNewRatingOptions,
                Out(pnNewSchemaInstance));
  }
  STDMETHODIMP IsExistingRatingCodeValidForNewRev(int nNewMajorRev, int nNewMinorRev, int* pnDefaultRatingCode,
                                                  LONG* pbIsValid, int nModuleType) override {
    return Call(&IDriveModule::IsExistingRatingCodeValidForNewRev, nNewMajorRev, nNewMinorRev, Out(pnDefaultRatingCode),
                Out(pbIsValid), nModuleType);
  }
  // Six neighbouring integers differ only by position: port, major, minor, rating code, rating
  // options, language. When this method or one of its relatives is changed, compare the forwarded
  // list with the signature name by name, since the compiler cannot notice a swap.
  STDMETHODIMP ChangeFirmwareRevisionRatingCodeLanguage(int nModuleType, int nPort, int nNewMajorRevision,
                                                        int nNewMinorRevision, int nNewRatingCode,
                                                        int nNewRatingOptions, int nNewLanguage,
                                                        int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeFirmwareRevisionRatingCodeLanguage, nModuleType, nPort, nNewMajorRevision,
                nNewMinorRevision, nNewRatingCode, nNewRatingOptions, nNewLanguage, Out(pnNewSchemaInstance));
  }
  STDMETHODIMP ChangeRatingCodeLanguage(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                                        int nNewLanguage, int* pnNewSchemaInstance) override {
    return Call(&IDriveModule::ChangeRatingCodeLanguage, nModuleType, nPort, nNewRatingCode, nNewRatingOptions,
                nNewLanguage, Out(pnNewSchemaInstance));
  }
  STDMETHODIMP CreateNewCacheRatingEnglish(int nMajorRevision, int nMinorRevision, int nRatingCode,
                                           int nNewRatingOptions, int* pnNewSchemaInstance,
                                           int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) override {
    return Call(&IDriveModule::CreateNewCacheRatingEnglish, nMajorRevision, nMinorRevision, nRatingCode,
                nNewRatingOptions, Out(pnNewSchemaInstance), Out(pnNewSchemaInstanceEnglish), Out(pnReturnStatus));
  }
  STDMETHODIMP SetConnectedCommModulePort(int nModuleType, int nPort) override {
    return Call(&IDriveModule::SetConnectedCommModulePort, nModuleType, nPort);
  }
  STDMETHODIMP UpdateDBMgrFromConnectedPort(int nModuleType) override {
    return Call(&IDriveModule::UpdateDBMgrFromConnectedPort, nModuleType);
  }
  STDMETHODIMP SetPortTextAttribute(int nModuleType, int nPort, int nAttributeType, BSTR bstrAttributeText) override {
    return Call(&IDriveModule::SetPortTextAttribute, nModuleType, nPort, nAttributeType, bstrAttributeText);
  }
  STDMETHODIMP GetPortTextAttribute(int nModuleType, int nPort, int nAttributeType, BSTR* pbstrAttributeText) override {
    return Call(&IDriveModule::GetPortTextAttribute, nModuleType, nPort, nAttributeType, Out(pbstrAttributeText));
  }
  STDMETHODIMP SwapPeripheral(int nModuleType, int nPortNumber1, int nPortNumber2,
                              LONG bSwapDeviceDefinition) override {
    return Call(&IDriveModule::SwapPeripheral, nModuleType, nPortNumber1, nPortNumber2, bSwapDeviceDefinition);
  }
  STDMETHODIMP AddPeripheral_2(int nModuleType, int nPortNumber, BSTR bstrDeviceDefinition,
                               BSTR bstrConfigObject) override {
    return Call(&IDriveModule::AddPeripheral_2, nModuleType, nPortNumber, bstrDeviceDefinition, bstrConfigObject);
  }
  STDMETHODIMP UploadCCVFromDrive(int nSchemaInstance, int* pnCCV) override {
    return Call(&IDriveModule::UploadCCVFromDrive, nSchemaInstance, Out(pnCCV));
  }
  STDMETHODIMP UpdateDatalinksForPortDisplace(int nModuleType, BSTR bstrPortDispalce) override {
    return Call(&IDriveModule::UpdateDatalinksForPortDisplace, nModuleType, bstrPortDispalce);
  }
  STDMETHODIMP ADCSupportedTxq(LONG* pbADCSupportedTxq) override {
    return Call(&IDriveModule::ADCSupportedTxq, Out(pbADCSupportedTxq));
  }
  // Out deduces its type per argument, so the LONG flags and the ULONG password each get a copy of
  // the right type without naming it.
  STDMETHODIMP GetPortADCSupport(int nPort, LONG* pbDrivesADCMode, LONG* pbDrivesADCEnabled,
                                 LONG* pbShutdownParentOnFault, ULONG* plSafetyPassword) override {
    return Call(&IDriveModule::GetPortADCSupport, nPort, Out(pbDrivesADCMode), Out(pbDrivesADCEnabled),
                Out(pbShutdownParentOnFault), Out(plSafetyPassword));
  }
  STDMETHODIMP SetPortADCSupport(int nPort, LONG bDrivesADCEnabled, LONG bShutdownParentOnFault,
                                 ULONG lSafetyPassword) override {
    return Call(&IDriveModule::SetPortADCSupport, nPort, bDrivesADCEnabled, bShutdownParentOnFault, lSafetyPassword);
  }
  // Only the SAFEARRAY pointer is carried back, so the array the target creates becomes the
  // caller's to destroy. nKeyingID is an output here, while SetKeyingChoice takes the parameter of
  // the same name by value.
  STDMETHODIMP GetKeyingChoices(int nPort, SAFEARRAY** pKeyingChoices, int* nKeyingID) override {
    return Call(&IDriveModule::GetKeyingChoices, nPort, Out(pKeyingChoices), Out(nKeyingID));
  }
  STDMETHODIMP SetKeyingChoice(int nPort, int nKeyingID) override {
    return Call(&IDriveModule::SetKeyingChoice, nPort, nKeyingID);
  }
  // This and CompositeModuleCommit are separate trips to the target's thread. Other work may run
  // there between them, so a sequence of proxied calls is not one indivisible step.
  STDMETHODIMP SetAllowCompositeModuleCommit(LONG bAllowCompositeModuleCommit) override {
    return Call(&IDriveModule::SetAllowCompositeModuleCommit, bAllowCompositeModuleCommit);
  }
  STDMETHODIMP CompositeModuleCommit() override { return Call(&IDriveModule::CompositeModuleCommit); }
  STDMETHODIMP AreDatatypesDirty(int nIOType, LONG* bDirty) override {
    return Call(&IDriveModule::AreDatatypesDirty, nIOType, Out(bDirty));
  }
  STDMETHODIMP SetViewOpen(LONG bViewOpen) override { return Call(&IDriveModule::SetViewOpen, bViewOpen); }
  STDMETHODIMP GetNetAddrSel(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) override {
    return Call(&IDriveModule::GetNetAddrSel, nModuleType, Out(pnNetAddrSel), Out(pnReturnValue));
  }
  STDMETHODIMP SetNetAddrSel(int nModuleType, int nNetAddrSel, int* pnReturnValue) override {
    return Call(&IDriveModule::SetNetAddrSel, nModuleType, nNetAddrSel, Out(pnReturnValue));
  }
  STDMETHODIMP GetNetAddrSelMaxValue(int nModuleType, int* pnNetAddrSelMaxValue, int* pnReturnValue) override {
    return Call(&IDriveModule::GetNetAddrSelMaxValue, nModuleType, Out(pnNetAddrSelMaxValue), Out(pnReturnValue));
  }
  STDMETHODIMP GetAnyPortADCEnabled(LONG* pbDrivesADCEnabled) override {
    return Call(&IDriveModule::GetAnyPortADCEnabled, Out(pbDrivesADCEnabled));
  }
  STDMETHODIMP GetTypeDefinitionChoiceList(int nFamilyCode, BSTR* pbstrChoices) override {
    return Call(&IDriveModule::GetTypeDefinitionChoiceList, nFamilyCode, Out(pbstrChoices));
  }
  STDMETHODIMP GetUsingNAT(LONG* pbUsingNAT) override { return Call(&IDriveModule::GetUsingNAT, Out(pbUsingNAT)); }
  STDMETHODIMP SetUsingNAT(LONG bUsingNAT) override { return Call(&IDriveModule::SetUsingNAT, bUsingNAT); }
  STDMETHODIMP GetAddressType(int* pnAddressType) override {
    return Call(&IDriveModule::GetAddressType, Out(pnAddressType));
  }
  STDMETHODIMP GetCNETAddress(int nModuleType, LONG bActual, int* pnNode, int* pnReturnValue) override {
    return Call(&IDriveModule::GetCNETAddress, nModuleType, bActual, Out(pnNode), Out(pnReturnValue));
  }
  // pbstrData can serve in both directions: the copy starts with the caller's BSTR, so a target
  // that reads it finds the string the caller supplied. If the target replaces the pointer, the
  // new one comes back; Out itself frees neither string.
  STDMETHODIMP SendGeneric(int nPort, LONG bVirtual, LONG bSet, int nClass, int nInstance, int nAttribute,
                           BSTR* pbstrData) override {
    return Call(&IDriveModule::SendGeneric, nPort, bVirtual, bSet, nClass, nInstance, nAttribute, Out(pbstrData));
  }
  STDMETHODIMP CreateNewCacheEnglishLang(int nMajorRevision, int nMinorRevision, int nConfigCode, int nLanguageCode,
                                         int* pnNewSchemaInstance, int* pnNewSchemaInstanceEnglish,
                                         int* pnReturnStatus) override {
    return Call(&IDriveModule::CreateNewCacheEnglishLang, nMajorRevision, nMinorRevision, nConfigCode, nLanguageCode,
                Out(pnNewSchemaInstance), Out(pnNewSchemaInstanceEnglish), Out(pnReturnStatus));
  }
  STDMETHODIMP CreateNewCacheRatingEnglishLang(int nMajorRevision, int nMinorRevision, int nRatingCode,
                                               int nNewRatingOptions, int nLanguageCode, int* pnNewSchemaInstance,
                                               int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) override {
    return Call(&IDriveModule::CreateNewCacheRatingEnglishLang, nMajorRevision, nMinorRevision, nRatingCode,
                nNewRatingOptions, nLanguageCode, Out(pnNewSchemaInstance), Out(pnNewSchemaInstanceEnglish),
                Out(pnReturnStatus));
  }
  // The last parameters are named as in GetNetAddrSel, but the call goes to a different method of
  // the target. Go by the member pointer and not by the parameter names.
  STDMETHODIMP GetNetAddrSrc(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) override {
    return Call(&IDriveModule::GetNetAddrSrc, nModuleType, Out(pnNetAddrSel), Out(pnReturnValue));
  }

 private:
  // The target keeps the object alive for the proxy's life (its reference is taken and dropped on the
  // object's own thread).
  explicit CDriveModuleProxy(const kpl::com::ProxyTarget& target) : target_(target) {}
  // Private, so that outside code can neither delete a proxy nor place one on the stack; Release
  // is the way it ends.
  ~CDriveModuleProxy() = default;

  // An [out] or [in, out] argument: the callee writes `value`, which goes to the caller's storage when the
  // argument is destroyed, at the end of the proxied call's full expression (on the caller's thread).
  template <class T>
  class Out {
   public:
    // Starting from the caller's value serves two cases: a target that reads the argument sees it,
    // and one that writes nothing causes the same value to be stored back. With a null pointer
    // there is nothing to read, and the default value is never used.
    explicit Out(T* caller) : caller_(caller), value_(caller != nullptr ? *caller : T{}) {}
    // Runs whether the call succeeded or not, because it does not know the HRESULT. The caller's
    // storage must therefore outlive the whole expression.
    ~Out() {
      if (caller_ != nullptr) *caller_ = value_;
    }
    // A second Out for the same argument would write to the caller's storage twice, and the later
    // write could put back a stale value.
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    // Lets an Out stand where the method expects a T*. The address is that of the copy inside the
    // temporary, so it must not be kept beyond the call. Null stays null, which leaves the
    // target's own handling of a missing output in force.
    operator T*() { return caller_ != nullptr ? &value_ : nullptr; }

   private:
    T* caller_;
    T value_;
  };

  template <class I, class... Params, class... Args>
  HRESULT Call(HRESULT (STDMETHODCALLTYPE I::*method)(Params...), Args&&... args) {
    return kpl::com::ProxyCall(target_, method, std::forward<Args>(args)...);
  }

  // Set once by the constructor and not changed by any method, so threads that share the proxy can
  // read it together.
  kpl::com::ProxyTarget target_;
  // Begins at 1 for the reference that Create hands out, and is atomic because holders on
  // different threads may add and release references at the same time.
  std::atomic<ULONG> refs_{1};
};

// Makes the Global Interface Table hand out CDriveModuleProxy for IDriveModule on other threads; or stops it.
inline void RegisterDriveModuleProxy() { kpl::com::RegisterProxyFactory(IID_IDriveModule, &CDriveModuleProxy::Create); }
// The registered factory is a function inside the module that includes this header, so this has to
// run before that module is unloaded, or the table would keep a pointer to code that is gone.
// Proxies already handed out are not touched by it. They also run code of that module, so they
// must have been released by then as well.
inline void UnregisterDriveModuleProxy() { kpl::com::RegisterProxyFactory(IID_IDriveModule, nullptr); }
