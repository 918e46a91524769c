// Writing the project file and the instance XML of a module.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "Objects.h"
#include "ProjectFile.h"
#include "XmlReader.h"
#include "XmlText.h"
#include "kpl/fs/pathmap.h"
#include "kpl/text/guid.h"
#include "kpl/xml/build.h"

namespace host {

using xml::Attributes;
using xml::Close;
using xml::Open;

namespace {

std::u16string N(long value) { return Utf16(Num(value)); }
// Flags go into the file as 1 and 0, not as words: an inhibited module carries Inhibit="1".
std::u16string B(bool value) { return value ? u"1" : u"0"; }

// Where the elements of a module's XML go: written as text, or handed to a document builder. The instance XML is
// written once for both, so that the document a module is attached with holds the text get_InstanceXML gives.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  // <name ...> (or <name .../>, closed at once, when `empty`).
  virtual void Open(std::u16string_view name, const Attributes& attributes, bool empty) = 0;
  // Takes the text as it is, unescaped. The text sink escapes it while the builder sink hands it
  // on, so a caller that escaped first would get it escaped twice in the text form.
  virtual void Text(std::u16string_view text) = 0;
  // Calls must nest exactly, innermost first. The builder sink ignores the name and closes
  // whatever is open, so a wrong order would show only in the text form.
  virtual void Close(std::u16string_view name) = 0;
  // <name ...>text</name>, or <name .../> for no text.
  void Element(std::u16string_view name, const Attributes& attributes, std::u16string_view text) {
    // Open has already closed an element without text, which is why the next line returns before
    // Close; one more Close would end the parent in the builder.
    Open(name, attributes, text.empty());
    if (text.empty()) return;
    Text(text);
    Close(name);
  }
};

// Appends each piece to `out` as it comes. The text is well-formed only once the caller has closed
// what it opened, and the callers then move it out.
class TextSink final : public ElementSink {
 public:
  void Open(std::u16string_view name, const Attributes& attributes, bool empty) override {
    // Qualified because the member Open hides the function of that name brought in by the using
    // declaration; without xml:: the name would mean this method. The same holds for Close.
    out += xml::Open(name, attributes, empty);
  }
  void Text(std::u16string_view text) override { out += xml::Escape(text, false); }
  void Close(std::u16string_view name) override { out += xml::Close(name); }
  std::u16string out;
};

// Turns the same calls into a document. After the last Close the owner calls Finish on `builder`
// to get it, as Module::InstanceElement does.
class BuilderSink final : public ElementSink {
 public:
  void Open(std::u16string_view name, const Attributes& attributes, bool empty) override {
    builder.Open(name);
    // The attributes belong to the element just opened, so they are set before any text or child
    // follows.
    for (const auto& [key, value] : attributes) builder.Attribute(key, value);
    // Nobody calls Close for an element opened as empty, so it is closed here; otherwise the next
    // sibling would land inside it.
    if (empty) builder.Close();
  }
  void Text(std::u16string_view text) override { builder.Text(text); }
  void Close(std::u16string_view) override { builder.Close(); }
  kpl::xml::DocumentBuilder builder;
};

// A property's element: its name, attributes and text; nothing for a value the file cannot keep.
struct PropertyElement {
  std::u16string name;
  Attributes attributes;
  std::u16string text;
};
// Builds the element for one stored value. A string under a usable name becomes an element of that
// name with the string as its text; a VT_I4 value also gets VT="3". A name that cannot be an
// element name moves into the Name attribute of a generic Property element.
std::optional<PropertyElement> PropertyElementOf(const std::u16string& name, const PropertyValue& property) {
  PropertyElement element;
  std::u16string& text = element.text;
  VARTYPE vt = property.value.vt;
  if (vt == VT_BSTR) text = Text(property.value.bstrVal);
  // put_Property takes no value the file cannot keep; the reader makes none.
  else if (!xml::PropertyValueText(property.value, text)) return std::nullopt;
  Attributes& attributes = element.attributes;
  // A value that is itself called Property also takes the generic form with Name="Property";
  // otherwise its element would look like a generic one that lacks its name.
  const bool named = xml::IsElementName(name) && name != u"Property";
  if (!named) attributes.emplace_back(u"Name", name);
  // Strings carry no VT, so a missing VT stands for VT_BSTR.
  if (vt != VT_BSTR) attributes.emplace_back(u"VT", N(vt));
  // Text that XML cannot carry is stored as Base64 of its UTF-16 units, and Enc marks it. The
  // check runs on the finished text, so it covers converted values as well as strings.
  if (!xml::IsXmlCarriable(text)) {
    attributes.emplace_back(u"Enc", u"utf16le-base64");
    text = Utf16(xml::Base64Utf16(text));
  }
  // The attributes kept with the property follow those made above, in their stored order.
  attributes.insert(attributes.end(), property.attributes.begin(), property.attributes.end());
  element.name = named ? name : u"Property";
  return element;
}

void WriteProperties(ElementSink& sink, const PropertyStore& publicStore, const PropertyStore& privateStore) {
  sink.Open(u"ExtendedProperties", {}, false);
  for (const auto* store : {&publicStore, &privateStore}) {
    // The stores are told apart by address, not by content, so two empty or equal stores still get
    // their own names.
    const char16_t* name = store == &publicStore ? u"public" : u"private";
    // Collected before the store's element is opened, because Open must know whether it is empty.
    // A store whose values are all left out counts as empty too.
    std::vector<PropertyElement> items;
    for (const auto& [key, value] : *store)
      if (std::optional<PropertyElement> item = PropertyElementOf(key, value)) items.push_back(std::move(*item));
    sink.Open(name, {}, items.empty());
    // Open has closed the empty element already, so the Close at the end of the loop must be
    // skipped.
    if (items.empty()) continue;
    for (const PropertyElement& item : items) sink.Element(item.name, item.attributes, item.text);
    sink.Close(name);
  }
  sink.Close(u"ExtendedProperties");
}

// With `forFile` a connection also gets Unicast, InputType and OutputType, which the instance XML
// leaves out. Unicast stands between RPI and InputSize, hence the two separate tests.
void WriteConnections(ElementSink& sink, const ModuleLayer& layer, bool forFile) {
  // Opened as not empty even without connections, so the result is then a start tag followed
  // directly by its end tag.
  sink.Open(u"Connections", {}, false);
  for (const ConnectionSettings& c : layer.connections) {
    Attributes a = {{u"Name", c.name}, {u"Index", N(c.index)}, {u"RPI", N(c.rpi)}};
    if (forFile) a.emplace_back(u"Unicast", B(c.unicast));
    a.emplace_back(u"InputSize", N(c.inputSize));
    a.emplace_back(u"OutputSize", N(c.outputSize));
    if (forFile) {
      a.emplace_back(u"InputType", c.inputType);
      a.emplace_back(u"OutputType", c.outputType);
    }
    sink.Open(u"Connection", a, true);
  }
  sink.Close(u"Connections");
}

std::u16string ConnectionsXml(const ModuleLayer& layer, bool forFile) {
  TextSink sink;
  WriteConnections(sink, layer, forFile);
  // A member of a local object is not moved by a plain return; without std::move the whole text
  // would be copied.
  return std::move(sink.out);
}

// What get_InstanceXML gives: the committed layer (the working one of a module not yet committed), without
// stored properties for a module new in the project.
void WriteInstance(const Module& module, const Project& project, ElementSink& sink) {
  const ModuleLayer& layer = module.committedExists ? module.committed : module.working;
  sink.Open(u"Brantel5000Content", {{u"ProjectMajorVersion", N(project.version)}}, false);
  sink.Open(u"Controller", {{u"Name", project.controller.name}}, false);
  sink.Open(u"Modules", {}, false);
  sink.Open(u"Module", {{u"Name", layer.name},
                        {u"UId", N(module.uid())},
                        {u"CatalogNumber", layer.catalogNumber},
                        {u"VendorID", N(layer.vendorId)},
                        {u"ProductType", N(layer.productType)},
                        {u"ProductCode", N(layer.productCode)},
                        {u"Major", N(layer.typeDefinition.major)},
                        {u"Minor", N(layer.minor)},
                        {u"KeyingID", N(layer.keying)}},
            false);
  sink.Open(u"Communications", {}, false);
  WriteConnections(sink, layer, false);
  // The name is derived from the module's: a module Pump1 gives Pump1:C. Only the name goes out
  // here; the bytes are written to the project file alone, by ModuleXml.
  if (!layer.configTag.empty()) sink.Open(u"ConfigTag", {{u"Name", layer.name + u":C"}}, true);
  sink.Close(u"Communications");
  if (!module.newInProject) WriteProperties(sink, layer.publicProperties, layer.privateProperties);
  // Innermost first, one for each of the four elements opened above. Opening another level means
  // adding its name here, in the right place.
  for (const char16_t* name : {u"Module", u"Modules", u"Controller", u"Brantel5000Content"}) sink.Close(name);
}

// Two upper-case hex digits for each byte with a blank between bytes: 0x0A, 0xFF becomes "0A FF".
// No bytes give an empty text.
std::u16string ConfigTagValue(const std::vector<BYTE>& bytes) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string value;
  for (BYTE b : bytes) {
    if (!value.empty()) value += u' ';
    // The high half comes first: for 0x3C, b >> 4 is 3 and b & 15 is 12, giving "3C".
    value += digits[b >> 4];
    value += digits[b & 15];
  }
  return value;
}

