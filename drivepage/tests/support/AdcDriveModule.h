// A drive model that answers only the automatic-device-configuration questions, as a test scripts them: the
// project's support, whether any port has it enabled, each port's support and enable, the project's stored
// device signature of a port and the device's own (read by a generic get). Everything else is E_NOTIMPL.
#pragma once
#include <atomic>
#include <map>
#include <string>

#include "panels/testing/UnansweredDriveModule.h"

namespace compare_test {

class AdcDriveModule final : public host::panels::testing::UnansweredDriveModule {
 public:
  struct PortAdc {
    HRESULT hr = S_OK;
    LONG supported = 0;
    LONG enabled = 0;
  };

  HRESULT supportedHr = S_OK;
  LONG supported = 0;
  HRESULT anyEnabledHr = S_OK;
  LONG anyEnabled = 0;
  std::map<int, PortAdc> ports;  // ports not listed: neither supported nor enabled
  std::u16string storedSignature;
  std::u16string deviceSignature;
  std::atomic<int> signatureReads{0};

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IDriveModule) return E_NOINTERFACE;
    *object = static_cast<IDriveModule*>(this);
    AddRef();
    return S_OK;
  }
  // Owned by the test.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP ADCSupportedTxq(LONG* value) override {
    *value = supported;
    return supportedHr;
  }
  STDMETHODIMP GetAnyPortADCEnabled(LONG* value) override {
    *value = anyEnabled;
    return anyEnabledHr;
  }
  STDMETHODIMP GetPortADCSupport(int port, LONG* isSupported, LONG* isEnabled, LONG*, ULONG*) override {
    const PortAdc adc = ports.count(port) != 0 ? ports.at(port) : PortAdc{};
    *isSupported = adc.supported;
    *isEnabled = adc.enabled;
    return adc.hr;
  }
  STDMETHODIMP GetModuleTextAttribute(int tree, int attribute, int, BSTR* text) override {
    if (tree != 0 || attribute != 118) return E_NOTIMPL;
    *text = SysAllocString(storedSignature.c_str());
    return S_OK;
  }
  STDMETHODIMP SendGeneric(int, LONG, LONG isSet, int cipClass, int, int attribute, BSTR* data) override {
    if (isSet != 0 || cipClass != 1 || attribute != 38) return E_NOTIMPL;
    ++signatureReads;
    SysFreeString(*data);
    *data = SysAllocString(deviceSignature.c_str());
    return S_OK;
  }
};

}  // namespace compare_test
