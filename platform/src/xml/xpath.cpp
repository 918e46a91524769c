// Selections: XPath 1.0 evaluated by libxml2 relative to a node, with the document's namespace prefixes.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <vector>

#include "xml/objects.h"

namespace kpl::xml {
namespace {

void XpathIgnoreError(void*, xmlErrorPtr) {}

struct ContextDeleter {
  void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct ObjectDeleter {
  void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

// The nodes an expression selects, in document order; E_FAIL when it does not parse, fails, or gives
// something other than nodes.
HRESULT Select(const NodeCore& self, BSTR xpath, std::vector<xmlNodePtr>& found) {
  xmlNodePtr context = self.node();
  std::unique_ptr<xmlXPathContext, ContextDeleter> evaluation(xmlXPathNewContext(context->doc));
  if (evaluation == nullptr) return E_OUTOFMEMORY;
  evaluation->node = context;
  evaluation->error = XpathIgnoreError;  // no output on stderr: a failure is the result
  for (const auto& [prefix, uri] : self.data().selectionNamespaces)
    if (xmlXPathRegisterNs(evaluation.get(), XmlChars(prefix), XmlChars(uri)) != 0) return E_FAIL;
  const std::string expression = Utf8(xpath);
  std::unique_ptr<xmlXPathObject, ObjectDeleter> result(
      xmlXPathEvalExpression(XmlChars(expression), evaluation.get()));
  if (result == nullptr || result->type != XPATH_NODESET) return E_FAIL;
  if (result->nodesetval == nullptr) return S_OK;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    xmlNodePtr node = result->nodesetval->nodeTab[i];
    // Namespace nodes are copies made for the result, not nodes of the tree.
    if (node->type != XML_NAMESPACE_DECL && IsVisible(node)) found.push_back(node);
  }
  return S_OK;
}

}  // namespace

namespace node_ops {

HRESULT SelectNodes(const NodeCore& self, BSTR xpath, IXMLDOMNodeList** nodes) {
  if (nodes == nullptr) return E_POINTER;
  *nodes = nullptr;
  std::vector<xmlNodePtr> found;
  HRESULT hr = Select(self, xpath, found);
  if (FAILED(hr)) return hr;
  *nodes = NewFixedList(std::move(found), self.data().shared_from_this());
  return S_OK;
}

HRESULT SelectSingleNode(const NodeCore& self, BSTR xpath, IXMLDOMNode** node) {
  if (node == nullptr) return E_POINTER;
  *node = nullptr;
  std::vector<xmlNodePtr> found;
  HRESULT hr = Select(self, xpath, found);
  if (FAILED(hr)) return hr;
  return HandOut(found.empty() ? nullptr : found.front(), node);
}

}  // namespace node_ops
}  // namespace kpl::xml
