// Reading the project file: every value is checked; the first problem ends the load with its reason.
#include <algorithm>

#include "Objects.h"
#include "ProjectFile.h"
#include "XmlReader.h"
#include "XmlText.h"
#include "kpl/text/guid.h"

namespace host {

namespace {

class Loader {
 public:
  explicit Loader(Project& project, std::string_view source) : m_project(project), m_source(source) {}

  bool Load(const xml::Node& root) {
    if (root.name != u"Brantel5000Content") return Fail("the root element is not Brantel5000Content");
    LONG format = 0, version = 0, hostVersion = 0, locale = 0, nextUId = 0;
    if (!Long(root, u"FormatVersion", format) || format != 1) return Fail("unknown FormatVersion");
    if (!Long(root, u"ProjectMajorVersion", version) || version < 1 || version > 1000)
      return Fail("bad ProjectMajorVersion");
    if (!Long(root, u"HostVersion", hostVersion) || !Long(root, u"Locale", locale) || !Long(root, u"NextUId", nextUId) ||
        nextUId < 1)
      return Fail("bad project attributes");
    if (const std::u16string* import = root.Attribute(u"Import")) m_project.importing = *import == u"1";
    m_project.version = version;
    m_project.locale = static_cast<LCID>(locale);
    const xml::Node* controller = root.Child(u"Controller");
    if (controller == nullptr) return Fail("no Controller element");
    if (!LoadController(*controller)) return false;
    const xml::Node* modules = controller->Child(u"Modules");
    if (modules == nullptr) return Fail("no Modules element");
    for (const xml::Node* element : modules->ChildrenNamed(u"Module")) {
      CComPtr<Module> module = LoadModule(*element, nullptr);
      if (module == nullptr) return false;
      m_project.modules.push_back(module);
    }
    if (nextUId <= m_highestUId) return Fail("NextUId is not above every UId");
    m_project.nextUId = nextUId;
    return true;
  }

  std::string error;

 private:
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }

  static bool ToLong(const std::u16string& text, LONG& out) { return xml::ToLong(text, out); }
  bool Long(const xml::Node& node, std::u16string_view key, LONG& out) {
    const std::u16string* text = node.Attribute(key);
    return text != nullptr && ToLong(*text, out);
  }
  bool Bool(const xml::Node& node, std::u16string_view key, bool& out) {
    const std::u16string* text = node.Attribute(key);
    if (text == nullptr || (*text != u"0" && *text != u"1")) return false;
    out = *text == u"1";
    return true;
  }
  bool TextAttribute(const xml::Node& node, std::u16string_view key, std::u16string& out) {
    const std::u16string* text = node.Attribute(key);
    if (text == nullptr) return false;
    out = *text;
    return true;
  }
  std::u16string Raw(const xml::Node& node) {
    return Utf16(std::string(m_source.substr(node.begin, node.end - node.begin)));
  }

  bool LoadController(const xml::Node& node) {
    ControllerState& c = m_project.controller;
    if (!TextAttribute(node, u"Name", c.name) || !TextAttribute(node, u"ProcessorType", c.processorType) ||
        !Long(node, u"Redundancy", c.redundancy) || !Bool(node, u"SafetyController", c.safetyController) ||
        !Long(node, u"MajorRevision", c.majorRevision) || !Bool(node, u"Locked", c.locked) ||
        !Bool(node, u"Signed", c.signedConfiguration))
      return Fail("bad Controller attributes");
    if (!IsValidTagName(c.name)) return Fail("the controller name is not a valid name");
    if (const xml::Node* path = node.Child(u"CommPath")) {
      if (!TextAttribute(*path, u"Driver", c.commDriver) || !TextAttribute(*path, u"Path", c.commPath))
        return Fail("bad CommPath");
    }
    c.networks.clear();
    if (const xml::Node* networks = node.Child(u"Networks"))
      for (const xml::Node* network : networks->ChildrenNamed(u"Network")) {
        ControllerState::Network n;
        if (!Long(*network, u"Port", n.port) || !TextAttribute(*network, u"Kind", n.kind) ||
            (n.kind != u"ENET" && n.kind != u"NODE"))
          return Fail("bad Network");
        c.networks.push_back(n);
      }
    const xml::Node* tags = node.Child(u"Tags");
    if (tags == nullptr) return Fail("no Tags element");
    c.committed.tagsXml = Raw(*tags);
    if (const xml::Node* types = node.Child(u"DataTypes"))
      for (const auto& type : types->children) {
        if (type->name != u"DataType") return Fail("unexpected element in DataTypes");
        const std::u16string* name = type->Attribute(u"Name");
        if (name == nullptr || name->empty()) return Fail("a DataType without a name");
        c.committed.dataTypes[*name] = Raw(*type);
      }
    c.working = c.committed;
    return true;
  }