// Gives no element at all when there is neither a script nor a signature. Otherwise the scripts
// come first with their messages in order, then the signatures.
std::u16string ScriptXml(const ConfigScriptData& script) {
  if (script.scripts.empty() && script.signatures.empty()) return {};
  std::u16string out = u"<ConfigScript>";
  for (const auto& [id, data] : script.scripts) {
    out += Open(u"Script", {{u"Id", N(id)}, {u"Kind", N(data.kind)}}, data.messages.empty());
    if (data.messages.empty()) continue;
    for (const ScriptMessage& m : data.messages) {
      // A delay has nothing but its time, so it skips the service, path and data the other
      // messages need.
      if (m.kind == kScriptMessageDelay) {
        out += Open(u"Delay", {{u"Ms", N(m.delayMs)}}, true);
        continue;
      }
      Attributes a = {{u"Service", N(m.service)},
                      {u"Path", Utf16(xml::HexBytes(m.path))},
                      {u"Data", Utf16(xml::HexBytes(m.data))}};
      if (m.kind == kScriptMessageSetSignature) a.emplace_back(u"Index", N(m.signatureIndex));
      // Only kScriptMessageSetSignature gets its own element and an Index; whatever else reaches
      // this line is written as Immediate.
      out += Open(m.kind == kScriptMessageSetSignature ? u"SetSignature" : u"Immediate", a, true);
    }
    out += Close(u"Script");
  }
  for (const auto& [id, signature] : script.signatures)
    out += Open(u"Signature", {{u"Id", N(id)}, {u"Bits", N(signature.bits)}, {u"Bytes", Utf16(xml::HexBytes(signature.bytes))}},
                true);
  return out + u"</ConfigScript>";
}

