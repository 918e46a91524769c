// The worker's calls on the page's drive model: each repeated, after a pause, while the page's thread rejects
// it; and the two per-port checks built on them.
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"

using namespace drive_module;

// Params come from the interface method's signature and Args from the wrapper's arguments, so the
// two packs may differ and convert at the call. The arguments are kept by value and handed over
// again on each attempt, with out pointers still aimed at the caller's variables. The result is
// that of the last attempt. The pauses block this worker thread, not the page's.
template <class... Params, class... Args>
HRESULT CCorrelationWorker::Retry(HRESULT (IDriveModule::*method)(Params...), Args... args) {
  // Until the interface pointer is set, a wrapper fails here and leaves its out parameters
  // untouched, so callers initialize them.
  if (m_pIDriveModule == nullptr) return E_POINTER;
  HRESULT hr = (m_pIDriveModule->*method)(args...);
  // A rejected call was not carried out by the callee, so repeating it cannot do the work twice.
  // Any other result, success or failure, ends the loop at once. Accepted on the third repeat, a
  // call was made four times with 1.5 s of pauses; rejected throughout, it is made 11 times over 5
  // s and RPC_E_CALL_REJECTED goes back to the caller.
  for (int retry = 0; retry < kRejectedCallRetries && hr == RPC_E_CALL_REJECTED; ++retry) {
    Sleep(kRejectedCallPauseMs);
    hr = (m_pIDriveModule->*method)(args...);
  }
  return hr;
}

HRESULT CCorrelationWorker::DoCommand(int tree, int command, int data1, int data2, int* result) {
  return Retry(&IDriveModule::DoCommand, tree, command, data1, data2, result);
}
HRESULT CCorrelationWorker::ADCSupportedTxq(LONG* supported) {
  return Retry(&IDriveModule::ADCSupportedTxq, supported);
}
HRESULT CCorrelationWorker::SetAllowCompositeModuleCommit(LONG allow) {
  return Retry(&IDriveModule::SetAllowCompositeModuleCommit, allow);
}
HRESULT CCorrelationWorker::CompositeModuleCommit() { return Retry(&IDriveModule::CompositeModuleCommit); }
HRESULT CCorrelationWorker::DeletePeripheral(int tree, int port) {
  return Retry(&IDriveModule::DeletePeripheral, tree, port);
}
HRESULT CCorrelationWorker::GetModuleAttributeFlag(int tree, int attribute, int data1, int data2, LONG* flag) {
  return Retry(&IDriveModule::GetModuleAttributeFlag, tree, attribute, data1, data2, flag);
}
HRESULT CCorrelationWorker::GetModuleAttribute(int tree, int attribute, int data, int* value) {
  return Retry(&IDriveModule::GetModuleAttribute, tree, attribute, data, value);
}
HRESULT CCorrelationWorker::GetAddressType(int* type) { return Retry(&IDriveModule::GetAddressType, type); }
HRESULT CCorrelationWorker::GetCNETAddress(int tree, LONG actual, int* node, int* status) {
  return Retry(&IDriveModule::GetCNETAddress, tree, actual, node, status);
}
HRESULT CCorrelationWorker::GetIPAddress(int tree, int addressType, int* a1, int* a2, int* a3, int* a4,
                                         int* status) {
  return Retry(&IDriveModule::GetIPAddress, tree, addressType, a1, a2, a3, a4, status);
}
HRESULT CCorrelationWorker::GetNetAddrSrc(int tree, int* source, int* status) {
  return Retry(&IDriveModule::GetNetAddrSrc, tree, source, status);
}
HRESULT CCorrelationWorker::GetNetAddrSel(int tree, int* selection, int* status) {
  return Retry(&IDriveModule::GetNetAddrSel, tree, selection, status);
}
HRESULT CCorrelationWorker::GetBootp(int tree, LONG* bootp, int* status) {
  return Retry(&IDriveModule::GetBootp, tree, bootp, status);
}
// The caller owns the returned BSTR and releases it with SysFreeString, as CompareADCSignature
// does.
HRESULT CCorrelationWorker::GetModuleTextAttribute(int tree, int attribute, int data, BSTR* text) {
  return Retry(&IDriveModule::GetModuleTextAttribute, tree, attribute, data, text);
}
HRESULT CCorrelationWorker::SetModuleTextAttribute(int tree, int attribute, BSTR text) {
  return Retry(&IDriveModule::SetModuleTextAttribute, tree, attribute, text);
}
HRESULT CCorrelationWorker::LoadObjectTree(int type, int hostSchemaInstance, int connectedCommPort) {
  return Retry(&IDriveModule::LoadObjectTree, type, hostSchemaInstance, connectedCommPort);
}
HRESULT CCorrelationWorker::GetActiveDatalinkEnables(LONG* cmdRef, LONG* a, LONG* b, LONG* c, LONG* d, int* status) {
  return Retry(&IDriveModule::GetActiveDatalinkEnables, cmdRef, a, b, c, d, status);
}
HRESULT CCorrelationWorker::ChangeLanguageDrive(int tree, int language, int* newSchemaInstance) {
  return Retry(&IDriveModule::ChangeLanguageDrive, tree, language, newSchemaInstance);
}
HRESULT CCorrelationWorker::GetPortADCSupport(int port, LONG* supported, LONG* enabled, LONG* shutdownParent,
                                              ULONG* password) {
  return Retry(&IDriveModule::GetPortADCSupport, port, supported, enabled, shutdownParent, password);
}
HRESULT CCorrelationWorker::SendGeneric(int port, LONG isVirtual, LONG isSet, int cipClass, int instance,
                                        int attribute, BSTR* data) {
  return Retry(&IDriveModule::SendGeneric, port, isVirtual, isSet, cipClass, instance, attribute, data);
}
HRESULT CCorrelationWorker::GetUsingNAT(LONG* usingNat) { return Retry(&IDriveModule::GetUsingNAT, usingNat); }

