// Reading the project file: every value is checked, for its form and for what it means in the project (names
// and addresses taken once, parents that exist, values in the host's ranges); the first problem ends the load
// with a reason that names the module, the attribute and the value, as the file has them.
#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "Objects.h"
#include "ProjectFile.h"
#include "XmlReader.h"
#include "XmlText.h"
#include "kpl/text/guid.h"

namespace host {

namespace {

constexpr LONG kAnyLong = std::numeric_limits<LONG>::min();
constexpr LONG kAllLongs = std::numeric_limits<LONG>::max();

// A value as a refusal shows it: a long one cut short.
std::string Shown(const std::u16string& value) {
  constexpr size_t kLongest = 60;
  return value.size() <= kLongest ? Utf8(value) : Utf8(value.substr(0, kLongest)) + "...";
}

// What the project file may hold, element by element: its attributes, its child elements and which of those
// may stand more than once (the others the host keeps once). An element whose content is kept as written (tags,
// data types: each kept whole) has its content unchecked, and so have the properties of a property store. The file is checked against it before
// anything is loaded: what this host does not know, or a second element where it keeps one, would be dropped by
// the next save, so it is refused instead, naming the first.
struct ElementVocabulary {
  std::u16string_view name;
  std::initializer_list<std::u16string_view> attributes;
  std::initializer_list<std::u16string_view> children;
  std::initializer_list<std::u16string_view> repeated = {};
  bool keptWhole = false;
  bool properties = false;  // its elements are properties, any names, read by LoadProperties
};

const ElementVocabulary* VocabularyOf(std::u16string_view name, std::u16string_view parent) {
  static const ElementVocabulary vocabulary[] = {
      {u"Brantel5000Content", {u"FormatVersion", u"ProjectMajorVersion", u"HostVersion", u"Locale", u"NextUId", u"Import"},
       {u"Controller"}},
      {u"Controller", {u"Name", u"ProcessorType", u"Redundancy", u"SafetyController", u"MajorRevision", u"Locked",
                       u"Signed"},
       {u"CommPath", u"Networks", u"Tags", u"DataTypes", u"Modules"}},
      {u"CommPath", {u"Driver", u"Path"}, {}},
      {u"Networks", {}, {u"Network"}, {u"Network"}},
      {u"Network", {u"Port", u"Kind"}, {}},
      {u"DataTypes", {}, {u"DataType"}, {u"DataType"}},
      {u"Modules", {}, {u"Module"}, {u"Module"}},
      {u"Children", {}, {u"Module"}, {u"Module"}},
      {u"Module", {u"UId", u"Kind", u"ParentUId", u"Address", u"Name", u"Description", u"CatalogNumber", u"VendorID",
                   u"ProductType", u"ProductCode", u"Major", u"Minor", u"KeyingID", u"KeyingClass", u"Inhibit",
                   u"Critical", u"Extension", u"Definition", u"UnicastUnavailable", u"SafetyEnabled"},
       {u"TypeDefinition", u"Communications", u"ADC", u"SafetyKey", u"ExtendedProperties", u"ConfigScript",
        u"Children", u"PendingImport"}},
      {u"TypeDefinition", {u"ConfigID", u"MajorRevision"}, {u"Choice"}, {u"Choice"}},
      {u"Choice", {u"Key", u"Index"}, {}},
      {u"Communications", {}, {u"Connections", u"ConfigTag"}},
      {u"Connections", {}, {u"Connection"}, {u"Connection"}},
      {u"CIPKey", {u"VendorID", u"ProductType", u"ProductCode", u"Major", u"Minor", u"ProductName"}, {}},
      {u"ADC", {u"Mode", u"Enabled", u"ShutdownParentOnFault"}, {}},
      {u"SafetyKey", {u"Values"}, {}},
      {u"ExtendedProperties", {}, {u"public", u"private"}},
      {u"ConfigScript", {}, {u"Script", u"Signature"}, {u"Script", u"Signature"}},
      {u"Script", {u"Id", u"Kind"}, {u"Delay", u"Immediate", u"SetSignature"}, {u"Delay", u"Immediate", u"SetSignature"}},
      {u"Delay", {u"Ms"}, {}},
      {u"Immediate", {u"Service", u"Path", u"Data"}, {}},
      {u"SetSignature", {u"Service", u"Path", u"Data", u"Index"}, {}},
      {u"Signature", {u"Id", u"Bits", u"Bytes"}, {}},
      {u"PendingImport", {}, {u"Connection", u"ChildADC", u"ConfigTag"}, {u"Connection", u"ChildADC"}},
      {u"ChildADC", {u"UId", u"Mode", u"Enabled", u"ShutdownParentOnFault"}, {}},
      {u"Tags", {}, {}, {}, true},
      {u"DataType", {}, {}, {}, true},
      {u"public", {}, {}, {}, false, true},
      {u"private", {}, {}, {}, false, true},
  };
  // Elements of one name that mean other things by where they stand.
  static const ElementVocabulary connection = {
      u"Connection", {u"Name", u"Index", u"RPI", u"Unicast", u"InputSize", u"OutputSize", u"InputType", u"OutputType"}, {}};
  static const ElementVocabulary pendingConnection = {u"Connection", {u"Index", u"RPI"}, {}};
  // A drive's child module: its key in place of a type definition and connections, nothing of its own below it.
  static const ElementVocabulary childModule = {
      u"Module",
      {u"UId", u"Kind", u"ParentUId", u"Address", u"Name", u"Description", u"CatalogNumber", u"VendorID", u"ProductType",
       u"ProductCode", u"Major", u"Minor", u"KeyingID", u"KeyingClass", u"Inhibit", u"Critical", u"UnicastUnavailable",
       u"SafetyEnabled"},
      {u"CIPKey", u"ADC", u"SafetyKey", u"ExtendedProperties", u"ConfigScript"}};
  static const ElementVocabulary configTag = {u"ConfigTag", {u"Name", u"Value"}, {}};
  static const ElementVocabulary pendingConfigTag = {u"ConfigTag", {u"Value"}, {}};
  if (name == u"Module" && parent == u"Children") return &childModule;
  if (name == u"Connection") return parent == u"PendingImport" ? &pendingConnection : &connection;
  if (name == u"ConfigTag") return parent == u"PendingImport" ? &pendingConfigTag : &configTag;
  for (const ElementVocabulary& element : vocabulary)
    if (element.name == name) return &element;
  return nullptr;
}

// The text directly inside `node` beyond white space between its elements (cut short), or "".
std::string HeldText(const xml::Node& node) {
  const bool blank = std::all_of(node.text.begin(), node.text.end(),
                                 [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
  return blank ? std::string() : Shown(node.text);
}

// "line N: ", the line where `node` begins in `source`, before a refusal that names the element's path.
std::string LineOf(std::string_view source, const xml::Node& node) {
  return "line " + Num(static_cast<long>(xml::LineAt(source, node.begin))) + ": ";
}

// The place of the `number`th `child` inside the element at `where`: "Modules/Module 2 (Name \"Drive1\")".
std::string PlaceOf(const std::string& where, const xml::Node& child, int number) {
  const std::u16string* childName = child.Attribute(u"Name");
  return where + "/" + Utf8(child.name) + " " + Num(number) +
         (childName != nullptr ? " (Name \"" + Shown(*childName) + "\")" : "");
}

// Why a data type cannot be opened, or "": the host and the drive's libraries read a data type as its Members
// (at most one) holding Member elements alone. An element of another name beside or inside them, or text, would
// be read as a member, or not at all, and the data type rebuilt from what was misread at the next save.
std::string DataTypeFormProblem(const xml::Node& type, const std::string& where, std::string_view source) {
  static const std::string why =
      ": a data type holds one Members element of Member elements alone, and the drive's libraries would misread "
      "it and rebuild the data type at the next save; nothing was opened (remove it)";
  std::map<std::u16string, int> seen;
  for (const auto& child : type.children) {
    const int number = ++seen[child->name];
    const std::string place = PlaceOf(where, *child, number);
    if (child->name != u"Members") return LineOf(source, *child) + place + ": unknown element " + Utf8(child->name) + why;
    if (number > 1) return LineOf(source, *child) + place + ": Members is given twice in DataType" + why;
    std::map<std::u16string, int> members;
    for (const auto& member : child->children) {
      const std::string at = PlaceOf(place, *member, ++members[member->name]);
      if (member->name != u"Member") return LineOf(source, *member) + at + ": unknown element " + Utf8(member->name) + why;
      if (!member->children.empty())
        return LineOf(source, *member->children.front()) + PlaceOf(at, *member->children.front(), 1) +
               ": unknown element " + Utf8(member->children.front()->name) + why;
      if (const std::string text = HeldText(*member); !text.empty())
        return LineOf(source, *member) + at + ": text \"" + text + "\" inside Member" + why;
    }
    if (const std::string text = HeldText(*child); !text.empty())
      return LineOf(source, *child) + place + ": text \"" + text + "\" inside Members" + why;
  }
  if (const std::string text = HeldText(type); !text.empty())
    return LineOf(source, type) + where + ": text \"" + text + "\" inside DataType" + why;
  return {};
}

// Why the file cannot be opened for the first attribute or element of `node` and below that the project file
// does not hold, or a second element where the host keeps one, said with its line and where it stands
// ("line 7: Brantel5000Content/.../Modules 1/Module 2 (Name \"Drive1\"): unknown attribute Colour: ..."), or "".
std::string NotInVocabulary(const xml::Node& node, const ElementVocabulary& element, const std::string& where,
                            std::string_view source) {
  static const std::string unknownWhy =
      ": this host does not know it, and a save would drop it; nothing was opened (remove it, or open the file with "
      "the host that wrote it)";
  if (element.name == u"DataType") return DataTypeFormProblem(node, where, source);
  if (element.keptWhole) return {};
  // Made only for a refusal: the line is counted from the start of the file, which done for every element
  // made an open's time grow with the square of the file.
  const auto at = [&] { return LineOf(source, node) + where; };
  if (element.properties) {
    if (node.attributes.empty()) return {};
    return at() + ": unknown attribute " + Utf8(node.attributes.front().first) + unknownWhy;
  }
  if (const std::string text = HeldText(node); !text.empty())
    return at() + ": text \"" + text + "\" inside " + Utf8(node.name) +
           ", which holds none: a save would drop it, so nothing was opened (remove it)";
  for (const auto& [key, value] : node.attributes)
    if (std::find(element.attributes.begin(), element.attributes.end(), key) == element.attributes.end())
      return at() + ": unknown attribute " + Utf8(key) + unknownWhy;
  std::map<std::u16string, int> seen;
  for (const auto& child : node.children) {
    const int number = ++seen[child->name];
    const std::string place = PlaceOf(where, *child, number);
    const ElementVocabulary* known = VocabularyOf(child->name, node.name);
    const bool allowed =
        known != nullptr && std::find(element.children.begin(), element.children.end(), child->name) != element.children.end();
    if (!allowed) return LineOf(source, *child) + place + ": unknown element " + Utf8(child->name) + unknownWhy;
    if (number > 1 && std::find(element.repeated.begin(), element.repeated.end(), child->name) == element.repeated.end())
      return LineOf(source, *child) + place + ": " + Utf8(child->name) + " is given twice in " + Utf8(node.name) +
             ", which holds one; a save would keep one and drop the other, so nothing was opened (merge the two, or "
             "remove one)";
    if (std::string problem = NotInVocabulary(*child, *known, place, source); !problem.empty()) return problem;
  }
  return {};
}

// An optional minus and decimal digits: a whole number, whatever its size.
bool IsWholeNumberText(std::u16string_view text) {
  if (!text.empty() && text[0] == u'-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A whole number without its leading zeros ("-0007" is -7): its value alone decides whether it fits.
std::u16string WithoutLeadingZeros(std::u16string_view text) {
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) text.remove_prefix(1);
  while (text.size() > 1 && text[0] == u'0') text.remove_prefix(1);
  return (negative ? u"-" : u"") + std::u16string(text);
}

class Loader {
 public:
  explicit Loader(Project& project, std::string_view source) : m_project(project), m_source(source), m_lines(source) {}

  bool Load(const xml::Node& root) {
    m_node = &root;
    if (root.name != u"Brantel5000Content") return Fail("the root element is not Brantel5000Content");
    LONG format = 0, version = 0, hostVersion = 0, locale = 0, nextUId = 0;
    if (!Long(root, {}, u"FormatVersion", format, 1, 1) || !Long(root, {}, u"ProjectMajorVersion", version))
      return false;
    if (const std::string problem = ProjectVersionProblem(version); !problem.empty())
      return Refuse({}, u"ProjectMajorVersion", root.Attribute(u"ProjectMajorVersion"),
                    problem + (version > kHostMajorVersion ? ": open it with the host that saved it" : ""));
    if (!Long(root, {}, u"HostVersion", hostVersion) || !Long(root, {}, u"Locale", locale, 0) ||
        !Long(root, {}, u"NextUId", nextUId, 1))
      return false;
    if (root.Attribute(u"Import") != nullptr && !Bool(root, {}, u"Import", m_project.importFile)) return false;
    m_project.importing = m_project.importFile;
    m_project.version = version;
    m_project.locale = static_cast<LCID>(locale);
    const xml::Node* controller = root.Child(u"Controller");
    if (controller == nullptr) return Fail("the project: Brantel5000Content holds no Controller element");
    if (!LoadController(*controller)) return false;
    const xml::Node* modules = controller->Child(u"Modules");
    m_node = controller;
    if (modules == nullptr) return Fail("the controller: Controller holds no Modules element");
    for (const xml::Node* element : modules->ChildrenNamed(u"Module")) {
      CComPtr<Module> module = LoadModule(*element, nullptr);
      if (module == nullptr) return false;
      m_project.modules.push_back(module);
      m_topLevel.emplace(module->uid(), module.p);
    }
    m_who = "the project";
    if (nextUId <= m_highestUId)
      return Refuse({}, u"NextUId", root.Attribute(u"NextUId"), "is not above every UId (" + Num(m_highestUId) + ")");
    m_project.nextUId = nextUId;
    return CheckNamesAndAddresses() && CheckDataTypesReferenced() && CheckConnectionTypesHoldMembers();
  }

  std::string error;

 private:
  // Each refusal begins with the line of the element it is about (the last one read), as a user finds it.
  bool Fail(const std::string& why) {
    if (error.empty()) error = (m_node != nullptr ? LineOf(m_source, *m_node) : std::string()) + why;
    return false;
  }

  // Fails with `<who>: [<element> ]<key>="<value>" <problem>`, or that the attribute is missing when `value` is
  // null: what a user needs to find the place in the file.
  bool Refuse(const std::string& element, std::u16string_view key, const std::u16string* value,
              const std::string& problem) {
    std::string where = m_who + ": " + (element.empty() ? "" : element + " ") + Utf8(std::u16string(key));
    return Fail(value == nullptr ? where + " is missing" : where + "=\"" + Shown(*value) + "\" " + problem);
  }

  bool Long(const xml::Node& node, const std::string& element, std::u16string_view key, LONG& out,
            LONG low = kAnyLong, LONG high = kAllLongs, const std::string& unit = {}) {
    m_node = &node;
    const std::u16string* text = node.Attribute(key);
    if (text == nullptr) return Refuse(element, key, text, {});
    // Digits beyond what the host's numbers hold are a number out of range, said as any other is.
    if (!IsWholeNumberText(*text)) return Refuse(element, key, text, "is not a whole number");
    const bool tooLong = !xml::ToLong(WithoutLeadingZeros(*text), out);
    if (tooLong || out < low || out > high) {
      const bool above = tooLong ? (*text)[0] != u'-' : out > high;
      const std::string range = high != kAllLongs ? "is outside " + Num(low) + "-" + Num(high)
                                : above           ? "is above " + Num(kAllLongs)
                                                  : "is below " + Num(low);
      return Refuse(element, key, text, range + (unit.empty() ? "" : " " + unit));
    }
    return true;
  }
  bool Bool(const xml::Node& node, const std::string& element, std::u16string_view key, bool& out) {
    m_node = &node;
    const std::u16string* text = node.Attribute(key);
    // Read as every whole number of the file is: "01" is 1.
    const std::u16string value = text != nullptr && IsWholeNumberText(*text) ? WithoutLeadingZeros(*text) : std::u16string();
    if (value != u"0" && value != u"-0" && value != u"1") return Refuse(element, key, text, "is not 0 or 1");
    out = value == u"1";
    return true;
  }
  bool Text(const xml::Node& node, const std::string& element, std::u16string_view key, std::u16string& out) {
    m_node = &node;
    const std::u16string* text = node.Attribute(key);
    if (text == nullptr) return Refuse(element, key, nullptr, {});
    out = *text;
    return true;
  }
  bool HexBytes(const xml::Node& node, const std::string& element, std::u16string_view key,
                std::vector<unsigned char>& out, size_t most = 0) {
    std::u16string text;
    if (!Text(node, element, key, text)) return false;
    if (!xml::FromHexBytes(Utf8(text), out)) return Refuse(element, key, &text, "is not hex bytes");
    if (most != 0 && out.size() > most) return Refuse(element, key, &text, "is more than " + Num(static_cast<long>(most)) + " bytes");
    return true;
  }
  std::u16string Raw(const xml::Node& node) {
    return Utf16(std::string(m_source.substr(node.begin, node.end - node.begin)));
  }

  bool LoadController(const xml::Node& node) {
    m_node = &node;
    m_who = "the controller";
    ControllerState& c = m_project.controller;
    if (!Text(node, {}, u"Name", c.name) || !Text(node, {}, u"ProcessorType", c.processorType) ||
        !Long(node, {}, u"Redundancy", c.redundancy) || !Bool(node, {}, u"SafetyController", c.safetyController) ||
        !Long(node, {}, u"MajorRevision", c.majorRevision) || !Bool(node, {}, u"Locked", c.locked) ||
        !Bool(node, {}, u"Signed", c.signedConfiguration))
      return false;
    if (const std::string problem = TagNameProblem(c.name, "controller"); !problem.empty())
      return Refuse({}, u"Name", node.Attribute(u"Name"), problem);
    if (const xml::Node* path = node.Child(u"CommPath")) {
      if (!Text(*path, "CommPath", u"Driver", c.commDriver) || !Text(*path, "CommPath", u"Path", c.commPath))
        return false;
    }
    c.networks.clear();
    if (const xml::Node* networks = node.Child(u"Networks"))
      for (const xml::Node* network : networks->ChildrenNamed(u"Network")) {
        ControllerState::Network n;
        if (!Long(*network, "Network", u"Port", n.port) || !Text(*network, "Network", u"Kind", n.kind)) return false;
        if (n.kind != u"ENET" && n.kind != u"NODE")
          return Refuse("Network", u"Kind", network->Attribute(u"Kind"), "is neither ENET nor NODE");
        // A port holds one network: of two, which the controller has would be nowhere said.
        const auto samePort = [&](const ControllerState::Network& other) { return other.port == n.port; };
        if (std::any_of(c.networks.begin(), c.networks.end(), samePort))
          return Refuse("Network", u"Port", network->Attribute(u"Port"),
                        "is given twice: the controller has one network at a port");
        c.networks.push_back(n);
      }
    const xml::Node* tags = node.Child(u"Tags");
    m_node = &node;
    if (tags == nullptr) return Fail("the controller: Controller holds no Tags element");
    c.committed.tagsXml = Raw(*tags);
    if (const xml::Node* types = node.Child(u"DataTypes"))
      for (const auto& type : types->children) {
        if (type->name != u"DataType") return Fail("the controller: DataTypes holds an element other than DataType");
        const std::u16string* name = type->Attribute(u"Name");
        if (name == nullptr || name->empty()) return Fail("the controller: DataTypes holds a DataType without a Name");
        m_node = type.get();
        m_dataTypeNodes.emplace(*name, type.get());
        if (!c.committed.dataTypes.emplace(*name, Raw(*type)).second)
          return Refuse("DataType", u"Name", name, "is given twice: the host keeps one data type of a name");
      }
    c.working = c.committed;
    return true;
  }

  // `lines`: the line of each property read, by its name.
  bool LoadProperties(const xml::Node& node, PropertyStore& store, std::map<std::u16string, size_t>& lines) {
    m_node = &node;
    if (const std::string text = HeldText(node); !text.empty())
      return Fail(m_who + ": ExtendedProperties/" + Utf8(node.name) + " holds text \"" + text +
                  "\" between its properties: a save would drop it, so nothing was opened (remove it)");
    for (const auto& item : node.children) {
      m_node = item.get();
      std::u16string name = item->name;
      if (name == u"Property" && !Text(*item, "Property", u"Name", name)) return false;
      const std::string element = "property " + Shown(name);
      // A property's value is text: markup inside it would be lost.
      if (!item->children.empty())
        return Fail(m_who + ": ExtendedProperties/" + Utf8(node.name) + " " + element + " holds the element " +
                    Utf8(item->children.front()->name) +
                    ": a property's value is text (markup in it is written &lt;...&gt;), and a save would drop it, so "
                    "nothing was opened");
      std::u16string text = item->text;
      if (const std::u16string* enc = item->Attribute(u"Enc")) {
        // "text" is what a value without the attribute is.
        if (*enc != u"text" && *enc != u"utf16le-base64")
          return Refuse(element, u"Enc", enc, "is neither text nor utf16le-base64");
        if (*enc != u"text" && !xml::FromBase64Utf16(Utf8(text), text))
          return Refuse(element, u"Enc", enc, "holds a value that is not base64 of UTF-16");
      }
      LONG vt = VT_BSTR;
      if (item->Attribute(u"VT") != nullptr && !Long(*item, element, u"VT", vt, 0, 0xFFFF)) return false;
      PropertyValue value;
      value.value = xml::WholeText(text);
      if (vt != VT_BSTR) {
        CComVariant converted;
        std::u16string written;
        if (!xml::PropertyValueOf(text, static_cast<VARTYPE>(vt), converted) ||
            !xml::PropertyValueText(converted, written))
          return Refuse(element, u"VT", item->Attribute(u"VT"),
                        vt == VT_EMPTY || vt == VT_NULL ? "is a type that holds no value, but the property holds \"" + Shown(text) + "\""
                                                        : "is a type its value \"" + Shown(text) + "\" does not convert to");
        value.value = converted;
      }
      for (const auto& [key, attribute] : item->attributes)
        if (key != u"Enc" && key != u"VT" && !(key == u"Name" && item->name == u"Property"))
          value.attributes.emplace_back(key, attribute);
      if (!store.emplace(name, std::move(value)).second) return Fail(m_who + ": " + element + " is given twice");
      lines[name] = m_lines.LineAt(item->begin);
    }
    return true;
  }

  bool LoadScript(const xml::Node& node, ConfigScriptData& script) {
    for (const auto& item : node.children) {
      m_node = item.get();
      LONG id = 0;
      if (!Long(*item, Utf8(item->name), u"Id", id)) return false;
      const std::string element = Utf8(item->name) + " " + Num(id);
      if (item->name == u"Signature") {
        SignatureData signature;
        if (!Long(*item, element, u"Bits", signature.bits) || !HexBytes(*item, element, u"Bytes", signature.bytes))
          return false;
        if (script.signatures.count(id) != 0) return Fail(m_who + ": " + element + " is given twice");
        script.signatures[id] = signature;
        continue;
      }
      if (item->name != u"Script") return Fail(m_who + ": unexpected element " + Utf8(item->name) + " in ConfigScript");
      ScriptData data;
      if (!Long(*item, element, u"Kind", data.kind)) return false;
      for (const auto& m : item->children) {
        m_node = m.get();
        ScriptMessage message;
        const std::string inner = element + " " + Utf8(m->name) + " " + Num(static_cast<long>(data.messages.size() + 1));
        if (m->name == u"Delay") {
          message.kind = kScriptMessageDelay;
          if (!Long(*m, inner, u"Ms", message.delayMs, 0, kAllLongs, "milliseconds")) return false;
        } else if (m->name == u"Immediate" || m->name == u"SetSignature") {
          message.kind = m->name == u"Immediate" ? kScriptMessageImmediate : kScriptMessageSetSignature;
          LONG service = 0;
          if (!Long(*m, inner, u"Service", service, 0, 255) || !HexBytes(*m, inner, u"Path", message.path, 255) ||
              !HexBytes(*m, inner, u"Data", message.data, 255))
            return false;
          message.service = static_cast<BYTE>(service);
          if (message.kind == kScriptMessageSetSignature && !Long(*m, inner, u"Index", message.signatureIndex))
            return false;
        } else {
          return Fail(m_who + ": " + element + " holds an unknown message " + Utf8(m->name));
        }
        data.messages.push_back(std::move(message));
      }
      m_node = item.get();
      if (script.scripts.count(id) != 0) return Fail(m_who + ": " + element + " is given twice");
      script.scripts[id] = std::move(data);
    }
    return true;
  }

  // The type definition's choices, one per field of the type, each read by its field's key (the file may give
  // them in any order): a key the type has no field of, a field given twice or not at all and an index beyond
  // the field's choices are refused, naming the field and the value.
  bool LoadChoices(const xml::Node& definition, const ModuleType& type, std::vector<LONG>& choices) {
    std::string keys;
    for (const TypeDefinitionField& field : type.fields) keys += (keys.empty() ? "" : ", ") + Utf8(field.key);
    const std::string fields = type.fields.empty() ? "none" : keys;
    const std::string ofType = "product type " + Num(type.productType);
    choices.assign(type.fields.size(), 0);
    std::vector<bool> given(type.fields.size(), false);
    for (const xml::Node* choice : definition.ChildrenNamed(u"Choice")) {
      std::u16string key;
      if (!Text(*choice, "TypeDefinition Choice", u"Key", key)) return false;
      const auto field = std::find_if(type.fields.begin(), type.fields.end(),
                                      [&](const TypeDefinitionField& f) { return f.key == key; });
      if (field == type.fields.end())
        return Refuse("TypeDefinition Choice", u"Key", &key,
                      "is not a field of " + ofType + " (its fields: " + fields + ")");
      const size_t at = static_cast<size_t>(field - type.fields.begin());
      if (given[at]) return Refuse("TypeDefinition Choice", u"Key", &key, "is given twice: give each field one Choice");
      given[at] = true;
      const LONG highest = static_cast<LONG>(field->choices.size()) - 1;
      if (!Long(*choice, "TypeDefinition Choice " + Utf8(key), u"Index", choices[at], 0, highest,
                "(the choices of field " + Utf8(key) + " of " + ofType + ")"))
        return false;
    }
    m_node = &definition;
    for (size_t i = 0; i < type.fields.size(); ++i)
      if (!given[i])
        return Fail(m_who + ": TypeDefinition holds no Choice of field " + Utf8(type.fields[i].key) +
                    ": give each field of " + ofType + " (" + fields + ") one Choice");
    return true;
  }

  // The class a drive's Extension or Definition names, when the file gives it: the one this host gives every
  // drive (and a save writes), and none for another module.
  bool BuiltInClass(const xml::Node& node, std::u16string_view key, const CLSID& builtIn, ModuleKind kind) {
    const std::u16string* value = node.Attribute(key);
    if (value == nullptr) return true;
    if (kind != ModuleKind::Drive)
      return Refuse({}, key, value, "is given to a module that is not a drive: the host gives only a drive one, and a save would drop it");
    const std::u16string expected = kpl::text::GuidToText(builtIn);
    if (*value != expected)
      return Refuse({}, key, value, "is not the class this host gives every drive (" + Utf8(expected) + "), which a save would write");
    return true;
  }

  // How refusals name a module element: its name and UId as the file gives them (a child with its drive).
  static std::string Who(const xml::Node& node, const Module* drive) {
    const std::u16string* name = node.Attribute(u"Name");
    const std::u16string* uid = node.Attribute(u"UId");
    std::string who = drive != nullptr ? "child module" : "module";
    if (name != nullptr && !name->empty()) who += " " + Shown(*name);
    who += uid != nullptr ? " (UId " + Shown(*uid) + ")" : " (no UId)";
    if (drive != nullptr) who += " of " + Utf8(drive->working.name);
    return who;
  }

  // A top-level module's parent: none (the controller's network) or a bridge read before it.
  bool FindParent(const xml::Node& node, Module*& parent) {
    LONG parentUId = 0;
    if (!Long(node, {}, u"ParentUId", parentUId)) return false;
    parent = nullptr;
    if (parentUId == 0) return true;
    if (const auto found = m_topLevel.find(parentUId); found != m_topLevel.end()) parent = found->second;
    if (parent == nullptr)
      return Refuse({}, u"ParentUId", node.Attribute(u"ParentUId"), "names no module before it in the project");
    if (parent->kind() != ModuleKind::Generic)
      return Refuse({}, u"ParentUId", node.Attribute(u"ParentUId"),
                    "is module " + Utf8(parent->working.name) + ", which is not a bridge");
    if (const std::string problem = NestingProblem(*parent); !problem.empty())
      return Refuse({}, u"ParentUId", node.Attribute(u"ParentUId"), problem);
    return true;
  }

  // `drive`: the drive whose Children hold the element, null for a module of the project's Modules.
  CComPtr<Module> LoadModule(const xml::Node& node, Module* drive) {
    m_node = &node;
    const std::string who = Who(node, drive);
    m_who = who;
    std::u16string kindText;
    if (!Text(node, {}, u"Kind", kindText)) return nullptr;
    const ModuleKind kind = kindText == u"Drive"   ? ModuleKind::Drive
                            : kindText == u"Child" ? ModuleKind::Child
                                                   : ModuleKind::Generic;
    if (kindText != u"Drive" && kindText != u"Child" && kindText != u"Generic")
      return Nothing(Refuse({}, u"Kind", &kindText, "is not Drive, Generic or Child"));
    if ((kind == ModuleKind::Child) != (drive != nullptr))
      return Nothing(Refuse({}, u"Kind", &kindText,
                            drive != nullptr ? "is not Child, which every module inside Children is" : "is only for modules inside Children"));
    ModuleLayer layer;
    LONG uid = 0, major = 0;
    if (!Long(node, {}, u"UId", uid, 1)) return nullptr;
    if (const auto other = m_loaded.find(uid); other != m_loaded.end())
      return Nothing(Refuse({}, u"UId", node.Attribute(u"UId"),
                            "is the UId of another module (" + Utf8(other->second->working.name) + ")"));
    Module* parent = drive;
    if (drive != nullptr) {
      LONG parentUId = 0;
      if (!Long(node, {}, u"ParentUId", parentUId)) return nullptr;
      if (parentUId != drive->uid())
        return Nothing(Refuse({}, u"ParentUId", node.Attribute(u"ParentUId"),
                              "is not the UId of the drive whose Children hold it (" + Num(drive->uid()) + ")"));
    } else if (!FindParent(node, parent)) {
      return nullptr;
    }
    if (!Text(node, {}, u"Address", layer.address) || !Text(node, {}, u"Name", layer.name) ||
        !Text(node, {}, u"Description", layer.description) || !Text(node, {}, u"CatalogNumber", layer.catalogNumber) ||
        !Long(node, {}, u"VendorID", layer.vendorId, 0, kHighestIdentityNumber) ||
        !Long(node, {}, u"ProductType", layer.productType, 0, kHighestIdentityNumber) ||
        !Long(node, {}, u"ProductCode", layer.productCode, 0, kHighestIdentityNumber) ||
        !Long(node, {}, u"Major", major, 0, kHighestRevision) ||
        !Long(node, {}, u"Minor", layer.minor, 0, kHighestRevision) ||
        !Long(node, {}, u"KeyingID", layer.keying, kKeyingExactMatch, kKeyingDisabled) ||
        !Long(node, {}, u"KeyingClass", layer.keyingClass) || !Bool(node, {}, u"Inhibit", layer.inhibit) ||
        !Bool(node, {}, u"Critical", layer.critical) ||
        !Bool(node, {}, u"UnicastUnavailable", layer.unicastUnavailable) ||
        !Bool(node, {}, u"SafetyEnabled", layer.safetyEnabled))
      return nullptr;
    if (kind != ModuleKind::Child)
      if (const std::string problem = TagNameProblem(layer.name, "module"); !problem.empty())
        return Nothing(Refuse({}, u"Name", &layer.name, problem));
    m_highestUId = std::max(m_highestUId, uid);
    const ModuleType* type = nullptr;
    if (kind != ModuleKind::Child) {
      type = Catalogue::Builtin().Find(layer.productType);
      if (type == nullptr)
        return Nothing(Refuse({}, u"ProductType", node.Attribute(u"ProductType"), "is not a module type of the catalogue"));
      if (type->drive != (kind == ModuleKind::Drive))
        return Nothing(Refuse({}, u"Kind", &kindText,
                              "does not match product type " + Num(layer.productType) +
                                  (type->drive ? ", a drive" : ", not a drive")));
      // An address not given yet (a module the host made without one) is no address taken.
      const std::string problem = layer.address.empty() ? std::string() : AddressProblem(*type, layer.productCode, layer.address, m_project.version);
      if (!problem.empty()) return Nothing(Refuse({}, u"Address", &layer.address, problem));
      if (const std::string tooFar = PathLengthProblem(parent, *type, AddressAsWritten(layer.address)); !tooFar.empty())
        return Nothing(Refuse({}, u"Address", &layer.address, tooFar));
    }
    if (kind == ModuleKind::Child)
      if (const std::string problem = ChildPortProblem(layer.address); !problem.empty())
        return Nothing(Refuse({}, u"Address", &layer.address, problem));
    // Read as written, kept as the host writes it: one address, one text, one check for an address taken (a
    // child's port "05" is port 5, which a sibling at "5" holds too). A child's name that follows its port
    // follows it here as well.
    if (std::u16string written = AddressAsWritten(layer.address); written != layer.address) {
      m_addressGiven.emplace(uid, layer.address);
      if (kind == ModuleKind::Child && layer.name == layer.address) layer.name = written;
      layer.address = std::move(written);
    }
    if (!BuiltInClass(node, u"Extension", kDriveExtensionClsid, kind) ||
        !BuiltInClass(node, u"Definition", kDriveDefinitionClsid, kind))
      return nullptr;
    CComPtr<Module> module = Module::Create(m_project, kind, type, parent);
    module->SetUId(uid);
    m_loaded.emplace(uid, module.p);
    m_moduleNodes.emplace(uid, &node);
    if (kind != ModuleKind::Child) {
      m_node = &node;
      const xml::Node* definition = node.Child(u"TypeDefinition");
      if (definition == nullptr) return Nothing(Fail(who + ": no TypeDefinition element"));
      if (!Long(*definition, "TypeDefinition", u"ConfigID", layer.typeDefinition.configId) ||
          !Long(*definition, "TypeDefinition", u"MajorRevision", layer.typeDefinition.major))
        return nullptr;
      // One revision, the module's Major, is kept for both.
      if (layer.typeDefinition.major != major)
        return Nothing(Refuse("TypeDefinition", u"MajorRevision", definition->Attribute(u"MajorRevision"),
                              "is not the module's Major (" + Num(major) +
                                  "): the host keeps one revision for both, and a save would write that one"));
      // An id the catalogue lacks is kept as written: the plug-ins set ids the drive database gives.
      if (!LoadChoices(*definition, *type, layer.typeDefinition.choices)) return nullptr;
      module->linesRead.typeDefinition = m_lines.LineAt(definition->begin);
      m_node = &node;
      const xml::Node* communications = node.Child(u"Communications");
      const xml::Node* connections = communications != nullptr ? communications->Child(u"Connections") : nullptr;
      if (connections == nullptr) return Nothing(Fail(who + ": no Communications/Connections element"));
      for (const xml::Node* element : connections->ChildrenNamed(u"Connection")) {
        ConnectionSettings c;
        if (!Long(*element, "Connection", u"Index", c.index)) return nullptr;
        const std::string at = "Connection " + Num(c.index);
        if (!Text(*element, at, u"Name", c.name) ||
            !Long(*element, at, u"RPI", c.rpi, ConnectionObject::kRpiLow, ConnectionObject::kRpiHigh, "microseconds") ||
            !Bool(*element, at, u"Unicast", c.unicast) || !Long(*element, at, u"InputSize", c.inputSize, 0) ||
            !Long(*element, at, u"OutputSize", c.outputSize, 0) || !Text(*element, at, u"InputType", c.inputType) ||
            !Text(*element, at, u"OutputType", c.outputType))
          return nullptr;
        // The drive's libraries and an import find a connection by its index: of two, one would be lost.
        const auto sameIndex = [&](const ConnectionSettings& other) { return other.index == c.index; };
        if (std::any_of(layer.connections.begin(), layer.connections.end(), sameIndex))
          return Nothing(Refuse(at, u"Index", element->Attribute(u"Index"),
                                "is given twice: a module has one connection of an index"));
        layer.connections.push_back(c);
      }
      if (const xml::Node* tag = communications->Child(u"ConfigTag")) {
        std::u16string value;
        if (!Text(*tag, "ConfigTag", u"Value", value)) return nullptr;
        // The configuration tag is named after its module.
        if (const std::u16string* tagName = tag->Attribute(u"Name"); tagName != nullptr && *tagName != layer.name + u":C")
          return Nothing(Refuse("ConfigTag", u"Name", tagName,
                                "is not the name of module " + Utf8(layer.name) + "'s configuration tag (" +
                                    Utf8(layer.name) + ":C), which a save writes"));
        if (!ConfigTagBytes(value, layer.configTag))
          return Nothing(Refuse("ConfigTag", u"Value", &value, "is not hex bytes separated by one blank"));
      }
    } else {
      m_node = &node;
      const xml::Node* key = node.Child(u"CIPKey");
      CipKeyData& k = layer.cipKey;
      if (key == nullptr) return Nothing(Fail(who + ": no CIPKey element"));
      if (!Long(*key, "CIPKey", u"VendorID", k.vendorId, 0, kHighestIdentityNumber) ||
          !Long(*key, "CIPKey", u"ProductType", k.productType, 0, kHighestIdentityNumber) ||
          !Long(*key, "CIPKey", u"ProductCode", k.productCode, 0, kHighestIdentityNumber) ||
          !Long(*key, "CIPKey", u"Major", k.major, 0, kHighestRevision) ||
          !Long(*key, "CIPKey", u"Minor", k.minor, 0, kHighestRevision) ||
          !Text(*key, "CIPKey", u"ProductName", k.productName))
        return nullptr;
    }
    // The module's Major is its revision; the type definition's copy gives way to it.
    layer.typeDefinition.major = kind == ModuleKind::Child ? 0 : major;
    if (const xml::Node* adc = node.Child(u"ADC")) {
      if (!Bool(*adc, "ADC", u"Mode", layer.adc.mode) || !Bool(*adc, "ADC", u"Enabled", layer.adc.enabled) ||
          !Bool(*adc, "ADC", u"ShutdownParentOnFault", layer.adc.shutdownParentOnFault))
        return nullptr;
    }
    if (const xml::Node* key = node.Child(u"SafetyKey")) {
      std::u16string values;
      if (!Text(*key, "SafetyKey", u"Values", values)) return nullptr;
      size_t at = 0;
      for (size_t i = 0; i < 7; ++i) {
        const size_t blank = values.find(u' ', at);
        const std::u16string part = values.substr(at, blank == std::u16string::npos ? std::u16string::npos : blank - at);
        if (!xml::ToLong(part, layer.safetyKey.values[i]) || (i < 6) == (blank == std::u16string::npos))
          return Nothing(Refuse("SafetyKey", u"Values", &values, "is not seven whole numbers separated by one blank"));
        at = blank + 1;
      }
      layer.safetyKey.set = true;
    }
    if (const xml::Node* properties = node.Child(u"ExtendedProperties")) {
      const xml::Node* publicNode = properties->Child(u"public");
      const xml::Node* privateNode = properties->Child(u"private");
      if ((publicNode != nullptr && !LoadProperties(*publicNode, layer.publicProperties, module->linesRead.publicProperties)) ||
          (privateNode != nullptr && !LoadProperties(*privateNode, layer.privateProperties, module->linesRead.privateProperties)))
        return nullptr;
    }
    if (const xml::Node* script = node.Child(u"ConfigScript"))
      if (!LoadScript(*script, layer.script)) return nullptr;
    module->working = std::move(layer);
    if (const xml::Node* children = node.Child(u"Children")) {
      if (kind != ModuleKind::Drive) return Nothing(Fail(who + ": only drive modules have Children"));
      for (const xml::Node* element : children->ChildrenNamed(u"Module")) {
        CComPtr<Module> child = LoadModule(*element, module);
        if (child == nullptr) return nullptr;
        module->AdoptChild(child);
        module->working.children.push_back(child->uid());
      }
      m_who = who;
    }
    if (const xml::Node* pending = node.Child(u"PendingImport")) {
      // What an import would find nothing to take: the module's import would drop it without a word.
      static const std::string kNothingTakesIt =
          ": an import would find nothing to take it and drop it, so nothing was opened (remove it)";
      m_node = pending;
      if (!m_project.importing) return Nothing(Fail(who + ": PendingImport outside an import file"));
      PendingImport data;
      for (const auto& item : pending->children) {
        m_node = item.get();
        const std::string element = "PendingImport " + Utf8(item->name);
        if (item->name == u"Connection") {
          LONG index = 0, rpi = 0;
          if (!Long(*item, element, u"Index", index) ||
              !Long(*item, element, u"RPI", rpi, ConnectionObject::kRpiLow, ConnectionObject::kRpiHigh, "microseconds"))
            return nullptr;
          if (!data.connectionRpi.emplace(index, rpi).second)
            return Nothing(Refuse(element, u"Index", item->Attribute(u"Index"), "is given twice"));
          const auto& connections = module->working.connections;
          if (std::none_of(connections.begin(), connections.end(), [&](const ConnectionSettings& c) { return c.index == index; }))
            return Nothing(Refuse(element, u"Index", item->Attribute(u"Index"), "names no connection of the module" + kNothingTakesIt));
        } else if (item->name == u"ChildADC") {
          LONG child = 0;
          AdcSettings adc;
          if (!Long(*item, element, u"UId", child) || !Bool(*item, element, u"Mode", adc.mode) ||
              !Bool(*item, element, u"Enabled", adc.enabled) ||
              !Bool(*item, element, u"ShutdownParentOnFault", adc.shutdownParentOnFault))
            return nullptr;
          if (!data.childAdc.emplace(child, adc).second)
            return Nothing(Refuse(element, u"UId", item->Attribute(u"UId"), "is given twice"));
          if (module->ChildByUId(child) == nullptr)
            return Nothing(Refuse(element, u"UId", item->Attribute(u"UId"), "names no child module of the module" + kNothingTakesIt));
        } else if (item->name == u"ConfigTag") {
          std::u16string value;
          if (!Text(*item, element, u"Value", value)) return nullptr;
          if (!ConfigTagBytes(value, data.configTag))
            return Nothing(Refuse(element, u"Value", &value, "is not hex bytes separated by one blank"));
          if (module->working.configTag.empty())
            return Nothing(Refuse(element, u"Value", &value, "is for a configuration tag the module does not have" + kNothingTakesIt));
        } else {
          return Nothing(Fail(who + ": unexpected element " + Utf8(item->name) + " in PendingImport"));
        }
      }
      module->pendingImport = data;
    }
    module->committed = module->working;
    module->committedExists = true;
    module->RebuildConnectionObjects();
    return module;
  }

  // Names of the project's modules (children excepted: a drive's ports name them) are taken once, and so is
  // each address on one network: the controller's, a bridge's, a drive's ports.
  bool CheckNamesAndAddresses() {
    std::map<std::u16string, const Module*> names;
    std::map<std::pair<const Module*, std::u16string>, const Module*> addresses;
    for (const Module* module : m_project.AllModules()) {
      m_node = m_moduleNodes.at(module->uid());
      const ModuleLayer& layer = module->committed;
      m_who = module->kind() == ModuleKind::Child ? "child module " + Utf8(layer.name) + " (UId " + Num(module->uid()) +
                                                        ") of " + Utf8(module->parent()->committed.name)
                                                  : "module " + Utf8(layer.name) + " (UId " + Num(module->uid()) + ")";
      if (module->kind() != ModuleKind::Child) {
        const auto [named, fresh] = names.emplace(layer.name, module);
        if (!fresh)
          return Refuse({}, u"Name", &layer.name,
                        "is the name of module UId " + Num(named->second->uid()) + " too: give each module a name of its own");
      }
      if (layer.address.empty()) continue;
      const auto [taken, fresh] = addresses.emplace(std::make_pair(module->parent(), layer.address), module);
      if (!fresh) {
        const Module* parent = module->parent();
        const auto given = m_addressGiven.find(module->uid());
        return Refuse({}, u"Address", given != m_addressGiven.end() ? &given->second : &layer.address,
                      (given != m_addressGiven.end() ? "(" + Utf8(layer.address) + ") " : std::string()) +
                          "is the address of module " + Utf8(taken->second->committed.name) + " (UId " +
                          Num(taken->second->uid()) + ") on the same network " +
                          (parent != nullptr ? "under " + Utf8(parent->committed.name) : "of the controller") +
                          ": give each module an address of its own");
      }
    }
    return true;
  }

  // Each data type is named by a connection, a controller tag or another data type kept: a save drops the others.
  bool CheckDataTypesReferenced() {
    const ControllerLayer& content = m_project.controller.committed;
    if (content.dataTypes.empty()) return true;
    const std::vector<std::u16string> referenced = ReferencedDataTypes(m_project, content, false);
    if (referenced.size() == content.dataTypes.size()) return true;
    for (const auto& [name, type] : content.dataTypes)
      if (!std::binary_search(referenced.begin(), referenced.end(), name)) {
        m_node = m_dataTypeNodes.at(name);
        m_who = "the controller";
        return Refuse("DataType", u"Name", &name,
                      "is named by no connection, controller tag or data type of the project: a save would drop it, "
                      "so nothing was opened (remove it, or name it where it is used)");
      }
    return true;
  }

  // A data type a connection names holds members: the drive's libraries build the connection's type on the
  // members it has (its datalinks grafted onto them), and from none they would build another type at each save.
  bool CheckConnectionTypesHoldMembers() {
    for (const Module* module : m_project.AllModules())
      for (const ConnectionSettings& connection : module->committed.connections)
        for (const std::u16string* name : {&connection.inputType, &connection.outputType}) {
          const auto type = m_dataTypeNodes.find(*name);
          if (type == m_dataTypeNodes.end()) continue;
          const xml::Node* members = type->second->Child(u"Members");
          if (members != nullptr && members->Child(u"Member") != nullptr) continue;
          m_node = type->second;
          m_who = "the controller";
          return Refuse("DataType", u"Name", name,
                        "holds no members, and connection " + Num(connection.index) + " of module " +
                            Utf8(module->committed.name) +
                            " names it: the drive's libraries would build another type from nothing at each save, so "
                            "nothing was opened (give it its members)");
        }
    return true;
  }

  // "0A FF 00": two hex digits a byte, one blank between bytes.
  static bool ConfigTagBytes(const std::u16string& value, std::vector<BYTE>& out) {
    std::u16string compact;
    for (size_t i = 0; i < value.size(); ++i) {
      if (i % 3 == 2) {
        if (value[i] != u' ') return false;
        continue;
      }
      compact += value[i];
    }
    std::vector<unsigned char> bytes;
    if (value.size() % 3 != 2 || !xml::FromHexBytes(Utf8(compact), bytes) || bytes.empty()) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
  }

  static CComPtr<Module> Nothing(bool) { return nullptr; }

  Project& m_project;
  std::string_view m_source;
  // The lines of what the model keeps for refusals made once the file is read (the drive models'), counted as
  // the file is walked.
  xml::LineCounter m_lines;
  std::string m_who = "the project";  // what the next refusal is about
  // The modules read so far by UId (lookups stay cheap however many modules a project holds), and those of
  // them at the top level, which alone may be parents of later top-level modules.
  std::unordered_map<LONG, Module*> m_loaded;
  std::unordered_map<LONG, Module*> m_topLevel;
  LONG m_highestUId = 0;
  // The addresses the file wrote otherwise than the host writes them ("192.168.1.020"), by UId: a refusal
  // shows what the file holds.
  std::unordered_map<LONG, std::u16string> m_addressGiven;
  // The element the next refusal is about, whose line it names; the elements of each module and data type, for
  // the refusals made once all are read.
  const xml::Node* m_node = nullptr;
  std::unordered_map<LONG, const xml::Node*> m_moduleNodes;
  std::map<std::u16string, const xml::Node*> m_dataTypeNodes;
};

}  // namespace

bool ReadProjectXml(Project& project, std::string_view text, std::string* error) {
  xml::ParseResult parsed = xml::Parse(text);
  if (parsed.root == nullptr) {
    if (error != nullptr)
      *error = "not well-formed XML at line " + Num(static_cast<long>(parsed.errorLine)) + ", column " +
               Num(static_cast<long>(parsed.errorColumn)) +
               (parsed.where.empty() ? std::string() : " in " + parsed.where) + ": " + parsed.error;
    return false;
  }
  if (const ElementVocabulary* root = VocabularyOf(parsed.root->name, {}))
    if (std::string problem = NotInVocabulary(*parsed.root, *root, Utf8(std::u16string(root->name)), text); !problem.empty()) {
      if (error != nullptr) *error = std::move(problem);
      return false;
    }
  Loader loader(project, text);
  if (!loader.Load(*parsed.root)) {
    project.Close();
    project.modules.clear();
    if (error != nullptr) *error = loader.error;
    return false;
  }
  return true;
}

}  // namespace host
