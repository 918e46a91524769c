// CString (= CStringW, UTF-16) and CStringA (8-bit, CP_ACP) as one class template over the character type.
// A CStringT keeps its length and may carry any code units: embedded zeros, unpaired surrogates, bytes packed two
// to a character. Positions and counts out of range are clipped rather than trusted (Mid(-1), Left(99), ...).
#pragma once
#include <algorithm>
#include <compare>
#include <string>
#include <string_view>
#include <type_traits>

#include "kpl/base/types.h"
#include "kpl/text/codepage.h"
#include "kpl/text/format.h"

namespace kpl::text {
// Helpers of CStringT that live in the platform library (one copy of the character tables).
KPL_API void MakeUpperInPlace(std::u16string& text);
KPL_API void MakeUpperInPlace(std::string& text);
KPL_API void MakeLowerInPlace(std::u16string& text);
KPL_API void MakeLowerInPlace(std::string& text);
KPL_API bool IsSpace(char16_t c);
KPL_API bool IsSpace(char c);
// -1, 0 or 1.
KPL_API int CompareNoCase(std::u16string_view a, std::u16string_view b);
KPL_API int CompareNoCase(std::string_view a, std::string_view b);
// Locale comparison (CompareStringW of the thread locale): -1, 0 or 1.
KPL_API int Collate(std::u16string_view a, std::u16string_view b, bool ignoreCase);
KPL_API int Collate(std::string_view a, std::string_view b, bool ignoreCase);
// FormatMessage of a "%1".."%99" format with checked arguments (CStringT::FormatMessage).
KPL_API void FormatMessageChecked(std::u16string& out, std::u16string_view format, const kpl::fmt::Arg* args,
                                  size_t count, std::string_view api);
KPL_API void FormatMessageChecked(std::string& out, std::string_view format, const kpl::fmt::Arg* args,
                                  size_t count, std::string_view api);
}  // namespace kpl::text

namespace kpl::com {
// BSTR allocation behind CString::AllocSysString and SetSysString, defined by the COM module (kpl/com/bstr.h).
KPL_API OLECHAR* AllocBstrOf(std::u16string_view text);
KPL_API OLECHAR* ReplaceBstr(OLECHAR** target, std::u16string_view text);
}  // namespace kpl::com

template <class CharT>
class CStringT {
  static_assert(std::is_same_v<CharT, char16_t> || std::is_same_v<CharT, char>);

 public:
  typedef CharT XCHAR;
  typedef const CharT* PCXSTR;
  typedef CharT* PXSTR;
  // The other character type, converted through CP_ACP.
  typedef std::conditional_t<std::is_same_v<CharT, char>, char16_t, char> YCHAR;
  typedef const YCHAR* PCYSTR;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;

