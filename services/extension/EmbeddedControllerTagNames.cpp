// The names of the embedded-controller drive's predefined tag members: the layout of the module's own
// configuration, or the fixed names of the static assemblies 100 to 109.
#include "extension/DriveModuleMdlExt.h"

namespace {

struct FixedName {
  UINT id;  // in the plug-in's language-neutral string table
  const char16_t* english;
};
constexpr FixedName kInput100[] = {{1011, u"LogicStatus"}, {1032, u"FilteredSpdFdbk"}, {1033, u"MotorTorqueRef"}, {1034, u"OutputCurrent"}, {1035, u"MCStatus"}, {1036, u"LocalIOStatus"}};
constexpr FixedName kOutput100[] = {{1041, u"LogicCommand"}, {1042, u"SpeedRef1"}, {1043, u"TorqueRef1"}, {1044, u"SpdTorqModeSel"}, {1045, u"TorqueStep"}, {1046, u"SpdRegDroop"}};
constexpr FixedName kInput101[] = {{1011, u"LogicStatus"}, {1032, u"FilteredSpdFdbk"}, {1034, u"OutputCurrent"}, {1036, u"LocalIOStatus"}, {1037, u"PositionStatus"}, {1038, u"PositionFdbk"}, {1039, u"PositionActual"}, {1040, u"PositionError"}};
constexpr FixedName kOutput101[] = {{1041, u"LogicCommand"}, {1042, u"SpeedRef1"}, {1047, u"PositionControl"}, {1048, u"CoarsePositTrgt"}, {1049, u"PtPtPositRef"}, {1050, u"PositOffset1"}};
constexpr FixedName kInputLogicStatus[] = {{1011, u"LogicStatus"}};
constexpr FixedName kOutputLogicCommand[] = {{1041, u"LogicCommand"}};

CString FixedNameText(const FixedName& name) {
  LPCWSTR resource = nullptr;
  const int length = LoadStringW(AfxGetInstanceHandle(), name.id, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length > 0 && resource != nullptr) return CString(resource, length);
  return CString(name.english);
}

template <size_t N>
std::pair<const FixedName*, size_t> List(const FixedName (&names)[N]) {
  return {names, N};
}

}  // namespace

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
  } else if (nConfigID >= 100 && nConfigID <= 109) {
    const int layout = (nConfigID - 100) % 5;  // 105 to 109 name their members as 100 to 104
    const bool input = nTagType == 1;
    std::pair<const FixedName*, size_t> names{nullptr, 0};
    if (input)
      names = layout == 0 ? List(kInput100) : layout == 1 ? List(kInput101) : List(kInputLogicStatus);
    else if (layout == 0)
      names = List(kOutput100);
    else if (layout == 1)
      names = List(kOutput101);
    else if (layout != 2)
      names = List(kOutputLogicCommand);
    // Layout 2 has no output members: every member number names the empty text.
    if (!(layout == 2 && !input)) {
      if (static_cast<size_t>(nTagMember) >= names.second) return E_FAIL;
      name = FixedNameText(names.first[nTagMember]);
    }
  }
  SysFreeString(*pbstrTagText);
  *pbstrTagText = SysAllocStringLen(name.GetString(), static_cast<UINT>(name.GetLength()));
  return S_OK;
}
