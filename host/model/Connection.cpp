// Connection objects (recreated at every type definition application; the old ones are cut off) and their
// tags, with the data-type and value texts the tags export and import.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "LoggedConnectionPoint.h"
#include "ModuleCall.h"
#include "Objects.h"
#include "Project.h"
#include "XmlReader.h"

namespace host {

// Serves the COM side of a module's connections and of the tags that carry their data. Neither
// object keeps settings of its own: both hold a module pointer and an index and look the entry up
// in the module's working layer on each call, so a change made through one object shows through
// the other. A connection creates its input and output tags on first request and cuts them off
// together with itself. Tags export and import data types through the project's shared type table,
// and the configuration tag's bytes as hex text.
CComPtr<ConnectionObject> ConnectionObject::Create(Module* module, LONG index) {
  CComPtr<ConnectionObject> connection(new ConnectionObject(module, index));
  // The class has several COM interface bases, so the cast names one of them. It is the same
  // IConnection pointer that Interfaces() gives out for IUnknown, which keeps the object's
  // identity consistent.
  connection->m_events.SetOwner(static_cast<IConnection*>(connection.p));
  return connection;
}

void ConnectionObject::Detach() {
  // The sinks go first, so that no client stays subscribed to a connection that is being cut off.
  m_events.UnadviseAll();
  // Clients may still hold tags they got earlier, and releasing our reference would leave those
  // tags bound to the module. Each tag is therefore detached before it is released; a tag nobody
  // asked for is null.
  if (m_input != nullptr) m_input->Detach();
  if (m_output != nullptr) m_output->Detach();
  m_input.Release();
  m_output.Release();
  DependentBase::Detach();
}

size_t ConnectionObject::Fire(DISPID id, LONG a, LONG b) {
  LoggedScope scope("event", Describe(), "DPSConnectionExtensionEvents", Num(id), Num(a) + ", " + Num(b));
  const size_t sinks = m_events.FireEvent(id, a, b);
  scope.End(S_OK, sinks);
  return sinks;
}

// Searches by index value, not by position in the list. Null means either that the object is
// detached or that the working layer has no entry with this index; callers answer both with
// RPC_E_DISCONNECTED. The pointer goes straight into the module's list, so use it within the call
// and do not store it.
ConnectionSettings* ConnectionObject::Settings() const {
  if (m_module == nullptr) return nullptr;
  for (ConnectionSettings& settings : m_module->working.connections)
    if (settings.index == m_index) return &settings;
  return nullptr;
}

// IUnknown and IDispatch both map to the IConnection base. COM compares objects by their IUnknown
// pointer, so that entry must give the same address on each query.
InterfaceTable ConnectionObject::Interfaces() {
  IConnection* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IDispatch, main},
          {&IID_IConnection, main},
          {&IID_IConnection3, static_cast<IConnection3*>(this)},
          {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP ConnectionObject::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

STDMETHODIMP ConnectionObject::get_InputTagInterface(ITag** tag) {
  DEPENDENT_CALL("IConnection", "get_InputTagInterface", "");
  if (tag == nullptr) return call.Return(E_POINTER);
  // Created on first use and kept, so later calls return the same tag object and Detach can reach
  // it.
  if (m_input == nullptr) m_input = TagObject::Create(m_module, TagObject::Kind::Input, m_index);
  *tag = m_input;
  // This reference belongs to the caller; m_input keeps its own.
  m_input->AddRef();
  return call.Return(S_OK);
}

STDMETHODIMP ConnectionObject::get_OutputTagInterface(ITag** tag) {
  DEPENDENT_CALL("IConnection", "get_OutputTagInterface", "");
  if (tag == nullptr) return call.Return(E_POINTER);
  if (m_output == nullptr) m_output = TagObject::Create(m_module, TagObject::Kind::Output, m_index);
  *tag = m_output;
  m_output->AddRef();
  return call.Return(S_OK);
}

STDMETHODIMP ConnectionObject::get_RPI(LONG* value) {
  DEPENDENT_CALL_OUT("IConnection", "get_RPI", "", value);
  if (value == nullptr) return call.Return(E_POINTER);
  ConnectionSettings* settings = Settings();
  if (settings == nullptr) return call.Return(RPC_E_DISCONNECTED);
  *value = settings->rpi;
  return call.Return(S_OK, Num(*value));
}

STDMETHODIMP ConnectionObject::put_RPI(LONG value) {
  DEPENDENT_CALL("IConnection", "put_RPI", Num(value));
  ConnectionSettings* settings = Settings();
  if (settings == nullptr) return call.Return(RPC_E_DISCONNECTED);
  // Both limits are allowed values. A value outside them is refused, not clamped, and the stored
  // interval stays as it was. GetRPIRange reports the same two constants.
  if (value < kRpiLow || value > kRpiHigh) return call.Return(E_INVALIDARG);
  settings->rpi = value;
  return call.Return(S_OK);
}

STDMETHODIMP ConnectionObject::GetRPIRange(LONG* low, LONG* high) {
  DEPENDENT_CALL_OUT("IConnection", "GetRPIRange", "", low, high);
  if (low == nullptr || high == nullptr) return call.Return(E_POINTER);
  *low = kRpiLow;
  *high = kRpiHigh;
  return call.Return(S_OK, Num(*low) + ", " + Num(*high));
}

STDMETHODIMP ConnectionObject::get_Name(BSTR* name) {
  DEPENDENT_CALL("IConnection", "get_Name", "");
  ConnectionSettings* settings = Settings();
  if (settings == nullptr) return call.Return(RPC_E_DISCONNECTED);
  return call.Return(PutBstr(settings->name, name), Quoted(settings->name));
}

STDMETHODIMP ConnectionObject::get_Index(LONG* index) {
  DEPENDENT_CALL("IConnection", "get_Index", "");
  if (index == nullptr) return call.Return(E_POINTER);
  *index = m_index;
  return call.Return(S_OK, Num(m_index));
}

STDMETHODIMP ConnectionObject::get_EtherNetUnicast(VARIANT_BOOL* value) {
  DEPENDENT_CALL_OUT("IConnection3", "get_EtherNetUnicast", "", value);
  ConnectionSettings* settings = Settings();
  if (settings == nullptr) return call.Return(RPC_E_DISCONNECTED);
  return call.Return(PutBool(settings->unicast, value), settings->unicast ? "TRUE" : "FALSE");
}

STDMETHODIMP ConnectionObject::put_EtherNetUnicast(VARIANT_BOOL value) {
  DEPENDENT_CALL("IConnection3", "put_EtherNetUnicast", value ? "TRUE" : "FALSE");
  ConnectionSettings* settings = Settings();
  if (settings == nullptr) return call.Return(RPC_E_DISCONNECTED);
  // Any nonzero value counts as true, so a client that passes 1 gets the same result as one that
  // passes VARIANT_TRUE (-1).
  settings->unicast = value != VARIANT_FALSE;
  return call.Return(S_OK);
}

STDMETHODIMP ConnectionObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
  // The out pointer is cleared even though the call is not implemented, so a caller that ignores
  // the result does not use a stray pointer. Clients reach the event source through
  // FindConnectionPoint.
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP ConnectionObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  DEPENDENT_CALL("IConnectionPointContainer", "FindConnectionPoint", IidName(iid));
  if (point == nullptr) return call.Return(E_POINTER);
  *point = nullptr;
  // One event interface is offered. For another IID the caller gets this error and the null stored
  // just above.
  if (iid != DIID_DPSConnectionExtensionEvents) return call.Return(CONNECT_E_NOCONNECTION);
  *point = LoggedConnectionPoint(m_events, Describe(), iid).Detach();
  return call.Return(S_OK);
}

// ---- tags ----------------------------------------------------------------------------------------------------
CComPtr<TagObject> TagObject::Create(Module* module, Kind kind, LONG connection) {
  return CComPtr<TagObject>(new TagObject(module, kind, connection));
}

ConnectionSettings* TagObject::Settings() const {
  if (m_module == nullptr) return nullptr;
  for (ConnectionSettings& settings : m_module->working.connections)
    if (settings.index == m_connection) return &settings;
  return nullptr;
}

// Builds the name from the module's current working name, so a rename shows at once. For a module
// named Drive, the input tag of connection 1 is "Drive:I1", that of connection 0 is "Drive:I", and
// the configuration tag is "Drive:C". A detached tag has an empty name.
std::u16string TagObject::Name() const {
  if (m_module == nullptr) return {};
  std::u16string name = m_module->working.name + u":";
  if (m_kind == Kind::Config) return name + u"C";
  name += m_kind == Kind::Input ? u"I" : u"O";
  if (m_connection > 0) name += Utf16(Num(m_connection));
  return name;
}

// The configuration tag has one fixed type name. The other tags read theirs from the connection
// settings, where ImportDataType may have replaced it, and get an empty name when there is no
// settings entry.
std::u16string TagObject::TypeName() const {
  if (m_kind == Kind::Config) return u"QX:Drive_Config:C:0";
  const ConnectionSettings* settings = Settings();
  if (settings == nullptr) return {};
  return m_kind == Kind::Input ? settings->inputType : settings->outputType;
}

InterfaceTable TagObject::Interfaces() {
  ITag* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IDispatch, main},
          {&IID_ITag, main},
          {&IID_ITagInitialize, static_cast<ITagInitialize*>(this)},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP TagObject::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

STDMETHODIMP TagObject::get_Name(BSTR* name) {
  DEPENDENT_CALL("ITag", "get_Name", "");
  const std::u16string value = Name();
  return call.Return(PutBstr(value, name), Quoted(value));
}

STDMETHODIMP TagObject::get_DataTypeName(BSTR* name) {
  DEPENDENT_CALL("ITag", "get_DataTypeName", "");
  const std::u16string value = TypeName();
  return call.Return(PutBstr(value, name), Quoted(value));
}

STDMETHODIMP TagObject::ExportDataTypes(BSTR* xml) {
  DEPENDENT_CALL("ITag", "ExportDataTypes", "");
  if (xml == nullptr) return call.Return(E_POINTER);
  if (m_kind == Kind::Config) return call.Return(E_FAIL, "the configuration tag has no exported type");
  const std::u16string name = TypeName();
  const auto& types = m_module->project().controller.working.dataTypes;
  // A definition stored in the project, for instance by ImportDataType, takes precedence over the
  // catalogue's.
  auto stored = types.find(name);
  std::u16string element;
  if (stored != types.end()) {
    element = stored->second;
  } else {
    const ModuleLayer& layer = m_module->working;
    // With no stored definition, one is built from the product type, the configuration id, the
    // connection and the direction. The result is exported but not added to the project's type
    // table.
    element = Catalogue::BuildDataType(layer.productType, layer.typeDefinition.configId, m_connection,
                                       m_kind == Kind::Input ? 'I' : 'O')
                  .xml;
  }
  const std::u16string text = u"<DataTypes>" + element + u"</DataTypes>";
  return call.Return(PutBstr(text, xml), Quoted(name));
}

STDMETHODIMP TagObject::ExportValue(BSTR* text) {
  DEPENDENT_CALL("ITag", "ExportValue", "");
  if (text == nullptr) return call.Return(E_POINTER);
  if (m_kind != Kind::Config) return call.Return(E_FAIL, "only the configuration tag carries a value");
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string value;
  for (BYTE b : m_module->working.configTag) {
    // The high half of the byte comes first and a space follows each byte, including the last:
    // 0x0A and 0xFF give "0A FF ". ImportValue accepts that trailing space, so exported text can
    // be imported unchanged.
    value += digits[b >> 4];
    value += digits[b & 15];
    value += u' ';
  }
  return call.Return(PutBstr(value, text), Num(static_cast<long>(m_module->working.configTag.size())) + " bytes");
}

// Nothing needs preparing: ImportDataType does its whole job in one call and does not check that
// this one came first.
STDMETHODIMP TagObject::BeginDataTypeImport() {
  DEPENDENT_CALL("ITagInitialize", "BeginDataTypeImport", "");
  return call.Return(S_OK);
}

namespace {
// The Name attribute of a single DataType element, or empty when `xml` is not one.
std::u16string DataTypeNameOf(const std::u16string& xml) {
  CComPtr<IXMLDOMDocument> document;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&document))))
    return {};
  CComBSTR text(static_cast<int>(xml.size()), xml.data());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // For malformed XML, loadXML can return a success code and report the failure through the flag,
  // so both are tested.
  if (FAILED(document->loadXML(text, &loaded)) || loaded == VARIANT_FALSE) return {};
  CComPtr<IXMLDOMElement> root;
  if (FAILED(document->get_documentElement(&root)) || root == nullptr) return {};
  CComBSTR tag;
  root->get_tagName(&tag);
  // The root itself must be a DataType. Text wrapped in a DataTypes element, the form
  // ExportDataTypes gives, yields an empty name here and is refused by ImportDataType.
  if (Text(tag) != u"DataType") return {};
  CComVariant name;
  // An absent attribute is not a failed call in MSXML: it comes back as a null variant. The type
  // test catches it before bstrVal is read.
  if (FAILED(root->getAttribute(CComBSTR(u"Name"), &name)) || name.vt != VT_BSTR) return {};
  return Text(name.bstrVal);
}

