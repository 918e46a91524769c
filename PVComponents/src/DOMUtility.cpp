/*
 * Creates and loads MSXML documents, reads and writes typed attributes, moves nodes and searches
 * node lists. Typed readers go through ReadAttributeText, which yields text that each one then
 * parses; the integer setters format their number and hand it to SetStringAttribute. Failed DOM
 * calls become _com_error exceptions through ThrowIfFailed, but GetStringAttribute catches them
 * and answers false, and the attribute searches built on it inherit that. Searches by attribute
 * value rest on FindElementIndexByAttribute, which moves the list's own cursor, so a caller in the
 * middle of enumerating the same list loses its place.
 */
#include "PVComponents/DOMUtility.h"

#include <clocale>
#include <string>

#include "kpl/kpllog.h"

namespace DOMUtility {
namespace {

void Log(const WCHAR* message, const WCHAR* function, int line) { KplLog(0, message, u"DOMUtility", function, line); }

// The attribute's value copied and turned into text: true and the text; false when it is absent (a null
// value) or does not become text. Raises when the DOM call fails.
bool ReadAttributeText(const IXMLDOMElementPtr& element, LPCWSTR name, _bstr_t& text) {
  _variant_t value;
  ThrowIfFailed(element->getAttribute(_bstr_t(name), &value));
  // The conversion runs in place on a copy, so the value received from the DOM keeps its own type.
  _variant_t copy(value);
  if (FAILED(VariantChangeType(&copy, &copy, 0, VT_BSTR))) return false;
  text = _bstr_t(copy.bstrVal, true);
  return true;
}

// The numeric conventions of the C library are "us" while the object lives, and what they were after.
class UsNumericLocale {
 public:
  UsNumericLocale() {
    const char* current = kpl_setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string returned here.
    m_previous = current != nullptr ? current : "C";
    kpl_setlocale(LC_NUMERIC, "us");
  }
  ~UsNumericLocale() { kpl_setlocale(LC_NUMERIC, m_previous.c_str()); }
  UsNumericLocale(const UsNumericLocale&) = delete;
  UsNumericLocale& operator=(const UsNumericLocale&) = delete;

 private:
  std::string m_previous;
};

}  // namespace

void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

void CreateDocument(IXMLDOMDocument2Ptr& document) {
  document = nullptr;
  IUnknown* unknown = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&unknown)))) {
    IXMLDOMDocument2* queried = nullptr;
    // Attach takes over the reference QueryInterface added, so it is not counted twice; the
    // reference held by unknown is released separately below.
    if (SUCCEEDED(OleRun(unknown)) && SUCCEEDED(unknown->QueryInterface(&queried))) document.Attach(queried);
    unknown->Release();
  }
  // Selections on this document read their expressions as XPath.
  ThrowIfFailed(document->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
  ThrowIfFailed(document->put_validateOnParse(VARIANT_FALSE));
  ThrowIfFailed(document->put_async(VARIANT_FALSE));
  // White space between elements is kept as text nodes, so child lists can hold more than
  // elements.
  ThrowIfFailed(document->put_preserveWhiteSpace(VARIANT_TRUE));
}

HRESULT LoadXmlText(IXMLDOMDocument2Ptr& document, LPCWSTR xml) {
  CreateDocument(document);
  VARIANT_BOOL parsed = VARIANT_FALSE;
  const HRESULT hr = document->loadXML(_bstr_t(xml), &parsed);
  // A malformed text can come back as a success code with parsed false, so both are tested and
  // either one gives E_FAIL.
  return SUCCEEDED(hr) && parsed == VARIANT_TRUE ? S_OK : E_FAIL;
}

// Unlike the numeric readers, this one turns a DOM failure into a logged false. An absent
// attribute gives false without a log entry, and value changes only on success.
bool GetStringAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, CString& value) {
  try {
    _bstr_t text;
    if (!ReadAttributeText(element, name, text)) return false;
    value = static_cast<const WCHAR*>(text);
    return true;
  } catch (const _com_error&) {
    Log(u"Failed to get string attribute.", u"DOMUtility::GetStringAttribute", __LINE__);
    return false;
  }
}

// Reads the leading decimal number of the text: "12 ms" gives 12, while "ms" is logged and gives
// false with value untouched. DOM failures are raised to the caller.
bool GetLongAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONG& value) {
  _bstr_t text;
  if (!ReadAttributeText(element, name, text)) return false;
  LONG read = 0;
  if (swscanf(static_cast<const WCHAR*>(text), u"%d", &read) != 1) {
    Log(u"Failed to parse attribute value.", u"DOMUtility::GetLongAttribute", __LINE__);
    return false;
  }
  value = read;
  return true;
}

bool GetLONGLONGAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONGLONG& value) {
  _bstr_t text;
  if (!ReadAttributeText(element, name, text)) return false;
  LONGLONG read = 0;
  if (swscanf(static_cast<const WCHAR*>(text), u"%lld", &read) != 1) {
    Log(u"Failed to parse attribute value.", u"DOMUtility::GetLONGLONGAttribute", __LINE__);
    return false;
  }
  value = read;
  return true;
}

// Parses with '.' as the decimal separator whatever locale the program has set. Text that is no
// number gives false without a log entry.
bool GetFloatAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, float& value) {
  _bstr_t text;
  if (!ReadAttributeText(element, name, text)) return false;
  float read = 0;
  int fields = 0;
  {
    // The inner block ends the locale change right after the parse, before any return.
    UsNumericLocale us;
    fields = swscanf(static_cast<const WCHAR*>(text), u"%f", &read);
  }
  if (fields != 1) return false;
  value = read;
  return true;
}

