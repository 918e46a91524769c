// A plain copy of an XML document's elements and attributes, read through the platform's plain reader (no DTD, no
// external entities, no network), so that the data loader walks simple structures.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drivedb {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order, UTF-8
  std::vector<XmlElement> children;                             // elements only
  std::string text;                                             // the text content, when it was kept
  long line = 0;                                                // the line the element's start tag ends on
};

// Parses UTF-8 XML text. False with a message ("line N: reason") for text that is not well-formed XML or that
// nests deeper than the data format ever needs. Without `keepText` an element holding text is refused (the data
// files carry everything in attributes); with it the text is kept, as the port validation's texts carry it.
bool ParseXmlTree(std::string_view text, XmlElement& root, std::string& error, bool keepText = false);

}  // namespace drivedb
