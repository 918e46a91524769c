// What the import file properties share (import_file_edit_tests.cpp in-process, drivehost_import_file_edit_tests.cpp
// through drivehost): the project reader's grammar for the edits, the way its refusals name an element, and the
// check that an import holds each value the file's PendingImport named.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GrammarEdits.h"
#include "Catalogue.h"
#include "Objects.h"
#include "Project.h"
#include "kpl/xml/plain.h"

namespace host::test::import_edits {

using testsupport::AttributeRule;
using testsupport::ValueKind;

inline AttributeRule Integer(int64_t minimum, int64_t maximum, bool key = false) {
  return AttributeRule{ValueKind::Integer, minimum, maximum, key};
}
// The host reads a boolean as it reads a whole number ("01" is 1), of the range 0-1.
inline AttributeRule Flag() { return Integer(0, 1); }
inline AttributeRule Long(bool key = false) {
  return Integer(std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), key);
}
inline AttributeRule Text(bool key = false) { return AttributeRule{ValueKind::Text, 0, 0, key}; }

// What the project reader takes, attribute by attribute, with the ranges it holds values to. `highestChoice` is
// the highest index a choice of the drive's type definition takes.
inline testsupport::EditGrammar ImportFileGrammar(LONG highestChoice) {
  const AttributeRule identity = Integer(0, kHighestIdentityNumber), revision = Integer(0, kHighestRevision);
  const AttributeRule rpi = Integer(ConnectionObject::kRpiLow, ConnectionObject::kRpiHigh);
  const AttributeRule bytes{ValueKind::Bytes};
  return {
      {"Brantel5000Content",
       {{"FormatVersion", Integer(1, 1)}, {"ProjectMajorVersion", Integer(1, kHostMajorVersion)},
        {"HostVersion", Long()}, {"Locale", Integer(0, std::numeric_limits<LONG>::max())},
        {"NextUId", Integer(1, std::numeric_limits<LONG>::max())}, {"Import", Flag()}}},
      {"Controller",
       {{"Name", Text()}, {"ProcessorType", Text()}, {"Redundancy", Long()}, {"SafetyController", Flag()},
        {"MajorRevision", Long()}, {"Locked", Flag()}, {"Signed", Flag()}}},
      {"CommPath", {{"Driver", Text()}, {"Path", Text()}}},
      {"Network", {{"Port", Long(true)}, {"Kind", AttributeRule{ValueKind::Choice}}}},
      {"Module",
       {{"UId", Integer(1, std::numeric_limits<LONG>::max(), true)}, {"Kind", AttributeRule{ValueKind::Choice}},
        {"ParentUId", Long()}, {"Address", Text()}, {"Name", Text()}, {"Description", Text()},
        {"CatalogNumber", Text()}, {"VendorID", identity}, {"ProductType", identity}, {"ProductCode", identity},
        {"Major", revision}, {"Minor", revision}, {"KeyingID", Integer(kKeyingExactMatch, kKeyingDisabled)},
        {"KeyingClass", Long()}, {"Inhibit", Flag()}, {"Critical", Flag()}, {"Extension", Text()},
        {"Definition", Text()}, {"UnicastUnavailable", Flag()}, {"SafetyEnabled", Flag()}}},
      {"TypeDefinition", {{"ConfigID", Long()}, {"MajorRevision", revision}}},
      {"Choice", {{"Key", Text(true)}, {"Index", Integer(0, highestChoice)}}},
      // A connection of the module's Connections, and one of its PendingImport (Index and RPI alone).
      {"Connection",
       {{"Name", Text()}, {"Index", Long(true)}, {"RPI", rpi}, {"Unicast", Flag()},
        {"InputSize", Integer(0, std::numeric_limits<LONG>::max())},
        {"OutputSize", Integer(0, std::numeric_limits<LONG>::max())}, {"InputType", Text()}, {"OutputType", Text()}}},
      {"ConfigTag", {{"Name", Text()}, {"Value", bytes}}},
      {"CIPKey",
       {{"VendorID", identity}, {"ProductType", identity}, {"ProductCode", identity}, {"Major", revision},
        {"Minor", revision}, {"ProductName", Text()}}},
      {"ADC", {{"Mode", Flag()}, {"Enabled", Flag()}, {"ShutdownParentOnFault", Flag()}}},
      {"SafetyKey", {{"Values", AttributeRule{ValueKind::IntegerList}}}},
      {"Script", {{"Id", Long(true)}, {"Kind", Long()}}},
      {"Delay", {{"Ms", Integer(0, std::numeric_limits<LONG>::max())}}},
      {"Immediate", {{"Service", Integer(0, 255)}, {"Path", bytes}, {"Data", bytes}}},
      {"SetSignature", {{"Service", Integer(0, 255)}, {"Path", bytes}, {"Data", bytes}, {"Index", Long()}}},
      {"Signature", {{"Id", Long(true)}, {"Bits", Long()}, {"Bytes", bytes}}},
      {"ChildADC",
       {{"UId", Long(true)}, {"Mode", Flag()}, {"Enabled", Flag()}, {"ShutdownParentOnFault", Flag()}}},
  };
}

