// The text form of nodes and documents (the `xml` property). The rules are listed with get_xml in
// kpl/xml/dom.h; stored texts and checksums depend on them, so they never change.
#pragma once
#include <string>

#include "xml/libxml.h"

namespace kpl::xml {

// UTF-8 text of a node: a document is its visible top-level nodes, each followed by CR LF.
std::string SerializeNode(const xmlNode* node);

}  // namespace kpl::xml
