// Cell styles: fields, their presence, and how one style is applied onto another.
#include <cstdio>
#include <string>

#include "kpl/base/utf.h"
#include "kpl/grid/style.h"
#include "kpl/gfx/metrics.h"

namespace {

// Holds cell formatting as values paired with a presence mark, so that a style can say "not set"
// and be layered over another. Setters store a value and mark it present; removing the mark puts
// the default back. ChangeStyle merges two styles: plain fields and borders go by the bits in
// m_fields, the font by its own include flags through ChangeFont, and user attributes by whether
// their id is in the map. Numbers become decimal text before they are stored as a cell value, and
// GX_DecodeColor turns a stored colour into one that can be drawn.
CString DecimalText(long long value) { return CString(std::u16string_view(kpl::Utf16FromUtf8(std::to_string(value)))); }

}  // namespace

// ---- CGXFont ---------------------------------------------------------------------------------------------

CGXFont& CGXFont::SetBold(BOOL bold) {
  m_bBold = bold;
  m_bIncludeBold = TRUE;
  return *this;
}
CGXFont& CGXFont::SetItalic(BOOL italic) {
  m_bItalic = italic;
  m_bIncludeItalic = TRUE;
  return *this;
}
CGXFont& CGXFont::SetFaceName(LPCWSTR faceName) {
  m_strFaceName = faceName;
  m_bIncludeFaceName = TRUE;
  return *this;
}
CGXFont& CGXFont::SetSize(double points) {
  m_dSize = points;
  m_bIncludeSize = TRUE;
  return *this;
}
// Dropping the field also resets its value, because operator== compares the values of absent
// fields too. Without the reset, two fonts that both lack bold could differ. Including it leaves
// the stored value as it is. The three setters below follow the same rule.
CGXFont& CGXFont::SetIncludeBold(BOOL include) {
  m_bIncludeBold = include;
  if (!include) m_bBold = FALSE;
  return *this;
}
CGXFont& CGXFont::SetIncludeItalic(BOOL include) {
  m_bIncludeItalic = include;
  if (!include) m_bItalic = FALSE;
  return *this;
}
CGXFont& CGXFont::SetIncludeFaceName(BOOL include) {
  m_bIncludeFaceName = include;
  if (!include) m_strFaceName.Empty();
  return *this;
}
CGXFont& CGXFont::SetIncludeSize(BOOL include) {
  m_bIncludeSize = include;
  if (!include) m_dSize = 0;
  return *this;
}

// Looks at presence alone: a font with bold included as FALSE is not empty.
BOOL CGXFont::IsEmpty() const { return !m_bIncludeBold && !m_bIncludeItalic && !m_bIncludeFaceName && !m_bIncludeSize; }

// Merges field by field, according to the mode. If this font has bold FALSE and no size, and the
// other has bold TRUE and size 10, gxOverride gives bold TRUE and size 10, while gxApplyNew keeps
// bold FALSE and takes just the size.
void CGXFont::ChangeFont(const CGXFont& other, GXModifyType modifyType) {
  switch (modifyType) {
    case gxCopy:
      *this = other;
      return;
    // The other font serves as a mask here: its include flags choose what is dropped, and its
    // values play no part.
    case gxExclude:
      if (other.m_bIncludeBold) SetIncludeBold(FALSE);
      if (other.m_bIncludeItalic) SetIncludeItalic(FALSE);
      if (other.m_bIncludeFaceName) SetIncludeFaceName(FALSE);
      if (other.m_bIncludeSize) SetIncludeSize(FALSE);
      return;
    case gxOverride:
    case gxApplyNew: {
      const bool all = modifyType == gxOverride;
      if (other.m_bIncludeBold && (all || !m_bIncludeBold)) SetBold(other.m_bBold);
      if (other.m_bIncludeItalic && (all || !m_bIncludeItalic)) SetItalic(other.m_bItalic);
      if (other.m_bIncludeFaceName && (all || !m_bIncludeFaceName)) SetFaceName(other.m_strFaceName);
      if (other.m_bIncludeSize && (all || !m_bIncludeSize)) SetSize(other.m_dSize);
      return;
    }
  }
}

// Flags count as well as values, so a font with bold set to FALSE differs from one that says
// nothing about bold.
BOOL CGXFont::operator==(const CGXFont& other) const {
  return m_bBold == other.m_bBold && m_bItalic == other.m_bItalic && m_strFaceName == other.m_strFaceName &&
         m_dSize == other.m_dSize && m_bIncludeBold == other.m_bIncludeBold &&
         m_bIncludeItalic == other.m_bIncludeItalic && m_bIncludeFaceName == other.m_bIncludeFaceName &&
         m_bIncludeSize == other.m_bIncludeSize;
}