// Every DataType attribute's value in `xml` (a Tags or a DataType element as stored), added to `names`.
void CollectTypeNames(const std::u16string& xml, std::vector<std::u16string>& names) {
  // XML that does not parse adds no names and raises no error. The nodes visited below belong to
  // `parsed`, so the names are copied out of them.
  const xml::ParseResult parsed = xml::Parse(Utf8(xml));
  if (parsed.root == nullptr) return;
  // An explicit stack takes the place of recursion, so deep nesting costs no call stack. Names
  // come out in no useful order and may repeat; ReferencedDataTypes sorts that out.
  std::vector<const xml::Node*> pending = {parsed.root.get()};
  while (!pending.empty()) {
    const xml::Node* node = pending.back();
    pending.pop_back();
    if (const std::u16string* name = node->Attribute(u"DataType")) names.push_back(*name);
    for (const auto& child : node->children) pending.push_back(child.get());
  }
}

}  // namespace

// Follows references until nothing new turns up: if a connection uses type A and A has a member of
// type B, A is found first and its XML then adds B. Names without a definition in `content` are
// dropped. The result is sorted and free of duplicates, so equal content gives the same order each
// time.
std::vector<std::u16string> ReferencedDataTypes(const Project& project, const ControllerLayer& content, bool pending) {
  std::vector<std::u16string> wanted;
  for (Module* module : project.AllModules()) {
    // A module without a committed layer is not written in that mode, so its connections must not
    // keep types in the file.
    if (!module->committedExists && !pending) continue;
    for (const ConnectionSettings& s : (pending ? module->working : module->committed).connections) {
      wanted.push_back(s.inputType);
      wanted.push_back(s.outputType);
    }
  }
  CollectTypeNames(content.tagsXml, wanted);
  std::set<std::u16string> referenced;
  while (!wanted.empty()) {
    const std::u16string name = std::move(wanted.back());
    wanted.pop_back();
    const auto type = content.dataTypes.find(name);
    // The lookup comes first, so only defined types get into the set. The insert succeeds just
    // once for each name, which ends the loop even when two types refer to each other.
    if (type != content.dataTypes.end() && referenced.insert(name).second) CollectTypeNames(type->second, wanted);
  }
  return {referenced.begin(), referenced.end()};
}

