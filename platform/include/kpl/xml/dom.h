// The XML document object model: the document classes and the node interfaces that code calls through their
// vtables, with the smart pointers of the compiler-support wrappers (IXMLDOMDocument2Ptr, ...).
//
// All interfaces derive from IDispatch, but nobody calls them by dispatch id: their IDispatch members answer
// E_NOTIMPL. Lengths and positions are 32-bit (LONG). Texts are BSTRs; an [out] BSTR or interface belongs
// to the caller. A node belongs to the thread that created its document; a call from another thread is
// served but journaled ("xml", "thread").
#pragma once
#include "kpl/base/errors.h"
#include "kpl/com/bstr.h"
#include "kpl/com/comptr.h"
#include "kpl/com/comutil.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/unknown.h"
#include "kpl/com/variant.h"

typedef enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
} DOMNodeType;

struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMDocument2;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMCharacterData;
struct IXMLDOMText;
struct IXMLDOMParseError;

KPL_DECLARE_UUID(IXMLDOMNode, "{2933BF80-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMDocument, "{2933BF81-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMNodeList, "{2933BF82-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMNamedNodeMap, "{2933BF83-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMCharacterData, "{2933BF84-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMAttribute, "{2933BF85-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMElement, "{2933BF86-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMText, "{2933BF87-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMDocument2, "{2933BF95-7B36-11D2-B20E-00C04F983E60}");
KPL_DECLARE_UUID(IXMLDOMParseError, "{3EFAA426-272F-11D2-836F-0000F87A7782}");

// A node of any type. Structure-changing calls fail with E_INVALIDARG for an argument that is not a node of
// this object model or not a child where one is required, and with E_FAIL for a change the tree does not
// allow (a node into its own subtree, a second document element, an attribute or a document as a child).
// A node from another document is imported into this one when it is inserted (and leaves its old place).
struct IXMLDOMNode : IDispatch {
  // "#text", "#comment", "#cdata-section", "#document", the qualified name of elements and attributes, the
  // target of processing instructions.
  STDMETHOD(get_nodeName)(BSTR* name) PURE;
  // VT_BSTR for attributes, texts, comments and processing instructions; VT_NULL for the others.
  STDMETHOD(get_nodeValue)(VARIANT* value) PURE;
  // E_FAIL for nodes without a value.
  STDMETHOD(put_nodeValue)(VARIANT value) PURE;
  STDMETHOD(get_nodeType)(DOMNodeType* type) PURE;
  // S_FALSE and NULL when there is none (documents, attributes, detached nodes).
  STDMETHOD(get_parentNode)(IXMLDOMNode** parent) PURE;
  // A live list of the children.
  STDMETHOD(get_childNodes)(IXMLDOMNodeList** children) PURE;
  STDMETHOD(get_firstChild)(IXMLDOMNode** child) PURE;
  STDMETHOD(get_lastChild)(IXMLDOMNode** child) PURE;
  STDMETHOD(get_previousSibling)(IXMLDOMNode** sibling) PURE;
  STDMETHOD(get_nextSibling)(IXMLDOMNode** sibling) PURE;
  // Elements: a live map of their attributes; other nodes: S_FALSE and NULL.
  STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributes) PURE;
  // `refChild` is a child of this node (VT_UNKNOWN or VT_DISPATCH), or empty / null to append.
  STDMETHOD(insertBefore)(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(replaceChild)(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) PURE;
  STDMETHOD(removeChild)(IXMLDOMNode* child, IXMLDOMNode** outOldChild) PURE;
  STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(hasChildNodes)(VARIANT_BOOL* has) PURE;
  STDMETHOD(get_ownerDocument)(IXMLDOMDocument** document) PURE;
  // A detached copy in the same document; `deep` copies the children too (attributes are always copied).
  STDMETHOD(cloneNode)(VARIANT_BOOL deep, IXMLDOMNode** clone) PURE;
  // Elements and documents: the text of all descendant text and CDATA nodes, in document order; other nodes:
  // their value.
  STDMETHOD(get_text)(BSTR* text) PURE;
  // Elements: replaces the children with one text node (none for an empty text); other nodes: sets the value.
  STDMETHOD(put_text)(BSTR text) PURE;
  // The serialisation. Its rules are fixed (stored texts and checksums depend on them):
  //  - elements: "<" name, the namespace declarations of the element itself (xmlns="u", xmlns:p="u"), then
  //    its attributes, each in document order as ` name="value"`; "/>" when it has no children, else ">",
  //    the children and "</name>"; no line breaks or indentation are added;
  //  - attribute values escape & < > " as &amp; &lt; &gt; &quot;; text escapes & < > as &amp; &lt; &gt;;
  //    every other character is written as it is, white space included;
  //  - CDATA sections, comments and processing instructions as <![CDATA[..]]>, <!--..-->, <?target data?>;
  //  - no XML declaration; a document is its top-level nodes, each followed by "\r\n" (its document type
  //    declaration is not written);
  //  - namespaces declared only on an ancestor are not repeated on a sub-element.
  STDMETHOD(get_xml)(BSTR* xml) PURE;
  // XPath 1.0 relative to this node, with the prefixes of the document's "SelectionNamespaces". E_FAIL for an
  // expression that does not parse or does not give nodes.
  STDMETHOD(selectNodes)(BSTR xpath, IXMLDOMNodeList** nodes) PURE;
  // The first node in document order; S_FALSE and NULL when nothing matches.
  STDMETHOD(selectSingleNode)(BSTR xpath, IXMLDOMNode** node) PURE;
  // The namespace name, the prefix ("" when none) and the local name of elements and attributes.
  STDMETHOD(get_namespaceURI)(BSTR* uri) PURE;
  STDMETHOD(get_prefix)(BSTR* prefix) PURE;
  STDMETHOD(get_baseName)(BSTR* name) PURE;
};

// A list of nodes: live for childNodes, fixed at selection for selectNodes.
struct IXMLDOMNodeList : IDispatch {
  // S_FALSE and NULL outside 0 .. length-1.
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** item) PURE;
  STDMETHOD(get_length)(LONG* length) PURE;
  // The next node of the iteration, S_FALSE and NULL at its end. A node that the caller moves elsewhere after
  // it was handed out does not disturb the iteration of a live list.
  STDMETHOD(nextNode)(IXMLDOMNode** next) PURE;
  STDMETHOD(reset)() PURE;
};

// The attributes of an element, in document order (namespace declarations are not among them).
struct IXMLDOMNamedNodeMap : IDispatch {
  STDMETHOD(getNamedItem)(BSTR name, IXMLDOMNode** item) PURE;
  // Adds or replaces an attribute node; the replaced one is returned.
  STDMETHOD(setNamedItem)(IXMLDOMNode* item, IXMLDOMNode** replaced) PURE;
  STDMETHOD(removeNamedItem)(BSTR name, IXMLDOMNode** removed) PURE;
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** item) PURE;
  STDMETHOD(get_length)(LONG* length) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** next) PURE;
  STDMETHOD(reset)() PURE;
};

struct IXMLDOMParseError : IDispatch {
  // 0 when the last load succeeded.
  STDMETHOD(get_errorCode)(LONG* code) PURE;
  STDMETHOD(get_url)(BSTR* url) PURE;
  STDMETHOD(get_reason)(BSTR* reason) PURE;
  STDMETHOD(get_srcText)(BSTR* text) PURE;
  STDMETHOD(get_line)(LONG* line) PURE;
  STDMETHOD(get_linepos)(LONG* position) PURE;
  STDMETHOD(get_filepos)(LONG* position) PURE;
};

struct IXMLDOMDocument : IXMLDOMNode {
  // S_FALSE and NULL when the document has none.
  STDMETHOD(get_documentElement)(IXMLDOMElement** element) PURE;
  // Replaces the document element (or adds one).
  STDMETHOD(putref_documentElement)(IXMLDOMElement* element) PURE;
  // Detached nodes of this document. E_FAIL for a name that is not a qualified XML name.
  STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
  STDMETHOD(createTextNode)(BSTR data, IXMLDOMText** text) PURE;
  STDMETHOD(createAttribute)(BSTR name, IXMLDOMAttribute** attribute) PURE;
  // Loads a file (a Windows-form path or a "file:" URL, VT_BSTR) synchronously. S_OK and VARIANT_TRUE when
  // it parsed; S_FALSE and VARIANT_FALSE otherwise, with the document emptied and the reason in parseError.
  // Nothing outside the input is ever read: a document type declaration is parsed but nothing it names is
  // loaded, and is not part of the tree; references to its entities stay entity reference nodes (written
  // back as "&name;", adding nothing to texts). Inputs above 32 MiB and nesting deeper than 256 levels fail.
  STDMETHOD(load)(VARIANT source, VARIANT_BOOL* success) PURE;
  STDMETHOD(get_parseError)(IXMLDOMParseError** error) PURE;
  // Ignored: loads are always synchronous.
  STDMETHOD(get_async)(VARIANT_BOOL* async) PURE;
  STDMETHOD(put_async)(VARIANT_BOOL async) PURE;
  // Loads a text, as load does. An XML declaration's encoding is ignored: the text is already decoded.
  STDMETHOD(loadXML)(BSTR xml, VARIANT_BOOL* success) PURE;
  // Writes the document's xml as UTF-8 to a file (a Windows-form path, VT_BSTR).
  STDMETHOD(save)(VARIANT destination) PURE;
  // Recorded only: documents are never validated.
  STDMETHOD(get_validateOnParse)(VARIANT_BOOL* validate) PURE;
  STDMETHOD(put_validateOnParse)(VARIANT_BOOL validate) PURE;
  // FALSE (the default): text nodes of white space only are dropped at load (unless xml:space="preserve").
  STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* preserve) PURE;
  STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL preserve) PURE;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
  // "SelectionLanguage": "XPath" (the only language, and the default); "SelectionNamespaces": declarations
  // "xmlns:p='uri'" separated by white space, which bind the prefixes of later selections. E_FAIL for another
  // name or a value that does not read.
  STDMETHOD(setProperty)(BSTR name, VARIANT value) PURE;
  STDMETHOD(getProperty)(BSTR name, VARIANT* value) PURE;
};

