// Helpers of the drawing tests: a screen context with a font of a given height selected, released at the end.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kpl/afx.h"
#include "kpl/kpltest.h"

namespace gfxtest {

class ScreenWithFont {
 public:
  explicit ScreenWithFont(int lfHeight, const char16_t* face = u"Tahoma") {
    dc_ = GetDC(nullptr);
    font_ = CreateFontW(lfHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    previous_ = SelectObject(dc_, font_);
  }
  ~ScreenWithFont() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
    ReleaseDC(nullptr, dc_);
  }
  ScreenWithFont(const ScreenWithFont&) = delete;
  ScreenWithFont& operator=(const ScreenWithFont&) = delete;

  HDC dc() const { return dc_; }
  HFONT font() const { return font_; }
  int Width(const std::u16string& text) const {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size));
    return size.cx;
  }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

inline std::u16string FaceOf(const LOGFONTW& font) {
  return std::u16string(font.lfFaceName);
}

}  // namespace gfxtest
