/*
 * Turns the controls of a message box into the byte form that a dialog template needs. An item
 * holds its rectangle in pixels; GetItemTemplate converts it to dialog units and appends the
 * header, class, title and creation data in that order. GetItemTemplateSize works out the same
 * length without writing, and the two must agree because the template builder compares its total
 * with the bytes written.
 */
#include "ModDefCore/PVMsgBoxDlgItem.h"

#include <limits>

IMPLEMENT_DYNAMIC(CPVMsgBoxDlgItem, CObject)
IMPLEMENT_DYNAMIC(CPVMsgBoxDlgItemStatic, CPVMsgBoxDlgItem)
IMPLEMENT_DYNAMIC(CPVMsgBoxDlgItemIcon, CPVMsgBoxDlgItem)
IMPLEMENT_DYNAMIC(CPVMsgBoxDlgItemButton, CPVMsgBoxDlgItem)

namespace {
// Two 4-byte styles, four 2-byte coordinates and a 2-byte id: 8 + 8 + 2 = 18.
constexpr size_t kItemHeaderSize = 18;

bool FitsInShort(long long value) {
  return value >= std::numeric_limits<short>::min() && value <= std::numeric_limits<short>::max();
}

// Rounded multiply-divide of the platform's MulDiv, without its 32-bit limits on the product.
long long ScaleRounded(long long value, long long numerator, long long denominator) {
  const long long product = value * numerator;
  // Half the divisor is added to round to the nearest value, and negative products are mirrored: 7
  // * 4 / 8 gives (28 + 4) / 8 = 4, and -7 gives -4.
  const long long half = denominator / 2;
  return product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
}

std::vector<WORD> TextArray(const CString& text) {
  std::vector<WORD> words(text.View().begin(), text.View().end());
  words.push_back(0);
  return words;
}

void AppendWords(std::vector<BYTE>& bytes, const std::vector<WORD>& words) {
  for (WORD word : words) {
    bytes.push_back(static_cast<BYTE>(word & 0xFF));
    bytes.push_back(static_cast<BYTE>(word >> 8));
  }
}

// The low byte goes first: 0x1234 in two bytes becomes 0x34, 0x12.
void AppendValue(std::vector<BYTE>& bytes, unsigned long value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}
}  // namespace

// The edges are converted first and then subtracted, so rounding follows the position: with a base
// width of 8, pixels 11 to 92 become 6 to 46, a width of 40. On failure units is not written.
bool PixelsToDialogUnits(const RECT& pixels, SIZE baseUnits, MsgBoxDialogUnits& units) {
  if (baseUnits.cx <= 0 || baseUnits.cy <= 0) return false;
  const long long left = ScaleRounded(pixels.left, 4, baseUnits.cx);
  const long long right = ScaleRounded(pixels.right, 4, baseUnits.cx);
  const long long top = ScaleRounded(pixels.top, 8, baseUnits.cy);
  const long long bottom = ScaleRounded(pixels.bottom, 8, baseUnits.cy);
  const long long width = right - left, height = bottom - top;
  if (!FitsInShort(left) || !FitsInShort(top) || !FitsInShort(width) || !FitsInShort(height)) return false;
  units = {static_cast<short>(left), static_cast<short>(top), static_cast<short>(width), static_cast<short>(height)};
  return true;
}

// In a dialog template a leading 0xFFFF marks a resource ordinal, so such a text would not be read
// as text.
bool IsValidItemTitle(const CString& text) { return text.IsEmpty() || text.GetAt(0) != 0xFFFF; }

size_t CPVMsgBoxDlgItem::GetItemTemplateSize() const {
  return kItemHeaderSize + GetClassArraySize() + GetTitleArraySize() + GetCreationDataSize();
}

bool CPVMsgBoxDlgItem::GetItemTemplate(std::vector<BYTE>& bytes, SIZE baseUnits) const {
  MsgBoxDialogUnits units;
  // The conversion comes before the first append, so a rectangle that does not fit leaves bytes
  // unchanged.
  if (!PixelsToDialogUnits(m_rect, baseUnits, units)) return false;
  AppendValue(bytes, GetItemStyle(), 4);
  AppendValue(bytes, GetItemExStyle(), 4);
  for (short value : {units.x, units.y, units.cx, units.cy}) AppendValue(bytes, static_cast<WORD>(value), 2);
  AppendValue(bytes, m_nID, 2);
  // Every array is made of 16-bit words, so each part stays aligned to 2.
  AppendWords(bytes, GetClassArray());
  AppendWords(bytes, GetTitleArray());
  AppendWords(bytes, GetCreationData());
  return true;
}

size_t CPVMsgBoxDlgItemStatic::GetTitleArraySize() const {
  // The extra one is the closing zero that TextArray adds: "OK" takes 3 words, 6 bytes.
  return (static_cast<size_t>(m_csText.GetLength()) + 1) * sizeof(WORD);
}
std::vector<WORD> CPVMsgBoxDlgItemStatic::GetTitleArray() const { return TextArray(m_csText); }

WORD CPVMsgBoxDlgItemIcon::IconResourceID() const {
  // The icon bits of the style pick a system icon id; any value not listed, 0x10 among them, gets
  // 32513.
  switch (m_nStyle & 0xF0) {
    case 0x20:
      return 32514;
    case 0x30:
      return 32515;
    case 0x40:
      return 32516;
    default:
      return 32513;
  }
}

size_t CPVMsgBoxDlgItemButton::GetTitleArraySize() const {
  return (static_cast<size_t>(m_csLabel.GetLength()) + 1) * sizeof(WORD);
}
std::vector<WORD> CPVMsgBoxDlgItemButton::GetTitleArray() const { return TextArray(m_csLabel); }
