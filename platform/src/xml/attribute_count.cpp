/*
 * Finds the first start tag with more attributes than a limit by scanning raw bytes, without
 * building a tree. Units works out the encoding from the first bytes and then serves code units by
 * index, so Scanner compares markup characters the same way for each width and byte order. Scanner
 * moves one position forward through the text, stepping over markup that is no start tag and
 * counting attributes in the rest. Line and column are worked out just for the tag that is
 * reported, by a second pass from the start.
 */
#include "xml/attribute_count.h"

#include <cstdint>

namespace kpl::xml {
namespace {

// The document's code units, read one at a time whatever their width and byte order.
class Units {
 public:
  explicit Units(std::string_view bytes) : m_bytes(bytes) { DetectEncoding(); }

  // The division drops an incomplete unit at the end: 7 bytes with a 2-byte mark and width 2 give
  // 2 units. At relies on this to stay inside the bytes.
  size_t Count() const { return (m_bytes.size() - m_start) / m_width; }
  char32_t At(size_t index) const {
    const size_t offset = m_start + index * m_width;
    char32_t value = 0;
    for (size_t i = 0; i < m_width; ++i) {
      // Takes the most significant byte first in either order: for little-endian 3C 00 it reads
      // 00, then 3C, giving 0x3C.
      const size_t byte = m_bigEndian ? offset + i : offset + m_width - 1 - i;
      value = (value << 8) | static_cast<uint8_t>(m_bytes[byte]);
    }
    return value;
  }

 private:
  bool StartsWith(std::string_view prefix) const { return m_bytes.substr(0, prefix.size()) == prefix; }
  void Use(size_t width, bool bigEndian, size_t start) {
    m_width = width;
    m_bigEndian = bigEndian;
    m_start = start;
  }
  void DetectEncoding() {
    using namespace std::string_view_literals;
    // The four-byte marks must be tested first, because the UTF-32 little-endian mark FF FE 00 00
    // begins with the UTF-16 one. Without a match the defaults stay: one byte per unit, from the
    // first byte.
    if (StartsWith("\x00\x00\xFE\xFF"sv)) Use(4, true, 4);
    else if (StartsWith("\xFF\xFE\x00\x00"sv)) Use(4, false, 4);
    else if (StartsWith("\xFE\xFF"sv)) Use(2, true, 2);
    else if (StartsWith("\xFF\xFE"sv)) Use(2, false, 2);
    else if (StartsWith("\x00\x00\x00<"sv)) Use(4, true, 0);
    else if (StartsWith("<\x00\x00\x00"sv)) Use(4, false, 0);
    else if (StartsWith("\x00<\x00?"sv)) Use(2, true, 0);
    else if (StartsWith("<\x00?\x00"sv)) Use(2, false, 0);
  }

  std::string_view m_bytes;
  size_t m_width = 1;
  bool m_bigEndian = true;
  size_t m_start = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : m_units(bytes), m_count(m_units.Count()) {}

  CrowdedElement Find(size_t limit) {
    while (m_at < m_count) {
      if (Next() != U'<') continue;
      // Next has already moved past the '<', so its index is one back.
      const size_t tagStart = m_at - 1;
      if (Is(U'!')) {
        if (Is(U'-', 1) && Is(U'-', 2)) SkipPast(U"-->");
        else if (IsText(U"[CDATA[", 1)) SkipPast(U"]]>");
        else SkipPast(U">");
      } else if (Is(U'?')) {
        SkipPast(U"?>");
      } else if (Is(U'/')) {
        SkipPast(U">");
      } else if (CountAttributes() > limit) {
        return Located(tagStart);
      }
    }
    return {};
  }

 private:
  char32_t Next() { return m_units.At(m_at++); }
  bool Is(char32_t unit, size_t ahead = 0) const { return m_at + ahead < m_count && m_units.At(m_at + ahead) == unit; }
  bool IsText(std::u32string_view text, size_t ahead) const {
    for (size_t i = 0; i < text.size(); ++i)
      if (!Is(text[i], ahead + i)) return false;
    return true;
  }
  // Ends just behind the end mark, or at the end of the text when the mark is absent, which also
  // ends Find's loop.
  void SkipPast(std::u32string_view end) {
    while (m_at < m_count && !IsText(end, 0)) ++m_at;
    m_at = m_at < m_count ? m_at + end.size() : m_count;
  }
  // The attributes of the start tag the scanner is in: one '=' outside quotes each. Ends after its '>'.
  size_t CountAttributes() {
    size_t attributes = 0;
    char32_t quote = 0;
    while (m_at < m_count) {
      const char32_t unit = Next();
      // Inside quotes just the same quote character counts, so a="x>y='1'" is one attribute and
      // its '>' does not end the tag.
      if (quote != 0) {
        if (unit == quote) quote = 0;
      } else if (unit == U'"' || unit == U'\'') {
        quote = unit;
      } else if (unit == U'=') {
        ++attributes;
      } else if (unit == U'>') {
        break;
      }
    }
    return attributes;
  }
  CrowdedElement Located(size_t tagStart) const {
    CrowdedElement element{true, 1, 1};
    for (size_t i = 0; i < tagStart; ++i) {
      if (m_units.At(i) == U'\n') {
        ++element.line;
        element.column = 1;
      } else {
        ++element.column;
      }
    }
    return element;
  }

  // Must stay declared before m_count, which is initialized from it.
  Units m_units;
  size_t m_count;
  size_t m_at = 0;
};

}  // namespace

CrowdedElement FindCrowdedElement(std::string_view bytes, size_t limit) { return Scanner(bytes).Find(limit); }

}  // namespace kpl::xml
