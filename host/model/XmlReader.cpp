#include "XmlReader.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "kpl/base/utf.h"

namespace host::xml {

const std::u16string* Node::Attribute(std::u16string_view key) const {
  for (const auto& [name, value] : attributes)
    if (name == key) return &value;
  return nullptr;
}

const Node* Node::Child(std::u16string_view childName) const {
  for (const auto& child : children)
    if (child->name == childName) return child.get();
  return nullptr;
}

std::vector<const Node*> Node::ChildrenNamed(std::u16string_view childName) const {
  std::vector<const Node*> found;
  for (const auto& child : children)
    if (child->name == childName) found.push_back(child.get());
  return found;
}

namespace {

constexpr int kMaxDepth = 64;

thread_local size_t t_attributeNameSteps = 0;

// The attribute names of one element, so that a repeat is found in constant time per attribute.
struct CountingHash {
  size_t operator()(const std::u16string& name) const {
    ++t_attributeNameSteps;
    return std::hash<std::u16string>()(name);
  }
};
struct CountingEqual {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    ++t_attributeNameSteps;
    return a == b;
  }
};
using NameSet = std::unordered_set<std::u16string, CountingHash, CountingEqual>;

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  ParseResult Run() {
    ParseResult result;
    if (StartsWith("\xEF\xBB\xBF")) m_at = 3;  // a UTF-8 byte-order mark
    CheckCharacters();
    if (!m_failed) SkipDeclaration();
    SkipMisc();
    if (!m_failed) {
      if (AtEnd() || Peek() != '<') Fail("the document has no root element");
      else result.root = Element(0);
    }
    if (!m_failed) {
      SkipMisc();
      if (!AtEnd()) Fail("content after the root element");
    }
    if (m_failed) {
      result.root.reset();
      result.error = m_error;
      result.errorOffset = m_errorAt;
      result.errorLine = LineAt(m_text, m_errorAt);
      const size_t lineStart = m_text.find_last_of("\r\n", m_errorAt == 0 ? 0 : m_errorAt - 1);
      const size_t from = lineStart == std::string_view::npos || m_errorAt == 0 ? 0 : lineStart + 1;
      // Characters, not bytes: a UTF-8 continuation byte begins none.
      result.errorColumn = 1;
      for (size_t i = from; i < m_errorAt && i < m_text.size(); ++i)
        result.errorColumn += (static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80 ? 1 : 0;
      result.where = m_where;
    }
    return result;
  }

 private:
  bool AtEnd() const { return m_at >= m_text.size(); }
  char Peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }
  bool StartsWith(std::string_view s) const { return m_text.substr(m_at, s.size()) == s; }
  void Fail(const char* why) {
    if (m_failed) return;
    m_failed = true;
    m_error = why;
    m_errorAt = m_at;
    for (const Node* open : m_open) {
      m_where += (m_where.empty() ? "" : "/") + kpl::Utf8FromUtf16(open->name);
      if (const std::u16string* attribute = open->Attribute(u"Name"))
        m_where += " (Name \"" + kpl::Utf8FromUtf16(attribute->substr(0, 60)) + "\")";
    }
  }
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) ++m_at;
  }

  // XML allows no control characters but tab, line feed and carriage return, and neither U+FFFE nor
  // U+FFFF (UTF-8 EF BF BE/BF); one pass over the bytes finds them before anything is read.
  void CheckCharacters() {
    for (size_t i = m_at; i < m_text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(m_text[i]);
      const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
      const bool nonCharacter = c == 0xEF && i + 2 < m_text.size() && m_text[i + 1] == '\xBF' &&
                                (m_text[i + 2] == '\xBE' || m_text[i + 2] == '\xBF');
      if (control || nonCharacter) {
        m_at = i;
        return Fail("a character XML does not allow");
      }
    }
  }

  // The characters a reference may name: those XML allows (no surrogate halves, no U+FFFE or U+FFFF,
  // no control characters but tab, line feed and carriage return).
  static bool IsXmlChar(unsigned long c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
  }

  // Whether the text at the reader is a processing instruction whose target is "xml" (any case): the XML
  // declaration's form, which stands at the very start of a file alone ("<?xml-stylesheet" is another target).
  bool AtXmlTarget() const {
    if (!StartsWith("<?") || m_text.size() - m_at < 5) return false;
    for (size_t i = 0; i < 3; ++i)
      if (std::tolower(static_cast<unsigned char>(Peek(2 + i))) != "xml"[i]) return false;
    return !NameChar(Peek(5), false);
  }

  // The XML declaration, read as XML 1.0 writes it: version, then optionally encoding and standalone, each once
  // and in that order, quoted, separated by white space. Anything else in it is refused rather than read past:
  // a save writes a declaration of its own, which would silently differ from what the file says.
  void SkipDeclaration() {
    if (!StartsWith("<?xml") || !AtXmlTarget() || Peek(2) != 'x' || Peek(3) != 'm' || Peek(4) != 'l') return;
    m_at += 5;
    const char* const pseudoAttributes[] = {"version", "encoding", "standalone"};
    size_t next = 0;
    while (!m_failed) {
      const bool spaced = IsSpace(Peek());
      SkipSpace();
      if (StartsWith("?>")) break;
      if (AtEnd()) return Fail("unterminated XML declaration");
      const size_t start = m_at;
      while (!AtEnd() && NameChar(Peek(), false)) ++m_at;
      const std::string_view key = m_text.substr(start, m_at - start);
      size_t which = next;
      while (which < std::size(pseudoAttributes) && key != pseudoAttributes[which]) ++which;
      if (!spaced || which == std::size(pseudoAttributes) || (next == 0 && which != 0)) {
        m_at = start;
        return Fail(next == 0 ? "the XML declaration does not begin with its version"
                              : "the XML declaration holds what is not its encoding or standalone, in that order");
      }
      next = which + 1;
      SkipSpace();
      if (Peek() != '=') return Fail("'=' expected in the XML declaration");
      ++m_at;
      SkipSpace();
      const char quote = Peek();
      const size_t close = quote == '"' || quote == '\'' ? m_text.find(quote, m_at + 1) : std::string_view::npos;
      if (close == std::string_view::npos) return Fail("the XML declaration's values are quoted");
      const std::string_view value = m_text.substr(m_at + 1, close - m_at - 1);
      if (which == 0 && value != "1.0") return Fail("the XML declaration gives a version other than 1.0, which this reader reads");
      if (which == 1) {
        // The text is read as UTF-8: a file that declares another encoding would be read otherwise than it means.
        std::string name(value);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name != "UTF-8" && name != "UTF8") return Fail("an encoding other than UTF-8 is declared, and the file is read as UTF-8");
      }
      if (which == 2 && value != "yes" && value != "no") return Fail("the XML declaration's standalone is neither yes nor no");
      m_at = close + 1;
    }
    if (next == 0 && !m_failed) return Fail("the XML declaration gives no version");
    if (!m_failed) m_at += 2;
  }

  // A comment holds no "--" and does not end in "-" ("<!-- a -- b -->", "<!-- a --->"): XML does not allow them,
  // and another reader refuses the file.
  bool SkipComment() {
    if (!StartsWith("<!--")) return false;
    const size_t close = m_text.find("--", m_at + 4);
    if (close == std::string_view::npos) {
      Fail("unterminated comment");
      return false;
    }
    if (Peek(close + 2 - m_at) != '>') {
      const bool endsInDash = Peek(close + 2 - m_at) == '-' && Peek(close + 3 - m_at) == '>';
      m_at = close;
      Fail(endsInDash ? "a comment ending in \"--->\", which XML does not allow"
                      : "\"--\" inside a comment, which XML does not allow");
      return false;
    }
    m_at = close + 3;
    return true;
  }

  void SkipMisc() {
    while (!m_failed) {
      SkipSpace();
      if (StartsWith("<!--")) {
        SkipComment();
        continue;
      }
      if (StartsWith("<!DOCTYPE")) return Fail("a document type declaration: this reader reads no DTD");
      if (AtXmlTarget()) return Fail("an XML declaration where none may stand: it is written once, at the very start of the file");
      if (StartsWith("<?")) return Fail("a processing instruction, which the host does not keep");
      if (StartsWith("<!")) return Fail("markup declarations are not accepted");
      return;
    }
  }

  static bool NameChar(char c, bool first) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80) return true;
    return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
  }

  std::u16string Name() {
    const size_t start = m_at;
    if (AtEnd() || !NameChar(Peek(), true)) {
      Fail("a name was expected");
      return {};
    }
    while (!AtEnd() && NameChar(Peek(), false)) ++m_at;
    return Decode(m_text.substr(start, m_at - start));
  }

  std::u16string Decode(std::string_view bytes) {
    std::u16string out;
    if (!kpl::Utf16FromUtf8Strict(bytes, out)) Fail("the text is not UTF-8");
    return out;
  }

  // `literal` with each line end (CR LF, or a CR alone) a line feed; for an attribute value, with each white space
  // character a blank.
  static std::u16string WithLineFeeds(const std::u16string& literal, bool attribute) {
    std::u16string out;
    out.reserve(literal.size());
    for (size_t i = 0; i < literal.size(); ++i) {
      char16_t c = literal[i];
      if (c == u'\r') {
        if (i + 1 < literal.size() && literal[i + 1] == u'\n') ++i;
        c = u'\n';
      }
      out += attribute && (c == u'\n' || c == u'\t') ? u' ' : c;
    }
    return out;
  }

  // Character data up to `stop` with references resolved, read as XML reads it: each line end (CR LF, or a CR
  // alone) a line feed, and in an attribute value each white space character written as itself a blank. What a
  // reference names is taken as it is.
  std::u16string CharData(char stop) {
    std::u16string out;
    size_t start = m_at;
    const bool attribute = stop != '<';
    auto flush = [&] { out += WithLineFeeds(Decode(m_text.substr(start, m_at - start)), attribute); };
    while (!AtEnd() && Peek() != stop && !m_failed) {
      if (Peek() == '<' && stop != '<') {
        Fail("'<' inside an attribute value");
        break;
      }
      if (!attribute && StartsWith("]]>")) {
        Fail("\"]]>\" in text, which XML allows only as the end of a CDATA section (write ]]&gt;)");
        break;
      }
      if (Peek() != '&') {
        ++m_at;
        continue;
      }
      flush();
      const size_t semicolon = m_text.find(';', m_at);
      if (semicolon == std::string_view::npos || semicolon - m_at > 12) {
        Fail("malformed reference");
        break;
      }
      const std::string_view ref = m_text.substr(m_at + 1, semicolon - m_at - 1);
      if (ref == "amp") out += u'&';
      else if (ref == "lt") out += u'<';
      else if (ref == "gt") out += u'>';
      else if (ref == "quot") out += u'"';
      else if (ref == "apos") out += u'\'';
      else if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        unsigned long value = 0;
        if (digits.empty()) Fail("malformed character reference");
        for (char c : digits) {
          int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                             : -1;
          if (d < 0) {
            Fail("malformed character reference");
            break;
          }
          value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
          if (value > 0x10FFFF) {
            Fail("character reference out of range");
            break;
          }
        }
        if (!m_failed && !IsXmlChar(value)) Fail("a character reference to a character XML does not allow");
        if (m_failed) break;
        if (value >= 0x10000) {
          value -= 0x10000;
          out += static_cast<char16_t>(0xD800 + (value >> 10));
          out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
          out += static_cast<char16_t>(value);
        }
      } else {
        Fail("unknown entity");
        break;
      }
      m_at = semicolon + 1;
      start = m_at;
    }
    if (!m_failed) flush();
    return out;
  }

  std::unique_ptr<Node> Element(int depth) {
    if (depth > kMaxDepth) {
      Fail("elements nested too deep");
      return nullptr;
    }
    auto node = std::make_unique<Node>();
    node->begin = m_at;
    ++m_at;  // '<'
    node->name = Name();
    m_open.push_back(node.get());
    struct Closed {
      std::vector<const Node*>& open;
      ~Closed() { open.pop_back(); }
    } closed{m_open};
    // The few attributes of an element are checked for a repeat one against the other; past a handful they go
    // into a set, so that a repeat is still found in constant time per attribute.
    constexpr size_t kCheckedOneByOne = 8;
    NameSet names;
    while (!m_failed) {
      const bool spaced = IsSpace(Peek());
      SkipSpace();
      if (AtEnd()) {
        Fail("unterminated start tag");
        break;
      }
      if (Peek() == '/' || Peek() == '>') break;
      if (!spaced) {
        Fail("attributes are separated by white space");
        break;
      }
      std::u16string key = Name();
      SkipSpace();
      if (Peek() != '=') {
        Fail("'=' expected after an attribute name");
        break;
      }
      ++m_at;
      SkipSpace();
      const char quote = Peek();
      if (quote != '"' && quote != '\'') {
        Fail("attribute values are quoted");
        break;
      }
      ++m_at;
      std::u16string value = CharData(quote);
      if (m_failed) break;
      if (AtEnd()) {
        Fail("unterminated attribute value");
        break;
      }
      ++m_at;
      bool repeated = false;
      if (node->attributes.size() < kCheckedOneByOne) {
        for (const auto& attribute : node->attributes) repeated = repeated || CountingEqual()(attribute.first, key);
      } else {
        if (names.empty())
          for (const auto& attribute : node->attributes) names.insert(attribute.first);
        repeated = !names.insert(key).second;
      }
      if (repeated) {
        Fail("repeated attribute");
        break;
      }
      node->attributes.emplace_back(std::move(key), std::move(value));
    }
    if (m_failed) return nullptr;
    if (Peek() == '/') {
      if (Peek(1) != '>') {
        Fail("'/>' expected");
        return nullptr;
      }
      m_at += 2;
      node->end = m_at;
      return node;
    }
    ++m_at;  // '>'
    while (!m_failed) {
      if (AtEnd()) {
        Fail("unterminated element");
        break;
      }
      if (StartsWith("</")) {
        m_at += 2;
        const std::u16string closing = Name();
        SkipSpace();
        if (m_failed) break;
        if (closing != node->name) {
          Fail("mismatched end tag");
          break;
        }
        if (Peek() != '>') {
          Fail("'>' expected");
          break;
        }
        ++m_at;
        node->end = m_at;
        return node;
      }
      if (StartsWith("<!--")) {
        SkipComment();
        continue;
      }
      if (StartsWith("<![CDATA[")) {
        // A CDATA section is text written as it stands.
        const size_t close = m_text.find("]]>", m_at + 9);
        if (close == std::string_view::npos) {
          Fail("unterminated CDATA section");
          break;
        }
        node->text += WithLineFeeds(Decode(m_text.substr(m_at + 9, close - m_at - 9)), false);
        m_at = close + 3;
        continue;
      }
      if (StartsWith("<?")) {
        Fail("a processing instruction, which the host does not keep");
        break;
      }
      if (StartsWith("<!")) {
        Fail("markup declarations are not accepted");
        break;
      }
      if (Peek() == '<') {
        auto child = Element(depth + 1);
        if (child != nullptr) node->children.push_back(std::move(child));
        continue;
      }
      node->text += CharData('<');
    }
    return nullptr;
  }

  std::string_view m_text;
  size_t m_at = 0;
  bool m_failed = false;
  std::string m_error;
  size_t m_errorAt = 0;
  std::vector<const Node*> m_open;  // the elements being read, outermost first
  std::string m_where;              // where the failure stands: those elements' names
};

}  // namespace

