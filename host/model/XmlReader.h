// A small, strict XML reader for the project file: elements, attributes, character data, CDATA sections, the five
// predefined entities and character references, comments and the XML declaration, line ends and attribute values
// read as XML reads them; what is not well-formed XML fails (a "--" in a comment, "]]>" in text, a declaration
// out of its form). No DTD, no processing instructions, no namespaces processing. Each element remembers where it lies in the source, so that stored XML fragments
// (controller tags, imported data types) come back byte for byte. Malformed input fails with a reason.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::xml {

struct Node {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
  std::vector<std::unique_ptr<Node>> children;
  std::u16string text;  // character data directly inside the element
  size_t begin = 0;     // byte offsets of the whole element in the source
  size_t end = 0;

  const std::u16string* Attribute(std::u16string_view key) const;
  const Node* Child(std::u16string_view childName) const;
  std::vector<const Node*> ChildrenNamed(std::u16string_view childName) const;
};

struct ParseResult {
  std::unique_ptr<Node> root;
  std::string error;  // empty on success
  size_t errorOffset = 0;
  size_t errorLine = 0;    // the line (from 1) and column (characters, from 1) of errorOffset
  size_t errorColumn = 0;
  std::string where;  // the elements the failure stands in ("Root/Child (Name \"x\")"), empty outside the root
};

ParseResult Parse(std::string_view utf8);

// The line (from 1) of byte `offset` of `text`: a line ends at a line feed, a carriage return alone or both.
size_t LineAt(std::string_view text, size_t offset);

// The lines of offsets of one text asked for mostly in the order they stand, as a reader walking the file asks
// for them: each answer counts from the last one, so that lines for every element of a file take time in its
// length alone (LineAt counts from the start each time).
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : m_text(text) {}
  size_t LineAt(size_t offset);

 private:
  std::string_view m_text;
  size_t m_offset = 0;
  size_t m_line = 1;
};

// The bytes LineAt has looked at on this thread: a measure of the reader's work for tests.
size_t LineSteps();

// The hashes and comparisons of attribute names made on this thread to find repeated attributes: a
// measure of the reader's work for tests.
size_t AttributeNameSteps();

// A decimal number of 32 bits with an optional '-': nothing else, no blanks.
bool ToLong(std::u16string_view text, int32_t& out);

}  // namespace host::xml
