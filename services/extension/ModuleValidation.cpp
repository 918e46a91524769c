// The module's validation after an import or conversion: the errors and warnings the drive model collected
// (it may open no dialog and write no output then) handed to the host as the thread's error information.
#include "extension/DriveModuleMdlExt.h"

STDMETHODIMP CDriveModuleMdlExt::Validate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const CString errors = m_DriveInterface.m_csImportErrors;
  const CString warnings = m_DriveInterface.m_csImportWarnings;
  m_DriveInterface.m_csImportErrors.Empty();
  m_DriveInterface.m_csImportWarnings.Empty();
  if (!errors.IsEmpty()) {
    // The warnings collected with the errors are not dropped: they follow the errors on their own line.
    CString description = errors;
    if (!warnings.IsEmpty()) description += u"\n" + warnings;
    return AtlReportError(CLSID_DriveModuleMdlExt, description.GetString(), IID_IValidate, E_FAIL);
  }
  if (!warnings.IsEmpty()) return AtlReportError(CLSID_DriveModuleMdlExt, warnings.GetString(), IID_IValidate, S_FALSE);
  return S_OK;
}

STDMETHODIMP CDriveModuleMdlExt::CheckValidationArgument(IUnknown* context) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return context != nullptr ? S_OK : E_POINTER;
}
