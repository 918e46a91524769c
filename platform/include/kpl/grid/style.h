// Cell styles: every field a cell can carry (control, value, choice list, enabled, read-only, colours, font,
// alignment, borders, user attributes, ...), each either present ("included") or absent.
//
// A cell's effective style is its own style, completed by the row or column header style for header cells
// and then by the grid's standard style (CGXGridCore::GetStyleRowCol): a field the cell lacks comes from the
// nearest base style that has it.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "kpl/grid/range.h"
#include "kpl/text/cstring.h"

#ifndef PS_SOLID
#define PS_SOLID 0
#endif

// Which border of a cell (CGXStyle::SetBorders).
enum GXBorderType { gxBorderLeft = 0, gxBorderRight = 1, gxBorderTop = 2, gxBorderBottom = 3, gxBorderCount = 4 };

// Font fields; each is present or absent on its own, so base styles can supply the rest.
class KPL_API CGXFont {
 public:
  CGXFont& SetBold(BOOL bold);
  CGXFont& SetItalic(BOOL italic);
  CGXFont& SetFaceName(LPCWSTR faceName);
  CGXFont& SetSize(double points);
  BOOL GetBold() const { return m_bBold; }
  BOOL GetItalic() const { return m_bItalic; }
  const CString& GetFaceName() const { return m_strFaceName; }
  double GetSize() const { return m_dSize; }
  BOOL GetIncludeBold() const { return m_bIncludeBold; }
  BOOL GetIncludeItalic() const { return m_bIncludeItalic; }
  BOOL GetIncludeFaceName() const { return m_bIncludeFaceName; }
  BOOL GetIncludeSize() const { return m_bIncludeSize; }
  CGXFont& SetIncludeBold(BOOL include);
  CGXFont& SetIncludeItalic(BOOL include);
  CGXFont& SetIncludeFaceName(BOOL include);
  CGXFont& SetIncludeSize(BOOL include);
  // Whether any field is present.
  BOOL IsEmpty() const;
  // Applies `other`'s present fields as a style modify type does (CGXStyle::ChangeStyle).
  void ChangeFont(const CGXFont& other, GXModifyType modifyType);
  BOOL operator==(const CGXFont& other) const;

 private:
  BOOL m_bBold = FALSE, m_bItalic = FALSE;
  CString m_strFaceName;
  double m_dSize = 0;
  BOOL m_bIncludeBold = FALSE, m_bIncludeItalic = FALSE, m_bIncludeFaceName = FALSE, m_bIncludeSize = FALSE;
};

// A border line.
class KPL_API CGXPen {
 public:
  CGXPen& SetStyle(UINT style) { m_nStyle = style; return *this; }
  CGXPen& SetWidth(UINT width) { m_nWidth = width; return *this; }
  CGXPen& SetColor(COLORREF color) { m_color = color; return *this; }
  UINT GetStyle() const { return m_nStyle; }
  UINT GetWidth() const { return m_nWidth; }
  COLORREF GetColor() const { return m_color; }
  BOOL operator==(const CGXPen& other) const {
    return m_nStyle == other.m_nStyle && m_nWidth == other.m_nWidth && m_color == other.m_color;
  }

 private:
  UINT m_nStyle = PS_SOLID;
  UINT m_nWidth = 1;
  COLORREF m_color = 0;
};

// A cell background.
class KPL_API CGXBrush {
 public:
  CGXBrush() = default;
  explicit CGXBrush(COLORREF color) : m_color(color) {}
  CGXBrush& SetColor(COLORREF color) { m_color = color; return *this; }
  COLORREF GetColor() const { return m_color; }

 private:
  COLORREF m_color = 0;
};

// A value attached to a style under a numeric id. Derived attributes give their text and a copy of
// themselves.
class KPL_API CGXAbstractUserAttribute {
 public:
  virtual ~CGXAbstractUserAttribute() = default;
  virtual const CString& GetValue() const = 0;
  virtual CGXAbstractUserAttribute* Clone() const = 0;
};

