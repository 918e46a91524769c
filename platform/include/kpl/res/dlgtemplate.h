// Dialog templates in the binary DLGTEMPLATE and DLGTEMPLATEEX layouts, as code reads them byte by byte.
//
// Standard: style u32, extended style u32, item count u16, x, y, cx, cy (i16, dialog units) = 18 bytes; then
// menu, class (each: 0x0000 none, 0xFFFF + u16 ordinal, or a NUL-terminated UTF-16 text), title (text); with
// DS_SETFONT in the style: point size u16 and face (text). Each item starts at a 4-byte boundary of the
// template: style u32, extended style u32, x, y, cx, cy (i16), id u16 = 18 bytes; class, title (each like the
// menu field), then a u16 count of creation data bytes and those bytes.
// Extended: version u16 (1), 0xFFFF, help id u32, extended style u32, style u32, item count u16, x, y, cx, cy
// = 26 bytes; menu, class, title; with DS_SETFONT: point size u16, weight u16, italic u8, character set u8,
// face. Items: help id u32, extended style u32, style u32, x, y, cx, cy (i16), id u32 = 24 bytes; class, title,
// creation data count u16 and bytes.
// So cx and cy are at offsets 14 and 16 (standard) or 22 and 24 (extended), the style at 0 or 12.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

#ifndef DS_SETFONT
#define DS_SETFONT 0x40L
#endif

namespace kpl::res {

// Predefined window classes of dialog items, by ordinal.
inline constexpr uint16_t kButtonClass = 0x0080;
inline constexpr uint16_t kEditClass = 0x0081;
inline constexpr uint16_t kStaticClass = 0x0082;
inline constexpr uint16_t kListBoxClass = 0x0083;
inline constexpr uint16_t kScrollBarClass = 0x0084;
inline constexpr uint16_t kComboBoxClass = 0x0085;

// A menu, class or title field: nothing, an ordinal, or a text.
struct SzOrOrd {
  enum class Kind { None, Ordinal, Text };
  Kind kind = Kind::None;
  uint16_t ordinal = 0;
  std::u16string text;

  static SzOrOrd Ordinal(uint16_t value) { return {Kind::Ordinal, value, {}}; }
  static SzOrOrd Text(std::u16string value) {
    return value.empty() ? SzOrOrd{} : SzOrOrd{Kind::Text, 0, std::move(value)};
  }
  bool operator==(const SzOrOrd&) const = default;
};

struct DialogFont {
  uint16_t pointSize = 0;
  uint16_t weight = 0;  // extended templates only
  uint8_t italic = 0;   // extended templates only
  uint8_t charset = 0;  // extended templates only
  std::u16string face;
  bool operator==(const DialogFont&) const = default;
};

struct DialogItem {
  uint32_t helpId = 0;  // extended templates only
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;  // at most 0xFFFF in standard templates
  SzOrOrd windowClass;
  SzOrOrd title;
  std::vector<uint8_t> creationData;
  bool operator==(const DialogItem&) const = default;
};

struct DialogTemplate {
  bool extended = false;
  uint32_t helpId = 0;  // extended templates only
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  SzOrOrd menu;
  SzOrOrd windowClass;
  std::u16string title;
  std::optional<DialogFont> font;  // present exactly when the style has DS_SETFONT
  std::vector<DialogItem> items;
  bool operator==(const DialogTemplate&) const = default;
};

// The template bytes. Empty, with the reason in `error`, when the model cannot be written: a font without
// DS_SETFONT or DS_SETFONT without a font, font weight, italic, character set or help ids in a standard
// template, an item id above 0xFFFF in a standard template, more than 0xFFFF items, a text with a NUL character,
// a menu, class or item title text starting with 0xFFFF (it would read as an ordinal), creation data above 0xFFFF
// bytes.
KPL_API std::vector<uint8_t> BuildDialogTemplate(const DialogTemplate& dialog, std::string* error = nullptr);

// Reads template bytes (outside input: every field is bounds-checked). Nothing, with the reason in `error`,
// when the bytes end early, a text is not terminated inside them, or an extended template has a version other
// than 1. Bytes after the last item are ignored.
KPL_API std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size, std::string* error = nullptr);

}  // namespace kpl::res
