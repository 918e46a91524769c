// The controller object: GetProperty / SetProperty by object id, Name and FilePath, through IDispatch.
#include "ControllerObject.h"

#include <algorithm>
#include <cctype>

#include "Objects.h"
#include "Project.h"

namespace host {

namespace {

using namespace host::controller;

// Answers late-bound calls on a project's controller and works out the communication path to a
// module. Controller content is not kept as a tree: each property call builds a temporary XML
// document from the project's tag and type texts, runs the client's XPath on it and, for a set,
// writes the tags text back. Module properties skip the document and read the project directly.
// Outcomes travel on two levels: a lookup that fails gives status 1 in the result variant with
// S_OK, while a malformed call gives a failing HRESULT. Detaching clears the project pointer,
// which Invoke tests before use.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// The non-standard axis spelling "Ancestor::" is accepted in any case.
std::u16string NormaliseAxes(const std::u16string& path) {
  std::u16string out = path;
  // The search runs on a lower-case copy but the replacement is made in the original, because
  // element names and values in XPath are case-sensitive and must keep their spelling. Old and new
  // text are both 10 characters long, so positions found in the copy stay right for the original.
  const std::u16string lower = Lower(path);
  for (size_t at = lower.find(u"ancestor::"); at != std::u16string::npos; at = lower.find(u"ancestor::", at + 1))
    out.replace(at, 10, u"ancestor::");
  return out;
}

// Builds a new document from the working layer on each call, so it reflects the current tags and
// types, and changes made to it do not reach the project by themselves. Null means the parser
// could not be created or the joined text did not load.
CComPtr<IXMLDOMDocument> ContentDocument(const Project& project) {
  CComPtr<IXMLDOMDocument> document;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&document))))
    return nullptr;
  const ControllerLayer& content = project.controller.working;
  std::u16string text = u"<Brantel5000Content><Controller Name=\"" + project.controller.name + u"\">" +
                        content.tagsXml + u"<DataTypes>";
  for (const auto& [name, type] : content.dataTypes) text += type;
  text += u"</DataTypes></Controller></Brantel5000Content>";
  VARIANT_BOOL loaded = VARIANT_FALSE;
  CComBSTR source(static_cast<int>(text.size()), text.data());
  if (FAILED(document->loadXML(source, &loaded)) || loaded == VARIANT_FALSE) return nullptr;
  return document;
}

void AppendByte(std::u16string& hex, unsigned value) {
  static const char16_t digits[] = u"0123456789abcdef";
  // The separator goes before each byte except the first, so hops can be appended one after
  // another without a trailing space.
  if (!hex.empty()) hex += u' ';
  hex += digits[(value >> 4) & 15];
  hex += digits[value & 15];
}

void AppendHop(std::u16string& hex, LONG port, const std::u16string& address, bool ip) {
  if (ip) {
    std::string ascii = Utf8(address);
    AppendByte(hex, 0x10u | (static_cast<unsigned>(port) & 0x0F));
    AppendByte(hex, static_cast<unsigned>(ascii.size()));
    for (char c : ascii) AppendByte(hex, static_cast<unsigned char>(c));
    if (ascii.size() % 2 != 0) AppendByte(hex, 0);
  } else {
    AppendByte(hex, static_cast<unsigned>(port) & 0x0F);
    LONG node = 0;
    for (char16_t c : address) node = node * 10 + (c >= u'0' && c <= u'9' ? c - u'0' : 0);
    AppendByte(hex, static_cast<unsigned>(node));
  }
}

