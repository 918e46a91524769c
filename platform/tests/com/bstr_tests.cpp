/*
 * Checks the BSTR functions and the string classes built on them, from the raw memory layout up to
 * conversions from CString. The early tests fix the rules the later ones rest on: a length prefix
 * in bytes, a terminator that is not counted, and null as a valid empty text. The others follow
 * ownership through copying, attaching, detaching, moving and reallocating. The tests share no
 * state, and each frees the raw strings it still owns.
 */
#include <cstring>

#include "comtest.h"
#include "kpl/afx.h"

namespace {

TEST(Bstr, LayoutIsByteLengthPrefixedAndTerminated) {
  BSTR text = SysAllocString(u"abc");
  ASSERT_NE(text, nullptr);
  uint32_t prefix;
  // The prefix lies in the four bytes before the characters. It counts bytes without the
  // terminator, so three characters of two bytes give 6.
  std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(text[3], 0);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(SysStringByteLen(text), 6u);
  SysFreeString(text);
}

TEST(Bstr, OddByteLengthsAndEmbeddedZerosAreKept) {
  const char bytes[] = {'\x01', '\x00', '\x7F', '\xFF', '\x05'};
  BSTR odd = SysAllocStringByteLen(bytes, 5);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 5u);
  // 5 / 2 rounds down to 2, so the fifth byte shows up in the byte length alone.
  EXPECT_EQ(SysStringLen(odd), 2u);  // whole characters
  EXPECT_EQ(std::memcmp(odd, bytes, 5), 0);
  // Index 3 covers bytes 6 and 7, which lie behind the five data bytes.
  EXPECT_EQ(odd[SysStringLen(odd) + 1], 0) << "terminated after the odd byte too";

  // Copies (CComBSTR, VARIANT, SAFEARRAY all use the same copy) keep the byte length.
  CComBSTR copy;
  // Attach takes over the new string without copying it, so copy frees it.
  copy.Attach(kpl::com::CopyBstr(odd));
  EXPECT_EQ(copy.ByteLength(), 5u);
  EXPECT_EQ(std::memcmp(copy.m_str, bytes, 5), 0);
  SysFreeString(odd);

  BSTR zeros = SysAllocStringLen(nullptr, 3);  // a NULL source gives zero characters
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  // The loop runs to index 3 to include the terminator.
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(zeros[i], 0);
  SysFreeString(zeros);

  BSTR empty = SysAllocStringByteLen(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);
}

TEST(Bstr, NullIsAnEmptyText) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  EXPECT_TRUE(kpl::com::BstrView(nullptr).empty());
  EXPECT_EQ(kpl::com::CopyBstr(nullptr), nullptr);
  CComBSTR none;
  EXPECT_EQ(none.Length(), 0u);
  // A null string equals both the empty text and null, but an allocated empty string does not
  // equal null.
  EXPECT_TRUE(none == u"");
  EXPECT_TRUE(none == nullptr);
  EXPECT_FALSE(CComBSTR(u"") == nullptr);
}

TEST(Bstr, ReallocationMayReuseItsOwnText) {
  BSTR text = SysAllocString(u"hello world");
  // Index 6 is the "w", so the source would be lost if the old text were freed before the copy.
  ASSERT_TRUE(SysReAllocStringLen(&text, text + 6, 5));  // the source lies inside the old text
  EXPECT_EQ(std::u16string(text), u"world");
  ASSERT_TRUE(SysReAllocString(&text, text));
  EXPECT_EQ(std::u16string(text), u"world");
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
  SysFreeString(text);
}

TEST(Bstr, CComBstrOwnsAppendsAndChangesCase) {
  CComBSTR text(u"Drive");
  text.Append(u" Module");
  text += CComBSTR(u"!");
  // "Drive Module!" has 13 characters and gains its own first two, which makes 15. The source is
  // the buffer that the append replaces.
  text.Append(text.m_str, 2);  // appending part of itself
  EXPECT_TRUE(text == u"Drive Module!Dr");
  EXPECT_EQ(text.Length(), 15u);
  text.ToUpper();
  EXPECT_TRUE(text == u"DRIVE MODULE!DR");
  text.ToLower();
  EXPECT_TRUE(text == u"drive module!dr");

  CComBSTR sized(3, u"abcdef");
  EXPECT_TRUE(sized == u"abc");
  BSTR copy = sized.Copy();
  EXPECT_NE(copy, sized.m_str);
  BSTR taken = sized.Detach();
  EXPECT_EQ(sized.m_str, nullptr);
  CComBSTR owner;
  // The detached string changes owner without being copied; only the separate copy needs freeing
  // by hand.
  owner.Attach(taken);
  EXPECT_TRUE(owner == copy);
  SysFreeString(copy);

  // operator& hands out the slot for an [out] argument; Empty frees.
  CComBSTR out;
  *&out = SysAllocString(u"result");
  EXPECT_TRUE(out == u"result");
  out.Empty();
  EXPECT_EQ(out.m_str, nullptr);

  CComBSTR moved(std::move(owner));
  EXPECT_TRUE(moved == u"abc");
  EXPECT_EQ(owner.m_str, nullptr);
  CComBSTR assigned;
  assigned = moved;
  CComBSTR& same = assigned;
  assigned = same;  // assignment to itself keeps the text
  EXPECT_TRUE(assigned == u"abc");
}

TEST(Bstr, BstrTCopiesShareOneText) {
  _bstr_t first(u"shared");
  _bstr_t second = first;
  EXPECT_EQ(first.GetBSTR(), second.GetBSTR());
  EXPECT_EQ(second.length(), 6u);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(second)), u"shared");
  // Appending gives second a text of its own, which leaves first as the sole holder before its
  // Detach.
  second += _bstr_t(u"!");
  EXPECT_NE(first.GetBSTR(), second.GetBSTR()) << "a change replaces only this copy's text";
  EXPECT_TRUE(first == u"shared");
  EXPECT_TRUE(second == u"shared!");
  BSTR detached = first.Detach();  // shared with nobody now
  EXPECT_EQ(std::u16string(detached), u"shared");
  SysFreeString(detached);
  EXPECT_EQ(static_cast<const WCHAR*>(first), nullptr);
  EXPECT_EQ(first.length(), 0u);
  _bstr_t narrow("caf\xE9");  // CP_ACP (1252)
  EXPECT_TRUE(narrow == u"caf\u00E9");
  EXPECT_TRUE(_bstr_t(u"a") + _bstr_t(u"b") == u"ab");
}

TEST(Bstr, CStringMakesAndReplacesBstrs) {
  CString text(u"Tarn");
  BSTR made = text.AllocSysString();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(SysStringLen(made), 4u);
  EXPECT_EQ(std::u16string(made), u"Tarn");
  CString back(made);  // CString from a BSTR
  EXPECT_EQ(back, text);
  // SetSysString replaces the string in the slot and returns the new one, so there is still just
  // one string to free.
  BSTR replaced = CString(u"wick").SetSysString(&made);
  EXPECT_EQ(replaced, made);
  EXPECT_EQ(std::u16string(made), u"wick");
  SysFreeString(made);

  CStringA narrow("\xE9t\xE9");
  BSTR wide = narrow.AllocSysString();
  EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9");
  SysFreeString(wide);
  BSTR empty = CString().AllocSysString();
  // An empty CString yields an allocated string of length zero, not null.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

}  // namespace
