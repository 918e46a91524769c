// Scripts come back from the project file: arbitrary bytes as a single-message stream text for the walk, and
// arbitrary message arrays (kinds, path and data sizes) for every reader of the drive model. Each must fail
// cleanly or succeed, and no byte beyond what the host handed out may be read (the sanitizers watch).
//
// Input: byte 0 even: the rest is a stream. Byte 0 odd: the rest is a list of messages, each a kind byte
// (0 immediate data, 1 another kind, 2 neither), a path size byte and the path, a data size byte and the data,
// cut short where the input ends.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/ModuleData.h"
#include "kpl/test/registry.h"
#include "model/ConfigScriptBytes.h"
#include "model/DriveInterface.h"

namespace {

// Feeds fuzz bytes to the script readers, either as stream text or as COM objects built from them.
// For objects, ParseMessages cuts the input into these records and FuzzScript keeps them.
// GetScript then wraps them in a MessageList, whose EnumerateScript builds a new object per record
// for the drive model to query. The list only borrows the records, so it must not be used after
// the script is gone, while message objects carry their own data. Lists and messages are counted
// heap objects, but the script lives on the stack and ignores its count.
struct FuzzMessage {
  int kind = 0;
  std::vector<BYTE> path;
  std::vector<BYTE> data;
};

// The script interfaces derive from IDispatch, so their classes need these four methods to be
// concrete. Late binding is refused, which leaves the direct interface methods as the way in.
#define FUZZ_DISPATCH                                                                                      \
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                                      \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                         \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }        \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {     \
    return E_NOTIMPL;                                                                                      \
  }

// Reference counting of heap objects that delete themselves.
#define FUZZ_REFCOUNT                                               \
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }       \
  STDMETHODIMP_(ULONG) Release() override {                         \
    const ULONG left = --m_refs;                                    \
    if (left == 0) delete this;                                     \
    return left;                                                    \
  }                                                                 \
  ULONG m_refs = 1;

// Storing the IUnknown pointer as the requested interface works because each class here has a
// single chain of interface bases, so the addresses agree. A class with a second interface base
// would need a cast per interface.
HRESULT Answer(IUnknown* object, void** out) {
  *out = object;
  // This reference belongs to the caller of QueryInterface, who has to release it.
  object->AddRef();
  return S_OK;
}

// The host hands out exactly the bytes it holds.
HRESULT OutBytes(const std::vector<BYTE>& value, BYTE* size, BYTE** bytes) {
  if (size == nullptr || bytes == nullptr) return E_POINTER;
  *size = static_cast<BYTE>(value.size());
  *bytes = nullptr;
  // An empty value is a success with size 0 and a null pointer, so readers also meet a good result
  // without a buffer.
  if (value.empty()) return S_OK;
  *bytes = static_cast<BYTE*>(CoTaskMemAlloc(value.size()));
  if (*bytes == nullptr) return E_OUTOFMEMORY;
  // The block has no terminator or padding, so reading even one byte too many leaves the
  // allocation. The caller owns it and frees it with CoTaskMemFree.
  std::memcpy(*bytes, value.data(), value.size());
  return S_OK;
}

// Holds its own copy of the record, so a reader may keep it after the list has been released.
class ImmediateMessage final : public IScriptImmediateData {
 public:
  explicit ImmediateMessage(FuzzMessage message) : m_message(std::move(message)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IScriptImmediateData) return Answer(this, out);
    return E_NOINTERFACE;
  }
  // The count starts at one for the creator. A new object can thus be handed out without AddRef,
  // but a creator that stores it elsewhere must release its own reference.
  FUZZ_REFCOUNT
  FUZZ_DISPATCH
  STDMETHODIMP get_Service(BYTE* service) override {
    *service = 0x10;
    return S_OK;
  }
  STDMETHODIMP get_Path(BYTE* size, BYTE** bytes) override { return OutBytes(m_message.path, size, bytes); }
  STDMETHODIMP get_Data(BYTE* size, BYTE** bytes) override { return OutBytes(m_message.data, size, bytes); }

 private:
  FuzzMessage m_message;
};

// Reports the same delay of 1 whatever the input holds; path and data bytes parsed for a record of
// this kind are dropped.
class ControlMessage final : public IScriptControlMessage {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IScriptControlMessage) return Answer(this, out);
    return E_NOINTERFACE;
  }
  FUZZ_REFCOUNT
  FUZZ_DISPATCH
  STDMETHODIMP get_Kind(LONG* kind) override {
    *kind = kScriptMessageDelay;
    return S_OK;
  }
  STDMETHODIMP get_DelayMs(LONG* delay) override {
    *delay = 1;
    return S_OK;
  }
};

// A message of no kind the readers know.
class StrangeMessage final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Queries for the immediate or control interface fail, which drives readers into their branch
    // for unknown elements.
    if (iid == IID_IUnknown) return Answer(this, out);
    return E_NOINTERFACE;
  }
  FUZZ_REFCOUNT
};