  CStringT(PCXSTR text) { if (text != nullptr) m_s = text; }  // NOLINT: implicit, as in MFC
  CStringT(PCYSTR text) { if (text != nullptr) m_s = Convert(std::basic_string_view<YCHAR>(text)); }  // NOLINT
  CStringT(PCXSTR text, int length) {
    if (text != nullptr && length > 0) m_s.assign(text, static_cast<size_t>(length));
  }
  explicit CStringT(CharT c, int repeat = 1) {
    if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), c);
  }
  CStringT(const CStringT<YCHAR>& other) : m_s(Convert(other.View())) {}  // NOLINT
  explicit CStringT(std::basic_string_view<CharT> text) : m_s(text) {}

  CStringT& operator=(PCXSTR text) {
    if (text == nullptr) m_s.clear();
    else m_s = text;
    return *this;
  }
  CStringT& operator=(PCYSTR text) { return *this = CStringT(text); }
  CStringT& operator=(CharT c) {
    m_s.assign(1, c);
    return *this;
  }
  CStringT& operator=(const CStringT<YCHAR>& other) { return *this = CStringT(other); }

  // ---- access -------------------------------------------------------------------------------------------
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  PCXSTR GetString() const { return m_s.c_str(); }
  operator PCXSTR() const { return m_s.c_str(); }  // NOLINT: implicit, as in MFC
  std::basic_string_view<CharT> View() const { return m_s; }
  // Out of range: 0.
  CharT GetAt(int index) const { return InRange(index) ? m_s[static_cast<size_t>(index)] : CharT(0); }
  CharT operator[](int index) const { return GetAt(index); }
  // Out of range: nothing happens.
  void SetAt(int index, CharT c) {
    if (InRange(index)) m_s[static_cast<size_t>(index)] = c;
  }

  // ---- pieces -------------------------------------------------------------------------------------------
  CStringT Left(int count) const { return Mid(0, count); }
  CStringT Right(int count) const {
    int n = Clip(count, 0, GetLength());
    return CStringT(View().substr(m_s.size() - static_cast<size_t>(n)));
  }
  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    int start = Clip(first, 0, GetLength());
    int n = Clip(count, 0, GetLength() - start);
    return CStringT(View().substr(static_cast<size_t>(start), static_cast<size_t>(n)));
  }
  // The leading characters that are (are not) in the set.
  CStringT SpanIncluding(PCXSTR set) const { return Left(static_cast<int>(SpanOf(0, set, true))); }
  CStringT SpanExcluding(PCXSTR set) const { return Left(static_cast<int>(SpanOf(0, set, false))); }

  // ---- searching ----------------------------------------------------------------------------------------
  // -1 when not found, or when start is negative or not inside the text.
  int Find(CharT c, int start = 0) const {
    if (start < 0 || start >= GetLength()) return -1;
    return Position(m_s.find(c, static_cast<size_t>(start)));
  }
  // An empty text is found at start; start may be the length.
  int Find(PCXSTR sub, int start = 0) const {
    if (start < 0 || start > GetLength()) return -1;
    return Position(m_s.find(sub == nullptr ? std::basic_string_view<CharT>() : std::basic_string_view<CharT>(sub),
                             static_cast<size_t>(start)));
  }
  int ReverseFind(CharT c) const { return Position(m_s.rfind(c)); }
  int FindOneOf(PCXSTR set) const {
    if (set == nullptr) return -1;
    return Position(m_s.find_first_of(std::basic_string_view<CharT>(set)));
  }

  // ---- changing -----------------------------------------------------------------------------------------
  // The number of replacements.
  int Replace(CharT from, CharT to) {
    int n = 0;
    for (CharT& c : m_s)
      if (c == from) {
        c = to;
        ++n;
      }
    return n;
  }
  // An empty or null `from` replaces nothing; a null `to` removes.
  int Replace(PCXSTR from, PCXSTR to) {
    if (from == nullptr || *from == 0) return 0;
    std::basic_string_view<CharT> f(from), t(to == nullptr ? std::basic_string_view<CharT>() : to);
    std::basic_string<CharT> result;
    int n = 0;
    size_t pos = 0;
    for (size_t hit; (hit = m_s.find(f, pos)) != std::basic_string<CharT>::npos; pos = hit + f.size()) {
      result.append(m_s, pos, hit - pos);
      result.append(t);
      ++n;
    }
    if (n > 0) {
      result.append(m_s, pos);
      m_s = std::move(result);
    }
    return n;
  }
  // The number removed.
  int Remove(CharT c) {
    size_t before = m_s.size();
    std::erase(m_s, c);
    return static_cast<int>(before - m_s.size());
  }
  // The new length. An index below 0 inserts at the start, beyond the end appends.
  int Insert(int index, CharT c) {
    m_s.insert(static_cast<size_t>(Clip(index, 0, GetLength())), 1, c);
    return GetLength();
  }
  int Insert(int index, PCXSTR text) {
    if (text != nullptr) m_s.insert(static_cast<size_t>(Clip(index, 0, GetLength())), text);
    return GetLength();
  }
  // The new length; the range is clipped to the text.
  int Delete(int index, int count = 1) {
    if (index < 0) index = 0;
    if (count > 0 && index < GetLength()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
  }
  void Append(PCXSTR text, int length) {
    if (text != nullptr && length > 0) m_s.append(text, static_cast<size_t>(length));
  }
  void AppendChar(CharT c) { m_s += c; }

  CStringT& TrimLeft() { return TrimLeftWhile([](CharT c) { return kpl::text::IsSpace(c); }); }
  CStringT& TrimLeft(CharT target) { return TrimLeftWhile([target](CharT c) { return c == target; }); }
  CStringT& TrimLeft(PCXSTR set) { return TrimLeftWhile([set](CharT c) { return InSet(set, c); }); }
  CStringT& TrimRight() { return TrimRightWhile([](CharT c) { return kpl::text::IsSpace(c); }); }
  CStringT& TrimRight(CharT target) { return TrimRightWhile([target](CharT c) { return c == target; }); }
  CStringT& TrimRight(PCXSTR set) { return TrimRightWhile([set](CharT c) { return InSet(set, c); }); }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& Trim(CharT target) { return TrimRight(target).TrimLeft(target); }
  CStringT& Trim(PCXSTR set) { return TrimRight(set).TrimLeft(set); }

  CStringT& MakeUpper() {
    kpl::text::MakeUpperInPlace(m_s);
    return *this;
  }
  CStringT& MakeLower() {
    kpl::text::MakeLowerInPlace(m_s);
    return *this;
  }
  CStringT& MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
  }

  // ---- comparing: negative, 0 or positive ------------------------------------------------------------------
  int Compare(PCXSTR other) const { return Sign(View().compare(ViewOf(other))); }
  int CompareNoCase(PCXSTR other) const { return kpl::text::CompareNoCase(View(), ViewOf(other)); }
  int Collate(PCXSTR other) const { return kpl::text::Collate(View(), ViewOf(other), false); }
  int CollateNoCase(PCXSTR other) const { return kpl::text::Collate(View(), ViewOf(other), true); }

  // ---- formatting (see kpl/text/format.h) ------------------------------------------------------------------
  template <class... Args>
  void Format(kpl::fmt::FormatText<CharT, std::type_identity_t<Args>...> format, const Args&... args) {
    std::basic_string<CharT> result;
    kpl::fmt::Append(result, format, "CString::Format", args...);
    m_s = std::move(result);
  }
  template <class... Args>
  void AppendFormat(kpl::fmt::FormatText<CharT, std::type_identity_t<Args>...> format, const Args&... args) {
    std::basic_string<CharT> added;  // the format or an argument may be this very text
    kpl::fmt::Append(added, format, "CString::AppendFormat", args...);
    m_s += added;
  }
  // "%1".."%99" inserts (default "!s!"), "%1!d!" style specifications, "%n", "%%"; each argument is checked
  // against its insert as in Format.
  template <class... Args>
  void FormatMessage(const CStringT& format, const Args&... args) {
    const kpl::fmt::Arg packed[sizeof...(Args) + 1] = {kpl::fmt::MakeArg(args)..., kpl::fmt::Arg{}};
    std::basic_string<CharT> result;
    kpl::text::FormatMessageChecked(result, format.View(), packed, sizeof...(Args), "CString::FormatMessage");
    m_s = std::move(result);
  }

  // ---- BSTR (kpl/com/bstr.h) ------------------------------------------------------------------------------
  // A new BSTR of the whole text (a CStringA is converted from CP_ACP); the caller frees it with
  // SysFreeString. NULL when out of memory.
  OLECHAR* AllocSysString() const { return kpl::com::AllocBstrOf(Wide()); }
  // Frees *bstr and stores a new BSTR of the text there, which it also returns (NULL, leaving *bstr, when out
  // of memory).
  OLECHAR* SetSysString(OLECHAR** bstr) const { return kpl::com::ReplaceBstr(bstr, Wide()); }

  // ---- the buffer -------------------------------------------------------------------------------------------
  // A writable buffer of at least minLength characters and a terminator; the text keeps its characters.
  PXSTR GetBuffer(int minLength = 0) {
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
  }
  PXSTR GetBufferSetLength(int length) {
    m_s.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return m_s.data();
  }
  // -1: the text ends at the first terminator in the buffer; else the given length (at most the buffer's).
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) {
      size_t end = m_s.find(CharT(0));
      if (end != std::basic_string<CharT>::npos) m_s.resize(end);
    } else if (static_cast<size_t>(newLength) < m_s.size()) {
      m_s.resize(static_cast<size_t>(newLength));
    }
  }

  // The next token after iStart, skipping leading delimiters; iStart moves past it, or becomes -1 (and the
  // result is empty) when no token is left. Without delimiters the rest of the text is the one token.
  CStringT Tokenize(PCXSTR delimiters, int& iStart) const {
    if (iStart >= 0 && iStart < GetLength()) {
      if (delimiters == nullptr || *delimiters == 0) {
        CStringT rest = Mid(iStart);
        iStart = GetLength();
        return rest;
      }
      size_t from = SpanOf(static_cast<size_t>(iStart), delimiters, true);
      if (from < m_s.size()) {
        size_t until = SpanOf(from, delimiters, false);
        iStart = static_cast<int>(until) + 1;
        return CStringT(View().substr(from, until - from));
      }
    }
    iStart = -1;
    return CStringT();
  }

  // ---- operators ----------------------------------------------------------------------------------------
  CStringT& operator+=(const CStringT& other) {
    m_s += other.m_s;
    return *this;
  }
  CStringT& operator+=(PCXSTR text) {
    if (text != nullptr) m_s += text;
    return *this;
  }
  CStringT& operator+=(PCYSTR text) { return *this += CStringT(text); }
  CStringT& operator+=(CharT c) {
    m_s += c;
    return *this;
  }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_s + b.m_s); }
  friend CStringT operator+(const CStringT& a, PCXSTR b) { return CStringT(a) += b; }
  friend CStringT operator+(PCXSTR a, const CStringT& b) { return CStringT(a) += b; }
  friend CStringT operator+(const CStringT& a, CharT b) { return CStringT(a) += b; }
  friend CStringT operator+(CharT a, const CStringT& b) { return CStringT(a) += b; }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.View() == ViewOf(b); }
  friend std::strong_ordering operator<=>(const CStringT& a, const CStringT& b) { return a.View() <=> b.View(); }
  friend std::strong_ordering operator<=>(const CStringT& a, PCXSTR b) { return a.View() <=> ViewOf(b); }

 private:
  explicit CStringT(std::basic_string<CharT>&& s) : m_s(std::move(s)) {}

  static std::basic_string<CharT> Convert(std::basic_string_view<YCHAR> text) {
    if constexpr (std::is_same_v<CharT, char16_t>) return kpl::text::WideFromAnsi(text);
    else return kpl::text::AnsiFromWide(text);
  }
  std::u16string Wide() const {
    if constexpr (std::is_same_v<CharT, char16_t>) return m_s;
    else return kpl::text::WideFromAnsi(m_s);
  }
  static std::basic_string_view<CharT> ViewOf(PCXSTR text) {
    return text == nullptr ? std::basic_string_view<CharT>() : std::basic_string_view<CharT>(text);
  }
  static int Sign(int v) { return (v > 0) - (v < 0); }
  static int Clip(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }
  static int Position(size_t pos) {
    return pos == std::basic_string<CharT>::npos ? -1 : static_cast<int>(pos);
  }
  static bool InSet(PCXSTR set, CharT c) {
    if (set == nullptr) return false;
    for (; *set != 0; ++set)
      if (*set == c) return true;
    return false;
  }
  bool InRange(int index) const { return index >= 0 && index < GetLength(); }
  // The end of the run from `from` whose characters are (or are not) in the set.
  size_t SpanOf(size_t from, PCXSTR set, bool inSet) const {
    while (from < m_s.size() && InSet(set, m_s[from]) == inSet) ++from;
    return from;
  }
  template <class Pred>
  CStringT& TrimLeftWhile(Pred pred) {
    size_t n = 0;
    while (n < m_s.size() && pred(m_s[n])) ++n;
    m_s.erase(0, n);
    return *this;
  }
  template <class Pred>
  CStringT& TrimRightWhile(Pred pred) {
    size_t n = m_s.size();
    while (n > 0 && pred(m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
  }

  std::basic_string<CharT> m_s;
};

typedef CStringT<char16_t> CStringW;
typedef CStringT<char> CStringA;
typedef CStringW CString;
