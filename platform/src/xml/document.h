// The document object: the node object of a document's tree, with loading, saving, the factory methods of
// new nodes and the document properties.
#pragma once
#include <memory>

#include "xml/objects.h"

namespace kpl::xml {

class DocumentObject : public NodeObject<IXMLDOMDocument2> {
 public:
  explicit DocumentObject(std::shared_ptr<DocumentData> data);
  ~DocumentObject() override;

  void* FindInterface(REFIID iid) override;

  STDMETHODIMP get_documentElement(IXMLDOMElement** element) override;
  STDMETHODIMP putref_documentElement(IXMLDOMElement* element) override;
  STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** element) override;
  STDMETHODIMP createTextNode(BSTR data, IXMLDOMText** text) override;
  STDMETHODIMP createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
  STDMETHODIMP load(VARIANT source, VARIANT_BOOL* success) override;
  STDMETHODIMP get_parseError(IXMLDOMParseError** error) override;
  STDMETHODIMP get_async(VARIANT_BOOL* async) override;
  STDMETHODIMP put_async(VARIANT_BOOL async) override;
  STDMETHODIMP loadXML(BSTR xml, VARIANT_BOOL* success) override;
  STDMETHODIMP save(VARIANT destination) override;
  STDMETHODIMP get_validateOnParse(VARIANT_BOOL* validate) override;
  STDMETHODIMP put_validateOnParse(VARIANT_BOOL validate) override;
  STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
  STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL preserve) override;
  STDMETHODIMP setProperty(BSTR name, VARIANT value) override;
  STDMETHODIMP getProperty(BSTR name, VARIANT* value) override;
};

// The document object of `data` (the living one, or a new one), with a reference for the caller.
IXMLDOMNode* WrapDocument(DocumentData& data);
// A new empty document, as the document classes create it.
HRESULT CreateDocument(REFIID iid, void** object);

// Parses `bytes` into the document: `decodedText` for text the caller already decoded (loadXML: UTF-8,
// any encoding declaration ignored), else raw file bytes (their declaration or byte order mark decides).
// Success replaces the tree; failure leaves an empty one and the reason in the parse result.
bool LoadTree(DocumentData& data, const std::string& bytes, bool decodedText, const std::u16string& url);
// Reads the file `url` names (a path or a "file:" URL) and parses its bytes as LoadTree does; a file that is not
// there or not a regular file fails the load with the not-found reason and the Win32 error's code.
bool LoadFileTree(DocumentData& data, const std::u16string& url);
// Whether a text of that many characters (each at least one byte) is too large to load; the failure.
bool TooLarge(size_t characters);
void FailTooLarge(DocumentData& data, const std::u16string& url);
// Fails a load without parsing: empty tree, the given reason.
void FailLoad(DocumentData& data, LONG code, const std::u16string& reason, const std::u16string& url);

// Reads "xmlns:p='uri'" declarations separated by white space; false for anything else.
bool ParseSelectionNamespaces(std::u16string_view text, std::vector<std::pair<std::string, std::string>>& out);

}  // namespace kpl::xml
