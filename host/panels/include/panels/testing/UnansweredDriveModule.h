// For tests of pages and panels: IDriveModule with every method answering E_NOTIMPL, the base of the fakes
// that answer some of them. IUnknown is the fake's own.
#pragma once
#include "services/IDriveModule.h"

namespace host::panels::testing {

// The bodies neither read their arguments nor write through them, and the class holds no state of
// its own, so a caller may rely only on the HRESULT: E_NOTIMPL is 0x80004001, a failure to
// FAILED(). A fake overrides just the methods its test needs. Because the methods are marked
// override, a signature changed in IDriveModule stops the build here. QueryInterface, AddRef and
// Release are not defined, so the class can't be instantiated until a fake supplies them.
class UnansweredDriveModule : public IDriveModule {
 public:
  // The count is left unwritten, not set to 0, so a caller must look at the HRESULT before it
  // reads the count.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Late-bound calls end here: a fake that overrides, say, GetBootp answers it through the vtable
  // only, since neither GetIDsOfNames nor Invoke dispatches to the overrides.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetModuleAttribute(int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetModuleAttributeFlag(int, int, int, int, LONG*) override { return E_NOTIMPL; }
  // No string is allocated and the BSTR pointer isn't touched; a caller that frees the result
  // regardless must have set it to null first, which SysFreeString accepts.
  STDMETHODIMP GetModuleTextAttribute(int, int, int, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP DoCommand(int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetHostMinorRevisionRange(int, int, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeFirmwareRevision(int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP AddPeripheral(int, int, int) override { return E_NOTIMPL; }
  STDMETHODIMP DeletePeripheral(int, int) override { return E_NOTIMPL; }
  STDMETHODIMP ChangePeripheralPort(int, int, int, int) override { return E_NOTIMPL; }
  STDMETHODIMP LoadObjectTree(int, int, int) override { return E_NOTIMPL; }
  // The CreateNewCache variants further down don't forward to this one, so a fake has to override
  // exactly the variant that the code under test calls.
  STDMETHODIMP CreateNewCache(int, int, int, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeConfigCode(int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPredefinedTag(int, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetModuleTextAttribute(int, int, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetPredefinedFennickTag(int, int, int, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetIPAddress(int, int, int*, int*, int*, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP SetIPAddress(int, int, int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetBootp(int, LONG*, int*) override { return E_NOTIMPL; }
  // Nothing is stored, so a fake that wants GetBootp to return what was set has to override both
  // and keep the value itself.
  STDMETHODIMP SetBootp(int, LONG, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetActiveDatalinkEnables(LONG*, LONG*, LONG*, LONG*, LONG*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP IsExistingConfigCodeValidForNewRev(int, int, int*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeLanguageDrive(int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetLanguagePort(int, int, int*) override { return E_NOTIMPL; }
  // Independent of IsExistingConfigCodeValidForNewRev: overriding one leaves the other failing.
  STDMETHODIMP IsExistingConfigCodeValidForNewRev2(int, int, int*, LONG*, int) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeFirmwareRevisionLanguage(int, int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeFirmwareRevisionConfigCodeLanguage(int, int, int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeConfigCodeLanguage(int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateNewCacheEnglish(int, int, int, int*, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateNewCacheRating(int, int, int, int, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeRatingCode(int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP IsExistingRatingCodeValidForNewRev(int, int, int*, LONG*, int) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeFirmwareRevisionRatingCodeLanguage(int, int, int, int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP ChangeRatingCodeLanguage(int, int, int, int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateNewCacheRatingEnglish(int, int, int, int, int*, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP SetConnectedCommModulePort(int, int) override { return E_NOTIMPL; }
  STDMETHODIMP UpdateDBMgrFromConnectedPort(int) override { return E_NOTIMPL; }
  STDMETHODIMP SetPortTextAttribute(int, int, int, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetPortTextAttribute(int, int, int, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SwapPeripheral(int, int, int, LONG) override { return E_NOTIMPL; }
  // Takes two strings where AddPeripheral takes a single number; neither calls the other, so each
  // needs its own override.
  STDMETHODIMP AddPeripheral_2(int, int, BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP UploadCCVFromDrive(int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP UpdateDatalinksForPortDisplace(int, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP ADCSupportedTxq(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPortADCSupport(int, LONG*, LONG*, LONG*, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetPortADCSupport(int, LONG, LONG, ULONG) override { return E_NOTIMPL; }
  // Neither the array pointer nor the int is written, so there is no SAFEARRAY for the caller to
  // destroy.
  STDMETHODIMP GetKeyingChoices(int, SAFEARRAY**, int*) override { return E_NOTIMPL; }
  STDMETHODIMP SetKeyingChoice(int, int) override { return E_NOTIMPL; }
  STDMETHODIMP SetAllowCompositeModuleCommit(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP CompositeModuleCommit() override { return E_NOTIMPL; }
  // A failure here isn't the answer "not dirty": the LONG keeps whatever the caller put in it.
  STDMETHODIMP AreDatatypesDirty(int, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetViewOpen(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetNetAddrSel(int, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP SetNetAddrSel(int, int, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNetAddrSelMaxValue(int, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAnyPortADCEnabled(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeDefinitionChoiceList(int, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUsingNAT(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetUsingNAT(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetAddressType(int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCNETAddress(int, LONG, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP SendGeneric(int, LONG, LONG, int, int, int, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateNewCacheEnglishLang(int, int, int, int, int*, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateNewCacheRatingEnglishLang(int, int, int, int, int, int*, int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNetAddrSrc(int, int*, int*) override { return E_NOTIMPL; }
 protected:
  // Protected, so a test can't delete a fake through a pointer to this class; the lifetime stays
  // with the fake's own reference counting.
  virtual ~UnansweredDriveModule() = default;
};

}  // namespace host::panels::testing
