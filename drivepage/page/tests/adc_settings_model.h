// Each port's automatic device configuration settings as the drive model keeps them, for the recording model to
// pass these calls on to (Forward, with its own answers for them forgotten): a write stores the password of the
// device that keeps one whatever the port's mode, and then refuses the enables of a port whose mode is off, or of
// a port the test has the model refuse, after the password is stored, as the model does.
#pragma once
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "panels/testing/RecordingDriveModule.h"
#include "panels/testing/UnansweredDriveModule.h"

namespace tarnwick_test {

struct AdcPortState {
  LONG mode = 0;
  LONG enabled = 0;
  LONG shutDown = 0;
  ULONG password = 0;
  bool keepsPassword = false;  // the device at the port keeps a safety password
  bool operator==(const AdcPortState&) const = default;
  friend void PrintTo(const AdcPortState& state, std::ostream* out) {
    *out << "{mode " << state.mode << ", enabled " << state.enabled << ", shut down " << state.shutDown
         << ", password " << state.password << "}";
  }
};

class AdcSettingsModel final : public host::panels::testing::UnansweredDriveModule {
 public:
  std::map<int, AdcPortState> ports;  // ports not listed have no settings
  std::set<int> refused;              // ports whose enables the model refuses

  // The recording model passes its calls of the port settings on to this one.
  void Serve(host::panels::testing::RecordingDriveModule& model) {
    model.Forget("GetPortADCSupport");
    model.Forget("SetPortADCSupport");
    for (const auto& [port, state] : ports) model.Forget("GetPortADCSupport(" + std::to_string(port) + ")");
    model.Forward(this);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IDriveModule) return E_NOINTERFACE;
    *object = static_cast<IDriveModule*>(this);
    return S_OK;
  }
  // Owned by the test.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP GetPortADCSupport(int port, LONG* mode, LONG* enabled, LONG* shutDown, ULONG* password) override {
    const auto found = ports.find(port);
    if (found == ports.end()) return E_FAIL;
    *mode = found->second.mode;
    *enabled = found->second.enabled;
    *shutDown = found->second.shutDown;
    *password = found->second.password;
    return S_OK;
  }
  STDMETHODIMP SetPortADCSupport(int port, LONG enabled, LONG shutDown, ULONG password) override {
    const auto found = ports.find(port);
    if (found == ports.end()) return E_FAIL;
    AdcPortState& state = found->second;
    state.password = state.keepsPassword ? password : 0;
    if (state.mode == 0 || refused.count(port) != 0) return E_FAIL;
    state.enabled = enabled;
    state.shutDown = shutDown;
    return S_OK;
  }
};

}  // namespace tarnwick_test
