// The fixed font metrics model (documented in kpl/gfx/dc.h): character advances, text metrics and the line
// layout of DrawTextW.
#pragma once
#include <string_view>

#include "kpl/gfx/dc.h"

namespace kpl::gfx {

// The model's pixel height of a font: |lfHeight|, or 16 for 0.
int FontPixelHeight(const LOGFONTW& font);
// The advance of one character on a font of `height` pixels.
int CharAdvance(int height, char16_t c);
int TextWidth(int height, std::u16string_view text);
TEXTMETRICW TextMetricsOf(const LOGFONTW& font);

struct TextBlock {
  int width = 0;  // the widest line
  int lines = 0;
};
// How DrawTextW lays out `text` in `maxWidth` pixels with the given DT_ format.
TextBlock LayoutText(int height, std::u16string_view text, int maxWidth, UINT format);

}  // namespace kpl::gfx