namespace {

// What an import file holds for a module that no import took yet.
std::u16string PendingImportXml(const PendingImport& pending) {
  std::u16string out;
  for (const auto& [index, rpi] : pending.connectionRpi)
    out += Open(u"Connection", {{u"Index", N(index)}, {u"RPI", N(rpi)}}, true);
  for (const auto& [uid, adc] : pending.childAdc)
    out += Open(u"ChildADC", {{u"UId", N(uid)}, {u"Mode", B(adc.mode)}, {u"Enabled", B(adc.enabled)},
                              {u"ShutdownParentOnFault", B(adc.shutdownParentOnFault)}},
                true);
  if (!pending.configTag.empty()) out += Open(u"ConfigTag", {{u"Value", ConfigTagValue(pending.configTag)}}, true);
  // An import that holds nothing still gives an empty PendingImport element, so its presence is
  // not lost.
  return out.empty() ? Open(u"PendingImport", {}, true) : Open(u"PendingImport", {}) + out + Close(u"PendingImport");
}

// Writes one module and, by recursion, its children. `pending` picks the working or the committed
// layer and is passed down, so the whole tree is written from the same kind of layer.
std::u16string ModuleXml(const Module& module, bool pending) {
  const ModuleLayer& layer = pending ? module.working : module.committed;
  const bool child = module.kind() == ModuleKind::Child;
  Attributes a = {{u"UId", N(module.uid())},
                  {u"Kind", module.kind() == ModuleKind::Drive ? u"Drive" : child ? u"Child" : u"Generic"},
                  {u"ParentUId", N(module.parent() != nullptr ? module.parent()->uid() : 0)},
                  {u"Address", layer.address},
                  {u"Name", layer.name},
                  {u"Description", layer.description},
                  {u"CatalogNumber", layer.catalogNumber},
                  {u"VendorID", N(layer.vendorId)},
                  {u"ProductType", N(layer.productType)},
                  {u"ProductCode", N(layer.productCode)},
                  {u"Major", N(layer.typeDefinition.major)},
                  {u"Minor", N(layer.minor)},
                  {u"KeyingID", N(layer.keying)},
                  {u"KeyingClass", N(layer.keyingClass)},
                  {u"Inhibit", B(layer.inhibit)},
                  {u"Critical", B(layer.critical)}};
  if (module.IsDrive()) {
    a.emplace_back(u"Extension", kpl::text::GuidToText(kDriveExtensionClsid));
    a.emplace_back(u"Definition", kpl::text::GuidToText(kDriveDefinitionClsid));
  }
  a.emplace_back(u"UnicastUnavailable", B(layer.unicastUnavailable));
  a.emplace_back(u"SafetyEnabled", B(layer.safetyEnabled));
  std::u16string out = Open(u"Module", a);
  // A child gets a CIPKey in place of the TypeDefinition and Communications elements that the
  // other kinds have.
  if (!child) {
    out += Open(u"TypeDefinition", {{u"ConfigID", N(layer.typeDefinition.configId)},
                                    {u"MajorRevision", N(layer.typeDefinition.major)}},
                layer.typeDefinition.choices.empty());
    if (!layer.typeDefinition.choices.empty()) {
      for (size_t i = 0; i < layer.typeDefinition.choices.size(); ++i) {
        // The key comes from the type's field at the same position. Without a type, or past its
        // last field, the position itself is the key: with two fields, the third choice gets "2".
        const std::u16string key = module.type() != nullptr && i < module.type()->fields.size()
                                       ? module.type()->fields[i].key
                                       : N(static_cast<long>(i));
        out += Open(u"Choice", {{u"Key", key}, {u"Index", N(layer.typeDefinition.choices[i])}}, true);
      }
      out += Close(u"TypeDefinition");
    }
    out += u"<Communications>" + ConnectionsXml(layer, true);
    if (!layer.configTag.empty())
      out += Open(u"ConfigTag", {{u"Name", layer.name + u":C"}, {u"Value", ConfigTagValue(layer.configTag)}}, true);
    out += u"</Communications>";
  } else {
    const CipKeyData& k = layer.cipKey;
    out += Open(u"CIPKey", {{u"VendorID", N(k.vendorId)}, {u"ProductType", N(k.productType)},
                            {u"ProductCode", N(k.productCode)}, {u"Major", N(k.major)}, {u"Minor", N(k.minor)},
                            {u"ProductName", k.productName}},
                true);
  }
  out += Open(u"ADC", {{u"Mode", B(layer.adc.mode)}, {u"Enabled", B(layer.adc.enabled)},
                       {u"ShutdownParentOnFault", B(layer.adc.shutdownParentOnFault)}},
              true);
  if (layer.safetyKey.set) {
    std::u16string values;
    // Joined with single blanks, none in front: 1, 2 and 3 give "1 2 3".
    for (LONG v : layer.safetyKey.values) values += (values.empty() ? u"" : u" ") + N(v);
    out += Open(u"SafetyKey", {{u"Values", values}}, true);
  }
  out += PropertiesXml(layer.publicProperties, layer.privateProperties);
  out += ScriptXml(layer.script);
  std::u16string children;
  // Children keep the order of the layer's list. A UId that finds no module is passed over, and if
  // none is left no Children element is written.
  for (LONG uid : layer.children)
    if (Module* c = module.ChildByUId(uid)) children += ModuleXml(*c, pending);
  if (!children.empty()) out += u"<Children>" + children + u"</Children>";
  // Written whichever layer was chosen, since it hangs on the module and not on a layer.
  if (module.pendingImport) out += PendingImportXml(*module.pendingImport);
  return out + Close(u"Module");
}

}  // namespace

