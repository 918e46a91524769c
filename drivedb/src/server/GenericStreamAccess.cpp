// The generic CIP stream access: the six gets and sets of any attribute of an online instance's device, the
// virtual ones on its second channel. A get answers its reply as a read-only stream.
#include <string>
#include <vector>

#include "kpl/com/stream.h"
#include "server/ObjectBase.h"

namespace drivedb {
namespace {

// The most bytes a request carries.
constexpr LONG kMaxGenericBytes = 128;

// The request bytes as the call log shows them: "1,2,3".
std::string BytesText(LONG count, const BYTE* bytes) {
  std::string text;
  // This runs in the DDB_CALL lines, ahead of CheckBytes, so it has to bear bad arguments itself.
  // A null pointer, a count of -1 or a count of 129 gives an empty text and no byte is read.
  if (bytes == nullptr || count <= 0 || count > kMaxGenericBytes) return text;
  for (LONG i = 0; i < count; ++i) {
    if (i != 0) text += ',';
    // A BYTE widens to int here, so the value 10 is logged as "10" and not as a control character.
    text += std::to_string(bytes[i]);
  }
  return text;
}

// The six methods differ only in the channel flag and in whether request bytes go along. Each
// opens its call record and leaves the rest to Get or Set, which are static because the object
// adds no state of its own.
class ATL_NO_VTABLE CGenericStreamAccess
    : public CServerObject<CGenericStreamAccess, &CLSID_QXDriveControlWithGenericStreamAccess,
                           IQXDriveControlWithGenericStreamAccess> {
  DDB_OBJECT("IQXDriveControlWithGenericStreamAccess", u"QXDriveControlWithGenericStreamAccess Class")

  STDMETHOD(GetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, IStream** reply) override {
    DDB_CALL(si, cipClass, instance, attribute, Out(reply));
    // A plain get is a get with an empty request: count 0 with a null pointer passes CheckBytes
    // and becomes an empty span.
    return Get(call, false, si, cipClass, instance, attribute, 0, nullptr, reply);
  }
  STDMETHOD(SetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                          const BYTE* bytes) override {
    DDB_CALL(si, cipClass, instance, attribute, count, BytesText(count, bytes).c_str());
    return Set(call, false, si, cipClass, instance, attribute, count, bytes);
  }
  STDMETHOD(VirtualGetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, IStream** reply) override {
    DDB_CALL(si, cipClass, instance, attribute, Out(reply));
    return Get(call, true, si, cipClass, instance, attribute, 0, nullptr, reply);
  }
  STDMETHOD(VirtualSetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                 const BYTE* bytes) override {
    DDB_CALL(si, cipClass, instance, attribute, count, BytesText(count, bytes).c_str());
    return Set(call, true, si, cipClass, instance, attribute, count, bytes);
  }
  STDMETHOD(GetAttributeWithData)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                  const BYTE* bytes, IStream** reply) override {
    DDB_CALL(si, cipClass, instance, attribute, count, BytesText(count, bytes).c_str(), Out(reply));
    return Get(call, false, si, cipClass, instance, attribute, count, bytes, reply);
  }
  STDMETHOD(VirtualGetAttributeWithData)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                         const BYTE* bytes, IStream** reply) override {
    DDB_CALL(si, cipClass, instance, attribute, count, BytesText(count, bytes).c_str(), Out(reply));
    return Get(call, true, si, cipClass, instance, attribute, count, bytes, reply);
  }

 private:
  // Counts of 0 to 128 pass, and the pointer may be null only for 0. Get and Set must call this
  // before they build their span, since a count of -1 cast to size_t would become a huge length.
  static HRESULT CheckBytes(LONG count, const BYTE* bytes) {
    if (count < 0 || count > kMaxGenericBytes) return E_INVALIDARG;
    if (count > 0 && bytes == nullptr) return E_POINTER;
    return S_OK;
  }

  static HRESULT Get(Call& call, bool secondChannel, LONG si, LONG cipClass, LONG instance, LONG attribute,
                     LONG count, const BYTE* bytes, IStream** reply) {
    // The out pointer is tested first and then cleared, so every later failure leaves the caller a
    // null stream and not an old pointer.
    if (reply == nullptr) return call.Finish(E_POINTER);
    *reply = nullptr;
    if (HRESULT hr = CheckBytes(count, bytes); FAILED(hr)) return call.Finish(hr);
    std::vector<uint8_t> answer;
    const HRESULT hr = call.model().CipGet(si, secondChannel, cipClass, instance, attribute,
                                           std::span<const uint8_t>(bytes, static_cast<size_t>(count)), &answer);
    if (FAILED(hr)) return call.Finish(hr);
    *reply = SHCreateMemStream(answer.data(), static_cast<UINT>(answer.size()));
    // SHCreateMemStream copies the bytes, so the stream outlives the local answer. It reports
    // failure only by a null result, which is turned into an error code here. On success the
    // caller owns the one reference.
    if (*reply == nullptr) return call.Finish(E_OUTOFMEMORY);
    return call.Finish(S_OK, {static_cast<LONG>(answer.size())});
  }

  static HRESULT Set(Call& call, bool secondChannel, LONG si, LONG cipClass, LONG instance, LONG attribute,
                     LONG count, const BYTE* bytes) {
    if (HRESULT hr = CheckBytes(count, bytes); FAILED(hr)) return call.Finish(hr);
    return call.Finish(call.model().CipSet(si, secondChannel, cipClass, instance, attribute,
                                           std::span<const uint8_t>(bytes, static_cast<size_t>(count))));
  }
};

}  // namespace

DDB_REGISTER_OBJECT(CLSID_QXDriveControlWithGenericStreamAccess, CGenericStreamAccess)

}  // namespace drivedb
