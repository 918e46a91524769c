// Questions the model puts to the server and the host about the module as a whole: whether the working tree
// passes the server's port validation, the drive's user text written from the module's name once for a new
// module, and whether the host project is being imported or converted.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr LONG kFlagSupportsUserText = 1007;
constexpr LONG kTextUserText = 14;
// The user text of a drive that has none yet may take this many characters.
constexpr int kEmptyUserTextLimit = 16;

}  // namespace

// A 0 means either that the server refused or that it could not be asked; only the trace of a
// failed call tells them apart.
int CDriveInterface::CheckPortValidation(int nModuleType) {
  if (m_pIQXPortValidation == nullptr) return 0;
  CComBSTR empty(u"");
  LONG verdict = 0;
  // The lambda's HRESULT comes back as hr, while the verdict arrives through the captured local,
  // which counts only once hr has been checked.
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXPortValidation->CanAddNewDevice(GetHostSchemaInstance(nModuleType), empty, -1, empty, 1, &verdict);
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::CheckPortValidation 01", "ERROR: Call to CanAddNewDevice: %08X", hr);
    return 0;
  }
  return verdict != 0 ? 1 : 0;
}

// Returns 0 only for a failure and 1 both when the text was written and when there was nothing to
// do. m_bUserTextUpdated makes the work happen once; failures leave it unset, so a later call
// tries again.
int CDriveInterface::UpdateUserTextFromName() {
  const int host = GetHostSchemaInstance(kTreeWorking);
  // Having no host instance yet, or being online, ends the call without setting the flag, so the
  // text can still be written later.
  if (m_bNewModule == 0 || m_bUserTextUpdated == 1 || host == 0 || m_bIsOnline == 1) return 1;
  if (m_pIQXDriveSchemaManager == nullptr || m_pNotRefcountedIModule == nullptr) return 0;

  LONG supported = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(host, kFlagSupportsUserText, &supported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UpdateUserTextFromName 01",
               "ERROR: Call to GetDeviceAttributeFlag(%d, %d) Failed: %08X", host, kFlagSupportsUserText, hr);
    return 0;
  }
  if (supported == 0) {
    m_bUserTextUpdated = 1;
    return 1;
  }

  CComBSTR current;
  hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(host, kTextUserText, &current);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UpdateUserTextFromName 02",
               "ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d", kTextUserText, hr, host);
    return 0;
  }
  CString text = current.m_str != nullptr ? CString(current.m_str) : CString();
  // The limit has to be taken before Trim: a text of 20 blanks allows 20 characters, but measured
  // afterwards it would look empty and allow only 16.
  const int limit = text.IsEmpty() ? kEmptyUserTextLimit : text.GetLength();
  text.Trim();

  if (m_csUserTextName.IsEmpty()) m_csUserTextName = m_csModuleName;
  // A drive text that equals the remembered name does not count as the drive's own, so it goes on
  // to be replaced by the module's current name.
  if (m_csUserTextName != text && !text.IsEmpty()) {
    // The drive already carries a user text of its own.
    m_bUserTextUpdated = 1;
    return 1;
  }

  CComBSTR name;
  hr = m_pNotRefcountedIModule->get_UserName(&name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UpdateUserTextFromName 03", "ERROR: calling get_UserName: %08X", hr);
    return 0;
  }
  m_csUserTextName = name.m_str != nullptr ? CString(name.m_str) : CString();
  // The cut name is kept in the member, so the model remembers exactly the text it hands to the
  // drive.
  m_csUserTextName = m_csUserTextName.Left(limit);
  CComBSTR written(m_csUserTextName);
  hr = m_pIQXDriveSchemaManager->SetDeviceTextAttribute(host, kTextUserText, written);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UpdateUserTextFromName 04",
               "ERROR: Failed call to SetDeviceTextAttribute(%d): %08X SI: %d Text: %s", kTextUserText, hr, host,
               m_csUserTextName);
    return 0;
  }
  m_bUserTextUpdated = 1;
  return 1;
}

// Any failed query answers 0, the same as an ordinary project. The saves in ModelSave.cpp skip
// their commit on 1, so after a failure here they go on to commit.
int CDriveInterface::IsImportingOrConverting() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::IsImportingOrConverting 01";
  CComPtr<IModuleInternal4> internal;
  HRESULT hr = m_pNotRefcountedIModule != nullptr
                   ? m_pNotRefcountedIModule->QueryInterface(IID_IModuleInternal4, reinterpret_cast<void**>(&internal))
                   : E_POINTER;
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: Failed creating IModuleInternal4(): %08X", hr);
    return 0;
  }
  VARIANT_BOOL converting = VARIANT_FALSE;
  if (FAILED(hr = internal->get_Converting(&converting))) {
    TRACE_DUMP(1, kTag, "ERROR: Failed calling get_Converting(): %08X", hr);
    return 0;
  }
  // Converting alone settles the answer, so the importing state is queried only when this one is
  // false.
  if (converting == VARIANT_TRUE) return 1;
  VARIANT_BOOL importing = VARIANT_FALSE;
  if (FAILED(hr = internal->get_Importing(&importing))) {
    TRACE_DUMP(1, kTag, "ERROR: Failed calling get_Importing(): %08X", hr);
    return 0;
  }
  return importing == VARIANT_TRUE ? 1 : 0;
}
