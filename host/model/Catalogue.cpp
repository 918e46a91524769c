// The catalogue's lookups and the host's rules for connections and the data types of their tags.
#include "Catalogue.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kpl/base/utf.h"

namespace host {

namespace {

std::u16string U(const std::string& text) { return kpl::Utf16FromUtf8(text); }

// Holds bare pointers to string literals, which last as long as the program, so specs can be
// copied and returned freely. Order matters: a bit entry has no reference to its word and belongs
// to the nearest typed entry before it. Bits carry size 0 because their word already counts the
// bytes.
struct MemberSpec {
  const char* name;
  const char* type;  // null: a bit of the previous word
  int bit;
  LONG size;
};

// Works in a single pass, so the ampersand of an inserted entity is not escaped again. Apostrophes
// stay as they are, which is enough because BuildDataType delimits its attributes with double
// quotes.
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

// The first list naming the code wins. A code that no list names, even one the type does not have,
// gets the general list rather than an error; ProductCodeProblem is the check for that. The
// reference points into this object and lives no longer than it.
const RevisionList& ModuleType::RevisionsOf(LONG productCode) const {
  for (const ProductRevisionList& product : productRevisions)
    if (std::find(product.productCodes.begin(), product.productCodes.end(), productCode) != product.productCodes.end())
      return product.list;
  return revisions;
}

std::vector<LONG> ModuleType::ProductCodes() const {
  std::vector<LONG> codes{defaultProductCode};
  codes.insert(codes.end(), sharedRevisionCodes.begin(), sharedRevisionCodes.end());
  for (const ProductRevisionList& product : productRevisions)
    codes.insert(codes.end(), product.productCodes.begin(), product.productCodes.end());
  return codes;
}

// The pointer refers to an element of m_types, so it is valid only while this catalogue exists
// unchanged.
const ModuleType* Catalogue::Find(LONG productType) const {
  auto it = std::find_if(m_types.begin(), m_types.end(),
                         [&](const ModuleType& t) { return t.productType == productType; });
  return it != m_types.end() ? &*it : nullptr;
}

std::vector<ConnectionLayout> Catalogue::Connections(LONG productType, LONG configId) {
  std::vector<ConnectionLayout> layout = {{0, u"Standard"}};
  // Tested before the product type, so type 125 with the safety config id gets the auxiliary and
  // safety connections, not the assemblies.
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

// The embedded controller's types, per static-assembly layout (config ids 100 to 104, and 105 to 109 alike):
// the layout's leading members (the status or command word with its bits first), then the host's own two
// words that the plug-in's graft replaces.
std::vector<MemberSpec> EmbeddedControllerMembers(LONG configId, char direction) {
  // Rows with fewer than eight names are padded with null pointers, which the loop below skips.
  static const char* const kInputNames[5][8] = {
      {"FilteredSpdFdbk", "MotorTorqueRef", "OutputCurrent", "MCStatus", "LocalIOStatus"},
      {"FilteredSpdFdbk", "OutputCurrent", "LocalIOStatus", "PositionStatus", "PositionFdbk", "PositionActual",
       "PositionError"},
      {}, {}, {}};
  static const char* const kOutputNames[5][8] = {
      {"SpeedRef1", "TorqueRef1", "SpdTorqModeSel", "TorqueStep", "SpdRegDroop"},
      {"SpeedRef1", "PositionControl", "CoarsePositTrgt", "PtPtPositRef", "PositOffset1"},
      {}, {}, {}};
  // Folds both id ranges onto one table row: 101 and 106 both give 1. An id below 100 could give a
  // negative index, so the caller checks the range first.
  const int layout = static_cast<int>((configId - 100) % 5);
  std::vector<MemberSpec> members;
  // Ids 102 and 107 have no command word in the output direction, leaving just the two host words,
  // 8 bytes in all. Their input still starts with the status word and its bits.
  const bool noOutputWord = layout == 2 && direction != 'I';
  if (!noOutputWord) {
    if (direction == 'I') {
      members.push_back({"LogicStatus", "DINT", 0, 4});
      members.push_back({"Ready", nullptr, 0, 0});
      members.push_back({"Active", nullptr, 1, 0});
    } else {
      members.push_back({"LogicCommand", "DINT", 0, 4});
      members.push_back({"Stop", nullptr, 0, 0});
      members.push_back({"Start", nullptr, 1, 0});
    }
    for (const char* name : direction == 'I' ? kInputNames[layout] : kOutputNames[layout])
      if (name != nullptr) members.push_back({name, "DINT", 0, 4});
  }
  members.push_back({"HostWord1", "DINT", 0, 4});
  members.push_back({"HostWord2", "DINT", 0, 4});
  return members;
}

// Any direction other than 'I' is built as output. The connection index changes only the type's
// name, not its members.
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
  // Connection 0 gets no suffix: type 125, config 102, direction 'I' gives QX:Drive_125x102:I:0,
  // while connection 1 gives QX:Drive_125x102c1:I:0. The temporary suffix string lives until the
  // end of the full expression, so its c_str() is still valid during the call.
  std::snprintf(buffer, sizeof buffer, "QX:Drive_%ldx%ld%s:%c:0", static_cast<long>(productType),
                static_cast<long>(configId), index == 0 ? "" : ("c" + std::to_string(index)).c_str(), direction);
  type.name = U(buffer);
  std::u16string xml = u"<DataType Name=\"" + Escape(type.name) + u"\"><Members>";
  const MemberSpec* begin = direction == 'I' ? std::begin(input) : std::begin(output);
  const MemberSpec* end = direction == 'I' ? std::end(input) : std::end(output);
  // Declared outside the branch because begin and end may point into it until the loop below is
  // done.
  std::vector<MemberSpec> embedded;
  if (productType == 125 && configId >= 100 && configId <= 109) {
    embedded = EmbeddedControllerMembers(configId, direction);
    begin = embedded.data();
    end = embedded.data() + embedded.size();
  }
  const char* word = "";
  type.size = 0;
  // A typed member becomes the target of the bits after it and adds its size; bits add nothing.
  // The standard input type thus has four 4-byte members, 16 bytes, and the standard output three,
  // 12 bytes.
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
  // Byte 1 is also 1, the values then run up to 11 at byte 11, and the rest stay zero.
  for (size_t i = 1; i < 12; ++i) bytes[i] = static_cast<BYTE>(i);
  return bytes;
}

// The tuples must match in length and order, one index per field; if rows repeat a tuple, the
// first one gives the id.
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

std::string Catalogue::ConfigIdProblem(const ModuleType& type, LONG configId) {
  // A drive's safety card id is accepted here even without a row, so an empty result does not
  // guarantee that ChoicesOfConfigId finds choices for the id.
  if (ChoicesOfConfigId(type, configId) || (type.drive && configId == kSafetyCardConfigId)) return {};
  std::string ids;
  for (const TypeDefinitionRow& row : type.rows) ids += (ids.empty() ? "" : ", ") + std::to_string(row.configId);
  if (type.drive) ids += ", " + std::to_string(kSafetyCardConfigId);
  // The text starts with its verb so that the caller can put the offending value in front.
  return "is not a configuration id of product type " + std::to_string(type.productType) + " (it has " + ids + ")";
}

std::string Catalogue::ProductCodeProblem(const ModuleType& type, LONG productCode) {
  // Uses the same list that ProductCodes gives, so the message names the default code first.
  const std::vector<LONG> codes = type.ProductCodes();
  if (std::find(codes.begin(), codes.end(), productCode) != codes.end()) return {};
  std::string listed;
  for (LONG code : codes) listed += (listed.empty() ? "" : ", ") + std::to_string(code);
  return "is not a product code of product type " + std::to_string(type.productType) + " (it has " + listed + ")";
}

}  // namespace host
