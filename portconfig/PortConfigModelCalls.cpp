// The page's calls on the drive model: each out value starts at its default (0, empty text, or the fallback
// given) before the call and is that again after a failed one; a page without a drive model answers
// E_NOINTERFACE without calling; every failure is traced with the call, its module type and first argument.
#include "PVBaseDrivePortConfigPage.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

using namespace portconfig;

namespace {

// Turns a missing model into an ordinary failure code, so that each wrapper has one failure path
// and its trace covers both cases.
HRESULT Guarded(IDriveModule* model) { return model != nullptr ? S_OK : E_NOINTERFACE; }

}  // namespace

HRESULT CPVBaseDrivePortConfigPage::ReadFlag(int attribute, LONG& flag, const WCHAR* tag, LONG fallback) {
  flag = fallback;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, attribute, 0, 0, &flag);
  // The call was given the caller's variable and may have changed it before failing, so the
  // fallback is put back.
  if (FAILED(hr)) flag = fallback;
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               static_cast<int>(drive_module::kModuleWorking), attribute, static_cast<unsigned>(hr));
  return hr;
}

// A value of 0 can be a real answer or a failed read; a caller that must tell them apart has to
// look at the result.
HRESULT CPVBaseDrivePortConfigPage::ReadAttribute(int attribute, int& value, const WCHAR* tag) {
  value = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, attribute, 0, &value);
  if (FAILED(hr)) value = 0;
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(drive_module::kModuleWorking), attribute, static_cast<unsigned>(hr));
  return hr;
}

HRESULT CPVBaseDrivePortConfigPage::ReadErrorText(int code, CString& text, const WCHAR* tag) {
  text.Empty();
  // Starts null so that it can be freed below even when no call was made.
  BSTR message = nullptr;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr))
    hr = m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextErrorText, code,
                                                 &message);
  // The length comes from the BSTR itself, so the copy does not depend on a terminator. A
  // successful call that hands back no string leaves the text empty.
  if (SUCCEEDED(hr) && message != nullptr) text = CString(message, static_cast<int>(SysStringLen(message)));
  // The string belongs to this method once the call returns, and the copy in `text` is independent
  // of it. Freeing null does nothing, so one call serves every path.
  SysFreeString(message);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
               static_cast<int>(drive_module::kModuleWorking), static_cast<int>(drive_module::kTextErrorText),
               static_cast<unsigned>(hr));
  return hr;
}

HRESULT CPVBaseDrivePortConfigPage::ReadAddress(int type, Octets& octets, const WCHAR* tag) {
  octets = {};
  int detail = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr))
    hr = m_pIDriveModule->GetIPAddress(drive_module::kModuleWorking, type, &octets[0], &octets[1], &octets[2],
                                       &octets[3], &detail);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, u"ERROR: Call to GetIPAddress(%d, %d): %08X", static_cast<int>(drive_module::kModuleWorking),
               type, static_cast<unsigned>(hr));
    octets = {};  // a failed read leaves no partial address behind
  }
  return hr;
}

// Neither judges the octets nor commits them. Both are left to the callers, so that several
// writes, such as a new mask and the gateway refused before it, can share one commit.
HRESULT CPVBaseDrivePortConfigPage::WriteAddress(int type, const Octets& octets, const WCHAR* tag) {
  int detail = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr))
    hr = m_pIDriveModule->SetIPAddress(drive_module::kModuleWorking, type, octets[0], octets[1], octets[2], octets[3],
                                       &detail);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to SetIPAddress(%d, %d): %08X", static_cast<int>(drive_module::kModuleWorking),
               type, static_cast<unsigned>(hr));
  return hr;
}

HRESULT CPVBaseDrivePortConfigPage::ReadUsingNat(LONG& usingNat, const WCHAR* tag) {
  // Without a model this reads as translation off; ShowStoredNat therefore touches the check box
  // only after a successful read.
  usingNat = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetUsingNAT(&usingNat);
  if (FAILED(hr)) TRACE_DUMP(1, tag, u"ERROR: Call to GetUsingNAT(): %08X", static_cast<unsigned>(hr));
  return hr;
}

// Serves the product types for which UsesAddressSelection is false. SetIPConfig writes 1 for the
// second source button and 0 for the others.
HRESULT CPVBaseDrivePortConfigPage::ReadBootp(LONG& bootp, const WCHAR* tag) {
  bootp = 0;
  int detail = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetBootp(drive_module::kModuleWorking, &bootp, &detail);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to GetBootp(%d): %08X", static_cast<int>(drive_module::kModuleWorking),
               static_cast<unsigned>(hr));
  return hr;
}

// The values depend on the product type. As SetIPConfig writes them, the first, second and third
// buttons stand for 1, 2 and 3 on type 142, but for 0, 2 and 1 on type 152. The starting value of
// 0 is thus a real choice on 152, and only the result tells that nothing was read.
HRESULT CPVBaseDrivePortConfigPage::ReadSelection(int& selection, const WCHAR* tag) {
  selection = 0;
  int detail = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetNetAddrSel(drive_module::kModuleWorking, &selection, &detail);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to GetNetAddrSel(%d): %08X", static_cast<int>(drive_module::kModuleWorking),
               static_cast<unsigned>(hr));
  return hr;
}

// Without a model the maximum is 0, which must not be taken for a limit; the result has to be
// checked first.
HRESULT CPVBaseDrivePortConfigPage::ReadSelectionMax(int& maximum, const WCHAR* tag) {
  maximum = 0;
  int detail = 0;
  HRESULT hr = Guarded(m_pIDriveModule);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetNetAddrSelMaxValue(drive_module::kModuleWorking, &maximum, &detail);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to GetNetAddrSelMaxValue(%d): %08X",
               static_cast<int>(drive_module::kModuleWorking), static_cast<unsigned>(hr));
  return hr;
}

// Makes the writes done so far permanent in one step, so it comes after the last of them. A
// failure is traced but not handed back: S_OK from a setter such as SetIPAddress says that the
// model took the values, not that the commit succeeded.
void CPVBaseDrivePortConfigPage::Commit(const WCHAR* tag) {
  // Checked up front, unlike in the readers, because two calls on the model follow.
  if (FAILED(Guarded(m_pIDriveModule))) {
    TRACE_DUMP(1, tag, u"ERROR: No drive model to commit to: %08X", static_cast<unsigned>(E_NOINTERFACE));
    return;
  }
  // Must precede the command, so that the permission is in force when the commit runs.
  m_pIDriveModule->SetAllowCompositeModuleCommit(1);
  int result = 0;
  const HRESULT hr =
      m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCommitImmediately, 0, 0, &result);
  if (FAILED(hr))
    TRACE_DUMP(1, tag, u"ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(drive_module::kModuleWorking),
               static_cast<int>(drive_module::kCmdCommitImmediately), static_cast<unsigned>(hr));
}