class MessageList final : public IConfigScriptMessageList {
 public:
  explicit MessageList(const std::vector<FuzzMessage>* messages) : m_messages(messages) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IConfigScriptMessageList)
      return Answer(this, out);
    return E_NOINTERFACE;
  }
  FUZZ_REFCOUNT
  FUZZ_DISPATCH
  STDMETHODIMP AppendImmediateData(BYTE, BYTE, const BYTE*, BYTE, const BYTE*) override { return E_NOTIMPL; }
  STDMETHODIMP AppendDelay(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP AppendSetSignature(BYTE, BYTE, const BYTE*, BYTE, const BYTE*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnumerateScript(SAFEARRAY** messages) override {
    // A script without messages asks for a vector of zero elements, not for a null array.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(m_messages->size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    LONG index = 0;
    for (const FuzzMessage& message : *m_messages) {
      IUnknown* element = nullptr;
      if (message.kind == 0)
        element = static_cast<IScriptImmediateData*>(new ImmediateMessage(message));
      else if (message.kind == 1)
        element = static_cast<IScriptControlMessage*>(new ControlMessage());
      else
        element = new StrangeMessage();
      // The array takes its own reference, raising the count from 1 to 2. The Release below gives
      // up the creator's, so destroying the array frees the message.
      SafeArrayPutElement(array, &index, element);
      element->Release();
      ++index;
    }
    *messages = array;
    return S_OK;
  }

 private:
  const std::vector<FuzzMessage>* m_messages;
};

// Every script id holds the same messages.
class FuzzScript final : public IConfigScript {
 public:
  explicit FuzzScript(std::vector<FuzzMessage> messages) : m_messages(std::move(messages)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IConfigScript) return Answer(this, out);
    return E_NOINTERFACE;
  }
  // Fixed counts keep a reader's Release from deleting a stack object.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  FUZZ_DISPATCH
  STDMETHODIMP GetScript(LONG, IUnknown** script) override {
    *script = static_cast<IConfigScriptMessageList*>(new MessageList(&m_messages));
    return S_OK;
  }
  STDMETHODIMP CreateScript(LONG, LONG, IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP GetScriptIds(SAFEARRAY**) override { return E_NOTIMPL; }
  // S_FALSE still passes a SUCCEEDED check, unlike the E_NOTIMPL of the neighbouring methods.
  STDMETHODIMP DeleteScript(LONG) override { return S_FALSE; }
  STDMETHODIMP CreateSignature(LONG, LONG, ULONG, const BYTE*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSignature(LONG, LONG*, ULONG*, BYTE**) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteSignature(LONG) override { return E_NOTIMPL; }

 private:
  std::vector<FuzzMessage> m_messages;
};

// The bytes 3, 2, 65, 66, 0 give one message: kind 3 % 3 = 0, a path of 65 and 66, and empty data.
std::vector<FuzzMessage> ParseMessages(const uint8_t* data, size_t size) {
  std::vector<FuzzMessage> messages;
  size_t at = 0;
  auto take = [&](size_t count) {
    // The position never passes the end, so the subtraction cannot wrap. A length byte of 200 with
    // 3 bytes left yields those 3.
    const size_t n = count < size - at ? count : size - at;
    std::vector<BYTE> bytes(data + at, data + at + n);
    at += n;
    return bytes;
  };
  // The limit of 64 bounds the work, since the messages are offered to twelve load calls per
  // input; bytes beyond it are ignored.
  while (at < size && messages.size() < 64) {
    FuzzMessage message;
    // At least this byte is consumed per round, so the loop ends. If the input stops here, the
    // message keeps an empty path and empty data.
    message.kind = data[at++] % 3;
    if (at < size) message.path = take(data[at++]);
    if (at < size) message.data = take(data[at++]);
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and kept for the whole process, with the in-memory registry in place before the
  // constructor runs. State left in the model therefore carries over to later inputs.
  static CDriveInterface* model = [] {
    kpl::test::useInMemoryRegistry();
    return new CDriveInterface();
  }();
  // The empty input has to leave before the first byte is read.
  if (size == 0 || size > 8192) return 0;
  if (data[0] % 2 == 0) {
    const CString text = config_script::TextOfBytes(data + 1, size - 1);
    std::vector<config_script::SingleMessageRecord> records;
    const auto verdict = config_script::WalkSingleMessageStream(config_script::BytesOfText(text), &records);
    // A walk that stops early must not leave partial records behind; the abort reports it as a
    // finding.
    if (verdict != config_script::StreamVerdict::kComplete && !records.empty()) std::abort();
    // The same bytes go in directly, without the detour through text, and the record vector still
    // holds whatever the first walk stored.
    const std::vector<BYTE> raw(data + 1, data + size);
    config_script::WalkSingleMessageStream(raw, &records);
    return 0;
  }
  FuzzScript script(ParseMessages(data + 1, size - 1));
  CString text;
  int value = 0;
  // Each product type is combined with both channels, and both loaders run each time. Results are
  // ignored, as crashes and sanitizer reports are the outcome that counts.
  for (int product : {123, 110}) {
    model->m_nProductType = product;
    for (int channel : {0, 1}) {
      model->LoadConfigObjectFromConfigScript(&script, channel, text);
      model->LoadSingleMessagesFromConfigScript(&script, channel, text);
    }
  }
  // These four run once, with the product type still at 110 from the last round of the loop.
  model->LoadSetPasswordFromConfigScript(&script, &value);
  model->LoadSetSemaphoreFromConfigScript(&script, &value);
  model->LoadClearFaultCommandFromConfigScript(&script, &value);
  model->LoadResetCommandFromConfigScript(&script, &value);
  return 0;
}
