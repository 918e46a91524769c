/*
 * Turns XML text into XmlElement trees in two steps: the platform reader builds its own node tree,
 * then CopyElement walks it depth first, moving names and attributes out of it. Both steps report
 * failure through the same error string.
 */
#include "core/XmlTree.h"

#include "kpl/xml/plain.h"

namespace drivedb {
namespace {

constexpr int kMaxDepth = 16;

// Moves a plain node's element into `element`, in document order, stopping at the first fault.
bool CopyElement(kpl::xml::PlainNode& node, XmlElement& element, int depth, bool keepText, std::string& error) {
  // The root is depth 0, so 17 nested levels pass and an 18th fails; this also bounds the
  // recursion.
  if (depth > kMaxDepth) {
    error = "elements nest deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  element.name = std::move(node.name);
  element.attributes = std::move(node.attributes);
  element.line = node.line;
  for (kpl::xml::PlainNode& child : node.children) {
    if (child.kind == kpl::xml::PlainNode::Kind::kElement) {
      if (!CopyElement(child, element.children.emplace_back(), depth + 1, keepText, error)) return false;
    } else if (child.kind == kpl::xml::PlainNode::Kind::kEntityReference) {
      continue;  // a reference to a declared entity carries nothing the data reads
    } else if (keepText) {
      element.text += child.text;
    } else if (child.text.find_first_not_of(" \t\r\n") != std::string::npos) {
      // The line given is the enclosing element's, not that of the text itself.
      error = "line " + std::to_string(element.line) + ", element <" + element.name +
              "> holds text; the data is carried in attributes";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseXmlTree(std::string_view text, XmlElement& root, std::string& error, bool keepText) {
  // Drops whatever the caller's tree held. A failure in CopyElement leaves the elements copied so
  // far, so root is complete only after true.
  root = XmlElement{};
  error.clear();
  kpl::xml::PlainNode plain;
  kpl::xml::PlainParseFailure failure;
  if (!kpl::xml::ReadPlainDocument(text, plain, failure)) {
    std::string reason = failure.reason;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    error = "line " + std::to_string(failure.line) + ": " + reason;
    return false;
  }
  return CopyElement(plain, root, 0, keepText, error);
}

}  // namespace drivedb
