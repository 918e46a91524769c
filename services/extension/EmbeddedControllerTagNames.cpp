// The names of the embedded-controller drive's predefined tag members: the layout of the module's own
// configuration, or the fixed names of the static assemblies 100 to 109.
#include "extension/DriveModuleMdlExt.h"
#include "extension/StaticAssemblyLayouts.h"

STDMETHODIMP CDriveModuleMdlExt::GetPredefinedFennickTag(int nConfigID, int nTagType, int nTagMember,
                                                        BSTR* pbstrTagText) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (pbstrTagText == nullptr) return E_POINTER;
  if (nTagMember < 0 || nTagMember > 15) return E_FAIL;
  CString name;
  if (nConfigID == 0) {
    if (nTagType == 1)
      name = m_csFennickInputTagNames[nTagMember];
    else if (nTagType == 2)
      name = m_csFennickOutputTagNames[nTagMember];
    else
      return E_FAIL;
  } else if (const static_assembly::Layout* layout = static_assembly::LayoutOfConfigId(nConfigID)) {
    const static_assembly::Direction& direction = nTagType == 1 ? layout->input : layout->output;
    // A layout without output members names the empty text for every member number.
    if (direction.count > 0) {
      if (nTagMember >= direction.count) return E_FAIL;
      name = static_assembly::MemberNameText(direction.names[nTagMember]);
    }
  }
  SysFreeString(*pbstrTagText);
  *pbstrTagText = SysAllocStringLen(name.GetString(), static_cast<UINT>(name.GetLength()));
  return S_OK;
}
