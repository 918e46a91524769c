// Small functions over the XML document object model: documents in one fixed configuration, loading texts,
// typed attribute values, appending and selecting nodes, finding elements by attribute.
//
// "Raises" below means the COM error is thrown to the caller as _com_error: E_POINTER for a null document,
// node, list or element, else the failing call's HRESULT. Read functions log their problems through
// KplLog (level 0, source "DOMUtility") instead of raising, where said so.
#pragma once
#include "kpl/afx.h"
#include "kpl/msxml.h"

namespace DOMUtility {

// Releases what `document` held and creates a new document (all server contexts, run, asked for
// IXMLDOMDocument2), then sets XPath selections, no validation, synchronous loading and preserved white
// space. When creation fails the pointer stays null and the first property call raises E_POINTER.
void CreateDocument(IXMLDOMDocument2Ptr& document);
// CreateDocument, then loads the text. S_OK when it parsed, E_FAIL when not (the pointer then holds the
// fresh, empty document). Raises as CreateDocument does.
HRESULT LoadXmlText(IXMLDOMDocument2Ptr& document, LPCWSTR xml);

// The attribute's value as text: true; false when the attribute is absent or its value does not become
// text; false and the log entry "Failed to get string attribute." when the DOM call fails (a null element
// included).
bool GetStringAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, CString& value);
// The number at the start of the value ("%d" / "%lld"; "12abc" is 12): true. False when the attribute is
// absent or not text; false and the log entry "Failed to parse attribute value." when the value does not
// begin with a number. Raises when the DOM call fails.
bool GetLongAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONG& value);
bool GetLONGLONGAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONGLONG& value);
// The number at the start of the value ("%f"), read with '.' as the decimal point whatever the process's
// numeric locale is (it is switched to "us" for the read and restored); true only when a number was read.
bool GetFloatAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, float& value);
// Whether the attribute is present with a value that becomes text. Raises when the DOM call fails.
bool HasAttribute(const IXMLDOMElementPtr& element, LPCWSTR name);
// Whether the attribute is present and its text equals `wanted` exactly (case-sensitive); false for a null
// `wanted`.
bool AttributeEquals(const IXMLDOMElementPtr& element, LPCWSTR name, LPCWSTR wanted);

// Sets the attribute to the text (an empty value for a null text). Raises on failure.
void SetStringAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LPCWSTR text);
// Sets the attribute to the number in decimal ("%d" / "%lld"). Raises on failure; the second answers true.
void SetLongAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONG value);
bool SetLONGLONGAttribute(const IXMLDOMElementPtr& element, LPCWSTR name, LONGLONG value);

// Appends each node of the source's child list, in order, to the destination (the nodes move, also from
// another document). Raises on failure.
void AppendChildNodes(const IXMLDOMNodePtr& destination, const IXMLDOMNodePtr& source);
// Loads the text into a new document (CreateDocument) and appends its document element to the parent.
// Raises on failure, also when the text does not parse (there is then no element to append).
void AppendXmlText(const IXMLDOMNodePtr& parent, LPCWSTR xml);

// The first node the first expression selects, else the first the second selects, else null. Raises when
// a selection fails.
void SelectSingleNodeOf(IXMLDOMNodePtr& result, const IXMLDOMNodePtr& node, LPCWSTR first, LPCWSTR second);
// Item 0 of the selection, or null when it is empty. Raises when the selection fails.
void SelectFirstNode(IXMLDOMNodePtr& result, const IXMLDOMNodePtr& node, LPCWSTR xpath);

// Resets the list and finds the first element whose attribute equals `wanted` (AttributeEquals), or null.
// A node of the list that is not an element raises E_POINTER.
void FindElementByAttribute(IXMLDOMElementPtr& result, const IXMLDOMNodeListPtr& list, LPCWSTR name,
                            LPCWSTR wanted);
// Its zero-based position in the list, or -1.
LONG FindElementIndexByAttribute(const IXMLDOMNodeListPtr& list, LPCWSTR name, LPCWSTR wanted);
// The same for the value of the reference element's attribute `referenceName` (null / -1 when the
// reference element has no such attribute).
void FindElementMatching(IXMLDOMElementPtr& result, const IXMLDOMElementPtr& reference, LPCWSTR referenceName,
                         const IXMLDOMNodeListPtr& list, LPCWSTR name);
LONG FindElementIndexMatching(const IXMLDOMElementPtr& reference, LPCWSTR referenceName,
                              const IXMLDOMNodeListPtr& list, LPCWSTR name);

// Raises `hr` when it is a failure.
void ThrowIfFailed(HRESULT hr);

}  // namespace DOMUtility