class ControllerObject final : public IDispatch, public HostErrorInfo<ControllerObject> {
 public:
  explicit ControllerObject(Project* project) : m_project(project) {}
  void Detach() { m_project = nullptr; }
  std::string Describe() const { return "controller"; }
  InterfaceTable Interfaces() {
    IDispatch* main = this;
    return {{&IID_IUnknown, main}, {&IID_IDispatch, main}, {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    return QueryHostObject(Describe(), iid, object, Interfaces());
  }
  HOST_REFCOUNT()
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    const UINT count = params != nullptr ? params->cArgs : 0;
    // Automation passes arguments last to first, so with four of them arg(0) is rgvarg[3]. These
    // helpers do no bounds check; the argument count must be tested before they are used.
    auto arg = [&](UINT i) -> VARIANT* { return &params->rgvarg[count - 1 - i]; };  // declaration order
    auto text = [&](UINT i) -> std::u16string {
      VARIANT* v = arg(i);
      if (v->vt == VT_BSTR) return Text(v->bstrVal);
      // Script clients often pass variables by reference, so both forms of string are accepted.
      // Other types read as empty text.
      if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal != nullptr) return Text(*v->pbstrVal);
      return {};
    };
    auto number = [&](UINT i) -> LONG {
      CComVariant converted;
      return SUCCEEDED(VariantChangeType(&converted, arg(i), 0, VT_I4)) ? converted.lVal : -1;
    };
    switch (id) {
      case kGetProperty: {
        // The log text is built before the argument count is checked below, hence its own test for
        // four arguments.
        HostCall call(Describe(), HOST_METHOD("IDispController", "GetProperty"),
                      count == 4 ? Num(number(0)) + ", " + Quoted(text(1)) + ", " + Quoted(text(2)) : "");
        if (call.Failed()) return call.Result();
        // The fourth argument is where the value goes back, so it must be a string passed by
        // reference.
        if (count != 4 || arg(3)->vt != (VT_BYREF | VT_BSTR)) return call.Return(DISP_E_BADPARAMCOUNT);
        std::u16string value;
        const LONG status = m_project != nullptr ? GetProperty(number(0), text(1), text(2), value) : 1;
        if (status == 0) {
          // The caller's old string is freed before its pointer is overwritten, or it would leak.
          // With a nonzero status the string is left alone.
          SysFreeString(*arg(3)->pbstrVal);
          *arg(3)->pbstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        }
        SetStatus(result, status);
        return call.Return(S_OK, "status " + Num(status) + (status == 0 ? ", " + Quoted(value) : ""));
      }
      case kSetProperty: {
        HostCall call(Describe(), HOST_METHOD("IDispController", "SetProperty"),
                      count == 4 ? Num(number(0)) + ", " + Quoted(text(1)) + ", " + Quoted(text(2)) + ", " +
                                       Quoted(text(3))
                                 : "");
        if (call.Failed()) return call.Result();
        if (count != 4) return call.Return(DISP_E_BADPARAMCOUNT);
        const LONG status = m_project != nullptr ? SetProperty(number(0), text(1), text(2), text(3)) : 1;
        SetStatus(result, status);
        return call.Return(S_OK, "status " + Num(status));
      }
      case kName:
      case kFilePath: {
        HostCall call(Describe(), id == kName ? HOST_METHOD("IDispController", "GetName")
                                             : HOST_METHOD("IDispController", "GetFilePath"));
        if (call.Failed()) return call.Result();
        // Name and file path can only be read: a property put lacks this flag and is refused.
        if ((flags & DISPATCH_PROPERTYGET) == 0 || result == nullptr) return call.Return(DISP_E_MEMBERNOTFOUND);
        if (m_project == nullptr) return call.Return(RPC_E_DISCONNECTED);
        const std::u16string& value = id == kName ? m_project->controller.name : m_project->filePath;
        VariantInit(result);
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        return call.Return(S_OK, Quoted(value));
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  static void SetStatus(VARIANT* result, LONG status) {
    if (result == nullptr) return;
    // VariantInit sets the variant without freeing earlier contents, which suits a result slot
    // that the caller may hand over uninitialised.
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = status;
  }

  LONG GetProperty(LONG objectId, const std::u16string& scope, const std::u16string& property, std::u16string& value) {
    if (objectId != kControllerObjectId) {
      // Any id but the controller's is taken as a module UId. Such properties have no path, so a
      // non-empty scope is refused.
      if (m_project->FindByUId(objectId) == nullptr || !scope.empty()) return 1;
      if (property == u"DirectCommPath") {
        // Driver and path are joined with fixed marks: driver "X" and path "1" give "!X!!1".
        value = u"!" + m_project->controller.commDriver + u"!!" + m_project->controller.commPath;
        return 0;
      }
      if (property == u"DirectCommPathExtension") return DirectCommPathExtension(*m_project, objectId, value) ? 0 : 1;
      return 1;
    }
    CComPtr<IXMLDOMDocument> document = ContentDocument(*m_project);
    if (document == nullptr) return 1;
    CComPtr<IXMLDOMNode> node;
    // The path is evaluated from the document node, so a relative one starts with the root
    // element's name. SetProperty evaluates from the root element, where a relative path starts
    // with Controller.
    CComBSTR path(NormaliseAxes(scope).c_str());
    if (FAILED(document->selectSingleNode(path, &node)) || node == nullptr) return 1;
    CComPtr<IXMLDOMElement> element;
    // An XPath may also select an attribute or a text node; those are no elements and give status
    // 1.
    if (FAILED(node->QueryInterface(&element))) return 1;
    CComVariant attribute;
    if (FAILED(element->getAttribute(CComBSTR(property.c_str()), &attribute)) || attribute.vt != VT_BSTR) return 1;
    value = Text(attribute.bstrVal);
    return 0;
  }

  LONG SetProperty(LONG objectId, const std::u16string& path, const std::u16string& property,
                   const std::u16string& value) {
    if (objectId != kControllerObjectId || !IsValidTagName(property)) return 1;
    CComPtr<IXMLDOMDocument> document = ContentDocument(*m_project);
    if (document == nullptr) return 1;
    CComPtr<IXMLDOMElement> root;
    if (FAILED(document->get_documentElement(&root)) || root == nullptr) return 1;
    CComPtr<IXMLDOMNode> node;
    if (FAILED(root->selectSingleNode(CComBSTR(NormaliseAxes(path).c_str()), &node)) || node == nullptr) return 1;
    CComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(&element))) return 1;
    // An attribute that does not exist yet is created, so setting a new property on an existing
    // element succeeds.
    if (FAILED(element->setAttribute(CComBSTR(property.c_str()), CComVariant(value.c_str())))) return 1;
    CComPtr<IXMLDOMNode> tags;
    if (FAILED(root->selectSingleNode(CComBSTR(u"Controller/Tags"), &tags)) || tags == nullptr) return 1;
    CComBSTR xml;
    if (FAILED(tags->get_xml(&xml))) return 1;
    // The Tags element alone is stored back, and its text replaces the whole previous tags text.
    // The temporary document is then dropped.
    m_project->controller.working.tagsXml = Text(xml);
    return 0;
  }

  Project* m_project;
};

}  // namespace

