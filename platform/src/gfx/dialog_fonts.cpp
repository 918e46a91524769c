// The font model behind dialog layout: a template's font becomes a font object of this module, and the
// dialog's base units are that font's average character width and height (kpl::gfx::DialogBaseUnits).
// Registered with the user-interface module when the library loads.
#include <algorithm>

#include "gfx/state.h"
#include "kpl/gfx/metrics.h"
#include "ui/dialog_build.h"

namespace kpl::gfx {
namespace {

constexpr int kPointsPerInch = 72;
constexpr int kPixelsPerInch = 96;

// The font is made without the fault hook of CreateFontIndirectW: a test's injected font failure is meant for
// the code under test, not for the dialogs it opens.
ui::DialogMetrics MakeDialogFont(const res::DialogFont& font) {
  auto object = std::make_shared<FontObject>();
  LOGFONTW& d = object->description;
  d.lfHeight = -MulDiv(font.pointSize, kPixelsPerInch, kPointsPerInch);
  d.lfWeight = font.weight != 0 ? font.weight : FW_NORMAL;
  d.lfItalic = font.italic != 0 ? TRUE : FALSE;
  d.lfCharSet = font.charset;
  const size_t length = std::min<size_t>(font.face.size(), LF_FACESIZE - 1);
  std::copy_n(font.face.begin(), length, d.lfFaceName);
  d.lfFaceName[length] = 0;
  HFONT handle = nullptr;
  {
    LockedTables tables;
    handle = static_cast<HFONT>(tables.AddObject(std::move(object)));
  }
  return ui::DialogMetrics{DialogBaseUnits(handle), handle};
}

void ReleaseDialogFont(HFONT font) { DeleteObject(font); }

const bool kRegistered = (ui::SetDialogFontModel({&MakeDialogFont, &ReleaseDialogFont}), true);

}  // namespace
}  // namespace kpl::gfx
