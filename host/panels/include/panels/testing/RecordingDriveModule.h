// For tests of pages and panels: a drive model whose answers a test scripts and which writes down every call.
// It answers the calls the port configuration page, the safety panel and the drive page make (module attributes,
// flags and texts, commands, IP addresses, BOOTP, address selection, NAT, composite commit, the open view,
// automatic device configuration); every other method answers E_NOTIMPL.
//
// A call is known by its text without its out values, as "GetModuleAttribute(1, 124, 0)" or
// "SetIPAddress(1, 2, 255, 255, 255, 0)". Answer() scripts the result of one such text, or of every call of a
// method when given the bare method name (the full text wins). A scripted answer writes its out values, in the
// order of the method's out parameters, into as many out parameters as it lists; the others, and all of them
// for an unscripted call (E_NOTIMPL), keep what the caller put there. Calls() lists each call with its result
// and the out values as the caller receives them: "GetModuleAttribute(1, 124, 0) -> S_OK [105]".
#pragma once
#include <map>
#include <string>
#include <vector>

#include "CallLog.h"
#include "ComBase.h"
#include "panels/testing/UnansweredDriveModule.h"

namespace host::panels::testing {

class RecordingDriveModule final : public UnansweredDriveModule {
 public:
  RecordingDriveModule() = default;

