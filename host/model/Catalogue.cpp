#include "Catalogue.h"

#include <algorithm>
#include <cstdio>

#include "kpl/base/utf.h"

namespace host {

namespace {

std::u16string U(const std::string& text) { return kpl::Utf16FromUtf8(text); }

// A drive type: one field "Configuration" whose choices are the standard config ids, one field "Safety" that
// selects the safety format. Rows: (i, 0) -> standard id i; (0, 1) -> the safety format.
ModuleType DriveType(LONG productType, LONG productCode, AddressKind address, const char* catalogNumber,
                     const char* description, bool configTag) {
  ModuleType type;
  type.productType = productType;
  type.defaultProductCode = productCode;
  type.drive = true;
  type.address = address;
  type.catalogNumber = U(catalogNumber);
  type.description = U(description);
  type.configTag = configTag;
  std::vector<LONG> ids;
  if (productType == 125) {
    for (LONG id = 100; id <= 109; ++id) ids.push_back(id);
  } else {
    for (LONG id : {1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 20}) ids.push_back(id);
  }
  TypeDefinitionField configuration{u"Configuration", u"Config", {}};
  for (LONG id : ids) configuration.choices.push_back(u"Configuration " + U(std::to_string(id)));
  type.fields.push_back(configuration);
  TypeDefinitionField safety{u"Safety", u"Safety", {u"None"}};
  if (productType != 125) safety.choices.push_back(u"Integrated safety");
  type.fields.push_back(safety);
  for (size_t i = 0; i < ids.size(); ++i) type.rows.push_back({{static_cast<LONG>(i), 0}, ids[i]});
  if (productType != 125) type.rows.push_back({{0, 1}, kSafetyConfigId});
  type.defaultConfigId = ids.front();
  type.revisions = {{1, 9}, {2, 4}, {7, 3}, {12, 2}, {13, 5}, {14, 1}};
  type.defaultMajor = 14;
  type.defaultMinor = 1;
  type.helpFile = u"\\Drives\\DriveHelp.chm";
  type.helpId = 1000 + productType;
  return type;
}

// The IP-addressed standard drive as the default simulated network holds it ("Drive1"): family 20, config 1
// (product code 20 + 256 x 1), with the revisions the drive database has for that family.
ModuleType StandardDrive20() {
  ModuleType type = DriveType(123, 20 + 256 * 1, AddressKind::Enet, "20-123-E", "Drive 123, Ethernet", false);
  type.revisions = {{1, 1}, {2, 3}, {3, 1}};
  type.defaultMajor = 3;
  type.defaultMinor = 1;
  return type;
}

ModuleType GenericType(LONG productType, AddressKind address, const char* catalogNumber, const char* description) {
  ModuleType type;
  type.productType = productType;
  type.address = address;
  type.catalogNumber = U(catalogNumber);
  type.description = U(description);
  type.fields.push_back({u"Configuration", u"Config", {u"Default"}});
  type.rows.push_back({{0}, 1});
  type.defaultConfigId = 1;
  type.revisions = {{1, 1}};
  type.defaultMajor = 1;
  type.defaultMinor = 1;
  return type;
}


struct MemberSpec {
  const char* name;
  const char* type;  // null: a bit of the previous word
  int bit;
  LONG size;
};

std::u16string Escape(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c == u'"') out += u"&quot;";
    else out += c;
  }
  return out;
}

}  // namespace

const Catalogue& Catalogue::Builtin() {
  static const Catalogue builtin = [] {
    Catalogue c;
    using A = AddressKind;
    c.m_types = {
        DriveType(110, 3 * 256, A::Node, "20-110-N", "Drive 110, node addressed", false),
        DriveType(120, 28 * 256, A::Node, "20-120-N", "Drive 120, node addressed", false),
        StandardDrive20(),
        DriveType(125, 0, A::Enet, "20-125-E", "Drive 125 with embedded controller", false),
        DriveType(127, 132 * 256, A::Enet, "20-127-E", "Drive 127, Ethernet", false),
        DriveType(128, 9 * 256, A::Enet, "20-128-E", "Drive 128, Ethernet", false),
        DriveType(129, 26 * 256, A::Node, "20-129-N", "Drive 129, node addressed", false),
        DriveType(136, 139 * 256, A::Node, "20-136-N", "Drive 136, node addressed", false),
        DriveType(140, 160 * 256 + 228, A::Node, "20-140-N", "Drive 140, built-in adapter", true),
        DriveType(142, 160 * 256 + 225, A::Enet, "20-142-E", "Drive 142, built-in Ethernet adapter", true),
        DriveType(143, 160 * 256 + 128, A::Enet, "20-143-E", "Drive 143, built-in Ethernet adapter", true),
        DriveType(152, 43 * 256, A::Enet, "20-152-E", "Drive 152, Ethernet", false),
        DriveType(113, 0, A::Enet, "20-113-E", "Drive 113", false),
        GenericType(12, A::Enet, "1756-ENBT", "Ethernet bridge"),
        GenericType(7, A::Node, "1756-DNB", "Node network bridge"),
    };
    return c;
  }();
  return builtin;
}

