// drivehost show: the committed (or working) state of the project's modules as text. The safety password (the
// data of script 50) and properties named as passwords are masked.
#include <algorithm>

#include "DriveHost.h"
#include "Objects.h"
#include "XmlText.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

namespace {

constexpr LONG kPasswordScript = 50;

bool Has(const std::vector<std::string>& what, const char* option) {
  return std::find(what.begin(), what.end(), option) != what.end();
}

std::string HexOf(const std::vector<BYTE>& bytes) { return Hex(bytes.data(), bytes.size()); }

bool IsPasswordName(const std::u16string& name) {
  std::u16string lower = name;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return lower.find(u"password") != std::u16string::npos;
}

}  // namespace

std::string DriveModelGap(const host::Module& module, bool* modelNotYetBuilt) {
  if (modelNotYetBuilt != nullptr) *modelNotYetBuilt = false;
  if (module.extension == nullptr) return "no extension attached";
  CComPtr<IDriveModule> model;
  if (FAILED(module.extension->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&model))))
    return "the extension does not answer IDriveModule";
  // The model's last error code (attribute 124 of the working tree) is there whenever a model is.
  int lastError = 0;
  const HRESULT hr = model->GetModuleAttribute(1, 124, 0, &lastError);
  if (SUCCEEDED(hr)) return {};
  if (modelNotYetBuilt != nullptr) *modelNotYetBuilt = true;
  return "the extension owns its drive model, but its module attributes are not built yet: " + HrText(hr);
}

void DriveHost::ShowModule(const host::Module& module, const std::vector<std::string>& what, int indent) {
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  const bool working = Has(what, "--working");
  const ModuleLayer& layer = working ? module.working : module.committed;
  std::string head = pad + (module.kind() == ModuleKind::Child ? "child " : "module ") + Utf8(layer.name) +
                     ": UId " + std::to_string(module.uid()) + ", address " + Utf8(layer.address);
  if (module.kind() != ModuleKind::Child) {
    head += ", product type " + std::to_string(layer.productType) + ", code " + std::to_string(layer.productCode) +
            ", revision " + std::to_string(layer.typeDefinition.major) + "." + std::to_string(layer.minor) +
            ", config id " + std::to_string(layer.typeDefinition.configId) + ", keying " + std::to_string(layer.keying);
  } else {
    const CipKeyData& k = layer.cipKey;
    head += ", key " + std::to_string(k.vendorId) + "/" + std::to_string(k.productType) + "/" +
            std::to_string(k.productCode) + " " + std::to_string(k.major) + "." + std::to_string(k.minor) + " " +
            Utf8(k.productName);
  }
  m_report.Module(head);
  if (module.Dirty()) m_report.Module(pad + "  (uncommitted changes)");
  if (module.IsDrive()) {
    const std::string model = DriveModelGap(module);
    m_report.Module(pad + "  drive model: " + (model.empty() ? "available" : "not yet available (" + model + ")"));
  }
  if (Has(what, "--tags") || Has(what, "--types")) {
    for (const ConnectionSettings& c : layer.connections) {
      m_report.Module(pad + "  connection " + std::to_string(c.index) + " " + Utf8(c.name) + ": RPI " +
                      std::to_string(c.rpi) + ", unicast " + (c.unicast ? "yes" : "no"));
      const std::u16string suffix = c.index == 0 ? u"" : Utf16(std::to_string(c.index));
      m_report.Module(pad + "    tag " + Utf8(layer.name + u":I" + suffix) + " : " + Utf8(c.inputType));
      m_report.Module(pad + "    tag " + Utf8(layer.name + u":O" + suffix) + " : " + Utf8(c.outputType));
      if (Has(what, "--types")) {
        const auto& types = (working ? m_project->controller.working : m_project->controller.committed).dataTypes;
        for (const std::u16string* name : {&c.inputType, &c.outputType}) {
          auto stored = types.find(*name);
          m_report.Module(pad + "      " + (stored != types.end() ? Utf8(stored->second) : "(host-built) " + Utf8(*name)));
        }
      }
    }
    if (!layer.configTag.empty())
      m_report.Module(pad + "    tag " + Utf8(layer.name) + ":C = " + HexOf(layer.configTag));
  }
  if (Has(what, "--props")) {
    for (const auto* store : {&layer.publicProperties, &layer.privateProperties})
      for (const auto& [name, value] : *store)
        m_report.Module(pad + "  " + (store == &layer.publicProperties ? "property " : "private ") + Utf8(name) +
                        " = " + (IsPasswordName(name) ? std::string("****") : VariantText(value.value)));
  }
  if (Has(what, "--scripts")) {
    for (const auto& [id, script] : layer.script.scripts) {
      m_report.Module(pad + "  script " + std::to_string(id) + " (" + std::to_string(script.messages.size()) +
                      " message(s))");
      for (const ScriptMessage& m : script.messages) {
        if (m.kind == kScriptMessageDelay) {
          m_report.Module(pad + "    delay " + std::to_string(m.delayMs) + " ms");
          continue;
        }
        const std::string data = id == kPasswordScript ? std::string("****") : HexOf(m.data);
        m_report.Module(pad + "    " + (m.kind == kScriptMessageImmediate ? "data" : "set-signature") + " service " +
                        std::to_string(m.service) + " path [" + HexOf(m.path) + "] data [" + data + "]" +
                        (m.kind == kScriptMessageSetSignature ? " index " + std::to_string(m.signatureIndex) : ""));
      }
    }
    for (const auto& [id, signature] : layer.script.signatures)
      m_report.Module(pad + "  signature " + std::to_string(id) + " (" + std::to_string(signature.bits) +
                      " bits): " + HexOf(signature.bytes));
  }
  if (Has(what, "--instance-xml")) m_report.Module(pad + "  " + Utf8(module.InstanceXml()));
  for (host::Module* child : module.Children()) ShowModule(*child, what, indent + 1);
}

void DriveHost::Show(const std::string& name, const std::vector<std::string>& what) {
  const ControllerState& c = m_project->controller;
  m_report.Module("project: version " + std::to_string(m_project->version) + ", controller " + Utf8(c.name) +
                  ", mode " + std::to_string(c.mode) + ", path !" + Utf8(c.commDriver) + "!!" + Utf8(c.commPath));
  for (const CComPtr<host::Module>& module : m_project->modules) {
    if (!name.empty() && module->working.name != Utf16(name)) continue;
    ShowModule(*module, what, 0);
  }
  if (Has(what, "--calls"))
    for (const CallRecord& record : Runtime().log.Records())
      m_report.Module(std::string(static_cast<size_t>(record.depth) * 2, ' ') + record.Name() + "(" + record.args +
                      ") -> " + HrText(record.hr) + (record.injected ? " [injected]" : ""));
  m_report.Step("show", name.empty() ? "project" : name);
}

}  // namespace host::drivehost