// The bytes the members of a DataType element take, as the controller lays them out one after another: a member
// of an atomic type its size, a bit member that names its target none. Nothing when a member's type is none the
// host knows the size of.
std::optional<LONG> DataTypeBytesOf(const std::u16string& xml) {
  static const std::pair<std::u16string_view, LONG> kAtomicSizes[] = {
      {u"SINT", 1},  {u"USINT", 1}, {u"BYTE", 1},  {u"INT", 2},   {u"UINT", 2},  {u"WORD", 2},
      {u"DINT", 4},  {u"UDINT", 4}, {u"DWORD", 4}, {u"REAL", 4},  {u"LINT", 8},  {u"ULINT", 8},
      {u"LWORD", 8}, {u"LREAL", 8}};
  const xml::ParseResult parsed = xml::Parse(Utf8(xml));
  if (parsed.root == nullptr || parsed.root->name != u"DataType") return std::nullopt;
  const xml::Node* members = parsed.root->Child(u"Members");
  if (members == nullptr) return std::nullopt;
  LONG bytes = 0;
  for (const xml::Node* member : members->ChildrenNamed(u"Member")) {
    // A bit member with a target lives inside another member that is already counted. For example,
    // a DINT, an INT and two such bits take 4 + 2 = 6 bytes.
    if (member->Attribute(u"Target") != nullptr) continue;
    const std::u16string* type = member->Attribute(u"DataType");
    if (type == nullptr) return std::nullopt;
    const auto* known = std::find_if(std::begin(kAtomicSizes), std::end(kAtomicSizes),
                                     [&](const auto& atomic) { return atomic.first == *type; });
    // One unknown type, such as a nested structure, makes the whole sum unknown. A partial sum
    // would be taken for the real size. The comparison is case-sensitive.
    if (known == std::end(kAtomicSizes)) return std::nullopt;
    bytes += known->second;
  }
  return bytes;
}
}  // namespace

