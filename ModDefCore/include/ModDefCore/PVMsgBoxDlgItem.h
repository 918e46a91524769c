// The items of a message box dialog: the text, the icon and the buttons, each able to write its part of the
// box's dialog template. Rectangles are in pixels; the template holds them in dialog units.
#pragma once
#include <cstddef>
#include <vector>

#include "kpl/afx.h"

// An item's rectangle converted to dialog units with the given base units; false when a value does not fit
// the template's 16-bit fields.
struct MsgBoxDialogUnits {
  short x = 0, y = 0, cx = 0, cy = 0;
};
bool PixelsToDialogUnits(const RECT& pixels, SIZE baseUnits, MsgBoxDialogUnits& units);

// Whether a text can be an item's title: one that begins with 0xFFFF would read back as a resource number.
bool IsValidItemTitle(const CString& text);

class CPVMsgBoxDlgItem : public CObject {
  DECLARE_DYNAMIC(CPVMsgBoxDlgItem)

 public:
  CPVMsgBoxDlgItem(const RECT& rect, WORD id) : m_rect(rect), m_nID(id) {}

  virtual DWORD GetItemStyle() const = 0;
  virtual DWORD GetItemExStyle() const = 0;
  virtual size_t GetClassArraySize() const = 0;
  virtual std::vector<WORD> GetClassArray() const = 0;
  virtual size_t GetTitleArraySize() const = 0;
  virtual std::vector<WORD> GetTitleArray() const = 0;
  virtual size_t GetCreationDataSize() const = 0;
  virtual std::vector<WORD> GetCreationData() const = 0;

  // The item's bytes (header, class, title, creation data), appended to `bytes`; false when its rectangle
  // does not fit in dialog units.
  bool GetItemTemplate(std::vector<BYTE>& bytes, SIZE baseUnits) const;
  size_t GetItemTemplateSize() const;

  const RECT& Rect() const { return m_rect; }
  WORD ID() const { return m_nID; }

 protected:
  RECT m_rect;
  WORD m_nID;
};

// Items of the predefined classes, with one zero word of creation data.
class CPVMsgBoxDlgItemStaticBase : public CPVMsgBoxDlgItem {
 public:
  using CPVMsgBoxDlgItem::CPVMsgBoxDlgItem;
  DWORD GetItemExStyle() const override { return 0; }
  size_t GetClassArraySize() const override { return 2 * sizeof(WORD); }
  size_t GetCreationDataSize() const override { return sizeof(WORD); }
  std::vector<WORD> GetCreationData() const override { return {0}; }
};

class CPVMsgBoxDlgItemStatic : public CPVMsgBoxDlgItemStaticBase {
  DECLARE_DYNAMIC(CPVMsgBoxDlgItemStatic)

 public:
  static constexpr WORD kID = 1001;
  CPVMsgBoxDlgItemStatic(const RECT& rect, const CString& text)
      : CPVMsgBoxDlgItemStaticBase(rect, kID), m_csText(text) {}
  DWORD GetItemStyle() const override { return 0x50000000; }
  std::vector<WORD> GetClassArray() const override { return {0xFFFF, 0x0082}; }
  size_t GetTitleArraySize() const override;
  std::vector<WORD> GetTitleArray() const override;

 private:
  CString m_csText;
};

class CPVMsgBoxDlgItemIcon : public CPVMsgBoxDlgItemStaticBase {
  DECLARE_DYNAMIC(CPVMsgBoxDlgItemIcon)

 public:
  static constexpr WORD kID = 1002;
  // The system icon of the message-box style's icon bits.
  CPVMsgBoxDlgItemIcon(const RECT& rect, UINT style) : CPVMsgBoxDlgItemStaticBase(rect, kID), m_nStyle(style) {}
  DWORD GetItemStyle() const override { return 0x50000003; }
  std::vector<WORD> GetClassArray() const override { return {0xFFFF, 0x0082}; }
  size_t GetTitleArraySize() const override { return 2 * sizeof(WORD); }
  std::vector<WORD> GetTitleArray() const override { return {0xFFFF, IconResourceID()}; }
  WORD IconResourceID() const;

 private:
  UINT m_nStyle;
};

class CPVMsgBoxDlgItemButton : public CPVMsgBoxDlgItemStaticBase {
  DECLARE_DYNAMIC(CPVMsgBoxDlgItemButton)

 public:
  CPVMsgBoxDlgItemButton(const RECT& rect, WORD commandId, const CString& label)
      : CPVMsgBoxDlgItemStaticBase(rect, commandId), m_csLabel(label) {}
  DWORD GetItemStyle() const override { return m_bDefault ? 0x50010001 : 0x50010000; }
  std::vector<WORD> GetClassArray() const override { return {0xFFFF, 0x0080}; }
  size_t GetTitleArraySize() const override;
  std::vector<WORD> GetTitleArray() const override;

  void SetDefault(bool isDefault) { m_bDefault = isDefault; }
  bool IsDefault() const { return m_bDefault; }
  const CString& Label() const { return m_csLabel; }

 private:
  CString m_csLabel;
  bool m_bDefault = false;
};