namespace {

// The children of `module` in `layer` order, and theirs, whose ports the reader refuses, each a phrase in `found`.
void NoteUnreadableChildren(const Module& module, bool pending, std::vector<std::string>& found) {
  const ModuleLayer& layer = pending ? module.working : module.committed;
  // Made anew for each parent, so the same port under two different parents is no clash.
  std::vector<std::pair<std::u16string, const Module*>> ports;
  for (LONG uid : layer.children) {
    const Module* child = module.ChildByUId(uid);
    if (child == nullptr) continue;
    const ModuleLayer& own = pending ? child->working : child->committed;
    const std::string named = "child module " + (own.name.empty() ? "with UId " + Num(child->uid()) : Utf8(own.name)) +
                              " of " + Utf8(layer.name) + " (port address \"" + Utf8(own.address) + "\")";
    // A child with a bad address does not enter `ports`, so it cannot also cause a clash with a
    // later one.
    if (const std::string problem = ChildPortProblem(own.address); !problem.empty()) {
      found.push_back(named + " " + problem);
    } else {
      // Ports are compared in the form AddressAsWritten gives, not as they are stored.
      const std::u16string port = AddressAsWritten(own.address);
      // Only the first child at a port is held. Three children at one port give two phrases, both
      // naming the first.
      const auto taken = std::find_if(ports.begin(), ports.end(), [&](const auto& held) { return held.first == port; });
      if (taken != ports.end())
        found.push_back(named + " is at the port child module " + Utf8((pending ? taken->second->working : taken->second->committed).name) +
                        " holds: give each child a port of its own");
      else
        ports.emplace_back(port, child);
    }
    // Runs for a child with a problem too, so that one message lists the trouble at every depth.
    NoteUnreadableChildren(*child, pending, found);
  }
}

}  // namespace

// Looks at the same top-level modules WriteProjectXml would write for this `pending`. An empty
// result means no problem. The message says the file was left as it was, so a caller must ask
// before touching the file.
std::string UnreadableChildrenProblem(const Project& project, bool pending) {
  std::vector<std::string> found;
  for (const CComPtr<Module>& module : project.modules)
    if (module->committedExists || pending) NoteUnreadableChildren(*module, pending, found);
  if (found.empty()) return {};
  std::string problem;
  for (const std::string& each : found) problem += (problem.empty() ? "" : "; ") + each;
  return problem + "; the next open would refuse the file, so nothing was saved and the file is left as it was";
}

std::u16string PropertiesXml(const PropertyStore& publicStore, const PropertyStore& privateStore) {
  TextSink sink;
  WriteProperties(sink, publicStore, privateStore);
  return std::move(sink.out);
}