struct IXMLDOMElement : IXMLDOMNode {
  STDMETHOD(get_tagName)(BSTR* name) PURE;
  // VT_BSTR, or S_FALSE and VT_NULL when the element has no such attribute. "xmlns" and "xmlns:p" read the
  // element's namespace declarations.
  STDMETHOD(getAttribute)(BSTR name, VARIANT* value) PURE;
  // The value is turned into text (a failed conversion is the result).
  STDMETHOD(setAttribute)(BSTR name, VARIANT value) PURE;
  // S_FALSE when there was none.
  STDMETHOD(removeAttribute)(BSTR name) PURE;
  STDMETHOD(getAttributeNode)(BSTR name, IXMLDOMAttribute** attribute) PURE;
  STDMETHOD(setAttributeNode)(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) PURE;
};

struct IXMLDOMAttribute : IXMLDOMNode {
  STDMETHOD(get_name)(BSTR* name) PURE;
  STDMETHOD(get_value)(VARIANT* value) PURE;
  STDMETHOD(put_value)(VARIANT value) PURE;
};

// Text, CDATA sections and comments.
struct IXMLDOMCharacterData : IXMLDOMNode {
  STDMETHOD(get_data)(BSTR* data) PURE;
  STDMETHOD(put_data)(BSTR data) PURE;
  STDMETHOD(get_length)(LONG* length) PURE;
};