inline bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Whether `error` holds `word` as a word of its own, whatever its case.
inline bool HoldsWord(const std::string& error, const std::string& word) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string text = lower(error), wanted = lower(word);
  for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
    const bool before = at == 0 || !IsWordCharacter(text[at - 1]);
    const bool after = at + wanted.size() == text.size() || !IsWordCharacter(text[at + wanted.size()]);
    if (before && after) return true;
  }
  return false;
}

// How the project reader names the element a refusal is about: by its name in the element's path ("Modules
// 1/Module 2 (Name ...)/PendingImport 1/Connection 1") or beside the attribute ("PendingImport ChildADC UId=..."),
// a module as "module NAME (UId N)", the controller as "the controller", the root as "the project".
inline bool NamedByTheProjectReader(const std::string& error, const std::string& element) {
  if (HoldsWord(error, element)) return true;
  if (element == "Controller") return HoldsWord(error, "the controller");
  if (element == "Brantel5000Content") return HoldsWord(error, "the project");
  return false;
}

inline std::string BytesText(const std::vector<BYTE>& bytes) {
  std::string text;
  char pair[4];
  for (const BYTE byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += (text.empty() ? "" : " ") + std::string(pair);
  }
  return text;
}

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline const std::string* AttributeOf(const kpl::xml::PlainNode& node, const char* name) {
  for (const auto& [key, value] : node.attributes)
    if (key == name) return &value;
  return nullptr;
}

// A whole number the file names, as the project reader reads one (decimal digits with leading zeros, a minus).
inline std::optional<LONG> NumberNamed(const kpl::xml::PlainNode& node, const char* name) {
  const std::string* text = AttributeOf(node, name);
  if (text == nullptr || text->empty() || text->find_first_not_of("-0123456789") != std::string::npos)
    return std::nullopt;
  const std::optional<std::string> plain = testsupport::PlainForm(ValueKind::Integer, *text);
  if (!plain) return std::nullopt;
  return static_cast<LONG>(std::stoll(*plain));
}