// ---- user attributes -------------------------------------------------------------------------------------

CGXEllipseUserAttribute::CGXEllipseUserAttribute(int kind) : m_nKind(kind), m_strValue(DecimalText(kind)) {}

// ---- CGXStyle --------------------------------------------------------------------------------------------

CGXStyle::CGXStyle() = default;
CGXStyle::~CGXStyle() = default;
// Copying is member by member, so both styles then point to the same attribute objects. These are
// held as const and replaced rather than edited, so setting an attribute in one style doesn't show
// in the other.
CGXStyle::CGXStyle(const CGXStyle& other) = default;
CGXStyle& CGXStyle::operator=(const CGXStyle& other) = default;

// Sets or clears one presence bit. Including a field doesn't touch its value, so a field that was
// absent becomes present with its default. The switch compares whole values, so `field` must be a
// single bit; a mask of several would clear the bits but reset no values.
void CGXStyle::Include(unsigned field, BOOL include) {
  if (include) {
    m_fields |= field;
    return;
  }
  m_fields &= ~field;
  // An absent field keeps its default, so that reading it answers what a style without it means.
  switch (field) {
    case kControl: m_nControl = 0; break;
    case kValue: m_strValue.Empty(); break;
    case kChoiceList: m_strChoiceList.Empty(); break;
    case kEnabled: m_bEnabled = TRUE; break;
    case kReadOnly: m_bReadOnly = FALSE; break;
    case kInterior: m_interior = 0; break;
    case kTextColor: m_textColor = 0; break;
    case kHorzAlign: m_nHorzAlign = 0; break;
    case kVertAlign: m_nVertAlign = 0; break;
    case kWrapText: m_bWrapText = FALSE; break;
    case kAutoSize: m_bAutoSize = FALSE; break;
    case kMaxLength: m_nMaxLength = 0; break;
    // Borders have one bit each, starting at kBorderFirst, so the bit is matched against each
    // border's shift to find the pen to reset.
    default:
      for (int b = 0; b < gxBorderCount; ++b)
        if (field == (kBorderFirst << b)) m_borders[b] = CGXPen();
      break;
  }
}

