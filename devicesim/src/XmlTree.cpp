/*
 * Turns XML text or a file into a tree of XmlElement in two stages. The kpl reader first parses
 * into a PlainNode tree, then Convert moves names and attributes from it into the caller's tree,
 * depth first. Both entry points end in Finish, which words a parse failure or starts the
 * conversion; the file form adds a size check before and the path in front of the error after.
 * When conversion fails, the root is left partly filled, so a caller goes by the returned bool.
 */
#include "XmlTree.h"

#include "kpl/base/utf.h"
#include "kpl/fs/files.h"
#include "kpl/xml/plain.h"

namespace devicesim {
namespace {

std::string ParseErrorText(const std::string& reason, LONG line, LONG column) {
  std::string text = "the data is not well-formed XML";
  if (line > 0) text += " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

constexpr const char* kHoldsText = " holds text or an entity reference; data belongs in attributes";

// Moves a plain reading's element into `element`, stopping at the first element that holds anything but elements.
bool Convert(kpl::xml::PlainNode& node, XmlElement& element, std::string& error) {
  element.name = std::move(node.name);
  element.attributes = std::move(node.attributes);
  element.line = node.line;
  for (kpl::xml::PlainNode& child : node.children) {
    if (child.kind != kpl::xml::PlainNode::Kind::kElement) {
      // The name has already been moved out of node, so it is read from element. The line is the
      // parent's, where its start tag ends, not the line of the text.
      error = "line " + std::to_string(node.line) + ", <" + element.name + ">" + kHoldsText;
      return false;
    }
    if (!Convert(child, element.children.emplace_back(), error)) return false;
  }
  return true;
}

bool Finish(bool read, kpl::xml::PlainNode& plain, const kpl::xml::PlainParseFailure& failure, XmlElement& root,
            std::string& error) {
  if (!read) {
    error = ParseErrorText(failure.reason, failure.line, failure.column);
    return false;
  }
  root = XmlElement();
  return Convert(plain, root, error);
}

}  // namespace

bool ReadXmlText(std::u16string_view xml, XmlElement& root, std::string& error) {
  kpl::xml::PlainNode plain;
  kpl::xml::PlainParseFailure failure;
  const bool read = kpl::xml::ReadPlainDocument(xml, plain, failure);
  return Finish(read, plain, failure, root, error);
}

bool ReadXmlFile(std::u16string_view path, size_t maxSize, XmlElement& root, std::string& error) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  const std::u16string file(path);
  // A failed query refuses nothing here: a missing file goes on to the reader, and its failure
  // gets the path in front below. Without the high half, a file of exactly 4 GiB would count as 0
  // bytes.
  if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes) &&
      ((uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow) > maxSize) {
    error = kpl::Utf8FromUtf16(path) + ": larger than " + std::to_string(maxSize) + " bytes";
    return false;
  }
  kpl::xml::PlainNode plain;
  kpl::xml::PlainParseFailure failure;
  const bool read = kpl::xml::ReadPlainDocumentFile(path, plain, failure);
  if (!Finish(read, plain, failure, root, error)) {
    error = kpl::Utf8FromUtf16(path) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace devicesim
