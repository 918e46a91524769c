// The generator of edits of project files and the meaning they are judged by, shared by the in-process property
// (project_file_edit_tests.cpp) and the one run through drivehost (drivehost_project_edit_tests.cpp): edits the
// way a user or another tool would make them (elements and attributes moved, doubled, removed, emptied, unknown
// ones added; numbers at, past and far past their ranges; text where none belongs; white space, comments,
// references, line ends, quotes, CDATA, byte-order marks, encodings) and edits drawn from the reader's grammar
// (each element's children reordered, repeated, missing, an element of its own before, between or after them;
// each attribute's and property's value in every lexical form; markup of every kind anywhere); the meaning of a
// file as libxml2, an XML reader of its own, reads it.
#pragma once
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Objects.h"
#include "Project.h"
#include "XmlText.h"
#include "kpl/base/utf.h"

namespace host::test::edits {

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

inline Doc ParseXml(const std::string& text) {
  return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "edit.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
             &xmlFreeDoc);
}

inline std::string Str(const xmlChar* text) { return text == nullptr ? std::string() : reinterpret_cast<const char*>(text); }
inline const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

inline std::string AttributeOf(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, X(name));
  std::string text = Str(value);
  xmlFree(value);
  return text;
}

inline std::vector<xmlNode*> Elements(xmlNode* root) {
  std::vector<xmlNode*> all;
  std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
    for (xmlNode* n = node; n != nullptr; n = n->next)
      if (n->type == XML_ELEMENT_NODE) {
        all.push_back(n);
        walk(n->children);
      }
  };
  walk(root);
  return all;
}

// ---- the meaning of a project file, as an XML reader of its own reads it ----------------------------------------

// The attributes the host reads as whole numbers: their meaning is the value, whatever the leading zeros.
inline bool IsNumberAttribute(const std::string& element, const std::string& name) {
  static const char* const numbers[] = {"Inhibit", "Critical", "UnicastUnavailable", "SafetyEnabled", "Unicast",
                                        "Mode", "Enabled", "ShutdownParentOnFault", "SafetyController", "Locked",
                                        "Signed", "Import", "FormatVersion", "ProjectMajorVersion", "Locale", "NextUId", "Redundancy",
                                        "MajorRevision", "UId", "ParentUId", "VendorID", "ProductType", "ProductCode",
                                        "Major", "Minor", "KeyingID", "KeyingClass", "ConfigID", "Index", "RPI",
                                        "InputSize", "OutputSize", "Port", "Id", "Ms", "Service", "Bits", "VT"};
  if (name == "Kind") return element == "Script";
  return std::find(std::begin(numbers), std::end(numbers), name) != std::end(numbers);
}

inline std::string WithoutLeadingZeros(const std::string& value) {
  const bool negative = !value.empty() && value[0] == '-';
  std::string digits = value.substr(negative ? 1 : 0);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return value;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return (negative && digits != "0" ? "-" : "") + digits;
}

// Numbers separated by dots (an address), each without its leading zeros.
inline std::string AddressMeaning(const std::string& value) {
  if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos) return value;
  std::string out, part;
  std::istringstream parts(value);
  bool first = true;
  while (std::getline(parts, part, '.')) {
    out += (first ? "" : ".") + WithoutLeadingZeros(part);
    first = false;
  }
  if (value.back() == '.') out += '.';
  return out;
}

inline bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

struct Meaning {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<Meaning> children;

  std::string Show(int depth = 0) const {
    std::string out(static_cast<size_t>(depth) * 2, ' ');
    out += "<" + name;
    for (const auto& [key, value] : attributes) out += " " + key + "=\"" + value + "\"";
    out += ">";
    if (!text.empty()) out += " text[" + text + "]";
    out += "\n";
    for (const Meaning& child : children) out += child.Show(depth + 1);
    return out;
  }
  bool operator==(const Meaning&) const = default;
};

inline std::string TextOf(xmlNode* node) {
  std::string text;
  for (xmlNode* n = node->children; n != nullptr; n = n->next)
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) text += Str(n->content);
  return text;
}

// The names as a reader without namespaces reads them, as the host's does: "x:y" is a name, and a namespace
// declaration an attribute.
inline std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  return ns != nullptr && ns->prefix != nullptr ? Str(ns->prefix) + ":" + Str(name) : Str(name);
}
inline std::map<std::string, std::string> AttributesOf(xmlNode* node) {
  std::map<std::string, std::string> attributes;
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    attributes[QualifiedName(a->ns, a->name)] = Str(value);
    xmlFree(value);
  }
  for (xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next)
    attributes[ns->prefix != nullptr ? "xmlns:" + Str(ns->prefix) : "xmlns"] = Str(ns->href);
  return attributes;
}