CGXStyle& CGXStyle::SetControl(WORD controlId) {
  m_nControl = controlId;
  Include(kControl, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetValue(LPCWSTR value) {
  m_strValue = value;
  Include(kValue, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetValue(int value) { return SetValue(DecimalText(value).GetString()); }
CGXStyle& CGXStyle::SetValue(unsigned int value) { return SetValue(DecimalText(value).GetString()); }
CGXStyle& CGXStyle::SetValue(long value) { return SetValue(DecimalText(value).GetString()); }
// Formats the number directly instead of through DecimalText, whose long long parameter can't hold
// the upper half of a 64-bit unsigned long.
CGXStyle& CGXStyle::SetValue(unsigned long value) {
  return SetValue(CString(std::u16string_view(kpl::Utf16FromUtf8(std::to_string(value)))).GetString());
}
CGXStyle& CGXStyle::SetValue(double value) {
  char buffer[32];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is stored as "0.3". The
  // longest result, with sign, point and exponent, fits well within 32 characters.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return SetValue(CString(buffer).GetString());
}
CGXStyle& CGXStyle::SetChoiceList(LPCWSTR choices) {
  m_strChoiceList = choices;
  Include(kChoiceList, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetEnabled(BOOL enabled) {
  // Any nonzero BOOL is stored as TRUE, so that the field holds one of two values.
  m_bEnabled = enabled ? TRUE : FALSE;
  Include(kEnabled, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetReadOnly(BOOL readOnly) {
  m_bReadOnly = readOnly ? TRUE : FALSE;
  Include(kReadOnly, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetInterior(COLORREF color) {
  m_interior = color;
  Include(kInterior, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetTextColor(COLORREF color) {
  m_textColor = color;
  Include(kTextColor, TRUE);
  return *this;
}
// Merges instead of replacing: font fields that `font` doesn't include keep what this style
// already had. There is no presence bit to set, since the font carries its own flags.
CGXStyle& CGXStyle::SetFont(const CGXFont& font) {
  m_font.ChangeFont(font, gxOverride);
  return *this;
}
CGXStyle& CGXStyle::SetHorizontalAlignment(DWORD alignment) {
  m_nHorzAlign = alignment;
  Include(kHorzAlign, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetVerticalAlignment(DWORD alignment) {
  m_nVertAlign = alignment;
  Include(kVertAlign, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetWrapText(BOOL wrap) {
  m_bWrapText = wrap ? TRUE : FALSE;
  Include(kWrapText, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetAutoSize(BOOL autoSize) {
  m_bAutoSize = autoSize ? TRUE : FALSE;
  Include(kAutoSize, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetMaxLength(WORD length) {
  m_nMaxLength = length;
  Include(kMaxLength, TRUE);
  return *this;
}
CGXStyle& CGXStyle::SetBorders(GXBorderType border, const CGXPen& pen) {
  // An index outside the border array is ignored, which also keeps the shift below within the
  // border bits.
  if (border < 0 || border >= gxBorderCount) return *this;
  m_borders[border] = pen;
  Include(kBorderFirst << border, TRUE);
  return *this;
}
CGXPen CGXStyle::GetBorders(GXBorderType border) const {
  return border >= 0 && border < gxBorderCount ? m_borders[border] : CGXPen();
}
BOOL CGXStyle::GetIncludeBorders(GXBorderType border) const {
  return border >= 0 && border < gxBorderCount && Has(kBorderFirst << border);
}
CGXStyle& CGXStyle::SetIncludeBorders(GXBorderType border, BOOL include) {
  if (border >= 0 && border < gxBorderCount) Include(kBorderFirst << border, include);
  return *this;
}

CGXStyle& CGXStyle::SetUserAttribute(WORD id, LPCWSTR text) { return SetUserAttribute(id, CGXUserAttribute(text)); }
// Stores a clone, so the caller's attribute may go away afterwards. An attribute already under
// this id is replaced by a new pointer, and styles that share the old object keep it.
CGXStyle& CGXStyle::SetUserAttribute(WORD id, const CGXAbstractUserAttribute& attribute) {
  m_attributes[id] = std::shared_ptr<const CGXAbstractUserAttribute>(attribute.Clone());
  return *this;
}
const CString& CGXStyle::GetUserAttribute(WORD id) const {
  // Static, because the function returns a reference and a missing attribute needs an object that
  // outlives the call.
  static const CString kEmpty;
  const CGXAbstractUserAttribute* attribute = GetUserAttributeObject(id);
  return attribute != nullptr ? attribute->GetValue() : kEmpty;
}
// The style keeps ownership. The pointer must not be used after the attribute is replaced or
// erased, unless another style still shares the object.
const CGXAbstractUserAttribute* CGXStyle::GetUserAttributeObject(WORD id) const {
  auto found = m_attributes.find(id);
  return found == m_attributes.end() ? nullptr : found->second.get();
}
std::vector<WORD> CGXStyle::GetUserAttributeIds() const {
  std::vector<WORD> ids;
  for (const auto& entry : m_attributes) ids.push_back(entry.first);
  return ids;
}
BOOL CGXStyle::GetIncludeUserAttribute(WORD id) const { return m_attributes.count(id) != 0; }
// Including an id that is already present leaves its attribute alone; an absent id gets a text
// attribute, since presence here means having an entry in the map.
CGXStyle& CGXStyle::SetIncludeUserAttribute(WORD id, BOOL include) {
  if (!include) m_attributes.erase(id);
  else if (m_attributes.count(id) == 0) SetUserAttribute(id, u"");
  return *this;
}

// Generates the presence getter and setter for fields that have a bit in m_fields. The font, the
// borders and the user attributes keep their presence differently and have handwritten versions.
#define KPL_GX_INCLUDE_IMPL(Name, field)                                    \
  BOOL CGXStyle::GetInclude##Name() const { return Has(field); }            \
  CGXStyle& CGXStyle::SetInclude##Name(BOOL include) {                      \
    Include(field, include);                                                \
    return *this;                                                           \
  }
KPL_GX_INCLUDE_IMPL(Control, kControl)
KPL_GX_INCLUDE_IMPL(Value, kValue)
KPL_GX_INCLUDE_IMPL(ChoiceList, kChoiceList)
KPL_GX_INCLUDE_IMPL(Enabled, kEnabled)
KPL_GX_INCLUDE_IMPL(ReadOnly, kReadOnly)
KPL_GX_INCLUDE_IMPL(Interior, kInterior)
KPL_GX_INCLUDE_IMPL(TextColor, kTextColor)
KPL_GX_INCLUDE_IMPL(HorizontalAlignment, kHorzAlign)
KPL_GX_INCLUDE_IMPL(VerticalAlignment, kVertAlign)
KPL_GX_INCLUDE_IMPL(WrapText, kWrapText)
KPL_GX_INCLUDE_IMPL(AutoSize, kAutoSize)
KPL_GX_INCLUDE_IMPL(MaxLength, kMaxLength)
#undef KPL_GX_INCLUDE_IMPL

BOOL CGXStyle::GetIncludeFont() const { return !m_font.IsEmpty(); }
// The font counts as included when at least one of its fields is. Including an empty font
// therefore has to set something, and bold FALSE is what it sets; a font with fields already is
// left unchanged.
CGXStyle& CGXStyle::SetIncludeFont(BOOL include) {
  if (!include) m_font = CGXFont();
  else if (m_font.IsEmpty()) m_font.SetBold(FALSE);
  return *this;
}

// Copies the value and then sets the bit, so the two can't get out of step. As in Include, `field`
// must be a single bit. ChangeStyle calls this for fields the other style has.
void CGXStyle::TakeField(const CGXStyle& o, unsigned field) {
  switch (field) {
    case kControl: m_nControl = o.m_nControl; break;
    case kValue: m_strValue = o.m_strValue; break;
    case kChoiceList: m_strChoiceList = o.m_strChoiceList; break;
    case kEnabled: m_bEnabled = o.m_bEnabled; break;
    case kReadOnly: m_bReadOnly = o.m_bReadOnly; break;
    case kInterior: m_interior = o.m_interior; break;
    case kTextColor: m_textColor = o.m_textColor; break;
    case kHorzAlign: m_nHorzAlign = o.m_nHorzAlign; break;
    case kVertAlign: m_nVertAlign = o.m_nVertAlign; break;
    case kWrapText: m_bWrapText = o.m_bWrapText; break;
    case kAutoSize: m_bAutoSize = o.m_bAutoSize; break;
    case kMaxLength: m_nMaxLength = o.m_nMaxLength; break;
    default:
      for (int b = 0; b < gxBorderCount; ++b)
        if (field == (kBorderFirst << b)) m_borders[b] = o.m_borders[b];
      break;
  }
  m_fields |= field;
}

void CGXStyle::ChangeStyle(const CGXStyle& other, GXModifyType modifyType) {
  // Needed for gxExclude in particular: the attribute loop below would otherwise erase entries
  // from the map it is walking.
  if (&other == this) return;
  if (modifyType == gxCopy) {
    *this = other;
    return;
  }
  // Twelve plain fields and then the borders, one bit each from bit 0. A field bit beyond this
  // count would not be merged, so a new field has to raise the number and gain a case in Include
  // and TakeField.
  constexpr int kFieldCount = 12 + gxBorderCount;
  for (int i = 0; i < kFieldCount; ++i) {
    const unsigned field = 1u << i;
    if (!other.Has(field)) continue;
    if (modifyType == gxExclude) Include(field, FALSE);
    else if (modifyType == gxOverride || !Has(field)) TakeField(other, field);
  }
  m_font.ChangeFont(other.m_font, modifyType);
  // Attributes merge by id, not by value. The pointer is copied without a clone, so both styles
  // share the object.
  for (const auto& [id, attribute] : other.m_attributes) {
    if (modifyType == gxExclude) m_attributes.erase(id);
    else if (modifyType == gxOverride || m_attributes.count(id) == 0) m_attributes[id] = attribute;
  }
}

void CGXStyle::Free() { *this = CGXStyle(); }

BOOL CGXStyle::IsEmpty() const { return m_fields == 0 && m_font.IsEmpty() && m_attributes.empty(); }

// ---- colours ---------------------------------------------------------------------------------------------

COLORREF GX_DecodeColor(COLORREF color) {
  // A high byte from 0xFE downwards names a system colour by its distance from 0xFE: 0xF9000000
  // gives 0xFE - 0xF9 = 5, which is COLOR_WINDOW. Other high bytes, 0xFF among them, are masked
  // off, so 0xFF123456 gives 0x123456.
  const unsigned high = color >> 24;
  if (high >= 0xFE - COLOR_MENUBAR && high <= 0xFE) return GetSysColor(static_cast<int>(0xFE - high));
  return color & 0x00FFFFFFu;
}
