// A document built from the elements, attributes and texts a writer hands over, for a caller that holds what a
// document's text would say and would otherwise write that text only to have it parsed again.
//
// What Finish gives is the document loadXML gives for the text that writes the same calls with every character a
// parse would change escaped (in an attribute value & < " and each tab, line feed and carriage return as a
// character reference; in a text & < > and each carriage return): the same elements, attributes in the order
// given, and texts, consecutive texts as one, those of white space only dropped as a new document drops them.
// What only a parse could judge is not built: a name other than a plain one (an ASCII letter or "_", then letters,
// digits, "_", "-", "."; none beginning with "xml", so no namespace), an attribute given twice or after its
// element's content, more attributes on an element than a load takes, a character XML cannot carry, a text or
// value a load would find too long, calls that do not make one document element. Finish then gives no document,
// and the caller loads its text instead, which fails or succeeds as it would have.
#pragma once
#include <memory>
#include <string_view>

#include "kpl/base/types.h"
#include "kpl/xml/dom.h"

namespace kpl::xml {

class KPL_API DocumentBuilder {
 public:
  DocumentBuilder();
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  // An element, the child of the one open (the first is the document element), open until its Close.
  void Open(std::u16string_view name);
  // An attribute of the element just opened, before any of its content.
  void Attribute(std::u16string_view name, std::u16string_view value);
  // Text in the element open.
  void Text(std::u16string_view text);
  void Close();

  // S_OK and the document (a reference for the caller); S_FALSE and null when what was handed is not built (see
  // above). The builder is spent either way.
  HRESULT Finish(IXMLDOMDocument** document);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace kpl::xml