// An element kept whole, as written (controller tags, data types): every attribute and text as read.
inline Meaning Whole(xmlNode* node) {
  Meaning meaning{QualifiedName(node->ns, node->name), AttributesOf(node), {}, {}};
  for (xmlNode* n = node->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) meaning.children.push_back(Whole(n));
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) meaning.children.push_back({"#text", {}, Str(n->content), {}});
  }
  return meaning;
}

// A property: its name, its value (of its type, when it has one) and the attributes kept beside them.
inline Meaning Property(xmlNode* node) {
  Meaning meaning{QualifiedName(node->ns, node->name), AttributesOf(node), TextOf(node), {}};
  if (meaning.name == "Property" && meaning.attributes.count("Name") != 0) {
    meaning.name = meaning.attributes["Name"];
    meaning.attributes.erase("Name");
  }
  auto& attributes = meaning.attributes;
  if (attributes.count("Enc") != 0 && attributes["Enc"] == "text") attributes.erase("Enc");
  if (attributes.count("Enc") != 0 && attributes["Enc"] == "utf16le-base64") {
    std::u16string decoded;
    if (xml::FromBase64Utf16(meaning.text, decoded)) {
      meaning.text = "utf16:" + kpl::Utf8FromUtf16(decoded);
      attributes.erase("Enc");
    }
  } else {
    meaning.text = "utf16:" + meaning.text;
  }
  if (attributes.count("VT") != 0) {
    const std::string vt = WithoutLeadingZeros(attributes["VT"]);
    attributes.erase("VT");
    if (vt != "8") {
      CComVariant value;
      std::u16string text;
      const std::u16string given = kpl::Utf16FromUtf8(meaning.text.substr(6));
      if (xml::PropertyValueOf(given, static_cast<VARTYPE>(std::atoi(vt.c_str())), value) && xml::PropertyValueText(value, text))
        meaning.text = "VT" + vt + ":" + kpl::Utf8FromUtf16(text);
      else
        meaning.text = "VT" + vt + "?" + meaning.text;
    }
  }
  return meaning;
}

