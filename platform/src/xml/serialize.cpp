// The serialiser. It writes the libxml2 tree itself (libxml2's own output functions format differently
// between versions and options) and walks without recursion, so that no depth can exhaust the stack.
#include "xml/serialize.h"

#include "xml/tree.h"

namespace kpl::xml {
namespace {

void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (inAttribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c; break;
    }
  }
}

void AppendAttribute(std::string& out, const xmlNode* attribute) {
  out += QualifiedName(attribute);
  out += "=\"";
  AppendEscaped(out, NodeText(attribute), true);
  out += '"';
}

// A CDATA section cannot hold "]]>": such a text is split over two sections.
void AppendCData(std::string& out, std::string_view text) {
  out += "<![CDATA[";
  for (size_t end = text.find("]]>"); end != std::string_view::npos; end = text.find("]]>")) {
    out += text.substr(0, end + 2);
    out += "]]><![CDATA[";
    text.remove_prefix(end + 2);
  }
  out += text;
  out += "]]>";
}

// Writes a node's start (or the whole node when it has no children); true when its children follow.
bool Open(std::string& out, const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: {
      out += '<';
      out += QualifiedName(node);
      for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
        out += " xmlns";
        if (ns->prefix != nullptr) {
          out += ':';
          out += View(ns->prefix);
        }
        out += "=\"";
        AppendEscaped(out, View(ns->href), true);
        out += '"';
      }
      for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        out += ' ';
        AppendAttribute(out, reinterpret_cast<const xmlNode*>(a));
      }
      if (VisibleFrom(node->children, true) == nullptr) {
        out += "/>";
        return false;
      }
      out += '>';
      return true;
    }
    case XML_ATTRIBUTE_NODE:
      AppendAttribute(out, node);
      return false;
    case XML_TEXT_NODE:
      AppendEscaped(out, View(node->content), false);
      return false;
    case XML_CDATA_SECTION_NODE:
      AppendCData(out, View(node->content));
      return false;
    case XML_COMMENT_NODE:
      out += "<!--";
      out += View(node->content);
      out += "-->";
      return false;
    case XML_PI_NODE:
      out += "<?";
      out += View(node->name);
      if (node->content != nullptr && node->content[0] != 0) {
        out += ' ';
        out += View(node->content);
      }
      out += "?>";
      return false;
    case XML_ENTITY_REF_NODE:
      out += '&';
      out += View(node->name);
      out += ';';
      return false;
    default:
      return false;
  }
}

void Close(std::string& out, const xmlNode* element) {
  out += "</";
  out += QualifiedName(element);
  out += '>';
}

void AppendSubtree(std::string& out, const xmlNode* root) {
  const xmlNode* node = root;
  for (;;) {
    if (Open(out, node)) {
      node = VisibleFrom(node->children, true);
      continue;
    }
    // Done with `node`: go on with its next sibling, closing the elements left on the way up.
    for (;;) {
      if (node == root) return;
      const xmlNode* next = VisibleFrom(node->next, true);
      if (next != nullptr) {
        node = next;
        break;
      }
      node = node->parent;
      Close(out, node);
    }
  }
}

}  // namespace

std::string SerializeNode(const xmlNode* node) {
  std::string out;
  if (node->type != XML_DOCUMENT_NODE) {
    AppendSubtree(out, node);
    return out;
  }
  for (const xmlNode* child = VisibleFrom(node->children, true); child != nullptr;
       child = VisibleFrom(child->next, true)) {
    AppendSubtree(out, child);
    out += "\r\n";
  }
  return out;
}

}  // namespace kpl::xml
