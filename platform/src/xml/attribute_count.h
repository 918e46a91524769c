// A linear look at a document's bytes before it is parsed: libxml2 checks an element's attributes for
// duplicates pair by pair and appends each to the end of a list, so the work for one element grows with the
// square of its attributes. Documents whose elements stay within a bound parse in time linear in their size.
#pragma once
#include <cstddef>
#include <string_view>

namespace kpl::xml {

// More attributes than any element of the documents this system reads holds, by far.
constexpr size_t kMaxAttributesPerElement = 1024;

struct CrowdedElement {
  bool found = false;
  size_t line = 0;    // 1-based line of the element's start tag
  size_t column = 0;  // 1-based position of its '<' in that line, in characters
};

// The first start tag with more than `limit` attributes. `bytes` is UTF-8 or another byte encoding, or UTF-16
// or UTF-32 told apart by a byte order mark or by how "<?" is written; comments, CDATA sections, processing
// instructions and declarations are skipped, and quoted values may hold anything.
CrowdedElement FindCrowdedElement(std::string_view bytes, size_t limit);

}  // namespace kpl::xml