inline Meaning MeaningOf(xmlNode* node, const std::string& moduleName = {}) {
  const std::string name = QualifiedName(node->ns, node->name);
  if (name == "Tags" || name == "DataType") return Whole(node);
  Meaning meaning{name, {}, {}, {}};
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    const std::string key = Str(a->name);
    std::string value = AttributeOf(node, key.c_str());
    if (IsNumberAttribute(name, key)) value = WithoutLeadingZeros(value);
    if (key == "Address") value = AddressMeaning(value);
    // Bytes in hexadecimal read the same in either case.
    if ((name == "Immediate" || name == "SetSignature" || name == "Signature") &&
        (key == "Path" || key == "Data" || key == "Bytes"))
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    meaning.attributes[key] = value;
  }
  auto& attributes = meaning.attributes;
  // What the host writes for what a file leaves out, and writes in its own way: the same meaning.
  attributes.erase("HostVersion");  // the version of the host that saved the file
  if (name == "Brantel5000Content" && attributes.count("Import") != 0 && attributes["Import"] == "0") attributes.erase("Import");
  const std::string module = name == "Module" ? attributes["Name"] : moduleName;
  if (name == "Module" && attributes["Kind"] == "Drive") {
    if (attributes.count("Extension") != 0 && attributes["Extension"] == "{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}") attributes.erase("Extension");
    if (attributes.count("Definition") != 0 && attributes["Definition"] == "{60BA0A4B-B8AF-11D3-9495-0060B0F8E92E}") attributes.erase("Definition");
  }
  if (name == "ConfigTag" && attributes.count("Name") != 0 && attributes["Name"] == module + ":C") attributes.erase("Name");
  const std::string text = TextOf(node);
  if (!Blank(text)) meaning.text = text;
  for (xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    meaning.children.push_back(name == "public" || name == "private" ? Property(child) : MeaningOf(child, module));
  }
  auto& children = meaning.children;
  // Lists whose order means nothing to the host, in one order.
  const auto byKey = [](const char* key) {
    return [key](const Meaning& a, const Meaning& b) {
      const auto at = [key](const Meaning& m) {
        const auto found = m.attributes.find(key);
        return std::make_pair(m.name, found == m.attributes.end() ? std::string() : found->second);
      };
      return at(a) < at(b);
    };
  };
  // Elements of kinds the host reads each by its name: their order means nothing.
  if (name == "Brantel5000Content" || name == "Controller" || name == "Module" || name == "Communications" ||
      name == "ExtendedProperties")
    std::stable_sort(children.begin(), children.end(), [](const Meaning& a, const Meaning& b) { return a.name < b.name; });
  if (name == "public" || name == "private") std::stable_sort(children.begin(), children.end(), [](const Meaning& a, const Meaning& b) { return a.name < b.name; });
  if (name == "TypeDefinition") std::stable_sort(children.begin(), children.end(), byKey("Key"));
  if (name == "DataTypes") std::stable_sort(children.begin(), children.end(), byKey("Name"));
  if (name == "ConfigScript") {
    std::stable_sort(children.begin(), children.end(), [](const Meaning& a, const Meaning& b) {
      const auto id = [](const Meaning& m) { return std::make_pair(m.name, std::atoll(m.attributes.count("Id") ? m.attributes.at("Id").c_str() : "0")); };
      return id(a) < id(b);
    });
  }
  if (name == "PendingImport") {
    std::stable_sort(children.begin(), children.end(), [](const Meaning& a, const Meaning& b) {
      const auto id = [](const Meaning& m) {
        const char* key = m.name == "ChildADC" ? "UId" : "Index";
        return std::make_pair(m.name, std::atoll(m.attributes.count(key) ? m.attributes.at(key).c_str() : "0"));
      };
      return id(a) < id(b);
    });
  }
  // Elements that hold nothing but what the host writes when they are left out.
  std::erase_if(children, [](const Meaning& m) {
    const bool empty = m.children.empty() && m.text.empty();
    if (m.name == "ADC")
      return m.attributes == std::map<std::string, std::string>{{"Mode", "0"}, {"Enabled", "0"}, {"ShutdownParentOnFault", "0"}};
    if (m.name == "CommPath") {
      const ControllerState defaults;
      return m.attributes == std::map<std::string, std::string>{{"Driver", kpl::Utf8FromUtf16(defaults.commDriver)},
                                                                {"Path", kpl::Utf8FromUtf16(defaults.commPath)}};
    }
    const bool container = m.name == "public" || m.name == "private" || m.name == "ExtendedProperties" ||
                           m.name == "ConfigScript" || m.name == "Children" || m.name == "Networks" || m.name == "DataTypes";
    return container && empty && m.attributes.empty();
  });
  return meaning;
}

// ---- the edits ---------------------------------------------------------------------------------------------------

inline constexpr const char* kEditKinds[] = {
    "move element",   "double element", "remove element",  "empty element",      "unknown element",
    "move attribute", "copy attribute", "remove attribute", "empty attribute",   "unknown attribute",
    "number",         "text where none", "property value",  "white space",       "comment",
    "reference",      "line ends",      "quotes",          "cdata",              "byte-order mark",
    "encoding",       "rename element", "swap siblings",   "long value",
    // Drawn from the grammar the reader knows: each element's children in every order and number with an element
    // of its own at every place among them, each attribute's and property's value in every lexical form, and
    // markup of every kind at every place.
    "reorder children", "own element",  "attribute form",  "property form",      "base64 property",
    "markup anywhere",
};
inline constexpr size_t kEditKindCount = std::size(kEditKinds);

class Editor {
 public:
  explicit Editor(uint64_t seed) : m_random(seed) {}

  size_t Pick(size_t count) { return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }
  template <class T>
  const T& PickOf(const std::vector<T>& items) { return items[Pick(items.size())]; }

  // An edit of `seed` (its kind in `kind`), or "" when the kind found nothing to edit.
  std::string Edit(const std::string& seed, size_t& kind) {
    kind = Pick(kEditKindCount);
    const std::string name = kEditKinds[kind];
    if (kind < 12 || name == "rename element" || name == "swap siblings" || name == "long value" || name == "property value")
      return TreeEdit(seed, name);
    if (name == "reorder children" || name == "own element" || name == "attribute form" || name == "property form" ||
        name == "base64 property")
      return GrammarEdit(seed, name);
    if (name == "markup anywhere") return MarkupAnywhere(seed);
    return TextEdit(seed, name);
  }