// What differs between each value the file's PendingImport elements name and what the imported project holds
// ("" when each holds what the file named).
inline std::string PendingNotHeld(const kpl::xml::PlainNode& node, const Project& project) {
  std::string differs;
  for (const kpl::xml::PlainNode& child : node.children) {
    if (child.kind != kpl::xml::PlainNode::Kind::kElement) continue;
    if (child.name != "PendingImport") {
      differs += PendingNotHeld(child, project);
      continue;
    }
    const std::optional<LONG> uid = NumberNamed(node, "UId");
    const Module* module = uid ? project.FindByUId(*uid) : nullptr;
    if (module == nullptr) return "no module of the PendingImport at line " + std::to_string(child.line);
    for (const kpl::xml::PlainNode& item : child.children) {
      if (item.kind != kpl::xml::PlainNode::Kind::kElement) continue;
      const std::string at = "line " + std::to_string(item.line) + " " + item.name + ": ";
      if (item.name == "Connection") {
        const std::optional<LONG> index = NumberNamed(item, "Index"), rpi = NumberNamed(item, "RPI");
        bool held = false;
        for (const ConnectionSettings& connection : module->committed.connections)
          held = held || (index && rpi && connection.index == *index && connection.rpi == *rpi);
        if (!held) differs += at + "the connection's RPI is not the file's\n";
      } else if (item.name == "ChildADC") {
        const std::optional<LONG> childUId = NumberNamed(item, "UId");
        const Module* adcChild = childUId ? module->ChildByUId(*childUId) : nullptr;
        const std::optional<LONG> mode = NumberNamed(item, "Mode"), enabled = NumberNamed(item, "Enabled"),
                                  shutdown = NumberNamed(item, "ShutdownParentOnFault");
        if (adcChild == nullptr || !mode || !enabled || !shutdown || adcChild->committed.adc.mode != (*mode != 0) ||
            adcChild->committed.adc.enabled != (*enabled != 0) ||
            adcChild->committed.adc.shutdownParentOnFault != (*shutdown != 0))
          differs += at + "the child's ADC settings are not the file's\n";
      } else if (item.name == "ConfigTag") {
        const std::string* value = AttributeOf(item, "Value");
        if (value == nullptr || Lower(*value) != BytesText(module->committed.configTag))
          differs += at + "the configuration tag holds " + BytesText(module->committed.configTag) +
                     ", not the file's\n";
      }
    }
  }
  return differs;
}

// Whether the edits leave `name` alone: controller tags and data types are kept as written, unread, and a
// property store's elements are properties of any name (an element of its own there is a property of its own).
inline bool KeptWhole(const std::string& name) {
  return name == "Tags" || name == "DataType" || name == "public" || name == "private";
}

// An element written back as XML, as it was read.
inline std::string WrittenBack(const kpl::xml::PlainNode& node) {
  if (node.kind != kpl::xml::PlainNode::Kind::kElement) {
    std::string text;
    for (const char c : node.text) {
      switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '\r': text += "&#13;"; break;
        default: text += c;
      }
    }
    return node.kind == kpl::xml::PlainNode::Kind::kText ? text : "&" + node.name + ";";
  }
  std::string out = "<" + node.name;
  for (const auto& [key, value] : node.attributes) out += " " + key + "=\"" + testsupport::EscapedValue(value) + "\"";
  if (node.children.empty()) return out + "/>";
  out += ">";
  for (const kpl::xml::PlainNode& child : node.children) out += WrittenBack(child);
  return out + "</" + node.name + ">";
}

// The file as the edits see it: what the reader reads by its grammar as elements, each element it keeps whole as
// one piece of markup, written as it was. A script's messages are sent in their order, and the project holds the
// controller's networks, its modules and a drive's child modules in the order the file gives them (and shows them
// so): those children in another order or number mean otherwise.
inline testsupport::EditElement ReaderGrammarOf(const kpl::xml::PlainNode& node) {
  testsupport::EditElement element;
  element.name = node.name;
  element.attributes = node.attributes;
  element.ordered =
      node.name == "Script" || node.name == "Networks" || node.name == "Modules" || node.name == "Children";
  for (const kpl::xml::PlainNode& child : node.children) {
    if (child.kind != kpl::xml::PlainNode::Kind::kElement) continue;
    if (KeptWhole(child.name)) {
      testsupport::EditElement whole;
      whole.raw = WrittenBack(child);
      element.children.push_back(std::move(whole));
    } else {
      element.children.push_back(ReaderGrammarOf(child));
    }
  }
  return element;
}

// The highest choice index of the drive type's type definition fields.
inline LONG HighestChoice(LONG productType) {
  LONG highest = 0;
  for (const TypeDefinitionField& field : Catalogue::Builtin().Find(productType)->fields)
    highest = std::max(highest, static_cast<LONG>(field.choices.size()) - 1);
  return highest;
}

}  // namespace host::test::import_edits