  void Answer(const std::string& call, HRESULT hr, std::vector<int> outs = {}, std::u16string text = {}) {
    m_answers[call] = {hr, std::move(outs), std::move(text)};
  }
  const std::vector<std::string>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }
  // The calls whose text begins with `prefix`, in order.
  std::vector<std::string> CallsOf(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : m_calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }
  LONG References() const { return m_references; }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IDriveModule) return E_NOINTERFACE;
    *object = static_cast<IDriveModule*>(this);
    AddRef();
    return S_OK;
  }
  // Owned by the test: the count is only watched.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_references); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_references); }

  STDMETHODIMP GetModuleAttribute(int type, int attribute, int data, int* value) override {
    return Serve(Text("GetModuleAttribute", {type, attribute, data}), value);
  }
  STDMETHODIMP GetModuleAttributeFlag(int type, int attribute, int data1, int data2, LONG* flag) override {
    return Serve(Text("GetModuleAttributeFlag", {type, attribute, data1, data2}), flag);
  }
  STDMETHODIMP GetModuleTextAttribute(int type, int attribute, int data, BSTR* text) override {
    const std::string call = Text("GetModuleTextAttribute", {type, attribute, data});
    const ModelAnswer* answer = Find(call);
    const HRESULT hr = answer != nullptr ? answer->hr : E_NOTIMPL;
    if (answer != nullptr && text != nullptr && SUCCEEDED(answer->hr)) {
      SysFreeString(*text);
      *text = SysAllocStringLen(answer->text.data(), static_cast<UINT>(answer->text.size()));
    }
    const std::u16string shown = text != nullptr && *text != nullptr ? std::u16string(*text) : u"null";
    m_calls.push_back(call + " -> " + HrText(hr) + " [" + Utf8(shown) + "]");
    return hr;
  }
  STDMETHODIMP DoCommand(int type, int command, int data1, int data2, int* result) override {
    return Serve(Text("DoCommand", {type, command, data1, data2}), result);
  }
  STDMETHODIMP GetIPAddress(int type, int addressType, int* a1, int* a2, int* a3, int* a4, int* detail) override {
    return Serve(Text("GetIPAddress", {type, addressType}), a1, a2, a3, a4, detail);
  }
  STDMETHODIMP SetIPAddress(int type, int addressType, int a1, int a2, int a3, int a4, int* detail) override {
    return Serve(Text("SetIPAddress", {type, addressType, a1, a2, a3, a4}), detail);
  }
  STDMETHODIMP GetBootp(int type, LONG* on, int* detail) override { return Serve(Text("GetBootp", {type}), on, detail); }
  STDMETHODIMP SetBootp(int type, LONG on, int* detail) override {
    return Serve(Text("SetBootp", {type, static_cast<int>(on)}), detail);
  }
  STDMETHODIMP GetNetAddrSel(int type, int* value, int* detail) override {
    return Serve(Text("GetNetAddrSel", {type}), value, detail);
  }
  STDMETHODIMP SetNetAddrSel(int type, int value, int* detail) override {
    return Serve(Text("SetNetAddrSel", {type, value}), detail);
  }
  STDMETHODIMP GetNetAddrSelMaxValue(int type, int* value, int* detail) override {
    return Serve(Text("GetNetAddrSelMaxValue", {type}), value, detail);
  }
  STDMETHODIMP SetAllowCompositeModuleCommit(LONG allow) override {
    return Serve(Text("SetAllowCompositeModuleCommit", {static_cast<int>(allow)}));
  }
  STDMETHODIMP CompositeModuleCommit() override { return Serve(Text("CompositeModuleCommit", {})); }
  STDMETHODIMP SetViewOpen(LONG open) override { return Serve(Text("SetViewOpen", {static_cast<int>(open)})); }
  STDMETHODIMP ADCSupportedTxq(LONG* supported) override { return Serve(Text("ADCSupportedTxq", {}), supported); }
  STDMETHODIMP GetAnyPortADCEnabled(LONG* enabled) override {
    return Serve(Text("GetAnyPortADCEnabled", {}), enabled);
  }
  STDMETHODIMP GetPortADCSupport(int port, LONG* mode, LONG* enabled, LONG* shutDown, ULONG* password) override {
    return Serve(Text("GetPortADCSupport", {port}), mode, enabled, shutDown, password);
  }
  STDMETHODIMP SetPortADCSupport(int port, LONG enabled, LONG shutDown, ULONG password) override {
    return Serve(Text("SetPortADCSupport", {port, static_cast<int>(enabled), static_cast<int>(shutDown),
                                            static_cast<int>(password)}));
  }
  STDMETHODIMP GetUsingNAT(LONG* usingNat) override { return Serve(Text("GetUsingNAT", {}), usingNat); }
  STDMETHODIMP SetUsingNAT(LONG usingNat) override { return Serve(Text("SetUsingNAT", {static_cast<int>(usingNat)})); }

 private:
  struct ModelAnswer {
    HRESULT hr = S_OK;
    std::vector<int> outs;
    std::u16string text;
  };

  static std::string Text(const char* method, std::initializer_list<int> args) {
    std::string text = std::string(method) + "(";
    bool first = true;
    for (int arg : args) {
      text += (first ? "" : ", ") + std::to_string(arg);
      first = false;
    }
    return text + ")";
  }
  const ModelAnswer* Find(const std::string& call) const {
    auto found = m_answers.find(call);
    if (found == m_answers.end()) found = m_answers.find(call.substr(0, call.find('(')));
    return found != m_answers.end() ? &found->second : nullptr;
  }
  template <class... Out>
  HRESULT Serve(const std::string& call, Out*... outs) {
    const ModelAnswer* answer = Find(call);
    const HRESULT hr = answer != nullptr ? answer->hr : E_NOTIMPL;
    size_t index = 0;
    std::string shown;
    [[maybe_unused]] auto write = [&](auto* out) {
      if (answer != nullptr && out != nullptr && index < answer->outs.size()) *out = answer->outs[index];
      ++index;
      shown += (shown.empty() ? "" : ", ") + (out != nullptr ? std::to_string(*out) : std::string("null"));
    };
    (write(outs), ...);
    m_calls.push_back(call + " -> " + HrText(hr) + (sizeof...(Out) != 0 ? " [" + shown + "]" : ""));
    return hr;
  }

  LONG m_references = 0;
  std::map<std::string, ModelAnswer> m_answers;
  std::vector<std::string> m_calls;
};

}  // namespace host::panels::testing