 private:
  std::string NumberText() {
    static const char* const numbers[] = {"0", "-0", "1", "-1", "+1", "007", "-007", "255", "256", "65535", "65536",
                                          "99", "100", "254", "1000", "750000", "750001", "999", "2147483646",
                                          "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
                                          "99999999999999999999", "00000000000000000000001", " 1", "1 ", "1.0",
                                          "0x10", "1e3", ""};
    return numbers[Pick(std::size(numbers))];
  }

  // `value` in another lexical form: hex, leading zeros, signs, blanks, exponents, fractions, empty, words, control
  // characters, digits of other scripts, past any type's range.
  std::string LexicalForm(const std::string& value) {
    const std::string forms[] = {
        "0x" + value, "0X1F", "00" + value, "0" + value, "+" + value, "-" + value, "--" + value, " " + value,
        value + " ", "\t" + value, value + "\n", value + "e0", "1e3", value + ".0", value + ".5", "2.5", ".5", "",
        " ", "true", "false", "yes", "abc", "1,000", value + "\x01", "\x7F" + value, "\xD9\xA1",
        "\xEF\xBC\x91", "\xC2\xA0" + value, value + "0000000000", "-99999999999", "2147483648", "4294967296",
        "-2147483649", "18446744073709551616", "NaN", "inf", "0b1", "&H10", "1_000", value + value};
    return forms[Pick(std::size(forms))];
  }