struct IXMLDOMText : IXMLDOMCharacterData {};

inline constexpr IID IID_IXMLDOMNode = KPL_UUIDOF(IXMLDOMNode);
inline constexpr IID IID_IXMLDOMDocument = KPL_UUIDOF(IXMLDOMDocument);
inline constexpr IID IID_IXMLDOMDocument2 = KPL_UUIDOF(IXMLDOMDocument2);
inline constexpr IID IID_IXMLDOMNodeList = KPL_UUIDOF(IXMLDOMNodeList);
inline constexpr IID IID_IXMLDOMNamedNodeMap = KPL_UUIDOF(IXMLDOMNamedNodeMap);
inline constexpr IID IID_IXMLDOMElement = KPL_UUIDOF(IXMLDOMElement);
inline constexpr IID IID_IXMLDOMAttribute = KPL_UUIDOF(IXMLDOMAttribute);
inline constexpr IID IID_IXMLDOMCharacterData = KPL_UUIDOF(IXMLDOMCharacterData);
inline constexpr IID IID_IXMLDOMText = KPL_UUIDOF(IXMLDOMText);
inline constexpr IID IID_IXMLDOMParseError = KPL_UUIDOF(IXMLDOMParseError);

// The document classes, served by the system library "msxml4.dll": the version 4.0 document, and the
// version-independent document.
struct DOMDocument40;
struct DOMDocument;
KPL_DECLARE_UUID(DOMDocument40, "{88D969C0-F192-11D4-A65F-0040963251E5}");
KPL_DECLARE_UUID(DOMDocument, "{2933BF90-7B36-11D2-B20E-00C04F983E60}");
inline constexpr CLSID CLSID_DOMDocument40 = KPL_UUIDOF(DOMDocument40);
inline constexpr CLSID CLSID_DOMDocument = KPL_UUIDOF(DOMDocument);

_COM_SMARTPTR_TYPEDEF(IXMLDOMNode, KPL_UUIDOF(IXMLDOMNode));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNodeList, KPL_UUIDOF(IXMLDOMNodeList));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap, KPL_UUIDOF(IXMLDOMNamedNodeMap));
_COM_SMARTPTR_TYPEDEF(IXMLDOMParseError, KPL_UUIDOF(IXMLDOMParseError));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument, KPL_UUIDOF(IXMLDOMDocument));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument2, KPL_UUIDOF(IXMLDOMDocument2));
_COM_SMARTPTR_TYPEDEF(IXMLDOMElement, KPL_UUIDOF(IXMLDOMElement));
_COM_SMARTPTR_TYPEDEF(IXMLDOMAttribute, KPL_UUIDOF(IXMLDOMAttribute));
_COM_SMARTPTR_TYPEDEF(IXMLDOMCharacterData, KPL_UUIDOF(IXMLDOMCharacterData));
_COM_SMARTPTR_TYPEDEF(IXMLDOMText, KPL_UUIDOF(IXMLDOMText));
