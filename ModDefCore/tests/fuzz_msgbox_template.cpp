// Any style, text and caption: the message box is refused, or its template reads back through the platform's
// template parser with the items, ids and texts the box was built from. The button labels come from a string
// server of the fuzzer, served under the class id of the host's button texts.
//
// Input: a 16-bit style, then UTF-16 code units: the text, a NUL, the caption.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ModDefCore/PVMsgBoxDlgTemplate.h"
#include "host/StringServer.h"
#include "kpl/kpltest.h"
#include "kpl/res/dlgtemplate.h"

namespace {

// Label ids count from 1 and the array from 0, so id 5 gives kLabels[4], the Abort label. An id
// outside 1 to 8 gives null, which GetString turns into E_INVALIDARG.
const char16_t* Label(LONG id) {
  static const char16_t* const kLabels[] = {u"OK",     u"Cancel", u"&Yes",    u"&No",
                                            u"&Abort", u"&Retry", u"&Ignore", u"&Help"};
  return id >= 1 && id <= 8 ? kLabels[id - 1] : nullptr;
}

// One object plays both the class factory and the string server: CreateInstance simply queries the
// object itself for the interface asked for.
class LabelServer final : public IStringServer, public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    // IUnknown is reachable through both base classes, so the cast has to pick one. The string
    // server side answers for it and for IDispatch.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IStringServer) {
      *object = static_cast<IStringServer*>(this);
    } else if (iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // One static object: counting is not needed.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetString(LONG id, BSTR* text) override {
    const char16_t* label = Label(id);
    if (label == nullptr) return E_INVALIDARG;
    *text = SysAllocString(label);
    return S_OK;
  }
  // Accepted but ignored: the labels keep their ampersands whatever is asked, and LabelOf expects
  // them that way.
  STDMETHODIMP put_ShowAccelerators(VARIANT_BOOL) override { return S_OK; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** object) override { return QueryInterface(iid, object); }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

HWND Setup() {
  CoInitialize(nullptr);
  // Static because the registration holds a pointer to it long after Setup has returned.
  static LabelServer server;
  kpl::test::registerTestClass(CLSID_MessageBoxStrings, static_cast<IClassFactory*>(&server));
  // The popup is created without WS_VISIBLE and serves only as the owner window handed to Init.
  return CreateWindowExW(0, u"STATIC", u"Owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

std::vector<WORD> ButtonIds(UINT style) {
  // Indexed by the low four bits of the style, so the caller must have ruled out values above 5.
  // Style 0x4003 picks entry 3, which is 6, 7, 2, and the 0x4000 bit appends 9.
  static const std::vector<WORD> kTypes[] = {{1}, {1, 2}, {3, 4, 5}, {6, 7, 2}, {6, 7}, {4, 2}};
  std::vector<WORD> ids = kTypes[style & 0xF];
  if ((style & 0x4000) != 0) ids.push_back(9);
  return ids;
}

std::u16string LabelOf(WORD command) {
  // Translates a button's command id into the server's label id: command 3 becomes label 5, Abort,
  // and command 9 becomes label 8, Help. The entries for 0 and 8 have no label, and ButtonIds
  // never yields those two.
  static const LONG kLabelIds[] = {0, 1, 2, 5, 6, 7, 3, 4, 0, 8};
  return Label(kLabelIds[command]);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const HWND owner = Setup();
  // Two bytes are needed for the style. The upper bound leaves at most 9999 code units for text
  // and caption together.
  if (size < 2 || size > 20000) return 0;
  // Low byte first: the bytes 24 40 in hex make style 0x4024.
  const UINT style = data[0] | (data[1] << 8);
  std::u16string text, caption;
  std::u16string* field = &text;
  // An odd byte at the end is dropped, since the loop needs both halves of a code unit.
  for (size_t i = 2; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // The first NUL switches from text to caption and is stored in neither; a second one ends the
    // input. Either string may stay empty.
    if (c == 0 && field == &text) {
      field = &caption;
      continue;
    }
    if (c == 0) break;
    *field += c;
  }
  // Cleared for each input, so an entry found after a failed build belongs to this box.
  kpl::test::clearKplLog();
  CPVMsgBoxDlgTemplate box;
  if (!box.Init(style, text.c_str(), caption.c_str(), owner, 0, nullptr)) return 0;
  std::vector<BYTE> bytes;
  if (!box.BuildTemplate(bytes)) {
    Check(!kpl::test::kplLogEntries().empty());  // a refused box says why
    return 0;
  }
  // A built template proves the type was one of the six known ones. ButtonIds below relies on this
  // for its array index.
  Check((style & 0xF) <= 5);
  const auto parsed = kpl::res::ParseDialogTemplate(bytes.data(), bytes.size());
  Check(parsed.has_value());
  Check(parsed->title == caption);
  const bool hasIcon = (style & 0xF0) != 0;
  const std::vector<WORD> buttons = ButtonIds(style);
  // For style 0x4024 this is one text, one icon and the buttons 6, 7 and 9, so five items.
  Check(parsed->items.size() == 1 + (hasIcon ? 1 : 0) + buttons.size());
  // The comparison with SzOrOrd::Text also demands that the title is read back as a string and not
  // as a resource number.
  Check(parsed->items[0].id == 1001 && parsed->items[0].title == kpl::res::SzOrOrd::Text(text));
  // Steps through the items in template order: the text at index 0, the icon if there is one, then
  // the buttons.
  size_t next = 1;
  if (hasIcon) Check(parsed->items[next++].id == 1002);
  for (WORD id : buttons) {
    const kpl::res::DialogItem& item = parsed->items[next++];
    Check(item.id == id && item.title == kpl::res::SzOrOrd::Text(LabelOf(id)));
  }
  return 0;
}