  bool LoadProperties(const xml::Node& node, PropertyStore& store) {
    for (const auto& item : node.children) {
      std::u16string name = item->name;
      if (name == u"Property") {
        const std::u16string* attribute = item->Attribute(u"Name");
        if (attribute == nullptr) return Fail("a Property without a name");
        name = *attribute;
      }
      std::u16string text = item->text;
      if (const std::u16string* enc = item->Attribute(u"Enc")) {
        if (*enc != u"utf16le-base64" || !xml::FromBase64Utf16(Utf8(text), text))
          return Fail("bad encoded property " + Utf8(name));
      }
      LONG vt = VT_BSTR;
      if (item->Attribute(u"VT") != nullptr && !Long(*item, u"VT", vt)) return Fail("bad VT");
      PropertyValue value;
      value.value = CComBSTR(static_cast<int>(text.size()), text.data());
      if (vt != VT_BSTR) {
        CComVariant converted;
        if (vt <= 0 || vt > 0xFFFF ||
            FAILED(VariantChangeType(&converted, &value.value, 0, static_cast<VARTYPE>(vt))))
          return Fail("property " + Utf8(name) + " does not convert to its type");
        value.value = converted;
      }
      if (!store.emplace(name, std::move(value)).second) return Fail("repeated property " + Utf8(name));
    }
    return true;
  }

  bool LoadScript(const xml::Node& node, ConfigScriptData& script) {
    for (const auto& item : node.children) {
      LONG id = 0;
      if (!Long(*item, u"Id", id)) return Fail("a script item without an Id");
      if (item->name == u"Signature") {
        SignatureData signature;
        std::u16string bytes;
        if (!Long(*item, u"Bits", signature.bits) || !TextAttribute(*item, u"Bytes", bytes) ||
            !xml::FromHexBytes(Utf8(bytes), signature.bytes))
          return Fail("bad Signature");
        script.signatures[id] = signature;
        continue;
      }
      if (item->name != u"Script") return Fail("unexpected element in ConfigScript");
      ScriptData data;
      if (!Long(*item, u"Kind", data.kind)) return Fail("bad Script");
      for (const auto& m : item->children) {
        ScriptMessage message;
        if (m->name == u"Delay") {
          message.kind = kScriptMessageDelay;
          if (!Long(*m, u"Ms", message.delayMs)) return Fail("bad Delay");
        } else if (m->name == u"Immediate" || m->name == u"SetSignature") {
          message.kind = m->name == u"Immediate" ? kScriptMessageImmediate : kScriptMessageSetSignature;
          LONG service = 0;
          std::u16string path, data2;
          if (!Long(*m, u"Service", service) || service < 0 || service > 255 || !TextAttribute(*m, u"Path", path) ||
              !TextAttribute(*m, u"Data", data2) || !xml::FromHexBytes(Utf8(path), message.path) ||
              !xml::FromHexBytes(Utf8(data2), message.data) || message.path.size() > 255 ||
              message.data.size() > 255)
            return Fail("bad script message");
          message.service = static_cast<BYTE>(service);
          if (message.kind == kScriptMessageSetSignature && !Long(*m, u"Index", message.signatureIndex))
            return Fail("bad SetSignature");
        } else {
          return Fail("unexpected script message");
        }
        data.messages.push_back(std::move(message));
      }
      if (script.scripts.count(id) != 0) return Fail("repeated script id");
      script.scripts[id] = std::move(data);
    }
    return true;
  }

