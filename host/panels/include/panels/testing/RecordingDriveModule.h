// For tests of pages and panels: a drive model whose answers a test scripts and which writes down every call.
// It answers the calls the port configuration page, the safety panel, the definition dialogs, the drive page and
// the comparison make (module attributes, flags and texts, predefined tags, revision, code and language changes,
// peripherals added, deleted, moved and changed, active datalink enables, commands, dirty data types, the module
// text written, the online tree loaded, IP addresses, BOOTP, address selection and source, NAT, the address type
// and node numbers, composite commit, the open view, automatic device configuration); every other method answers
// E_NOTIMPL.
//
// A call is known by its text without its out values, as "GetModuleAttribute(1, 124, 0)" or
// "SetIPAddress(1, 2, 255, 255, 255, 0)". Answer() scripts the result of one such text, or of every call of a
// method when given the bare method name (the full text wins). A scripted answer writes its out values, in the
// order of the method's out parameters, into as many out parameters as it lists; the others, and all of them
// for an unscripted call (E_NOTIMPL), keep what the caller put there. Calls() lists each call with its result
// and the out values as the caller receives them: "GetModuleAttribute(1, 124, 0) -> S_OK [105]".
//
// Forwarding mode (Forward): the fake wraps a real drive model. Module attributes, flags and texts read and
// written (the port texts too), predefined tags, commands, the rating code change, the object tree load, the composite commit (allowed and done), the ADC
// support question, the new caches, the revision changes (in the same language or another), the code and
// language changes with a language, the language change, the peripheral added or deleted, the address type, IP
// addresses, NAT and node numbers read, the active datalink enables, and each port's automatic device configuration
// settings read and written that no answer scripts go to that model; a scripted answer may be limited to a number of
// calls (`times`), so that "RPC_E_CALL_REJECTED three times, then the model" can be scripted. CallThreads()
// gives the thread of each logged call.
//
// The comparison's worker calls the model on a thread of its own while the page calls it too, so every
// script and log access takes one lock; a forwarded call runs outside it, since the wrapped model may wait for
// another thread that calls this one.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CallLog.h"
#include "ComBase.h"
#include "panels/testing/UnansweredDriveModule.h"

namespace host::panels::testing {

class RecordingDriveModule final : public UnansweredDriveModule {
 public:
  RecordingDriveModule() = default;

