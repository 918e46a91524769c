// The choices of a module type's type definition field, read from its module-type file: the children of the
// "Mode" field under "KPLModuleTypes/ModuleDefinition/Selections", each with an "ID" and a "StringID"
// attribute, named by the text of that string id in one locale ("KPLModuleTypes/Strings/String" elements
// with an "ID" attribute and "Text" children with an "LCID" attribute).
//
// The files come from the installation's folder: a string id is compared as a value, never put into a query.
#pragma once
#include "kpl/afx.h"
#include "kpl/msxml.h"

namespace module_types {

// Appends one entry per choice to csChoices: the choice's text, ";", its index from 0 and ";FALSE#". True
// with nothing appended when the file has no Mode field; false for a Mode field without choices, a choice
// without one of its attributes or without a text in the locale (the entries before it stay appended) and
// for a document without the top element.
bool ReadTypeDefinitionChoices(const IXMLDOMDocumentPtr& document, int nLocale, CString& csChoices);

}  // namespace module_types
