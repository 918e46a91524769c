// Questions other plug-ins ask about the connection's data types: whether rebuilding them from the model now
// would change them, and the re-pointing of the drive's datalinks after a port move.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "host/ModuleData.h"

// S_FALSE with a verdict (or when none is needed), S_OK when it could not look; *bDirty written only with a
// verdict.
STDMETHODIMP CDriveModuleMdlExt::AreDatatypesDirty(int nIOType, LONG* bDirty) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (bDirty == nullptr) return E_POINTER;
  TRACE_DUMP(2, u"  --CDriveInterface::AreDatatypesDirty 01", "nIOType: %d", nIOType);
  if (m_pModule == nullptr) return S_OK;
  // While the drive's or its communication module's stored data is not loaded the types are not rebuilt
  // (OnUpdateDatatype): what is stored stays, so nothing is about to change.
  if (m_DriveInterface.HoldsDataTypeSourceNotLoaded()) {
    *bDirty = 0;
    return S_FALSE;
  }
  LONG productType = 0;
  HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::AreDatatypesDirty 02", "ERROR: calling get_ProductType: %08X", hr);
    return S_OK;
  }
  CComPtr<IModuleInternal> internal;
  hr = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::AreDatatypesDirty 03", "ERROR: Failed QI on pIModuleInternal: %08X", hr);
    return S_OK;
  }
  LONG mode = 0;
  hr = internal->GetTessarMode(&mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::AreDatatypesDirty 04", "ERROR: Call to GetTessarMode(): %08X", hr);
    return S_OK;
  }
  const LONG configId = GetConfigId();
  if (configId == 0) return S_OK;
  const LONG classified = ClassifiedConfigId(configId);
  const LONG type = classified % 100;
  TRACE_DUMP(2, u"  --CDriveInterface::AreDatatypesDirty 05", "lConfigID: %ld lType: %ld", classified, type);
  CComPtr<IConnection> connection;
  hr = m_pModule->get_ConnectionInterface(ConnectionIndexOf(configId), &connection);
  if (FAILED(hr) || connection == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::AreDatatypesDirty 06", "ERROR: Failed calling get_ConnectionInterface(): %08X",
               hr);
    return S_OK;
  }
  CComPtr<ITag> tag;
  hr = nIOType == 1 ? connection->get_InputTagInterface(&tag) : connection->get_OutputTagInterface(&tag);
  if (FAILED(hr) || tag == nullptr) {
    if (nIOType == 1)
      TRACE_DUMP(1, u"  --CDriveInterface::AreDatatypesDirty 07", "ERROR: Failed calling get_InputTagInterface(): %08X",
                 hr);
    else
      TRACE_DUMP(1, u"  --CDriveInterface::AreDatatypesDirty 07", "ERROR: Failed calling get_OutputTagInterface(): %08X",
                 hr);
    return S_OK;
  }
  LONG productCode = 0;
  hr = m_pModule->get_ProductCode(&productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::AreDatatypesDirty 08", "ERROR: calling get_ProductCode: %08X", hr);
    return S_OK;
  }
  CComPtr<ITagInitialize> types;
  hr = tag->QueryInterface(IID_ITagInitialize, reinterpret_cast<void**>(&types));
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::AreDatatypesDirty 09", "ERROR: Failed calling QueryInterface(): %08X", hr);
    return S_OK;
  }
  auto exportTypes = [&](CString& text, const char16_t* failTag, const char16_t* dumpTag) {
    CComBSTR exported;
    const HRESULT got = tag->ExportDataTypes(&exported);
    if (FAILED(got)) {
      TRACE_DUMP(1, failTag, "ERROR: Failed calling ExportDataTypes(): %08X", got);
      return false;
    }
    text = exported.m_str != nullptr ? CString(exported.m_str) : CString();
    TRACE_DUMP(3, dumpTag, "Existing XML:\n\n %s", text.GetString());
    return true;
  };
  CString existing;
  if (!exportTypes(existing, u"  --CDriveInterface::AreDatatypesDirty 10", u"  --CDriveInterface::AreDatatypesDirty 11"))
    return S_OK;
  if (type >= 0 && type <= 4) return S_FALSE;
  const bool rebuilt = (type >= 10 && type <= 14) || type == 20;
  if (!rebuilt && type != 15) return S_OK;
  if (type == 15) {
    int count = -1;
    if (CarriesSixteenLinks(productType, productCode))
      m_DriveInterface.GetEmbeddedDatalinks(nIOType, &count);
    else
      m_DriveInterface.GetDatalinkEnables(&count);
    if (count == 0) {
      CString second;
      if (!exportTypes(second, u"  --CDriveInterface::AreDatatypesDirty 12", u"  --CDriveInterface::AreDatatypesDirty 13"))
        return S_OK;
      *bDirty = existing == second ? 0 : 1;
      return S_FALSE;
    }
  }
  CString newName;
  const CString grafted = GraftDataTypeXML(nIOType, existing, newName);
  if (grafted.IsEmpty()) return S_OK;
  if (grafted == u"1") return S_FALSE;
  *bDirty = existing.Find(newName) > 0 ? 0 : 1;
  return S_FALSE;
}

namespace {
// An entry with whatever message text the shared buffer holds now (the failed question's own).
void TraceWithCurrentMessage(const char16_t* tag) {
  if (!g_bDumpDebugData) return;
  CTraceLogLock lock;
  WriteDumpEntry(tag, 1);
}
}  // namespace

STDMETHODIMP CDriveModuleMdlExt::UpdateDatalinksForPortDisplace(int nModuleType, BSTR bstrPortDispalce) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (m_DriveInterface.IsProductType125()) return S_FALSE;
  // An empty text reports no move: no datalink is to be re-pointed, and re-applying the type definition for it
  // would leave the module marked as changed when nothing was.
  if (bstrPortDispalce == nullptr || SysStringLen(bstrPortDispalce) == 0) return S_OK;
  int inputFlag = 1, outputFlag = 1;
  if (nModuleType == kTreeCache) {
    if (!AreWeSafetyAndHaveDatalinks(1, &inputFlag, kTreeCache))
      TraceWithCurrentMessage(u"  --CDriveModuleMdlExt::UpdateDatalinksForPortDisplace 01");
    if (!AreWeSafetyAndHaveDatalinks(2, &outputFlag, kTreeCache))
      TraceWithCurrentMessage(u"  --CDriveModuleMdlExt::UpdateDatalinksForPortDisplace 02");
  } else {
    LONG input = inputFlag, output = outputFlag;
    if (AreDatatypesDirty(1, &input) == S_OK)
      TraceWithCurrentMessage(u"  --CDriveModuleMdlExt::UpdateDatalinksForPortDisplace 03");
    if (AreDatatypesDirty(2, &output) == S_OK)
      TraceWithCurrentMessage(u"  --CDriveModuleMdlExt::UpdateDatalinksForPortDisplace 04");
    inputFlag = static_cast<int>(input);
    outputFlag = static_cast<int>(output);
  }
  if (inputFlag == 0 && outputFlag == 0) return S_OK;
  const CString displacement = bstrPortDispalce != nullptr ? CString(bstrPortDispalce) : CString();
  if (!m_DriveInterface.UpdateDatalinksForPortDisplace(nModuleType, displacement)) return E_FAIL;
  if (nModuleType != kTreeCache) {
    ForceTypeRedefinition(0);
    m_DriveInterface.CommitModelImmediate();
  }
  return S_OK;
}
