// A document read once into plain values, for callers that only read it: the same parse as the document
// object's loadXML (the same limits, the same failures with the same reasons and lines), without an object,
// a BSTR or a UTF-16 copy per node.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::xml {

struct PlainNode {
  // A text node or a CDATA section is a kText; a reference to an entity the document declares (which the parse
  // keeps as a reference) is a kEntityReference named as the entity.
  enum class Kind { kElement, kText, kEntityReference };
  Kind kind = Kind::kElement;
  std::string name;                                             // an element's qualified name, an entity's name
  std::string text;                                             // a text's content
  std::vector<std::pair<std::string, std::string>> attributes;  // an element's, in document order, UTF-8
  // An element's elements, texts and entity references in document order (comments and processing
  // instructions are left out); texts of white space only are dropped as the document object drops them.
  std::vector<PlainNode> children;
  // The line (from 1) an element's start tag ends on: where a reader names an element it refuses.
  LONG line = 0;
};

struct PlainParseFailure {
  std::string reason;  // the parse error's reason, as the document object's parse error gives it
  LONG line = 0;
  LONG column = 0;     // the parse error's line position
};

// Parses UTF-8 text (invalid sequences read as U+FFFD, as loadXML reads them) into `root`, the document
// element. False with the failure when the text is not a well-formed document.
KPL_API bool ReadPlainDocument(std::string_view utf8, PlainNode& root, PlainParseFailure& failure);
// The same for UTF-16 text, read exactly as loadXML reads a string of that text.
KPL_API bool ReadPlainDocument(std::u16string_view utf16, PlainNode& root, PlainParseFailure& failure);
// The same for a file (a Windows-form path), read exactly as the document object's load reads it: its encoding
// declaration or byte order mark decides, a file that is not there or not a regular file fails with the reason
// load gives ("The system cannot locate the object specified.", line 0).
KPL_API bool ReadPlainDocumentFile(std::u16string_view windowsPath, PlainNode& root, PlainParseFailure& failure);

}  // namespace kpl::xml