// A text attribute (SetUserAttribute(id, text)).
class KPL_API CGXUserAttribute : public CGXAbstractUserAttribute {
 public:
  explicit CGXUserAttribute(LPCWSTR value = nullptr) : m_strValue(value) {}
  const CString& GetValue() const override { return m_strValue; }
  CGXAbstractUserAttribute* Clone() const override { return new CGXUserAttribute(m_strValue); }

 private:
  CString m_strValue;
};

// How a text that does not fit its cell is cut: the value names the kind (1: an ellipsis at the end).
class KPL_API CGXEllipseUserAttribute : public CGXAbstractUserAttribute {
 public:
  explicit CGXEllipseUserAttribute(int kind = 0);
  int GetEllipseType() const { return m_nKind; }
  const CString& GetValue() const override { return m_strValue; }
  CGXAbstractUserAttribute* Clone() const override { return new CGXEllipseUserAttribute(m_nKind); }

 private:
  int m_nKind;
  CString m_strValue;
};

class KPL_API CGXStyle {
 public:
  CGXStyle();
  ~CGXStyle();
  CGXStyle(const CGXStyle& other);
  CGXStyle& operator=(const CGXStyle& other);

  // ---- fields (each setter includes the field) ------------------------------------------------------------
  CGXStyle& SetControl(WORD controlId);
  WORD GetControl() const { return m_nControl; }
  CGXStyle& SetValue(LPCWSTR value);
  CGXStyle& SetValue(const CString& value) { return SetValue(value.GetString()); }
  // Numbers are stored as their decimal text.
  CGXStyle& SetValue(int value);
  CGXStyle& SetValue(unsigned int value);
  CGXStyle& SetValue(long value);
  CGXStyle& SetValue(unsigned long value);
  CGXStyle& SetValue(double value);
  const CString& GetValue() const { return m_strValue; }
  const CString& GetValueRef() const { return m_strValue; }
  // Newline-separated items (the items of a list cell; the label of a check box cell).
  CGXStyle& SetChoiceList(LPCWSTR choices);
  CGXStyle& SetChoiceList(const CString& choices) { return SetChoiceList(choices.GetString()); }
  const CString& GetChoiceList() const { return m_strChoiceList; }
  const CString& GetChoiceListRef() const { return m_strChoiceList; }
  CGXStyle& SetEnabled(BOOL enabled);
  BOOL GetEnabled() const { return m_bEnabled; }
  CGXStyle& SetReadOnly(BOOL readOnly);
  BOOL GetReadOnly() const { return m_bReadOnly; }
  // Colours are kept exactly as given, high byte included (GX_DecodeColor resolves the kit's system colours).
  CGXStyle& SetInterior(COLORREF color);
  CGXStyle& SetInterior(const CGXBrush& brush) { return SetInterior(brush.GetColor()); }
  CGXBrush GetInterior() const { return CGXBrush(m_interior); }
  CGXStyle& SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  // Applies the font's present fields onto the style's font (gxOverride).
  CGXStyle& SetFont(const CGXFont& font);
  const CGXFont& GetFont() const { return m_font; }
  // DT_LEFT, DT_CENTER, DT_RIGHT; DT_TOP, DT_VCENTER, DT_BOTTOM.
  CGXStyle& SetHorizontalAlignment(DWORD alignment);
  DWORD GetHorizontalAlignment() const { return m_nHorzAlign; }
  CGXStyle& SetVerticalAlignment(DWORD alignment);
  DWORD GetVerticalAlignment() const { return m_nVertAlign; }
  CGXStyle& SetWrapText(BOOL wrap);
  BOOL GetWrapText() const { return m_bWrapText; }
  CGXStyle& SetAutoSize(BOOL autoSize);
  BOOL GetAutoSize() const { return m_bAutoSize; }
  // The most characters the user may type into the cell (0: no limit).
  CGXStyle& SetMaxLength(WORD length);
  WORD GetMaxLength() const { return m_nMaxLength; }
  CGXStyle& SetBorders(GXBorderType border, const CGXPen& pen);
  CGXPen GetBorders(GXBorderType border) const;
  CGXStyle& SetUserAttribute(WORD id, LPCWSTR text);
  CGXStyle& SetUserAttribute(WORD id, const CString& text) { return SetUserAttribute(id, text.GetString()); }
  CGXStyle& SetUserAttribute(WORD id, const CGXAbstractUserAttribute& attribute);
  // The attribute's text; an empty text when the style has none of that id.
  const CString& GetUserAttribute(WORD id) const;
  // The attribute object, or null.
  const CGXAbstractUserAttribute* GetUserAttributeObject(WORD id) const;
  BOOL GetIncludeUserAttribute(WORD id) const;
  // The ids of the attributes present, ascending.
  std::vector<WORD> GetUserAttributeIds() const;
  CGXStyle& SetIncludeUserAttribute(WORD id, BOOL include);

