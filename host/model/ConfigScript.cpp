// Configuration scripts of a holder (a main module or a child): scripts of messages and signatures, in the
// holder's working layer.
#include "ModuleCall.h"
#include "Objects.h"

namespace host {

namespace {
// The script that carries the safety password.
constexpr LONG kPasswordScript = 50;
}  // namespace

// The returned CComPtr takes the reference that keeps the new object alive.
CComPtr<ConfigScriptObject> ConfigScriptObject::Create(Module* module) {
  return CComPtr<ConfigScriptObject>(new ConfigScriptObject(module));
}

InterfaceTable ConfigScriptObject::Interfaces() {
  // The object has more than one base that leads to IUnknown, so one is chosen by name. Giving
  // IUnknown the same pointer each time also keeps COM's identity rule, by which clients compare
  // objects.
  IConfigScript* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IDispatch, main},
          {&IID_IConfigScript, main},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP ConfigScriptObject::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

// The returned object is a handle made of module and id, not a copy of the script. Detach passes
// its reference to the caller.
STDMETHODIMP ConfigScriptObject::GetScript(LONG id, IUnknown** script) {
  DEPENDENT_CALL("IConfigScript", "GetScript", Num(id));
  if (script == nullptr) return call.Return(E_POINTER);
  *script = nullptr;
  if (m_module->working.script.scripts.count(id) == 0) return call.Return(E_NOINTERFACE);
  *script = static_cast<IConfigScriptMessageList*>(ScriptObject::Create(m_module, id).Detach());
  return call.Return(S_OK);
}

// An id that is in use is refused and the existing script stays as it was; it has to be deleted
// before the id can be used again.
STDMETHODIMP ConfigScriptObject::CreateScript(LONG kind, LONG id, IUnknown** script) {
  DEPENDENT_CALL("IConfigScript", "CreateScript", Num(kind) + ", " + Num(id));
  if (script == nullptr) return call.Return(E_POINTER);
  *script = nullptr;
  auto& scripts = m_module->working.script.scripts;
  if (scripts.count(id) != 0) return call.Return(E_INVALIDARG, "exists");
  // The index operator adds the empty script, so the handle created next finds it.
  scripts[id].kind = kind;
  *script = static_cast<IConfigScriptMessageList*>(ScriptObject::Create(m_module, id).Detach());
  return call.Return(S_OK);
}

STDMETHODIMP ConfigScriptObject::GetScriptIds(SAFEARRAY** ids) {
  DEPENDENT_CALL("IConfigScript", "GetScriptIds", "");
  if (ids == nullptr) return call.Return(E_POINTER);
  std::vector<LONG> list;
  for (const auto& [id, script] : m_module->working.script.scripts) list.push_back(id);
  *ids = LongArray(list);
  return call.Return(S_OK);
}

// Handles to the script may still exist. They look it up by id on each call, so they answer
// RPC_E_DISCONNECTED from now on, until a script with the same id is created. S_FALSE, still a
// success code, means there was nothing to delete.
STDMETHODIMP ConfigScriptObject::DeleteScript(LONG id) {
  DEPENDENT_CALL("IConfigScript", "DeleteScript", Num(id));
  return call.Return(m_module->working.script.scripts.erase(id) != 0 ? S_OK : S_FALSE);
}

// Unlike CreateScript, this replaces the bits and bytes of an existing signature.
STDMETHODIMP ConfigScriptObject::CreateSignature(LONG id, LONG bits, ULONG size, const BYTE* bytes) {
  DEPENDENT_CALL("IConfigScript", "CreateSignature", Num(id) + ", " + Num(bits) + ", " + Hex(bytes, size));
  // A null pointer is accepted with size 0; the assignment below then leaves the signature with no
  // bytes.
  if (size != 0 && bytes == nullptr) return call.Return(E_POINTER);
  SignatureData& signature = m_module->working.script.signatures[id];
  signature.bits = bits;
  signature.bytes.assign(bytes, bytes + size);
  return call.Return(S_OK);
}

STDMETHODIMP ConfigScriptObject::GetSignature(LONG id, LONG* bits, ULONG* size, BYTE** bytes) {
  DEPENDENT_CALL_OUT("IConfigScript", "GetSignature", Num(id), bits, ByteOut{size, bytes});
  // All three pointers are required, and the block and size are cleared before the search, so a
  // caller who gets HOST_E_NOT_FOUND has nothing to free. On success the caller frees the bytes
  // with CoTaskMemFree; a signature without bytes gives null and size 0.
  if (bits == nullptr || size == nullptr || bytes == nullptr) return call.Return(E_POINTER);
  *bytes = nullptr;
  *size = 0;
  auto it = m_module->working.script.signatures.find(id);
  if (it == m_module->working.script.signatures.end()) return call.Return(HOST_E_NOT_FOUND);
  *bits = it->second.bits;
  *size = static_cast<ULONG>(it->second.bytes.size());
  *bytes = TaskBytes(it->second.bytes);
  return call.Return(S_OK, Num(*bits) + ", " + Hex(*bytes, *size));
}

STDMETHODIMP ConfigScriptObject::DeleteSignature(LONG id) {
  DEPENDENT_CALL("IConfigScript", "DeleteSignature", Num(id));
  return call.Return(m_module->working.script.signatures.erase(id) != 0 ? S_OK : S_FALSE);
}

// ---- one script ----------------------------------------------------------------------------------------------
CComPtr<ScriptObject> ScriptObject::Create(Module* module, LONG id) {
  return CComPtr<ScriptObject>(new ScriptObject(module, id));
}

InterfaceTable ScriptObject::Interfaces() {
  IConfigScriptMessageList* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IDispatch, main},
          {&IID_IConfigScriptMessageList, main},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP ScriptObject::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

// Looks the script up anew on each call, because it may have been deleted since the handle was
// made. The pointer is for use within the current call only and must not be stored.
ScriptData* ScriptObject::Script() const {
  if (m_module == nullptr) return nullptr;
  auto it = m_module->working.script.scripts.find(m_id);
  return it != m_module->working.script.scripts.end() ? &it->second : nullptr;
}

// Used for message data in the log. The password script gets a fixed text, so that not even the
// length shows; paths are logged through Hex directly.
std::string ScriptObject::Bytes(const BYTE* bytes, size_t size) const {
  return m_id == kPasswordScript ? std::string("****") : Hex(bytes, size);
}

STDMETHODIMP ScriptObject::AppendImmediateData(BYTE service, BYTE pathSize, const BYTE* path, BYTE dataSize,
                                               const BYTE* data) {
  // The log text is built before the pointers are checked, so a null pointer is logged with size 0
  // whatever size the caller gave. Reading the given size here would crash on a bad call.
  DEPENDENT_CALL("IConfigScriptMessageList", "AppendImmediateData",
                 Num(service) + ", [" + Hex(path, path != nullptr ? pathSize : 0) + "], [" +
                     Bytes(data, data != nullptr ? dataSize : 0) + "]");
  if ((pathSize != 0 && path == nullptr) || (dataSize != 0 && data == nullptr)) return call.Return(E_POINTER);
  ScriptData* script = Script();
  if (script == nullptr) return call.Return(RPC_E_DISCONNECTED, "script deleted");
  ScriptMessage message;
  message.kind = kScriptMessageImmediate;
  message.service = service;
  // Path and data are copied, so the caller may free its buffers after the call. Their sizes are
  // bytes, hence at most 255 each.
  message.path.assign(path, path + pathSize);
  message.data.assign(data, data + dataSize);
  script->messages.push_back(std::move(message));
  return call.Return(S_OK);
}

// A delay of 0 is accepted. The script is looked up first, so a deleted script is reported even
// when the delay is negative as well.
STDMETHODIMP ScriptObject::AppendDelay(LONG milliseconds) {
  DEPENDENT_CALL("IConfigScriptMessageList", "AppendDelay", Num(milliseconds));
  ScriptData* script = Script();
  if (script == nullptr) return call.Return(RPC_E_DISCONNECTED, "script deleted");
  if (milliseconds < 0) return call.Return(E_INVALIDARG, "a delay is no shorter than 0 milliseconds");
  ScriptMessage message;
  message.kind = kScriptMessageDelay;
  message.delayMs = milliseconds;
  script->messages.push_back(std::move(message));
  return call.Return(S_OK);
}

// Takes and checks the same input as AppendImmediateData, and also stores the signature index as
// given. The different kind makes EnumerateScript hand it out as a control message.
STDMETHODIMP ScriptObject::AppendSetSignature(BYTE service, BYTE pathSize, const BYTE* path, BYTE dataSize,
                                              const BYTE* data, LONG signatureIndex) {
  DEPENDENT_CALL("IConfigScriptMessageList", "AppendSetSignature",
                 Num(service) + ", [" + Hex(path, path != nullptr ? pathSize : 0) + "], [" +
                     Bytes(data, data != nullptr ? dataSize : 0) + "], " + Num(signatureIndex));
  if ((pathSize != 0 && path == nullptr) || (dataSize != 0 && data == nullptr)) return call.Return(E_POINTER);
  ScriptData* script = Script();
  if (script == nullptr) return call.Return(RPC_E_DISCONNECTED, "script deleted");
  ScriptMessage message;
  message.kind = kScriptMessageSetSignature;
  message.service = service;
  message.path.assign(path, path + pathSize);
  message.data.assign(data, data + dataSize);
  message.signatureIndex = signatureIndex;
  script->messages.push_back(std::move(message));
  return call.Return(S_OK);
}

STDMETHODIMP ScriptObject::EnumerateScript(SAFEARRAY** messages) {
  DEPENDENT_CALL("IConfigScriptMessageList", "EnumerateScript", "");
  if (messages == nullptr) return call.Return(E_POINTER);
  ScriptData* script = Script();
  if (script == nullptr) return call.Return(RPC_E_DISCONNECTED, "script deleted");
  // Keeps one reference to each message object until the array has taken its own; raw holds plain
  // pointers only. When objects goes out of scope, the array's references remain.
  std::vector<CComPtr<IUnknown>> objects;
  std::vector<IUnknown*> raw;
  for (const ScriptMessage& message : script->messages) {
    objects.push_back(CreateMessageObject(message));
    raw.push_back(objects.back());
  }
  *messages = UnknownArray(raw);
  return call.Return(S_OK, Num(static_cast<long>(raw.size())));
}

// ---- messages ------------------------------------------------------------------------------------------------
namespace {

// Holds its own copy of the message, so it stays readable after the script is changed or deleted.
class ImmediateMessage final : public IScriptImmediateData, public HostErrorInfo<ImmediateMessage> {
 public:
  explicit ImmediateMessage(ScriptMessage message) : m_message(std::move(message)) {}
  std::string Describe() const { return "script message"; }
  InterfaceTable Interfaces() {
    IScriptImmediateData* main = this;
    return {{&IID_IUnknown, main},
            {&IID_IDispatch, main},
            {&IID_IScriptImmediateData, main},
            {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    return QueryHostObject(Describe(), iid, object, Interfaces());
  }
  // The count starts at 0, so whoever creates the object must take a reference at once, as
  // CreateMessageObject does with its CComPtr.
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP get_Service(BYTE* service) override {
    HostCall call(Describe(), HOST_METHOD("IScriptImmediateData", "get_Service"));
    if (call.Failed()) return call.Result();
    if (service == nullptr) return call.Return(E_POINTER);
    *service = m_message.service;
    return call.Return(S_OK, Num(*service));
  }
  STDMETHODIMP get_Path(BYTE* size, BYTE** bytes) override {
    HostCall call(Describe(), HOST_METHOD("IScriptImmediateData", "get_Path"));
    if (call.Failed()) return call.Result();
    return call.Return(Out(m_message.path, size, bytes));
  }
  STDMETHODIMP get_Data(BYTE* size, BYTE** bytes) override {
    HostCall call(Describe(), HOST_METHOD("IScriptImmediateData", "get_Data"));
    if (call.Failed()) return call.Result();
    return call.Return(Out(m_message.data, size, bytes));
  }

 private:
  // The append methods take byte-sized lengths, so the size of a path or data they stored fits a
  // BYTE. The caller frees the block with CoTaskMemFree; an empty value gives size 0 and null.
  static HRESULT Out(const std::vector<BYTE>& value, BYTE* size, BYTE** bytes) {
    if (size == nullptr || bytes == nullptr) return E_POINTER;
    *size = static_cast<BYTE>(value.size());
    *bytes = TaskBytes(value);
    return S_OK;
  }
  ScriptMessage m_message;
};

// Answers for every kind other than immediate. It opens no HostCall, so its calls are neither
// logged nor open to injected failures, and it does not offer ISupportErrorInfo.
class ControlMessage final : public IScriptControlMessage {
 public:
  explicit ControlMessage(ScriptMessage message) : m_message(std::move(message)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IScriptControlMessage)
      return Answer(static_cast<IScriptControlMessage*>(this), object);
    return E_NOINTERFACE;
  }
  HOST_REFCOUNT()
  HOST_NO_DISPATCH()
  STDMETHODIMP get_Kind(LONG* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = m_message.kind;
    return S_OK;
  }
  STDMETHODIMP get_DelayMs(LONG* delay) override {
    if (delay == nullptr) return E_POINTER;
    *delay = m_message.delayMs;
    return S_OK;
  }

 private:
  ScriptMessage m_message;
};

}  // namespace

// Delay and set-signature messages share ControlMessage, and get_Kind tells them apart. The cast
// for ImmediateMessage is required: it reaches IUnknown through two bases, and the conversion
// would be ambiguous.
CComPtr<IUnknown> CreateMessageObject(const ScriptMessage& message) {
  if (message.kind == kScriptMessageImmediate)
    return CComPtr<IUnknown>(static_cast<IScriptImmediateData*>(new ImmediateMessage(message)));
  return CComPtr<IUnknown>(static_cast<IScriptControlMessage*>(new ControlMessage(message)));
}

}  // namespace host
