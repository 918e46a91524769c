// Any text as the host's extended information of a definition dialog: S_OK or a failure, never a crash, and a
// removal flag or a warning only when the text names the nodes that set them.
//
// Input: UTF-16 code units (a NUL ends the text).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ModDefCore/ModDefDlg.h"

namespace {

class ExtendedInfoDialog : public CModDefDlg {
 public:
  ExtendedInfoDialog() : CModDefDlg(0) {}
  HRESULT UpdateControls() override { return S_OK; }
  HRESULT Notify(int) override { return S_OK; }
  HRESULT OnMajorRevChange() override { return S_OK; }
  HRESULT OnMinorRevChange() override { return S_OK; }
  HRESULT OnElecKeyingChange() override { return S_OK; }
  HRESULT OnFieldChange(int) override { return S_OK; }
  STDMETHODIMP Flush() override { return S_OK; }
  STDMETHODIMP Reverted() override { return S_OK; }
};

bool Names(const std::u16string& text, std::initializer_list<const char16_t*> parts) {
  for (const char16_t* part : parts)
    if (text.find(part) == std::u16string::npos) return false;
  return true;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool comReady = CoInitialize(nullptr) == S_OK;
  (void)comReady;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  ExtendedInfoDialog dialog;
  const HRESULT hr = dialog.SetExtendedInfo(text.c_str());
  if (FAILED(hr)) {
    Check(!dialog.IsRevisionControlRemoved() && !dialog.IsMinorRevisionControlRemoved() &&
          dialog.WarningMessage().IsEmpty());
    return 0;
  }
  Check(hr == S_OK);
  if (dialog.IsRevisionControlRemoved())
    Check(Names(text, {u"ExtendedInfo", u"RemoveControls", u"Revision", u"xsdPV"}));
  if (dialog.IsMinorRevisionControlRemoved())
    Check(Names(text, {u"ExtendedInfo", u"RemoveControls", u"MinorRevision", u"xsdPV"}));
  if (!dialog.WarningMessage().IsEmpty()) Check(Names(text, {u"ExtendedInfo", u"WarningMessage", u"1033", u"xsdPV"}));
  return 0;
}
