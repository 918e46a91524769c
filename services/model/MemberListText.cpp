/*
 * Builds the list by appending finished member lines to one string, which Text wraps in the
 * opening and closing without changing it, so it can be called between appends.
 */
#include "model/MemberListText.h"

namespace drive_model {
namespace {

constexpr char16_t kOpening[] = u"<Members>\n";
constexpr char16_t kClosing[] = u"</Members>";
constexpr char16_t kMemberStart[] = u"<Member Name=";
constexpr char16_t kDataTypeFormat[] = u" DataType=\"%s\" ";
constexpr char16_t kBitDataType[] = u" DataType=\"BIT\" ";
constexpr char16_t kDecimalRadix[] = u" Radix=\"Decimal\" ";
constexpr char16_t kBinaryRadix[] = u" Radix=\"Binary\" ";
constexpr char16_t kBitNumber[] = u" BitNumber=";
constexpr char16_t kTarget[] = u" Target=";
constexpr char16_t kWordMemberEnd[] = u" />\n";
constexpr char16_t kBitMemberEnd[] = u"></Member>\n";

}  // namespace

void MemberListText::AppendWord(const CString& csName, const CString& csDataType, bool bBinary) {
  CString dataType;
  dataType.Format(kDataTypeFormat, csDataType.GetString());
  CString member;
  // Blanks of neighbouring pieces add up: two stand between the data type and the radix, and two
  // before the closing slash.
  member.Format(u"%s\"%s\"%s%s%s", kMemberStart, csName.GetString(), dataType.GetString(),
                bBinary ? kBinaryRadix : kDecimalRadix, kWordMemberEnd);
  m_csMembers += member;
}

void MemberListText::AppendBit(const CString& csWordName, const CString& csBitName, int nBitNumber) {
  CString member;
  // Word Status, bit Ready and number 3 give the name Status_Ready, BitNumber 3 and the target
  // Status.
  member.Format(u"%s\"%s_%s\"%s%s\"%d\"%s\"%s\"%s", kMemberStart, csWordName.GetString(), csBitName.GetString(),
                kBitDataType, kBitNumber, nBitNumber, kTarget, csWordName.GetString(), kBitMemberEnd);
  m_csMembers += member;
}

CString MemberListText::Text() const {
  CString text = kOpening;
  text += m_csMembers;
  text += kClosing;
  return text;
}

}  // namespace drive_model