STDMETHODIMP TagObject::ImportDataType(BSTR dataTypeXml) {
  DEPENDENT_CALL("ITagInitialize", "ImportDataType", "");
  if (m_kind == Kind::Config) return call.Return(E_FAIL);
  const std::u16string xml = Text(dataTypeXml);
  const std::u16string name = DataTypeNameOf(xml);
  if (name.empty()) return call.Return(E_INVALIDARG, "not one DataType element with a name");
  // The settings are looked up before anything is stored, so a failure here leaves the project's
  // type table unchanged.
  ConnectionSettings* settings = Settings();
  if (settings == nullptr) return call.Return(RPC_E_DISCONNECTED);
  // The table is shared by the whole project and keyed by name, so this replaces an earlier
  // definition of the same name. When the size of the new type cannot be worked out, the name
  // still changes and the connection keeps its previous size.
  m_module->project().controller.working.dataTypes[name] = xml;
  (m_kind == Kind::Input ? settings->inputType : settings->outputType) = name;
  // The connection carries the tag's data: its size follows the type the tag now has (a module's datalinks add
  // their words to it).
  if (const std::optional<LONG> bytes = DataTypeBytesOf(xml))
    (m_kind == Kind::Input ? settings->inputSize : settings->outputSize) = *bytes;
  return call.Return(S_OK, Quoted(name));
}