ParseResult Parse(std::string_view utf8) { return Reader(utf8).Run(); }

size_t AttributeNameSteps() { return t_attributeNameSteps; }

namespace {
thread_local size_t t_lineSteps = 0;
}  // namespace

size_t LineSteps() { return t_lineSteps; }

namespace {
// The line ends in bytes [from, to) of `text`: a line feed, or a carriage return not followed by one.
size_t LineEndsBetween(std::string_view text, size_t from, size_t to) {
  size_t ends = 0;
  for (size_t i = from; i < to; ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++ends;
  return ends;
}
}  // namespace

size_t LineAt(std::string_view text, size_t offset) {
  const size_t end = std::min(offset, text.size());
  t_lineSteps += end;
  return 1 + LineEndsBetween(text, 0, end);
}

size_t LineCounter::LineAt(size_t offset) {
  const size_t target = std::min(offset, m_text.size());
  if (target >= m_offset)
    m_line += LineEndsBetween(m_text, m_offset, target);
  else
    m_line -= LineEndsBetween(m_text, target, m_offset);
  m_offset = target;
  return m_line;
}

bool ToLong(std::u16string_view text, int32_t& out) {
  if (text.empty() || text.size() > 11) return false;
  size_t at = 0;
  const bool negative = text[0] == u'-';
  if (negative) at = 1;
  if (at == text.size()) return false;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    value = value * 10 + (text[at] - u'0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace host::xml
