// Building and reading DLGTEMPLATE and DLGTEMPLATEEX bytes (the layouts are described in kpl/res/dlgtemplate.h).
// Used by the platform and by kplrc.
#include "kpl/res/dlgtemplate.h"

#include "res/bytes.h"

namespace kpl::res {
namespace {

// Converts between a DialogTemplate model and its two binary forms, standard and extended, told
// apart by the `extended` flag. BuildDialogTemplate runs CheckModel before it writes; WriteField
// can still refuse a menu, class or title field, and the bytes written so far are then dropped.
// ParseDialogTemplate goes through the same fields in the same order, with ReadField as the
// counterpart of WriteField, so a layout change has to be made on both sides. Both align items to
// four bytes counted from the start of the template. On failure the result is empty.
constexpr uint16_t kOrdinalMark = 0xFFFF;

bool HasNul(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

// A field is a zero word for none, the mark and a number for an ordinal, or a terminated text;
// ordinal 0x80 becomes FF FF 80 00. An empty text is refused because it would be a lone zero word,
// the same as none.
bool WriteField(ByteWriter& w, const SzOrOrd& field, std::string* error) {
  switch (field.kind) {
    case SzOrOrd::Kind::None:
      w.U16(0);
      return true;
    case SzOrOrd::Kind::Ordinal:
      w.U16(kOrdinalMark);
      w.U16(field.ordinal);
      return true;
    case SzOrOrd::Kind::Text:
      // A text that starts with 0xFFFF would read back as an ordinal.
      if (field.text.empty() || HasNul(field.text) || field.text[0] == kOrdinalMark)
        return Refuse(error, "text field cannot be written", false);
      w.WideZ(field.text);
      return true;
  }
  return false;
}

// The first word decides the form. For a text it is already the first character, so it is put back
// in front of the rest: with "OK", `first` holds O and WideZ reads K.
bool ReadField(ByteReader& r, SzOrOrd* out) {
  const uint16_t first = r.U16();
  if (r.Failed()) return false;
  if (first == 0) {
    *out = SzOrOrd{};
  } else if (first == kOrdinalMark) {
    *out = SzOrOrd::Ordinal(r.U16());
  } else {
    std::u16string rest;
    if (!r.WideZ(&rest)) return false;
    *out = SzOrOrd::Text(static_cast<char16_t>(first) + rest);
  }
  return !r.Failed();
}

// Refuses what the bytes could not give back: counts and ids that would lose bits in 16-bit
// fields, and values for which the standard form has no field.
bool CheckModel(const DialogTemplate& d, std::string* error) {
  const bool setFont = (d.style & DS_SETFONT) != 0;
  // ParseDialogTemplate looks for a font only when the style bit is set, so a mismatch would make
  // it take font bytes for items or item bytes for a font.
  if (setFont != d.font.has_value())
    return Refuse(error, setFont ? "DS_SETFONT without a font" : "a font without DS_SETFONT", false);
  if (d.items.size() > 0xFFFF) return Refuse(error, "more than 65535 items", false);
  // A NUL inside would end the text early, and the remainder would be read as the following field.
  if (HasNul(d.title) || (d.font && HasNul(d.font->face)))
    return Refuse(error, "title or face cannot be written", false);
  if (!d.extended) {
    if (d.helpId != 0) return Refuse(error, "help id in a standard template", false);
    if (d.font && (d.font->weight != 0 || d.font->italic != 0 || d.font->charset != 0))
      return Refuse(error, "font weight, italic or character set in a standard template", false);
  }
  for (const DialogItem& item : d.items) {
    if (!d.extended && item.helpId != 0) return Refuse(error, "item help id in a standard template", false);
    if (!d.extended && item.id > 0xFFFF) return Refuse(error, "item id above 65535 in a standard template", false);
    if (item.creationData.size() > 0xFFFF) return Refuse(error, "creation data above 65535 bytes", false);
  }
  return true;
}

}  // namespace

std::vector<uint8_t> BuildDialogTemplate(const DialogTemplate& d, std::string* error) {
  if (!CheckModel(d, error)) return {};
  ByteWriter w;
  if (d.extended) {
    w.U16(1);
    w.U16(kOrdinalMark);
    w.U32(d.helpId);
    w.U32(d.exStyle);
    w.U32(d.style);
  } else {
    w.U32(d.style);
    w.U32(d.exStyle);
  }
  w.U16(static_cast<uint16_t>(d.items.size()));
  w.I16(d.x);
  w.I16(d.y);
  w.I16(d.cx);
  w.I16(d.cy);
  if (!WriteField(w, d.menu, error) || !WriteField(w, d.windowClass, error)) return {};
  w.WideZ(d.title);
  if (d.font) {
    w.U16(d.font->pointSize);
    if (d.extended) {
      w.U16(d.font->weight);
      w.U8(d.font->italic);
      w.U8(d.font->charset);
    }
    w.WideZ(d.font->face);
  }
  for (const DialogItem& item : d.items) {
    // Padding goes in front of each item, so the template may end unaligned after the last item's
    // creation data.
    w.Align(4);
    if (d.extended) {
      w.U32(item.helpId);
      w.U32(item.exStyle);
      w.U32(item.style);
    } else {
      w.U32(item.style);
      w.U32(item.exStyle);
    }
    w.I16(item.x);
    w.I16(item.y);
    w.I16(item.cx);
    w.I16(item.cy);
    if (d.extended)
      w.U32(item.id);
    else
      w.U16(static_cast<uint16_t>(item.id));
    if (!WriteField(w, item.windowClass, error) || !WriteField(w, item.title, error)) return {};
    w.U16(static_cast<uint16_t>(item.creationData.size()));
    w.Bytes(item.creationData);
  }
  return w.Take();
}

std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size, std::string* error) {
  using Result = std::optional<DialogTemplate>;
  ByteReader r(data, size);
  DialogTemplate d;
  const uint16_t first = r.U16();
  const uint16_t second = r.U16();
  if (r.Failed()) return Refuse<Result>(error, "template header truncated");
  // A standard template starts with its style, low word first: 0x80C80040 gives `first` 0x0040 and
  // `second` 0x80C8. An extended one has its version and then the mark in these two words.
  d.extended = second == kOrdinalMark;
  if (d.extended) {
    if (first != 1) return Refuse<Result>(error, "unsupported extended template version");
    d.helpId = r.U32();
    d.exStyle = r.U32();
    d.style = r.U32();
  } else {
    d.style = first | static_cast<uint32_t>(second) << 16;
    d.exStyle = r.U32();
  }
  const uint16_t count = r.U16();
  d.x = r.I16();
  d.y = r.I16();
  d.cx = r.I16();
  d.cy = r.I16();
  if (r.Failed()) return Refuse<Result>(error, "template header truncated");
  if (!ReadField(r, &d.menu) || !ReadField(r, &d.windowClass) || !r.WideZ(&d.title))
    return Refuse<Result>(error, "menu, class or title not terminated");
  if (d.style & DS_SETFONT) {
    DialogFont font;
    font.pointSize = r.U16();
    if (d.extended) {
      font.weight = r.U16();
      font.italic = r.U8();
      font.charset = r.U8();
    }
    if (r.Failed() || !r.WideZ(&font.face)) return Refuse<Result>(error, "font truncated");
    d.font = std::move(font);
  }
  // Each item takes at least 18 bytes: a count the bytes cannot hold is refused before anything is reserved.
  if (size_t{count} * 18 > r.Remaining() + 3) return Refuse<Result>(error, "more items than the template holds");
  // The count test above is only a lower bound; each item is still checked as it is read.
  d.items.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    r.Align(4);
    if (d.extended) {
      item.helpId = r.U32();
      item.exStyle = r.U32();
      item.style = r.U32();
    } else {
      item.style = r.U32();
      item.exStyle = r.U32();
    }
    item.x = r.I16();
    item.y = r.I16();
    item.cx = r.I16();
    item.cy = r.I16();
    item.id = d.extended ? r.U32() : r.U16();
    if (r.Failed()) return Refuse<Result>(error, "item header truncated");
    if (!ReadField(r, &item.windowClass) || !ReadField(r, &item.title))
      return Refuse<Result>(error, "item class or title not terminated");
    const uint16_t extra = r.U16();
    const uint8_t* bytes = r.Bytes(extra);
    if (r.Failed()) return Refuse<Result>(error, "item creation data truncated");
    item.creationData.assign(bytes, bytes + extra);
    d.items.push_back(std::move(item));
  }
  return d;
}

}  // namespace kpl::res