  // `times` -1: every matching call; else that many calls, after which the answer is forgotten.
  void Answer(const std::string& call, HRESULT hr, std::vector<int> outs = {}, std::u16string text = {},
              int times = -1) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_answers[call] = {hr, std::move(outs), std::move(text), times};
  }
  // The answer of `call` once its answer limited to a number of calls is used up.
  void AnswerAfter(const std::string& call, HRESULT hr, std::vector<int> outs = {}, std::u16string text = {}) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_after[call] = {hr, std::move(outs), std::move(text), -1};
  }
  // Forgets the answer scripted for `call` (a full text or a bare method name).
  void Forget(const std::string& call) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_answers.erase(call);
    m_after.erase(call);
  }
  // Forgets every scripted answer: each call answers as if never scripted.
  void ForgetAnswers() {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_answers.clear();
    m_after.clear();
  }
  // The model that the unscripted calls of the forwarding mode go to (not owned; null: none).
  void Forward(IDriveModule* model) { m_forward = model; }
  std::vector<std::string> Calls() const {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_calls;
  }
  std::vector<DWORD> CallThreads() const {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_threads;
  }
  void ClearCalls() {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_calls.clear();
    m_threads.clear();
  }
  // The calls whose text begins with `prefix`, in order.
  std::vector<std::string> CallsOf(const std::string& prefix) const {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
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
    return ServeOrForward(Text("GetModuleAttribute", {type, attribute, data}),
                          [&] { return m_forward->GetModuleAttribute(type, attribute, data, value); }, value);
  }
  STDMETHODIMP GetModuleAttributeFlag(int type, int attribute, int data1, int data2, LONG* flag) override {
    return ServeOrForward(Text("GetModuleAttributeFlag", {type, attribute, data1, data2}),
                          [&] { return m_forward->GetModuleAttributeFlag(type, attribute, data1, data2, flag); },
                          flag);
  }
  STDMETHODIMP GetModuleTextAttribute(int type, int attribute, int data, BSTR* text) override {
    return ServeText(Text("GetModuleTextAttribute", {type, attribute, data}), text,
                     [&] { return m_forward->GetModuleTextAttribute(type, attribute, data, text); });
  }
  STDMETHODIMP GetPredefinedTag(int tagType, BSTR* text) override {
    return ServeText(Text("GetPredefinedTag", {tagType}), text, [&] { return m_forward->GetPredefinedTag(tagType, text); });
  }
  STDMETHODIMP GetPredefinedFennickTag(int configId, int tagType, int member, BSTR* text) override {
    return ServeText(Text("GetPredefinedFennickTag", {configId, tagType, member}), text,
                     [&] { return m_forward->GetPredefinedFennickTag(configId, tagType, member, text); });
  }
  STDMETHODIMP GetHostMinorRevisionRange(int type, int major, int* lowest, int* highest) override {
    return Serve(Text("GetHostMinorRevisionRange", {type, major}), lowest, highest);
  }
  STDMETHODIMP ChangeFirmwareRevision(int type, int port, int major, int minor, int* schemaInstance) override {
    return ServeOrForward(Text("ChangeFirmwareRevision", {type, port, major, minor}),
                          [&] { return m_forward->ChangeFirmwareRevision(type, port, major, minor, schemaInstance); },
                          schemaInstance);
  }
  STDMETHODIMP ChangeFirmwareRevisionConfigCodeLanguage(int type, int port, int major, int minor, int code,
                                                        int language, int* schemaInstance) override {
    return ServeOrForward(Text("ChangeFirmwareRevisionConfigCodeLanguage", {type, port, major, minor, code, language}),
                          [&] {
                            return m_forward->ChangeFirmwareRevisionConfigCodeLanguage(type, port, major, minor, code,
                                                                                       language, schemaInstance);
                          },
                          schemaInstance);
  }
  STDMETHODIMP ChangeFirmwareRevisionRatingCodeLanguage(int type, int port, int major, int minor, int rating,
                                                        int options, int language, int* schemaInstance) override {
    return ServeOrForward(
        Text("ChangeFirmwareRevisionRatingCodeLanguage", {type, port, major, minor, rating, options, language}),
        [&] {
          return m_forward->ChangeFirmwareRevisionRatingCodeLanguage(type, port, major, minor, rating, options, language,
                                                                     schemaInstance);
        },
        schemaInstance);
  }
  STDMETHODIMP ChangeRatingCode(int type, int port, int rating, int options, int* schemaInstance) override {
    return ServeOrForward(Text("ChangeRatingCode", {type, port, rating, options}),
                          [&] { return m_forward->ChangeRatingCode(type, port, rating, options, schemaInstance); },
                          schemaInstance);
  }
  STDMETHODIMP ChangeConfigCode(int type, int port, int code, int* schemaInstance) override {
    return Serve(Text("ChangeConfigCode", {type, port, code}), schemaInstance);
  }
  // Logged as "SetModuleTextAttribute(3, 101, \"text\")".
  STDMETHODIMP SetModuleTextAttribute(int type, int attribute, BSTR text) override {
    const std::string call = Text("SetModuleTextAttribute", {type, attribute});
    const std::string shown = call.substr(0, call.size() - 1) + ", \"" +
                              Utf8(text != nullptr ? std::u16string(text) : std::u16string()) + "\")";
    if (!Scripted(shown) && m_forward != nullptr) {
      const HRESULT hr = m_forward->SetModuleTextAttribute(type, attribute, text);
      Log(shown + " -> " + HrText(hr));
      return hr;
    }
    return Serve(shown);
  }
  STDMETHODIMP LoadObjectTree(int type, int hostSchemaInstance, int commPort) override {
    return ServeOrForward(Text("LoadObjectTree", {type, hostSchemaInstance, commPort}),
                          [&] { return m_forward->LoadObjectTree(type, hostSchemaInstance, commPort); });
  }
  STDMETHODIMP AreDatatypesDirty(int ioType, LONG* dirty) override {
    return Serve(Text("AreDatatypesDirty", {ioType}), dirty);
  }
  STDMETHODIMP DoCommand(int type, int command, int data1, int data2, int* result) override {
    return ServeOrForward(Text("DoCommand", {type, command, data1, data2}),
                          [&] { return m_forward->DoCommand(type, command, data1, data2, result); }, result);
  }
  STDMETHODIMP GetIPAddress(int type, int addressType, int* a1, int* a2, int* a3, int* a4, int* detail) override {
    return ServeOrForward(Text("GetIPAddress", {type, addressType}),
                          [&] { return m_forward->GetIPAddress(type, addressType, a1, a2, a3, a4, detail); }, a1, a2, a3,
                          a4, detail);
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
    return ServeOrForward(Text("SetAllowCompositeModuleCommit", {static_cast<int>(allow)}),
                          [&] { return m_forward->SetAllowCompositeModuleCommit(allow); });
  }
  STDMETHODIMP CompositeModuleCommit() override {
    return ServeOrForward(Text("CompositeModuleCommit", {}), [&] { return m_forward->CompositeModuleCommit(); });
  }
  STDMETHODIMP ADCSupportedTxq(LONG* supported) override {
    return ServeOrForward(Text("ADCSupportedTxq", {}), [&] { return m_forward->ADCSupportedTxq(supported); },
                          supported);
  }
  STDMETHODIMP SetViewOpen(LONG open) override { return Serve(Text("SetViewOpen", {static_cast<int>(open)})); }
  STDMETHODIMP GetAnyPortADCEnabled(LONG* enabled) override {
    return Serve(Text("GetAnyPortADCEnabled", {}), enabled);
  }
  STDMETHODIMP GetPortADCSupport(int port, LONG* mode, LONG* enabled, LONG* shutDown, ULONG* password) override {
    return ServeOrForward(Text("GetPortADCSupport", {port}),
                          [&] { return m_forward->GetPortADCSupport(port, mode, enabled, shutDown, password); }, mode,
                          enabled, shutDown, password);
  }
  // The keying choice is the first out value; the list handed back holds the further ones.
  STDMETHODIMP GetKeyingChoices(int port, SAFEARRAY** choices, int* keying) override {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    const ModelAnswer* answer = Find(Text("GetKeyingChoices", {port}));
    if (answer != nullptr && SUCCEEDED(answer->hr) && choices != nullptr && answer->outs.size() > 1) {
      *choices = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(answer->outs.size() - 1));
      for (LONG i = 1; i < static_cast<LONG>(answer->outs.size()); ++i) {
        LONG index = i - 1, value = answer->outs[static_cast<size_t>(i)];
        SafeArrayPutElement(*choices, &index, &value);
      }
    }
    return Serve(Text("GetKeyingChoices", {port}), keying);
  }
  STDMETHODIMP SetKeyingChoice(int port, int keying) override { return Serve(Text("SetKeyingChoice", {port, keying})); }
  STDMETHODIMP UpdateDBMgrFromConnectedPort(int type) override { return Serve(Text("UpdateDBMgrFromConnectedPort", {type})); }
  // Logged with the displacement text: "UpdateDatalinksForPortDisplace(1) <text>".
  STDMETHODIMP UpdateDatalinksForPortDisplace(int type, BSTR text) override {
    return Serve(Text("UpdateDatalinksForPortDisplace", {type}) + " " + Utf8(text != nullptr ? std::u16string(text) : u""));
  }
  STDMETHODIMP SetPortADCSupport(int port, LONG enabled, LONG shutDown, ULONG password) override {
    return ServeOrForward(Text("SetPortADCSupport", {port, static_cast<int>(enabled), static_cast<int>(shutDown),
                                                     static_cast<int>(password)}),
                          [&] { return m_forward->SetPortADCSupport(port, enabled, shutDown, password); });
  }
  STDMETHODIMP AddPeripheral(int type, int port, int schemaInstance) override {
    return ServeOrForward(Text("AddPeripheral", {type, port, schemaInstance}),
                          [&] { return m_forward->AddPeripheral(type, port, schemaInstance); });
  }
  STDMETHODIMP ChangePeripheralPort(int type, int schemaInstance, int oldPort, int newPort) override {
    return Serve(Text("ChangePeripheralPort", {type, schemaInstance, oldPort, newPort}));
  }
  STDMETHODIMP DeletePeripheral(int type, int port) override {
    return ServeOrForward(Text("DeletePeripheral", {type, port}), [&] { return m_forward->DeletePeripheral(type, port); });
  }
  STDMETHODIMP ChangeLanguageDrive(int type, int language, int* newSchemaInstance) override {
    return ServeOrForward(Text("ChangeLanguageDrive", {type, language}),
                          [&] { return m_forward->ChangeLanguageDrive(type, language, newSchemaInstance); },
                          newSchemaInstance);
  }
  // Out values in order: the cache's host, its English copy's, the status.
  STDMETHODIMP CreateNewCacheEnglishLang(int major, int minor, int code, int language, int* cache, int* english,
                                         int* status) override {
    return ServeOrForward(
        Text("CreateNewCacheEnglishLang", {major, minor, code, language}),
        [&] { return m_forward->CreateNewCacheEnglishLang(major, minor, code, language, cache, english, status); }, cache,
        english, status);
  }
  STDMETHODIMP CreateNewCacheRatingEnglishLang(int major, int minor, int rating, int options, int language, int* cache,
                                               int* english, int* status) override {
    return ServeOrForward(Text("CreateNewCacheRatingEnglishLang", {major, minor, rating, options, language}),
                          [&] {
                            return m_forward->CreateNewCacheRatingEnglishLang(major, minor, rating, options, language,
                                                                              cache, english, status);
                          },
                          cache, english, status);
  }
  STDMETHODIMP ChangeFirmwareRevisionLanguage(int type, int port, int major, int minor, int language,
                                              int* newSchemaInstance) override {
    return ServeOrForward(
        Text("ChangeFirmwareRevisionLanguage", {type, port, major, minor, language}),
        [&] { return m_forward->ChangeFirmwareRevisionLanguage(type, port, major, minor, language, newSchemaInstance); },
        newSchemaInstance);
  }
  // Out values in order: command/reference, A, B, C, D, the parameter they were read from.
  STDMETHODIMP GetActiveDatalinkEnables(LONG* cmdRef, LONG* a, LONG* b, LONG* c, LONG* d, int* parameter) override {
    return ServeOrForward(Text("GetActiveDatalinkEnables", {}),
                          [&] { return m_forward->GetActiveDatalinkEnables(cmdRef, a, b, c, d, parameter); }, cmdRef,
                          a, b, c, d, parameter);
  }
  STDMETHODIMP GetUsingNAT(LONG* usingNat) override {
    return ServeOrForward(Text("GetUsingNAT", {}), [&] { return m_forward->GetUsingNAT(usingNat); }, usingNat);
  }
  // The drives in the ports of a multi-drive module: port texts read and written (logged with the text, as
  // "SetPortTextAttribute(3, 0, 101, \"Pump\")"), a drive added from its definition key and configuration object
  // (logged as "AddPeripheral_2(3, 1, \"key\", \"object\")"), drives swapped, and a family's mode choices.
  STDMETHODIMP GetPortTextAttribute(int type, int port, int attribute, BSTR* text) override {
    return ServeText(Text("GetPortTextAttribute", {type, port, attribute}), text,
                     [&] { return m_forward->GetPortTextAttribute(type, port, attribute, text); });
  }
  STDMETHODIMP SetPortTextAttribute(int type, int port, int attribute, BSTR text) override {
    const std::string call = WithTexts(Text("SetPortTextAttribute", {type, port, attribute}), {text});
    if (!Scripted(call) && m_forward != nullptr) {
      const HRESULT hr = m_forward->SetPortTextAttribute(type, port, attribute, text);
      Log(call + " -> " + HrText(hr));
      return hr;
    }
    return Serve(call);
  }
  STDMETHODIMP AddPeripheral_2(int type, int port, BSTR definition, BSTR configuration) override {
    return Serve(WithTexts(Text("AddPeripheral_2", {type, port}), {definition, configuration}));
  }
  STDMETHODIMP SwapPeripheral(int type, int port1, int port2, LONG swapDefinition) override {
    return Serve(Text("SwapPeripheral", {type, port1, port2, static_cast<int>(swapDefinition)}));
  }
  STDMETHODIMP GetTypeDefinitionChoiceList(int family, BSTR* choices) override {
    return ServeText(Text("GetTypeDefinitionChoiceList", {family}), choices, [&] { return E_NOTIMPL; });
  }
  STDMETHODIMP SetUsingNAT(LONG usingNat) override { return Serve(Text("SetUsingNAT", {static_cast<int>(usingNat)})); }
  STDMETHODIMP GetAddressType(int* type) override {
    return ServeOrForward(Text("GetAddressType", {}), [&] { return m_forward->GetAddressType(type); }, type);
  }
  STDMETHODIMP GetCNETAddress(int type, LONG actual, int* node, int* detail) override {
    return ServeOrForward(Text("GetCNETAddress", {type, static_cast<int>(actual)}),
                          [&] { return m_forward->GetCNETAddress(type, actual, node, detail); }, node, detail);
  }
  STDMETHODIMP GetNetAddrSrc(int type, int* source, int* detail) override {
    return Serve(Text("GetNetAddrSrc", {type}), source, detail);
  }

 private:
  struct ModelAnswer {
    HRESULT hr = S_OK;
    std::vector<int> outs;
    std::u16string text;
    int times = -1;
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
  std::map<std::string, ModelAnswer>::iterator FindEntry(const std::string& call) {
    auto found = m_answers.find(call);
    if (found == m_answers.end()) found = m_answers.find(call.substr(0, call.find('(')));
    return found;
  }
  ModelAnswer* Find(const std::string& call) {
    auto found = FindEntry(call);
    return found != m_answers.end() ? &found->second : nullptr;
  }
  // Counts one use of the answer that served the call; one limited to a number of calls goes after its last.
  void Used(const std::string& call) {
    auto found = FindEntry(call);
    if (found == m_answers.end() || found->second.times <= 0 || --found->second.times != 0) return;
    const std::string key = found->first;
    m_answers.erase(found);
    auto after = m_after.find(key);
    if (after == m_after.end()) return;
    m_answers[key] = after->second;
    m_after.erase(after);
  }
  // "Call(1, 2)" with quoted texts appended: "Call(1, 2, \"a\", \"b\")".
  static std::string WithTexts(const std::string& call, std::initializer_list<BSTR> texts) {
    std::string shown = call.substr(0, call.size() - 1);
    for (BSTR text : texts) shown += ", \"" + Utf8(text != nullptr ? std::u16string(text) : std::u16string()) + "\"";
    return shown + ")";
  }
  bool Scripted(const std::string& call) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    return Find(call) != nullptr;
  }
  void Log(std::string line) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_calls.push_back(std::move(line));
    m_threads.push_back(GetCurrentThreadId());
  }
  // A call with one text out value: a scripted answer, else the wrapped model's, else E_NOTIMPL.
  template <class F>
  HRESULT ServeText(const std::string& call, BSTR* text, F forward) {
    HRESULT hr = E_NOTIMPL;
    bool scripted = false;
    {
      const std::lock_guard<std::recursive_mutex> hold(m_lock);
      const ModelAnswer* answer = Find(call);
      scripted = answer != nullptr;
      if (scripted) hr = answer->hr;
      if (scripted && text != nullptr && SUCCEEDED(answer->hr)) {
        SysFreeString(*text);
        *text = SysAllocStringLen(answer->text.data(), static_cast<UINT>(answer->text.size()));
      }
      if (scripted) Used(call);
    }
    if (!scripted && m_forward != nullptr) hr = forward();
    const std::u16string shown = text != nullptr && *text != nullptr ? std::u16string(*text) : u"null";
    Log(call + " -> " + HrText(hr) + " [" + Utf8(shown) + "]");
    return hr;
  }
  // A scripted answer, else the wrapped model's, else E_NOTIMPL.
  template <class F, class... Out>
  HRESULT ServeOrForward(const std::string& call, F forward, Out*... outs) {
    if (Scripted(call) || m_forward == nullptr) return Serve(call, outs...);
    const HRESULT hr = forward();
    std::string shown;
    ((shown += (shown.empty() ? "" : ", ") + (outs != nullptr ? std::to_string(*outs) : std::string("null"))), ...);
    Log(call + " -> " + HrText(hr) + (sizeof...(Out) != 0 ? " [" + shown + "]" : ""));
    return hr;
  }
  template <class... Out>
  HRESULT Serve(const std::string& call, Out*... outs) {
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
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
    if (answer != nullptr) Used(call);
    Log(call + " -> " + HrText(hr) + (sizeof...(Out) != 0 ? " [" + shown + "]" : ""));
    return hr;
  }

  mutable std::recursive_mutex m_lock;
  std::atomic<LONG> m_references{0};
  std::map<std::string, ModelAnswer> m_answers;
  std::map<std::string, ModelAnswer> m_after;
  std::vector<std::string> m_calls;
  std::vector<DWORD> m_threads;
  IDriveModule* m_forward = nullptr;
};

}  // namespace host::panels::testing