CComPtr<IUnknown> CreateControllerObject(Project& project) {
  return CComPtr<IUnknown>(static_cast<IDispatch*>(new ControllerObject(&project)));
}

void DetachControllerObject(IUnknown* object) {
  // The cast retraces the one in CreateControllerObject, through IDispatch, because the class has
  // more than one COM base. The pointer must therefore come from that function.
  static_cast<ControllerObject*>(static_cast<IDispatch*>(object))->Detach();
}

bool DirectCommPathExtension(const Project& project, LONG uid, std::u16string& path, std::string* why) {
  const auto fail = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  std::vector<const Module*> chain;
  // Walks from the module itself up to its top-level ancestor. One module of kind Child anywhere
  // on the way rules out the path.
  for (const Module* module = project.FindByUId(uid); module != nullptr; module = module->parent()) {
    if (module->kind() == ModuleKind::Child) return fail("the module sits in a port of a drive, which routes no path");
    chain.push_back(module);
  }
  if (chain.empty()) return fail("the project holds no such module");
  std::reverse(chain.begin(), chain.end());  // from the controller's network down
  // Where each module of the chain sits. A top-level module is on the controller's network of its address
  // kind; a node-addressed bridge (a chassis module) where there is none sits in the controller's chassis, at
  // the slot its address gives, as it does under an Ethernet bridge. Any other module under a bridge is on the
  // bridge's network, which the bridge reaches by its port 2.
  constexpr LONG kBackplanePort = 1, kBridgeNetworkPort = 2;
  // A module without a catalogue type counts as Ethernet-addressed.
  const auto isIp = [](const Module* module) {
    return module->type() == nullptr || module->type()->address == AddressKind::Enet;
  };
  // AppendHop adds to the text, so old contents must go first. A failure further down can leave
  // the hops before it in place, so the text is valid only when the result is true.
  path.clear();
  for (size_t i = 0; i < chain.size(); ++i) {
    const Module* module = chain[i];
    const bool ip = isIp(module);
    const bool chassisModule = !ip && module->kind() == ModuleKind::Generic;
    LONG port = kBridgeNetworkPort;
    if (i == 0) {
      bool found = false;
      for (const auto& network : project.controller.networks)
        if (network.kind == (ip ? u"ENET" : u"NODE")) {
          port = network.port;
          found = true;
          break;
        }
      // Only a chassis module can do without a matching network; it falls back to the backplane
      // port below.
      if (!found && !chassisModule)
        return fail(std::string("the controller has no ") + (ip ? "Ethernet" : "node") + " network for it");
      if (!found) port = kBackplanePort;
    } else if (chassisModule && isIp(chain[i - 1])) {
      port = kBackplanePort;
    }
    // An Ethernet link address is an IP address text. A multi-drive module of an Ethernet type in a project of
    // version 20 or later holds port address 5, the port its adapter takes in its drive, and no IP address: sent
    // as the one-character link address "5" it would name node 53, another device or none.
    if (ip && module->type() != nullptr && !IsValidIpAddress(module->working.address))
      return fail("the address " + Utf8(module->working.address) + " of " + Utf8(module->working.name) +
                  " is no IP address, and an Ethernet network reaches a module by its IP address");
    AppendHop(path, port, module->working.address, ip);
  }
  return true;
}

}  // namespace host