  CComPtr<Module> LoadModule(const xml::Node& node, Module* parent) {
    std::u16string kindText;
    if (!TextAttribute(node, u"Kind", kindText)) return Nothing("a Module without a Kind");
    const ModuleKind kind = kindText == u"Drive"   ? ModuleKind::Drive
                            : kindText == u"Child" ? ModuleKind::Child
                                                   : ModuleKind::Generic;
    if (kindText != u"Drive" && kindText != u"Child" && kindText != u"Generic") return Nothing("unknown module Kind");
    if ((kind == ModuleKind::Child) != (parent != nullptr)) return Nothing("a child module outside Children");
    ModuleLayer layer;
    LONG uid = 0, major = 0;
    if (!Long(node, u"UId", uid) || uid < 1 || !TextAttribute(node, u"Address", layer.address) ||
        !TextAttribute(node, u"Name", layer.name) || !TextAttribute(node, u"Description", layer.description) ||
        !TextAttribute(node, u"CatalogNumber", layer.catalogNumber) || !Long(node, u"VendorID", layer.vendorId) ||
        !Long(node, u"ProductType", layer.productType) || !Long(node, u"ProductCode", layer.productCode) ||
        !Long(node, u"Major", major) || !Long(node, u"Minor", layer.minor) || !Long(node, u"KeyingID", layer.keying) ||
        !Long(node, u"KeyingClass", layer.keyingClass) || !Bool(node, u"Inhibit", layer.inhibit) ||
        !Bool(node, u"Critical", layer.critical) || !Bool(node, u"UnicastUnavailable", layer.unicastUnavailable) ||
        !Bool(node, u"SafetyEnabled", layer.safetyEnabled))
      return Nothing("bad Module attributes");
    if (kind != ModuleKind::Child && !IsValidTagName(layer.name)) return Nothing("a module name is not a valid name");
    if (m_project.FindByUId(uid) != nullptr || std::find(m_uids.begin(), m_uids.end(), uid) != m_uids.end())
      return Nothing("repeated UId");
    m_uids.push_back(uid);
    m_highestUId = std::max(m_highestUId, uid);
    const ModuleType* type = nullptr;
    if (kind != ModuleKind::Child) {
      type = Catalogue::Builtin().Find(layer.productType);
      if (type == nullptr) return Nothing("unknown product type " + Num(layer.productType));
      if (type->drive != (kind == ModuleKind::Drive)) return Nothing("module Kind does not match its product type");
    }
    CComPtr<Module> module = Module::Create(m_project, kind, type, parent);
    module->SetUId(uid);
    if (kind != ModuleKind::Child) {
      const xml::Node* definition = node.Child(u"TypeDefinition");
      if (definition == nullptr || !Long(*definition, u"ConfigID", layer.typeDefinition.configId) ||
          !Long(*definition, u"MajorRevision", layer.typeDefinition.major))
        return Nothing("bad TypeDefinition");
      for (const xml::Node* choice : definition->ChildrenNamed(u"Choice")) {
        LONG index = 0;
        if (!Long(*choice, u"Index", index)) return Nothing("bad Choice");
        layer.typeDefinition.choices.push_back(index);
      }
      const xml::Node* communications = node.Child(u"Communications");
      const xml::Node* connections = communications != nullptr ? communications->Child(u"Connections") : nullptr;
      if (connections == nullptr) return Nothing("no Communications/Connections");
      for (const xml::Node* element : connections->ChildrenNamed(u"Connection")) {
        ConnectionSettings c;
        if (!TextAttribute(*element, u"Name", c.name) || !Long(*element, u"Index", c.index) ||
            !Long(*element, u"RPI", c.rpi) || !Bool(*element, u"Unicast", c.unicast) ||
            !Long(*element, u"InputSize", c.inputSize) || !Long(*element, u"OutputSize", c.outputSize) ||
            !TextAttribute(*element, u"InputType", c.inputType) || !TextAttribute(*element, u"OutputType", c.outputType))
          return Nothing("bad Connection");
        layer.connections.push_back(c);
      }
      if (const xml::Node* tag = communications->Child(u"ConfigTag")) {
        std::u16string value;
        if (!TextAttribute(*tag, u"Value", value) || !ConfigTagBytes(value, layer.configTag))
          return Nothing("bad ConfigTag value");
      }
    } else {
      const xml::Node* key = node.Child(u"CIPKey");
      CipKeyData& k = layer.cipKey;
      if (key == nullptr || !Long(*key, u"VendorID", k.vendorId) || !Long(*key, u"ProductType", k.productType) ||
          !Long(*key, u"ProductCode", k.productCode) || !Long(*key, u"Major", k.major) || !Long(*key, u"Minor", k.minor) ||
          !TextAttribute(*key, u"ProductName", k.productName))
        return Nothing("bad CIPKey");
    }
    layer.typeDefinition.major = kind == ModuleKind::Child ? 0 : major;
    if (const xml::Node* adc = node.Child(u"ADC")) {
      if (!Bool(*adc, u"Mode", layer.adc.mode) || !Bool(*adc, u"Enabled", layer.adc.enabled) ||
          !Bool(*adc, u"ShutdownParentOnFault", layer.adc.shutdownParentOnFault))
        return Nothing("bad ADC");
    }
    if (const xml::Node* key = node.Child(u"SafetyKey")) {
      std::u16string values;
      if (!TextAttribute(*key, u"Values", values)) return Nothing("bad SafetyKey");
      size_t at = 0;
      for (size_t i = 0; i < 7; ++i) {
        const size_t blank = values.find(u' ', at);
        const std::u16string part = values.substr(at, blank == std::u16string::npos ? std::u16string::npos : blank - at);
        if (!ToLong(part, layer.safetyKey.values[i]) || (i < 6) == (blank == std::u16string::npos))
          return Nothing("bad SafetyKey");
        at = blank + 1;
      }
      layer.safetyKey.set = true;
    }
    if (const xml::Node* properties = node.Child(u"ExtendedProperties")) {
      const xml::Node* publicNode = properties->Child(u"public");
      const xml::Node* privateNode = properties->Child(u"private");
      if ((publicNode != nullptr && !LoadProperties(*publicNode, layer.publicProperties)) ||
          (privateNode != nullptr && !LoadProperties(*privateNode, layer.privateProperties)))
        return nullptr;
    }
    if (const xml::Node* script = node.Child(u"ConfigScript"))
      if (!LoadScript(*script, layer.script)) return nullptr;
    module->working = layer;
    if (const xml::Node* children = node.Child(u"Children")) {
      if (kind != ModuleKind::Drive) return Nothing("only drive modules have children");
      for (const xml::Node* element : children->ChildrenNamed(u"Module")) {
        CComPtr<Module> child = LoadModule(*element, module);
        if (child == nullptr) return nullptr;
        module->AdoptChild(child);
        module->working.children.push_back(child->uid());
      }
    }
    if (const xml::Node* pending = node.Child(u"PendingImport")) {
      if (!m_project.importing) return Nothing("PendingImport outside an import file");
      PendingImport data;
      for (const auto& item : pending->children) {
        if (item->name == u"Connection") {
          LONG index = 0, rpi = 0;
          if (!Long(*item, u"Index", index) || !Long(*item, u"RPI", rpi)) return Nothing("bad PendingImport Connection");
          data.connectionRpi[index] = rpi;
        } else if (item->name == u"ChildADC") {
          LONG child = 0;
          AdcSettings adc;
          if (!Long(*item, u"UId", child) || !Bool(*item, u"Mode", adc.mode) || !Bool(*item, u"Enabled", adc.enabled) ||
              !Bool(*item, u"ShutdownParentOnFault", adc.shutdownParentOnFault))
            return Nothing("bad PendingImport ChildADC");
          data.childAdc[child] = adc;
        } else if (item->name == u"ConfigTag") {
          std::u16string value;
          if (!TextAttribute(*item, u"Value", value) || !ConfigTagBytes(value, data.configTag))
            return Nothing("bad PendingImport ConfigTag");
        } else {
          return Nothing("unexpected element in PendingImport");
        }
      }
      module->pendingImport = data;
    }
    module->committed = module->working;
    module->committedExists = true;
    module->RebuildConnectionObjects();
    return module;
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

  CComPtr<Module> Nothing(const std::string& why) {
    Fail(why);
    return nullptr;
  }

  Project& m_project;
  std::string_view m_source;
  std::vector<LONG> m_uids;
  LONG m_highestUId = 0;
};

}  // namespace

bool ReadProjectXml(Project& project, std::string_view text, std::string* error) {
  xml::ParseResult parsed = xml::Parse(text);
  if (parsed.root == nullptr) {
    if (error != nullptr) *error = "not well-formed XML at byte " + Num(static_cast<long>(parsed.errorOffset)) + ": " + parsed.error;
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