bool HasAttribute(const IXMLDOMElementPtr& element, LPCWSTR name) {
  _bstr_t text;
  return ReadAttributeText(element, name, text);
}

// Compares exactly, case included. An absent attribute, a failed read and a null wanted text all
// count as not equal, so an absent attribute does not match "".
bool AttributeEquals(const IXMLDOMElementPtr& element, LPCWSTR name, LPCWSTR wanted) {
  if (wanted == nullptr) return false;
  CString value;
  return GetStringAttribute(element, name, value) && value.View() == std::u16string_view(wanted);
}

// A null text is stored as an empty string, so the attribute exists afterwards and HasAttribute
// finds it.
void SetStringAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LPCWSTR text) {
  ThrowIfFailed(element->setAttribute(_bstr_t(name), _variant_t(text != nullptr ? text : u"")));
}

void SetLongAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONG value) {
  // The longest value, -2147483648, needs 11 characters and the terminator.
  WCHAR text[16];
  swprintf(text, 16, u"%d", value);
  SetStringAttribute(element, name, text);
}

bool SetLONGLONGAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONGLONG value) {
  // The longest value, -9223372036854775808, needs 20 characters and the terminator.
  WCHAR text[32];
  swprintf(text, 32, u"%lld", value);
  SetStringAttribute(element, name, text);
  return true;
}

// Moves the children rather than copying them: appendChild takes each out of source, which ends up
// without children, and their order is kept behind those destination already has.
void AppendChildNodes(const IXMLDOMNodePtr& destination, const IXMLDOMNodePtr& source) {
  IXMLDOMNodeListPtr children;
  ThrowIfFailed(source->get_childNodes(&children));
  // The list hands out each node before it moves, and goes on with the node that followed it.
  IXMLDOMNodePtr child;
  while (children->nextNode(&child) == S_OK && child) ThrowIfFailed(destination->appendChild(child, nullptr));
}

// Parses the text in a temporary document and moves its root element, with everything below it, to
// the end of parent's children.
void AppendXmlText(const IXMLDOMNodePtr& parent, LPCWSTR xml) {
  IXMLDOMDocument2Ptr document;
  LoadXmlText(document, xml);
  IXMLDOMElementPtr root;
  ThrowIfFailed(document->get_documentElement(&root));
  ThrowIfFailed(parent->appendChild(root, nullptr));
}

// The second expression is tried only when the first matches nothing; result stays null when
// neither does.
void SelectSingleNodeOf(IXMLDOMNodePtr& result, const IXMLDOMNodePtr& node, LPCWSTR first, LPCWSTR second) {
  result = nullptr;
  ThrowIfFailed(node->selectSingleNode(_bstr_t(first), &result));
  if (!result) ThrowIfFailed(node->selectSingleNode(_bstr_t(second), &result));
}

void SelectFirstNode(IXMLDOMNodePtr& result, const IXMLDOMNodePtr& node, LPCWSTR xpath) {
  result = nullptr;
  IXMLDOMNodeListPtr nodes;
  ThrowIfFailed(node->selectNodes(_bstr_t(xpath), &nodes));
  LONG length = 0;
  ThrowIfFailed(nodes->get_length(&length));
  if (length > 0) ThrowIfFailed(nodes->get_item(0, &result));
}

// Returns the position of the first match, so later duplicates are not seen, or -1.
LONG FindElementIndexByAttribute(const IXMLDOMNodeListPtr& list, LPCWSTR name, LPCWSTR wanted) {
  // The cursor may stand anywhere after earlier use; without the reset, index would not match the
  // position get_item expects.
  ThrowIfFailed(list->reset());
  IXMLDOMNodePtr node;
  for (LONG index = 0; list->nextNode(&node) == S_OK && node; ++index) {
    IXMLDOMElementPtr element = node;
    // A node that is no element, such as a text node, raises here if it comes before the match.
    if (!element) _com_issue_error(E_POINTER);
    if (AttributeEquals(element, name, wanted)) return index;
  }
  return -1;
}

void FindElementByAttribute(IXMLDOMElementPtr& result, const IXMLDOMNodeListPtr& list, LPCWSTR name,
                            LPCWSTR wanted) {
  result = nullptr;
  const LONG index = FindElementIndexByAttribute(list, name, wanted);
  if (index < 0) return;
  IXMLDOMNodePtr node;
  ThrowIfFailed(list->get_item(index, &node));
  // The assignment queries the node for its element interface.
  result = node;
}

// Takes the wanted value from reference, then searches the list for an element whose attribute
// name holds it. When reference lacks the attribute or reading it fails, result stays null and the
// list is not searched.
void FindElementMatching(IXMLDOMElementPtr& result, const IXMLDOMElementPtr& reference, LPCWSTR referenceName,
                         const IXMLDOMNodeListPtr& list, LPCWSTR name) {
  result = nullptr;
  CString wanted;
  if (GetStringAttribute(reference, referenceName, wanted)) FindElementByAttribute(result, list, name, wanted);
}

LONG FindElementIndexMatching(const IXMLDOMElementPtr& reference, LPCWSTR referenceName,
                              const IXMLDOMNodeListPtr& list, LPCWSTR name) {
  CString wanted;
  if (!GetStringAttribute(reference, referenceName, wanted)) return -1;
  return FindElementIndexByAttribute(list, name, wanted);
}

}  // namespace DOMUtility