// Builds the whole file in memory and returns it as UTF-8. `pending` selects the working or the
// committed layers, for the controller and the modules alike, and without it modules that were
// never committed are left out.
std::string WriteProjectXml(const Project& project, bool pending) {
  const ControllerState& c = project.controller;
  const ControllerLayer& content = pending ? c.working : c.committed;
  std::u16string out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Attributes root = {{u"FormatVersion", u"1"},
                     {u"ProjectMajorVersion", N(project.version)},
                     {u"HostVersion", N(project.hostVersion)},
                     {u"Locale", N(static_cast<LONG>(project.locale))},
                     {u"NextUId", N(project.nextUId)}};
  if (project.importFile) root.emplace_back(u"Import", u"1");
  out += Open(u"Brantel5000Content", root) + u"\n";
  out += Open(u"Controller", {{u"Name", c.name},
                              {u"ProcessorType", c.processorType},
                              {u"Redundancy", N(c.redundancy)},
                              {u"SafetyController", B(c.safetyController)},
                              {u"MajorRevision", N(c.majorRevision)},
                              {u"Locked", B(c.locked)},
                              {u"Signed", B(c.signedConfiguration)}}) +
         u"\n";
  out += Open(u"CommPath", {{u"Driver", c.commDriver}, {u"Path", c.commPath}}, true) + u"\n";
  out += u"<Networks>";
  for (const auto& network : c.networks) out += Open(u"Network", {{u"Port", N(network.port)}, {u"Kind", network.kind}}, true);
  out += u"</Networks>\n";
  // Already XML as stored, so it goes in unescaped.
  out += content.tagsXml + u"\n";
  // The data types some tag refers to: a connection's, a controller tag's, or a member's of one kept.
  const std::vector<std::u16string> referenced = ReferencedDataTypes(project, content, pending);
  out += u"<DataTypes>";
  // at() finds each name because ReferencedDataTypes returns only names defined in this same
  // `content`; a list made from the other layer could throw here.
  for (const std::u16string& name : referenced) out += content.dataTypes.at(name);
  out += u"</DataTypes>\n<Modules>\n";
  // The modules are most of a large project: each goes straight into the UTF-8 file, reserved for about what
  // a drive module takes, rather than growing one text of the whole project and converting it at the end.
  constexpr size_t kBytesPerModule = 4096;
  std::string file = Utf8(out);
  // Only a reservation: 100 modules set aside 409,600 bytes, and a larger project text still grows
  // as needed.
  file.reserve(file.size() + project.modules.size() * kBytesPerModule);
  for (const CComPtr<Module>& module : project.modules)
    if (module->committedExists || pending) file += Utf8(ModuleXml(*module, pending)) + "\n";
  file += "</Modules>\n</Controller>\n</Brantel5000Content>\n";
  return file;
}

std::u16string Module::InstanceXml() const {
  TextSink sink;
  WriteInstance(*this, *m_project, sink);
  return std::move(sink.out);
}

// Builds through the other sink what InstanceXml gives as text. The result is null when the
// builder cannot finish the document, so callers must test it.
CComPtr<IXMLDOMElement> Module::InstanceElement() const {
  BuilderSink sink;
  WriteInstance(*this, *m_project, sink);
  CComPtr<IXMLDOMDocument> document;
  CComPtr<IXMLDOMElement> element;
  if (sink.builder.Finish(&document) == S_OK) document->get_documentElement(&element);
  return element;
}

// Makes the path absolute and normal, then asks the path map for its Windows form. A path the map
// does not know just gets its slashes turned: /srv/x becomes \srv\x.
std::u16string WindowsPathOf(const std::string& posixPath) {
  std::error_code code;
  std::filesystem::path full = std::filesystem::absolute(posixPath, code);
  // If the absolute path cannot be had, the path is used as given. Normalizing works on the text
  // alone: /a/b/../c becomes /a/c without looking at the disk, so links are not resolved.
  const std::string normal = (code ? std::filesystem::path(posixPath) : full).lexically_normal().string();
  if (std::optional<std::u16string> mapped = kpl::fs::WindowsPathFromPosix(normal)) return *mapped;
  std::string windows = normal;
  for (char& ch : windows)
    if (ch == '/') ch = '\\';
  return Utf16(windows);
}

}  // namespace host