  // ---- presence of the fields --------------------------------------------------------------------------------
  // Marking a field as included without a value includes it with its default (FALSE, 0, empty).
#define KPL_GX_INCLUDE(Name)                 \
  BOOL GetInclude##Name() const;             \
  CGXStyle& SetInclude##Name(BOOL include);
  KPL_GX_INCLUDE(Control)
  KPL_GX_INCLUDE(Value)
  KPL_GX_INCLUDE(ChoiceList)
  KPL_GX_INCLUDE(Enabled)
  KPL_GX_INCLUDE(ReadOnly)
  KPL_GX_INCLUDE(Interior)
  KPL_GX_INCLUDE(TextColor)
  KPL_GX_INCLUDE(Font)
  KPL_GX_INCLUDE(HorizontalAlignment)
  KPL_GX_INCLUDE(VerticalAlignment)
  KPL_GX_INCLUDE(WrapText)
  KPL_GX_INCLUDE(AutoSize)
  KPL_GX_INCLUDE(MaxLength)
#undef KPL_GX_INCLUDE
  BOOL IncludeValue() const { return GetIncludeValue(); }
  BOOL GetIncludeBorders(GXBorderType border) const;
  CGXStyle& SetIncludeBorders(GXBorderType border, BOOL include);

  // Applies `other` onto this style by the modify type.
  void ChangeStyle(const CGXStyle& other, GXModifyType modifyType);
  // Removes every field.
  void Free();
  BOOL IsEmpty() const;

 private:
  enum Field : unsigned {
    kControl = 1u << 0, kValue = 1u << 1, kChoiceList = 1u << 2, kEnabled = 1u << 3, kReadOnly = 1u << 4,
    kInterior = 1u << 5, kTextColor = 1u << 6, kHorzAlign = 1u << 7, kVertAlign = 1u << 8,
    kWrapText = 1u << 9, kAutoSize = 1u << 10, kMaxLength = 1u << 11, kBorderFirst = 1u << 12,  // 4 bits
  };
  void Include(unsigned field, BOOL include);
  BOOL Has(unsigned field) const { return (m_fields & field) != 0; }
  void TakeField(const CGXStyle& other, unsigned field);

  unsigned m_fields = 0;
  WORD m_nControl = 0;
  CString m_strValue;
  CString m_strChoiceList;
  BOOL m_bEnabled = TRUE;
  BOOL m_bReadOnly = FALSE;
  COLORREF m_interior = 0;
  COLORREF m_textColor = 0;
  CGXFont m_font;
  DWORD m_nHorzAlign = 0;
  DWORD m_nVertAlign = 0;
  BOOL m_bWrapText = FALSE;
  BOOL m_bAutoSize = FALSE;
  WORD m_nMaxLength = 0;
  CGXPen m_borders[gxBorderCount];
  std::map<WORD, std::shared_ptr<const CGXAbstractUserAttribute>> m_attributes;
};

// The kit's colour encoding: a colour whose high byte is 0xFE - i stands for system colour i (GetSysColor);
// any other colour is its low three bytes.
KPL_API COLORREF GX_DecodeColor(COLORREF color);