BOOL CCorrelationWorker::UpdatePortCCVData(int port) {
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  // Starts as "differs", so the port stays marked for upload should the call succeed without
  // writing the flag.
  LONG upload = 1;
  const HRESULT hr = GetModuleAttributeFlag(kModuleCache, kFlagPortCcvDiffers, kModuleOnline, port, &upload);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CCorrelationWorker::UpdatePortCCVData 01", "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               static_cast<int>(kModuleCache), static_cast<int>(kFlagPortCcvDiffers), static_cast<unsigned>(hr));
    return FALSE;
  }
  // Reached only after a successful read; a failure above leaves the port's earlier flag as it
  // was.
  m_bPortUpload[port] = upload != 0 ? TRUE : FALSE;
  return TRUE;
}

// Can clear the port's upload flag but never sets it. UpdatePortCCVData overwrites the same flag,
// so a match found here lasts only when this check runs after it.
BOOL CCorrelationWorker::CompareADCSignature(int port) {
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  LONG supported = 0, enabled = 0, shutdownParent = 0;
  ULONG password = 0;
  const HRESULT hr = GetPortADCSupport(port, &supported, &enabled, &shutdownParent, &password);
  // Only a successful query ends the check here: supported 1 with enabled 0 returns TRUE and keeps
  // the flag. After a failed query the signatures are still compared.
  if (SUCCEEDED(hr) && !(supported != 0 && enabled != 0)) return TRUE;
  BSTR stored = nullptr;
  if (FAILED(GetModuleTextAttribute(kModuleWhole, kTextPortAdcSignature, port, &stored))) {
    // SysFreeString accepts null, so the failure paths free without testing.
    SysFreeString(stored);
    return FALSE;
  }
  BSTR device = nullptr;
  // Both zeros after the port are isVirtual and isSet: the request reads from the device and
  // changes nothing.
  if (FAILED(SendGeneric(port, 0, 0, 1, 0, 38, &device))) {
    SysFreeString(stored);
    SysFreeString(device);
    return FALSE;
  }
  // A null BSTR becomes an empty text. The CString copies let both BSTRs be freed before the
  // comparison.
  const CString storedText = stored != nullptr ? CString(stored) : CString();
  const CString deviceText = device != nullptr ? CString(device) : CString();
  SysFreeString(stored);
  SysFreeString(device);
  // Differing signatures leave the flag alone and still return TRUE, which means the check was
  // completed, not that the signatures match.
  if (storedText.Collate(deviceText) == 0) m_bPortUpload[port] = FALSE;
  return TRUE;
}
