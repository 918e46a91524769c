// Plain reading of a document: the document object's parse, then one walk over libxml2's tree that copies
// what a reader needs, with no node objects in between.
#include "kpl/xml/plain.h"

#include <memory>

#include "kpl/base/utf.h"
#include "xml/document.h"

namespace kpl::xml {
namespace {

// libxml2 bounds the depth of what it parses, so the recursion is bounded too.
void CopyNode(const xmlNode* node, PlainNode& plain) {
  plain.kind = PlainNode::Kind::kElement;
  plain.name = QualifiedName(node);
  plain.line = static_cast<LONG>(xmlGetLineNo(node));
  for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next)
    plain.attributes.emplace_back(QualifiedName(reinterpret_cast<const xmlNode*>(attribute)),
                                  NodeText(reinterpret_cast<const xmlNode*>(attribute)));
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      CopyNode(child, plain.children.emplace_back());
    } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      PlainNode& text = plain.children.emplace_back();
      text.kind = PlainNode::Kind::kText;
      text.text = View(child->content);
    } else if (child->type == XML_ENTITY_REF_NODE) {
      PlainNode& reference = plain.children.emplace_back();
      reference.kind = PlainNode::Kind::kEntityReference;
      reference.name = View(child->name);
    }
  }
}

// The root's copy after a parse, or the failure the parse result holds.
bool Finish(bool parsed, const DocumentData& data, PlainNode& root, PlainParseFailure& failure) {
  if (!parsed) {
    failure.reason = kpl::Utf8FromUtf16(data.parseResult.reason);
    failure.line = data.parseResult.line;
    failure.column = data.parseResult.linePosition;
    return false;
  }
  CopyNode(xmlDocGetRootElement(data.tree()), root);
  return true;
}

}  // namespace

bool ReadPlainDocument(std::u16string_view utf16, PlainNode& root, PlainParseFailure& failure) {
  root = PlainNode{};
  failure = PlainParseFailure{};
  // As loadXML: too large before it is even converted.
  const auto data = std::make_shared<DocumentData>();
  const bool parsed = TooLarge(utf16.size()) ? (FailTooLarge(*data, u""), false) : LoadTree(*data, Utf8(utf16), true, u"");
  return Finish(parsed, *data, root, failure);
}

bool ReadPlainDocumentFile(std::u16string_view windowsPath, PlainNode& root, PlainParseFailure& failure) {
  root = PlainNode{};
  failure = PlainParseFailure{};
  const auto data = std::make_shared<DocumentData>();
  const std::u16string url(windowsPath);
  return Finish(LoadFileTree(*data, url), *data, root, failure);
}

bool ReadPlainDocument(std::string_view utf8, PlainNode& root, PlainParseFailure& failure) {
  // The text loadXML would parse: a malformed sequence read as U+FFFD on the way to UTF-16 and back.
  return ReadPlainDocument(std::u16string_view(kpl::Utf16FromUtf8(utf8)), root, failure);
}

}  // namespace kpl::xml
