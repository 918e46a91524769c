// The methods of IDriveModule. Each will forward to the drive model; until that model is built, each answers
// E_NOTIMPL and changes nothing.
#include "extension/DriveModuleMdlExt.h"

STDMETHODIMP CDriveModuleMdlExt::GetModuleAttribute(int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetModuleAttributeFlag(int, int, int, int, LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetModuleTextAttribute(int, int, int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::DoCommand(int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetHostMinorRevisionRange(int, int, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevision(int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::AddPeripheral(int, int, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::DeletePeripheral(int, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangePeripheralPort(int, int, int, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::LoadObjectTree(int, int, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCache(int, int, int, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeConfigCode(int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPredefinedTag(int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetModuleTextAttribute(int, int, BSTR) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPredefinedFennickTag(int, int, int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetIPAddress(int, int, int*, int*, int*, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetIPAddress(int, int, int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetBootp(int, LONG*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetBootp(int, LONG, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetActiveDatalinkEnables(LONG*, LONG*, LONG*, LONG*, LONG*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::IsExistingConfigCodeValidForNewRev(int, int, int*, LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeLanguageDrive(int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetLanguagePort(int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::IsExistingConfigCodeValidForNewRev2(int, int, int*, LONG*, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevisionLanguage(int, int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevisionConfigCodeLanguage(int, int, int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeConfigCodeLanguage(int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheEnglish(int, int, int, int*, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheRating(int, int, int, int, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeRatingCode(int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::IsExistingRatingCodeValidForNewRev(int, int, int*, LONG*, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeFirmwareRevisionRatingCodeLanguage(int, int, int, int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ChangeRatingCodeLanguage(int, int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheRatingEnglish(int, int, int, int, int*, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetConnectedCommModulePort(int, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::UpdateDBMgrFromConnectedPort(int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetPortTextAttribute(int, int, int, BSTR) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPortTextAttribute(int, int, int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SwapPeripheral(int, int, int, LONG) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::AddPeripheral_2(int, int, BSTR, BSTR) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::UploadCCVFromDrive(int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::UpdateDatalinksForPortDisplace(int, BSTR) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::ADCSupportedTxq(LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPortADCSupport(int, LONG*, LONG*, LONG*, ULONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetPortADCSupport(int, LONG, LONG, ULONG) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetKeyingChoices(int, SAFEARRAY**, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetKeyingChoice(int, int) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetAllowCompositeModuleCommit(LONG) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CompositeModuleCommit() {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::AreDatatypesDirty(int, LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetViewOpen(LONG) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetNetAddrSel(int, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetNetAddrSel(int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetNetAddrSelMaxValue(int, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetAnyPortADCEnabled(LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetTypeDefinitionChoiceList(int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetUsingNAT(LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetUsingNAT(LONG) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetAddressType(int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetCNETAddress(int, LONG, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SendGeneric(int, LONG, LONG, int, int, int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheEnglishLang(int, int, int, int, int*, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::CreateNewCacheRatingEnglishLang(int, int, int, int, int, int*, int*, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetNetAddrSrc(int, int*, int*) {
  return ModelNotBuilt();
}