const ModuleType* Catalogue::Find(LONG productType) const {
  auto it = std::find_if(m_types.begin(), m_types.end(),
                         [&](const ModuleType& t) { return t.productType == productType; });
  return it != m_types.end() ? &*it : nullptr;
}

std::vector<ConnectionLayout> Catalogue::Connections(LONG productType, LONG configId) {
  std::vector<ConnectionLayout> layout = {{0, u"Standard"}};
  if (configId == kSafetyConfigId) {
    layout.push_back({1, u"Auxiliary"});
    layout.push_back({2, u"Safety"});
  } else if (productType == 125 && (configId == 102 || configId == 107)) {
    layout.push_back({1, u"Assembly 1"});
    layout.push_back({2, u"Assembly 2"});
    layout.push_back({3, u"Assembly 3"});
  }
  return layout;
}

HostDataType Catalogue::BuildDataType(LONG productType, LONG configId, LONG index, char direction) {
  static const MemberSpec input[] = {{"DriveStatus", "DINT", 0, 4},     {"Ready", nullptr, 0, 0},
                                     {"Active", nullptr, 1, 0},         {"Faulted", nullptr, 7, 0},
                                     {"OutputFrequency", "REAL", 0, 4}, {"DatalinkOutA1", "DINT", 0, 4},
                                     {"DatalinkOutA2", "DINT", 0, 4}};
  static const MemberSpec output[] = {{"DriveLogic", "DINT", 0, 4},     {"Stop", nullptr, 0, 0},
                                      {"Start", nullptr, 1, 0},         {"ClearFaults", nullptr, 3, 0},
                                      {"FreqCommand", "REAL", 0, 4},    {"DatalinkInA1", "DINT", 0, 4}};
  HostDataType type;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "QX:Drive_%ldx%ld%s:%c:0", static_cast<long>(productType),
                static_cast<long>(configId), index == 0 ? "" : ("c" + std::to_string(index)).c_str(), direction);
  type.name = U(buffer);
  std::u16string xml = u"<DataType Name=\"" + Escape(type.name) + u"\"><Members>";
  const MemberSpec* begin = direction == 'I' ? std::begin(input) : std::begin(output);
  const MemberSpec* end = direction == 'I' ? std::end(input) : std::end(output);
  const char* word = "";
  type.size = 0;
  for (const MemberSpec* m = begin; m != end; ++m) {
    if (m->type != nullptr) {
      xml += u"<Member Name=\"" + U(m->name) + u"\" DataType=\"" + U(m->type) + u"\"/>";
      word = m->name;
      type.size += m->size;
    } else {
      xml += u"<Member Name=\"" + U(m->name) + u"\" Target=\"" + U(word) + u"\" BitNumber=\"" +
             U(std::to_string(m->bit)) + u"\"/>";
    }
  }
  xml += u"</Members></DataType>";
  type.xml = xml;
  return type;
}

std::vector<BYTE> Catalogue::DefaultConfigTag() {
  std::vector<BYTE> bytes(160, 0);
  bytes[0] = 0x01;
  for (size_t i = 1; i < 12; ++i) bytes[i] = static_cast<BYTE>(i);
  return bytes;
}

std::optional<LONG> Catalogue::ConfigIdOfChoices(const ModuleType& type, const std::vector<LONG>& choices) {
  for (const TypeDefinitionRow& row : type.rows)
    if (row.choices == choices) return row.configId;
  return std::nullopt;
}

std::optional<std::vector<LONG>> Catalogue::ChoicesOfConfigId(const ModuleType& type, LONG configId) {
  for (const TypeDefinitionRow& row : type.rows)
    if (row.configId == configId) return row.choices;
  return std::nullopt;
}

}  // namespace host