  // Edits drawn from the reader's grammar, made on the tree.
  std::string GrammarEdit(const std::string& seed, const std::string& kind) {
    Doc doc = ParseXml(seed);
    if (!doc) return {};
    std::vector<xmlNode*> elements = Elements(xmlDocGetRootElement(doc.get()));
    xmlNode* target = PickOf(elements);
    auto elementChildren = [](xmlNode* node) {
      std::vector<xmlNode*> children;
      for (xmlNode* n = node->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) children.push_back(n);
      return children;
    };
    auto properties = [&] {
      std::vector<xmlNode*> found;
      for (xmlNode* element : elements)
        if (element->parent != nullptr && element->parent->type == XML_ELEMENT_NODE &&
            (Str(element->parent->name) == "public" || Str(element->parent->name) == "private"))
          found.push_back(element);
      return found;
    };
    if (kind == "reorder children") {
      std::vector<xmlNode*> parents;
      for (xmlNode* element : elements)
        if (elementChildren(element).size() >= 2) parents.push_back(element);
      if (parents.empty()) return {};
      xmlNode* parent = PickOf(parents);
      std::vector<xmlNode*> children = elementChildren(parent);
      std::shuffle(children.begin(), children.end(), m_random);
      for (xmlNode* child : children) {
        xmlUnlinkNode(child);
        xmlAddChild(parent, child);
      }
    } else if (kind == "own element") {
      // Before, between or after the element's children.
      static const char* const own[] = {"<Description>x</Description>", "<Extra A=\"1\"/>", "<Extra/>",
                                        "<Member Name=\"m\" DataType=\"DINT\"/>", "<Members/>", "<Property Name=\"p\">v</Property>",
                                        "<Module/>", "<x:y xmlns:x=\"urn:x\"/>"};
      xmlNode* made = nullptr;
      const char* text = own[Pick(std::size(own))];
      if (xmlParseInNodeContext(target, text, static_cast<int>(std::strlen(text)), 0, &made) != XML_ERR_OK || made == nullptr)
        return {};
      std::vector<xmlNode*> children = elementChildren(target);
      const size_t place = Pick(children.size() + 1);
      if (place == children.size()) xmlAddChild(target, made);
      else xmlAddPrevSibling(children[place], made);
    } else if (kind == "attribute form") {
      std::vector<xmlAttr*> attributes;
      for (xmlNode* element : elements)
        for (xmlAttr* a = element->properties; a != nullptr; a = a->next) attributes.push_back(a);
      if (attributes.empty()) return {};
      xmlAttr* attribute = PickOf(attributes);
      const std::string value = AttributeOf(attribute->parent, Str(attribute->name).c_str());
      xmlSetProp(attribute->parent, attribute->name, X(LexicalForm(value)));
    } else if (kind == "property form") {
      const std::vector<xmlNode*> found = properties();
      if (found.empty()) return {};
      xmlNode* property = PickOf(found);
      const std::string value = TextOf(property);
      xmlNodeSetContent(property, nullptr);
      xmlAddChild(property, xmlNewText(X(LexicalForm(value))));
      static const char* const types[] = {"", "", "2", "3", "4", "5", "11", "16", "17", "18", "19", "20", "21", "6", "0x3", "03", "8", "-3", "65536"};
      const std::string type = types[Pick(std::size(types))];
      if (!type.empty()) xmlSetProp(property, X("VT"), X(type));
    } else if (kind == "base64 property") {
      const std::vector<xmlNode*> found = properties();
      if (found.empty()) return {};
      xmlNode* property = PickOf(found);
      static const std::u16string texts[] = {std::u16string(u"a\0b", 3), std::u16string(1, u'\0'), u"x\x01y", u"\xD800", u"a\xDC00",
                                             u"\xFFFE", u"plain", u"", std::u16string(u"7\0", 2), u"2.5", u"\r\n"};
      static const char* const malformed[] = {"QQ", "QQ=A", "====", "QQ==QQ==", "QUI=", "QQB", "Q Q==", "QQA\n="};
      const std::string text = Pick(4) == 0 ? malformed[Pick(std::size(malformed))] : xml::Base64Utf16(texts[Pick(std::size(texts))]);
      xmlNodeSetContent(property, nullptr);
      xmlAddChild(property, xmlNewText(X(text)));
      xmlSetProp(property, X("Enc"), X("utf16le-base64"));
      if (Pick(3) == 0) xmlSetProp(property, X("VT"), X(Pick(2) == 0 ? "3" : "11"));
    }
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &size, "UTF-8");
    std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
    xmlFree(out);
    return text;
  }

  // A comment (well-formed or not), a processing instruction, a declaration, a CDATA section or its end, a
  // document type at any place between markup, the prolog and the end included.
  std::string MarkupAnywhere(std::string text) {
    std::vector<size_t> places = {0};
    for (size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) places.push_back(at + 1);
    static const char* const markup[] = {"<!-- c -->", "<!-- a -- b -->", "<!-- c --->", "<!---->", "<?pi x?>",
                                         "<?xml-stylesheet href='a.css'?>", "<?xmlfoo bar?>", "<?xml version=\"1.0\"?>",
                                         "<![CDATA[x]]>", "<![CDATA[]]>", "<![CDATA[<a/>]]>", "]]>", "<!DOCTYPE x>",
                                         "\n", "<?pi?>"};
    text.insert(PickOf(places), markup[Pick(std::size(markup))]);
    return text;
  }

  std::string TreeEdit(const std::string& seed, const std::string& kind) {
    Doc doc = ParseXml(seed);
    if (!doc) return {};
    std::vector<xmlNode*> elements = Elements(xmlDocGetRootElement(doc.get()));
    if (elements.size() < 2) return {};
    xmlNode* target = elements[1 + Pick(elements.size() - 1)];
    xmlNode* other = elements[Pick(elements.size())];
    std::vector<xmlAttr*> attributes;
    for (xmlNode* element : elements)
      for (xmlAttr* a = element->properties; a != nullptr; a = a->next) attributes.push_back(a);
    xmlAttr* attribute = attributes.empty() ? nullptr : PickOf(attributes);
    const std::string attributeName = attribute != nullptr ? Str(attribute->name) : std::string();
    auto isAncestor = [](xmlNode* a, xmlNode* b) {
      for (xmlNode* n = b; n != nullptr; n = n->parent)
        if (n == a) return true;
      return false;
    };
    if (kind == "move element") {
      if (isAncestor(target, other)) return {};
      xmlUnlinkNode(target);
      xmlAddChild(other, target);
    } else if (kind == "double element") {
      xmlAddNextSibling(target, xmlCopyNode(target, 1));
    } else if (kind == "remove element") {
      xmlUnlinkNode(target);
      xmlFreeNode(target);
    } else if (kind == "empty element") {
      xmlNodeSetContent(target, nullptr);
    } else if (kind == "unknown element") {
      xmlNewChild(target, nullptr, X(Pick(2) == 0 ? "Colour" : "Module"), nullptr);
    } else if (kind == "rename element") {
      static const char* const names[] = {"Module", "Children", "Property", "Connection", "ConfigTag", "public",
                                          "Script", "Delay", "DataType", "Tags", "ADC", "Choice"};
      xmlNodeSetName(target, X(names[Pick(std::size(names))]));
    } else if (kind == "swap siblings") {
      xmlNode* next = target->next;
      while (next != nullptr && next->type != XML_ELEMENT_NODE) next = next->next;
      if (next == nullptr) return {};
      xmlUnlinkNode(next);
      xmlAddPrevSibling(target, next);
    } else if (kind == "text where none") {
      xmlAddChild(target, xmlNewText(X(Pick(2) == 0 ? "stray" : " \n\t ")));
    } else if (kind == "property value") {
      std::vector<xmlNode*> properties;
      for (xmlNode* element : elements)
        if (element->parent != nullptr && (Str(element->parent->name) == "public" || Str(element->parent->name) == "private"))
          properties.push_back(element);
      if (properties.empty()) return {};
      static const char* const values[] = {"0.30000000000000004", "1e400", "nan", "-0", "1.5", "3.4028235e38",
                                           "True", "  7 ", "a&b<c>\"", "line\nline", "", "\xC3\xA9t\xC3\xA9",
                                           "2147483648", "-1"};
      static const char* const types[] = {"", "2", "3", "4", "5", "11", "17", "0", "1", "7", "20", "8"};
      xmlNode* property = PickOf(properties);
      xmlNodeSetContent(property, nullptr);
      xmlAddChild(property, xmlNewText(X(values[Pick(std::size(values))])));
      const std::string type = types[Pick(std::size(types))];
      if (!type.empty()) xmlSetProp(property, X("VT"), X(type));
    } else if (kind == "long value") {
      if (attribute == nullptr) return {};
      xmlSetProp(attribute->parent, attribute->name, X(std::string(100 + Pick(5000), 'A' + static_cast<char>(Pick(26)))));
    } else {
      if (attribute == nullptr) return {};
      xmlNode* owner = attribute->parent;
      const std::string value = AttributeOf(owner, attributeName.c_str());
      if (kind == "move attribute" || kind == "copy attribute") {
        if (kind == "move attribute") xmlUnsetProp(owner, attribute->name);
        xmlSetProp(other, X(attributeName), X(value));
      } else if (kind == "remove attribute") {
        xmlUnsetProp(owner, attribute->name);
      } else if (kind == "empty attribute") {
        xmlSetProp(owner, X(attributeName), X(""));
      } else if (kind == "unknown attribute") {
        xmlSetProp(target, X("Colour"), X("blue"));
      } else if (kind == "number") {
        xmlSetProp(owner, X(attributeName), X(NumberText()));
      }
    }
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &size, "UTF-8");
    std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
    xmlFree(out);
    return text;
  }

  // A place between two characters of the text after its root element begins.
  size_t Place(const std::string& text, char after) {
    std::vector<size_t> places;
    const size_t root = text.find("<Brantel5000Content");
    for (size_t at = text.find(after, root == std::string::npos ? 0 : root); at != std::string::npos;
         at = text.find(after, at + 1))
      places.push_back(at + 1);
    return places.empty() ? std::string::npos : PickOf(places);
  }

  std::string TextEdit(std::string text, const std::string& kind) {
    if (kind == "white space") {
      // Between attributes, or between elements.
      const size_t at = Place(text, Pick(2) == 0 ? '"' : '>');
      if (at == std::string::npos) return {};
      static const char* const spaces[] = {" ", "\n", "\t", "\r\n", "  \n  "};
      text.insert(at, spaces[Pick(std::size(spaces))]);
    } else if (kind == "comment") {
      const size_t at = Place(text, '>');
      if (at == std::string::npos) return {};
      text.insert(at, Pick(2) == 0 ? "<!-- a comment -->" : "<!---->");
    } else if (kind == "reference") {
      // A character of an attribute value or a text written as a reference.
      std::vector<size_t> places;
      bool inValue = false;
      for (size_t i = text.find("<Brantel5000Content"); i < text.size(); ++i) {
        if (text[i] == '"') inValue = !inValue;
        else if (inValue && static_cast<unsigned char>(text[i]) < 0x80 && text[i] != '&' && text[i] != ';') places.push_back(i);
      }
      if (places.empty()) return {};
      const size_t at = PickOf(places);
      const int c = static_cast<unsigned char>(text[at]);
      static const char* const forms[] = {"&#%d;", "&#x%X;", "&#x%x;", "&#000%d;"};
      char buffer[24];
      std::snprintf(buffer, sizeof buffer, forms[Pick(std::size(forms))], c);
      text.replace(at, 1, buffer);
    } else if (kind == "line ends") {
      const std::string end = Pick(2) == 0 ? "\r\n" : "\r";
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + end.size()))
        text.replace(at, 1, end);
    } else if (kind == "quotes") {
      // An attribute value in single quotes.
      const size_t at = Place(text, '=');
      if (at == std::string::npos || at >= text.size() || text[at] != '"') return {};
      const size_t close = text.find('"', at + 1);
      if (close == std::string::npos || text.substr(at + 1, close - at - 1).find('\'') != std::string::npos) return {};
      text[at] = '\'';
      text[close] = '\'';
    } else if (kind == "cdata") {
      // A text (a property's value) written as a CDATA section.
      std::vector<std::pair<size_t, size_t>> texts;
      for (size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) {
        const size_t next = text.find('<', at);
        if (next != std::string::npos && next > at + 1 && text.substr(at + 1, next - at - 1).find('&') == std::string::npos)
          texts.emplace_back(at + 1, next);
      }
      if (texts.empty()) return {};
      const auto [from, to] = PickOf(texts);
      text.replace(from, to - from, "<![CDATA[" + text.substr(from, to - from) + "]]>");
    } else if (kind == "byte-order mark") {
      text.insert(0, "\xEF\xBB\xBF");
    } else if (kind == "encoding") {
      static const char* const declarations[] = {
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
          "<?xml version='1.0'?>", "", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
          "<?xml version=\"1.0\" standalone=\"yes\"?>"};
      const size_t end = text.find("?>");
      if (text.rfind("<?xml", 0) != 0 || end == std::string::npos) return {};
      text.replace(0, end + 2, declarations[Pick(std::size(declarations))]);
      // Latin-1 where a UTF-8 reader would read otherwise.
      if (Pick(2) == 0) text.insert(text.find("Description=\"") == std::string::npos ? 0 : text.find("Description=\"") + 13, "\xC3\xA9");
    }
    return text;
  }

  std::mt19937_64 m_random;
};

