// Small services of the drive module object: the controller-services wrapper bound to the controller, the
// connection's value kept in its range, the direct communication path, and module queries for the attributes
// and commands of IDriveModule.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "model/ServicesGlobals.h"
#include "host/ModuleData.h"
#include "model/StoredProperties.h"

// The lookup is made once: the flag is set whether or not a controller was found, and later calls
// return at the top.
void CDriveModuleMdlExt::AcquireDispatchInterface() {
  if (m_bControllerServicesBound) return;
  CComPtr<IModuleInternal> internal;
  if (m_pModule != nullptr &&
      SUCCEEDED(m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal))) &&
      internal != nullptr) {
    CComPtr<IUnknown> controller;
    if (SUCCEEDED(internal->get_Controller(&controller)) && controller != nullptr)
      AttachControllerDispatch(controller);
  }
  m_bControllerServicesBound = 1;
}

// Returns 1 only when the wrapper was attached. The local pointer gives up its own reference on
// return, which the wrapper does not count on.
int CDriveModuleMdlExt::AttachControllerDispatch(IUnknown* pController) {
  if (pController == nullptr) return 0;
  CComPtr<IDispatch> dispatch;
  if (FAILED(pController->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || dispatch == nullptr)
    return 0;
  // The host keeps its controller alive for the project's life: the wrapper holds it without a reference.
  m_DispController.AttachDispatch(dispatch, FALSE);
  return 1;
}

// Writes only a value outside the connection's range: with a range of 2 to 750, 1 becomes 2, 900
// becomes 750, and 20 is left alone. If the value or the range cannot be read, nothing is written.
void CDriveModuleMdlExt::ClampConnectionValue(LONG lConfigId) {
  if (m_pModule == nullptr) return;
  CComPtr<IConnection> connection;
  if (FAILED(m_pModule->get_ConnectionInterface(ConnectionIndexOf(lConfigId), &connection)) || connection == nullptr)
    return;
  LONG value = 0, low = 0, high = 0;
  if (FAILED(connection->get_RPI(&value)) || FAILED(connection->GetRPIRange(&low, &high))) return;
  if (low > value && FAILED(connection->put_RPI(low))) return;
  if (high < value) connection->put_RPI(high);
}

// A module that is new in the project or has no id gives 0 and leaves csPath untouched.
// GetProperty reports success as 0, the reverse of this class's own methods.
int CDriveModuleMdlExt::GetDirectCommPath(CString& csPath) {
  if (m_bNewInProject || m_lModuleUId == 0) return 0;
  CString path, extension;
  if (m_DispController.GetProperty(m_lModuleUId, CString(), CString(u"DirectCommPath"), path) != 0) return 0;
  if (m_DispController.GetProperty(m_lModuleUId, CString(), CString(u"DirectCommPathExtension"), extension) != 0)
    return 0;
  CStringA spliced;
  if (m_DriveInterface.SpliceCommPaths(CStringA(path), CStringA(extension), spliced)) {
    csPath = CString(spliced);
  } else {
    // The attribute's callers take an empty path for "none"; the failure is only traced.
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GetDirectCommPath 01", "ERROR: the direct path could not be spliced");
    csPath.Empty();
  }
  return 1;
}

// Turns GetConfigId's 0 into a failure and leaves *pnValue unwritten then.
int CDriveModuleMdlExt::GetConfigIdAttribute(int* pnValue) {
  const LONG configId = GetConfigId();
  if (configId == 0 || pnValue == nullptr) return 0;
  *pnValue = static_cast<int>(configId);
  return 1;
}

// Families in the list are class 2 and all others class 1, including a code of 0. The result is 1
// in either case.
int CDriveModuleMdlExt::GetHostFamilyClass(int* pnValue) {
  static constexpr int kClassTwoFamilies[] = {72, 73, 74, 76, 77, 78, 103, 104, 105, 106, 111, 120, 121, 122, 144, 145};
  const int family = m_DriveInterface.GetDeviceFamilyCode(kTreeWorking, 0);
  int familyClass = 1;
  for (int code : kClassTwoFamilies)
    if (code == family) familyClass = 2;
  if (pnValue != nullptr) *pnValue = familyClass;
  return 1;
}

// The flag is set to 1 before anything can fail, so a return of 0 after that leaves it at 1.
// UpdateDatalinksForPortDisplace relies on this: without a verdict it goes on as if there were
// datalinks.
int CDriveModuleMdlExt::AreWeSafetyAndHaveDatalinks(int nIOType, int* pbFlag, int nModuleType) {
  if (pbFlag == nullptr || m_pModule == nullptr) return 0;
  *pbFlag = 1;
  LONG productType = 0;
  const HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::AreWeSafetyAndHaveDatalinks 01", "ERROR: calling get_ProductType: %08X", hr);
    return 0;
  }
  if (productType != 143) return 0;
  // Starts at -1 so that a query that writes no count gives a flag of 0.
  int count = -1;
  m_DriveInterface.GetEmbeddedDatalinks(nIOType, &count, nModuleType);
  *pbFlag = count >= 1 ? 1 : 0;
  return 1;
}

// Returns -1 for no card, so callers can tell it from port 0, which is valid. The stored value
// must be a non-empty string.
int CDriveModuleMdlExt::GetSafetyCardPort() {
  if (m_pModule == nullptr) return -1;
  CComPtr<IExtendedProperties> properties;
  if (FAILED(m_pModule->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties))) ||
      properties == nullptr)
    return -1;
  const CString name = drive_model::StoredPropertyName(drive_model::kPropSafetyCardPort);
  CComVariant value;
  if (FAILED(properties->get_Property(CComBSTR(name.GetString()), &value)) || value.vt != VT_BSTR ||
      value.bstrVal == nullptr || value.bstrVal[0] == 0)
    return -1;
  // A port read another way than the model reads every stored number names no card.
  const CString text(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
  int port = -1;
  CString problem;
  // Accepts ports from 0 to kModelPortCount - 1; text that is not such a number is traced and
  // gives -1.
  if (!drive_model::ReadStoredNumber(text, drive_model::StoredRange{0, kModelPortCount - 1}, &port, problem)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::GetSafetyCardPort 01", "ERROR: %s = |%s| %s: no card port", name, text,
               problem);
    return -1;
  }
  return port;
}