STDMETHODIMP TagObject::ImportValue(BSTR text, LONG flags) {
  DEPENDENT_CALL("ITagInitialize", "ImportValue", Num(flags));
  if (m_kind != Kind::Config) return call.Return(E_FAIL, "only the configuration tag carries a value");
  const std::u16string value = Text(text);
  std::vector<BYTE> bytes;
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
  };
  // Each pass takes two hex digits and then at most one space. For "0A FF" the first pass reads 0
  // and 10, stores 10 and moves past the space; the second reads 15 and 15, stores 255 and ends
  // the loop.
  for (size_t at = 0; at < value.size();) {
    // A lone digit or a surplus space at the end lands here, because a full pair is needed.
    if (at + 1 >= value.size()) return call.Return(E_INVALIDARG, "malformed value");
    const int high = hex(value[at]), low = hex(value[at + 1]);
    if (high < 0 || low < 0) return call.Return(E_INVALIDARG, "malformed value");
    bytes.push_back(static_cast<BYTE>(high * 16 + low));
    at += 2;
    if (at < value.size()) {
      // Bytes must be separated, so "0AFF" is refused after its first pair.
      if (value[at] != u' ') return call.Return(E_INVALIDARG, "malformed value");
      ++at;
    }
  }
  if (bytes.empty()) return call.Return(E_INVALIDARG, "empty value");
  // Assigned only after the whole text has parsed, so malformed or empty input leaves the previous
  // configuration bytes in place.
  m_module->working.configTag = bytes;
  return call.Return(S_OK, Num(static_cast<long>(bytes.size())) + " bytes");
}

}  // namespace host
