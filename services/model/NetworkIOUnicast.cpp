// The module's EtherNet unicast option kept in step with its communication adapter's firmware: the host
// module's unicast-unavailable flag is TRUE while the module cannot use unicast (its product type has no
// unicast threshold, or the adapter's firmware is below it), and the connection's unicast is switched off then.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

bool HasUnicastThreshold(int nProductType) {
  switch (nProductType) {
    case 123:
    case 127:
    case 142:
    case 143:
    case 152:
      return true;
    default:
      return false;
  }
}

}  // namespace

int CDriveInterface::UpdateUnicastBasedOnCommModuleRev() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateUnicastBasedOnCommModuleRev 01";
  const int capable = IsUnicastSupportedByCommModule(kTreeWorking);
  if (m_pNotRefcountedIModule == nullptr) return 0;
  CComPtr<IModuleConnectionOptions> options;
  if (FAILED(m_pNotRefcountedIModule->QueryInterface(IID_IModuleConnectionOptions,
                                                     reinterpret_cast<void**>(&options))) ||
      options == nullptr)
    return 0;
  VARIANT_BOOL unavailable = VARIANT_TRUE;
  if (FAILED(options->get_UnicastUnavailable(&unavailable))) return 0;

  auto putFlag = [&](VARIANT_BOOL wanted) {
    if (unavailable == wanted) return 1;
    if (FAILED(options->put_UnicastUnavailable(wanted))) return 0;
    SetModified(1, kTreeWorking);
    return 1;
  };
  if (!HasUnicastThreshold(m_nProductType)) return putFlag(VARIANT_TRUE);
  if (capable) return putFlag(VARIANT_FALSE);
  if (unavailable == VARIANT_TRUE) return 1;

  // Not capable: the connection must not keep unicast on. Without a connection there is nothing to switch off.
  CComPtr<IConnection> connection;
  if (SUCCEEDED(m_pNotRefcountedIModule->get_ConnectionInterface(0, &connection)) && connection != nullptr) {
    CComPtr<IConnection3> connection3;
    HRESULT hr = connection->QueryInterface(IID_IConnection3, reinterpret_cast<void**>(&connection3));
    if (FAILED(hr) || connection3 == nullptr) {
      TRACE_DUMP(1, kTag,
                 "ERROR: spIConnection->QueryInterface(__uuidof(IConnection3), (void**) &spIConnection3): %08X",
                 FAILED(hr) ? hr : E_NOINTERFACE);
    } else {
      VARIANT_BOOL unicast = VARIANT_FALSE;
      hr = connection3->get_EtherNetUnicast(&unicast);
      if (FAILED(hr))
        TRACE_DUMP(1, kTag, "ERROR: spIConnection3->get_EtherNetUnicast(&vbEtherNetUnicastEnabled): %08X", hr);
      if (FAILED(hr) || unicast != VARIANT_FALSE) {
        hr = connection3->put_EtherNetUnicast(VARIANT_FALSE);
        if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: Call to put_EtherNetUnicast: %08X", hr);
        SetModified(1, kTreeWorking);
      }
    }
  } else {
    TRACE_DUMP(3, kTag, "No connection 0: its unicast option is left as it is");
  }
  if (FAILED(options->put_UnicastUnavailable(VARIANT_TRUE))) return 0;
  SetModified(1, kTreeWorking);
  return 1;
}
