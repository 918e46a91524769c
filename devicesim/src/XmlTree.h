// A data file's XML as a plain tree of elements with their attributes and lines, read through the platform's
// plain reading (no document type, no external entities, inputs up to its size and depth limits).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devicesim {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // UTF-8, in document order
  std::vector<XmlElement> children;
  long line = 0;  // the line the element's start tag ends on
};

// Parses the text (or the file, a Windows-form path, of at most `maxSize` bytes). False with `error` when it
// does not parse, or when an element holds text (data lives in attributes). Comments and processing
// instructions are ignored.
bool ReadXmlText(std::u16string_view xml, XmlElement& root, std::string& error);
bool ReadXmlFile(std::u16string_view path, size_t maxSize, XmlElement& root, std::string& error);

}  // namespace devicesim
