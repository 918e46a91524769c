// The text of a data type's member list as the host receives it: one member per line, each word member
// followed by the members of its bits. The host names the data type by a CRC-32 of this text, so every blank
// and line feed of it is part of the format and must never change.
#pragma once
#include "kpl/afx.h"

namespace drive_model {

class MemberListText {
 public:
  // A word member: its name, its data type keyword ("INT", "DINT", "REAL") and its radix.
  void AppendWord(const CString& csName, const CString& csDataType, bool bBinary);
  // The member of one bit of a word member.
  void AppendBit(const CString& csWordName, const CString& csBitName, int nBitNumber);
  // The opening, the members in the order appended and the closing.
  CString Text() const;

 private:
  CString m_csMembers;
};

}  // namespace drive_model