// Whether a refusal names where the file is wrong: its line and column with the elements it stands in, or its
// line with the element's path, or the module, the controller or the project with the attribute or element.
inline bool RefusalNamesItsPlace(const std::string& error) {
  static const std::regex place("^(not well-formed XML at line [0-9]+, column [0-9]+[ :]|line [0-9]+: "
                                "(Brantel5000Content|module |child module |the controller|the project|the root))");
  return std::regex_search(error, place);
}

// The same, and a stored value a drive's model refused as the project opened, named as the reader names a place
// (its line, the module by its UId, then where the value stands: its type definition's ConfigID or its property
// and store), names the line of `file` that holds that element.
inline bool RefusalNamesItsPlaceOrStoredValue(const std::string& error, const std::string& file) {
  if (!RefusalNamesItsPlace(error)) return false;
  static const std::regex stored("^line ([0-9]+): (child )?module [^\\n]* \\(UId [0-9]+\\)( of [^\\n]*)?: "
                                 "(TypeDefinition ConfigID=\"|ExtendedProperties/(public|private) ([^\\n]+?): The "
                                 "project stores )");
  std::smatch found;
  if (!std::regex_search(error, found, stored)) return true;
  // The text of that line: a line ends at a line feed, a carriage return alone or both, as the reader counts.
  const unsigned long line = std::stoul(found[1].str());
  std::string text;
  unsigned long at = 1;
  for (size_t i = 0; i < file.size() && at <= line; ++i) {
    const bool end = file[i] == '\n' || (file[i] == '\r' && (i + 1 == file.size() || file[i + 1] != '\n'));
    if (end) ++at;
    else if (at == line && file[i] != '\r') text += file[i];
  }
  if (at < line) return false;
  if (!found[6].matched) return text.find("<TypeDefinition ") != std::string::npos;
  const std::string name = found[6].str();
  // Its start tag "<NAME", whatever follows the name ("<NAME>", "<NAME/>", "<NAME VT=..."), or a Property named so.
  for (size_t start = text.find("<" + name); start != std::string::npos; start = text.find("<" + name, start + 1)) {
    const size_t after = start + 1 + name.size();
    if (after == text.size() || std::string_view(" \t/>").find(text[after]) != std::string_view::npos) return true;
  }
  return text.find("<Property Name=\"" + name + "\"") != std::string::npos;
}

}  // namespace host::test::edits
