// drivehost show: the committed (or working) state of the project's modules as text. The safety password (the
// data of script 50) and properties named as passwords are masked.
#include <algorithm>

#include "DriveHost.h"
#include "Objects.h"
#include "XmlText.h"
#include "services/DriveModuleCodes.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

namespace {

// The script whose message data ShowModule masks.
constexpr LONG kPasswordScript = 50;

bool Has(const std::vector<std::string>& what, const char* option) {
  return std::find(what.begin(), what.end(), option) != what.end();
}

std::string HexOf(const std::vector<BYTE>& bytes) { return Hex(bytes.data(), bytes.size()); }

// Looks for "password" anywhere in the name, with only the letters A to Z folded, so
// "SafetyPassword1" matches.
bool IsPasswordName(const std::u16string& name) {
  std::u16string lower = name;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return lower.find(u"password") != std::u16string::npos;
}

}  // namespace

// Asks the module's extension for IDriveModule. The result is null when there is no extension or
// it does not answer the interface, so callers test it or call DriveModelGap first; the CComPtr
// releases the reference.
CComPtr<IDriveModule> DriveModelOf(const host::Module& module) {
  CComPtr<IDriveModule> model;
  if (module.extension != nullptr)
    module.extension->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&model));
  return model;
}

namespace {

// An integer answer of the model as text, or the failure's result.
std::string Attribute(IDriveModule* model, int tree, int code, int data) {
  int value = 0;
  const HRESULT hr = model->GetModuleAttribute(tree, code, data, &value);
  return FAILED(hr) ? HrText(hr) : std::to_string(value);
}

// Reads a validity flag of the working tree as a number, or gives the failure's result in its
// place, so that one failed answer does not stop the whole line.
std::string Flag(IDriveModule* model, int code) {
  LONG value = 0;
  const HRESULT hr = model->GetModuleAttributeFlag(drive_module::kModuleWorking, code, 0, 0, &value);
  return FAILED(hr) ? HrText(hr) : std::to_string(value);
}

// A text answer quoted, or the failure's result.
std::string Quoted(HRESULT hr, BSTR text) { return FAILED(hr) ? HrText(hr) : "\"" + Utf8(Text(text)) + "\""; }

}  // namespace

// Tells why the drive model cannot be used; an empty text means it can. The tests go from the
// outside in: an extension, then IDriveModule, then one attribute read as a probe. ShowModule asks
// the model further only after an empty answer, and ModelStep and PathStep in the run use it the
// same way.
std::string DriveModelGap(const host::Module& module, bool* modelNotYetBuilt) {
  if (modelNotYetBuilt != nullptr) *modelNotYetBuilt = false;
  if (module.extension == nullptr) return "no extension attached";
  CComPtr<IDriveModule> model = DriveModelOf(module);
  if (model == nullptr) return "the extension does not answer IDriveModule";
  // The model's last error code (attribute 124 of the working tree) is there whenever a model is.
  int lastError = 0;
  const HRESULT hr = model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, 0, &lastError);
  if (SUCCEEDED(hr)) return {};
  // Set only when the interface is there but the probe fails. The run's ModelStep reports this
  // case as not available, whereas a missing extension or interface goes on to its other branch.
  if (modelNotYetBuilt != nullptr) *modelNotYetBuilt = true;
  return "the extension owns its drive model, but its module attributes are not built yet: " + HrText(hr);
}

// Puts the last error code, its text and three validity flags in one line, as in "0 <text>;
// revision valid 1, config code valid 1, rating code valid 0". The code also goes to `lastError`,
// by which ModelStep chooses between a step and a failure. Without a model or a readable code the
// text is empty and `lastError` is 0.
std::string DriveModelState(const host::Module& module, int* lastError) {
  using namespace drive_module;
  if (lastError != nullptr) *lastError = 0;
  CComPtr<IDriveModule> model = DriveModelOf(module);
  if (model == nullptr) return {};
  int code = 0;
  if (FAILED(model->GetModuleAttribute(kModuleWorking, kAttrLastErrorCode, 0, &code))) return {};
  if (lastError != nullptr) *lastError = code;
  CComBSTR text;
  // The error code just read is passed as the data argument, so the text belongs to that code.
  const HRESULT hr = model->GetModuleTextAttribute(kModuleWorking, kTextErrorText, code, &text);
  return std::to_string(code) + " " + (FAILED(hr) ? HrText(hr) : Utf8(Text(text))) + "; revision valid " +
         Flag(model, kFlagRevisionValid) + ", config code valid " + Flag(model, kFlagConfigCodeValid) +
         ", rating code valid " + Flag(model, kFlagRatingCodeValid);
}

// What the drive model answers about the module, through IDriveModule only: its last error and validity, its
// configuration id and communication module port, the predefined tags, and each occupied port of the working
// tree with its instance, identity, revision, name and device definition key.
void DriveHost::ShowDriveModel(const host::Module& module, const std::string& pad) {
  using namespace drive_module;
  // Used below without a null test: ShowModule comes here only when DriveModelGap found nothing
  // missing.
  CComPtr<IDriveModule> model = DriveModelOf(module);
  m_report.Module(pad + "  model: " + DriveModelState(module));
  m_report.Module(pad + "  model: config id " + Attribute(model, kModuleWorking, kAttrConfigId, 0) +
                  ", comm module port " + Attribute(model, kModuleWorking, kAttrConnectedCommPort, 0));
  std::string tags;
  // A tag that cannot be read leaves its failure's result in the list, so the four places keep
  // their order.
  for (int type = 100; type <= 103; ++type) {
    CComBSTR tag;
    const HRESULT hr = model->GetPredefinedTag(type, &tag);
    tags += (tags.empty() ? "" : ", ") + (FAILED(hr) ? HrText(hr) : Utf8(Text(tag)));
  }
  m_report.Module(pad + "  model: predefined tags " + tags);
  // The embedded controller's layout names its leading members in each direction.
  std::string layout;
  for (int direction = 1; direction <= 2; ++direction) {
    int count = 0;
    // A direction whose count cannot be read is left out, without a note in the report.
    if (FAILED(model->GetModuleAttribute(kModuleWorking, kAttrPredefinedMemberCount, direction, &count))) continue;
    std::string names;
    // At most 16 names are listed for a direction, however large the count: with 20 members, 0 to
    // 15 are shown.
    for (int member = 0; member < count && member < 16; ++member) {
      CComBSTR name;
      const HRESULT hr = model->GetPredefinedFennickTag(0, direction, member, &name);
      names += (names.empty() ? "" : ", ") + (FAILED(hr) ? HrText(hr) : Utf8(Text(name)));
    }
    // A direction with no members adds nothing, and the semicolon comes only after an earlier
    // part, as in "input A, B; output C" or just "output C".
    if (count > 0) layout += std::string(layout.empty() ? "" : "; ") + (direction == 1 ? "input " : "output ") + names;
  }
  if (!layout.empty()) m_report.Module(pad + "  model: predefined members " + layout);
  for (int port = 0; port <= 14; ++port) {
    int instance = 0;
    // An instance of 0 or below marks a port without a device, the same test
    // ParameterDefaults::Look makes.
    if (FAILED(model->GetModuleAttribute(kModuleWorking, kAttrPortSchemaInstance, port, &instance)) || instance <= 0)
      continue;
    CComBSTR name, definition;
    const HRESULT named = model->GetPortTextAttribute(kModuleWorking, port, kPortTextName, &name);
    const HRESULT defined = model->GetPortTextAttribute(kModuleWorking, port, kPortTextDefinition, &definition);
    // Each answer stands on its own: an attribute that fails shows its result in its place, and
    // the rest of the port's line is still written. Major 7 and minor 11 read as "revision 7.11".
    m_report.Module(pad + "  model: port " + std::to_string(port) + ": instance " + std::to_string(instance) +
                    ", brand " + Attribute(model, kModuleWorking, kAttrBrandCode, port) + ", language " +
                    Attribute(model, kModuleWorking, kAttrLanguageCode, port) + ", family " +
                    Attribute(model, kModuleWorking, kAttrFamilyCode, port) + ", config " +
                    Attribute(model, kModuleWorking, kAttrConfigCode, port) + ", revision " +
                    Attribute(model, kModuleWorking, kAttrMajorRevision, port) + "." +
                    Attribute(model, kModuleWorking, kAttrMinorRevision, port) + ", name " + Quoted(named, name) +
                    ", definition " + Quoted(defined, definition));
  }
}

// The major revision and the config id come from the type definition, the minor revision from the
// layer itself.
std::string DefinitionText(const ModuleLayer& layer) {
  return "product type " + std::to_string(layer.productType) + ", code " + std::to_string(layer.productCode) +
         ", revision " + std::to_string(layer.typeDefinition.major) + "." + std::to_string(layer.minor) +
         ", config id " + std::to_string(layer.typeDefinition.configId) + ", keying " + std::to_string(layer.keying);
}

// Writes one module's lines and then its children's. `what` holds the option words, each adding
// its own section; the head line, the note of uncommitted changes and the drive model's state need
// no option. Module data comes from one layer, the committed one unless --working is given, but
// the drive model's lines describe the model's working tree in both cases.
void DriveHost::ShowModule(const host::Module& module, const std::vector<std::string>& what, int indent) {
  // Two blanks for each level: a child at indent 1 has its head line at two blanks and its details
  // at four.
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  const bool working = Has(what, "--working");
  const ModuleLayer& layer = working ? module.working : module.committed;
  std::string head = pad + (module.kind() == ModuleKind::Child ? "child " : "module ") + Utf8(layer.name) +
                     ": UId " + std::to_string(module.uid()) + ", address " + Utf8(layer.address);
  if (module.kind() != ModuleKind::Child) {
    head += ", " + DefinitionText(layer);
  } else {
    // A child is identified by the key in its layer, where other modules show their type
    // definition: "key 1/2/3 4.5 Name" is vendor, product type, product code, major and minor
    // revision, and product name.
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
    if (model.empty()) ShowDriveModel(module, pad);
  }
  // --types needs the connection and tag lines to hang its types under, so it brings them along
  // without --tags.
  if (Has(what, "--tags") || Has(what, "--types")) {
    for (const ConnectionSettings& c : layer.connections) {
      m_report.Module(pad + "  connection " + std::to_string(c.index) + " " + Utf8(c.name) + ": RPI " +
                      std::to_string(c.rpi) + ", unicast " + (c.unicast ? "yes" : "no"));
      // The first connection's tags carry no number: index 0 gives "Drive1:I" and "Drive1:O",
      // index 1 gives "Drive1:I1" and "Drive1:O1".
      const std::u16string suffix = c.index == 0 ? u"" : Utf16(std::to_string(c.index));
      m_report.Module(pad + "    tag " + Utf8(layer.name + u":I" + suffix) + " : " + Utf8(c.inputType));
      m_report.Module(pad + "    tag " + Utf8(layer.name + u":O" + suffix) + " : " + Utf8(c.outputType));
      if (Has(what, "--types")) {
        // The types are taken from the controller's layer that matches the module's, so working
        // and committed state do not mix.
        const auto& types = (working ? m_project->controller.working : m_project->controller.committed).dataTypes;
        for (const std::u16string* name : {&c.inputType, &c.outputType}) {
          auto stored = types.find(*name);
          // A type the controller's layer does not store is shown by its name alone, marked as
          // host-built.
          m_report.Module(pad + "      " + (stored != types.end() ? Utf8(stored->second) : "(host-built) " + Utf8(*name)));
        }
      }
    }
    // An empty configuration tag gets no line.
    if (!layer.configTag.empty())
      m_report.Module(pad + "    tag " + Utf8(layer.name) + ":C = " + HexOf(layer.configTag));
  }
  if (Has(what, "--props")) {
    // Both stores go through one loop; comparing the address tells which of them a property came
    // from, and the password mask applies to both.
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
        // A delay has only its time to show, so the service, path and data are passed over.
        if (m.kind == kScriptMessageDelay) {
          m_report.Module(pad + "    delay " + std::to_string(m.delayMs) + " ms");
          continue;
        }
        // The mask is four stars whatever the data's length, and covers the data of each message
        // in this script; its service and path stay readable.
        const std::string data = id == kPasswordScript ? std::string("****") : HexOf(m.data);
        m_report.Module(pad + "    " + (m.kind == kScriptMessageImmediate ? "data" : "set-signature") + " service " +
                        std::to_string(m.service) + " path [" + HexOf(m.path) + "] data [" + data + "]" +
                        (m.kind == kScriptMessageSetSignature ? " index " + std::to_string(m.signatureIndex) : ""));
      }
    }
    // Signatures are kept beside the scripts in the layer, not inside one, so they follow after
    // the last script.
    for (const auto& [id, signature] : layer.script.signatures)
      m_report.Module(pad + "  signature " + std::to_string(id) + " (" + std::to_string(signature.bits) +
                      " bits): " + HexOf(signature.bytes));
  }
  if (Has(what, "--instance-xml")) m_report.Module(pad + "  " + Utf8(module.InstanceXml()));
  // Children get the same options and go one level deeper, after all the lines of their parent.
  for (host::Module* child : module.Children()) ShowModule(*child, what, indent + 1);
}

// Writes the project's head line, then the modules, then the recorded calls if asked for. An empty
// `name` shows every module of the project's list; otherwise the name picks entries of that list,
// and their children come along through ShowModule.
void DriveHost::Show(const std::string& name, const std::vector<std::string>& what) {
  const ControllerState& c = m_project->controller;
  // The version the file holds, and the one the project was converted to when a session opened it for changes.
  const std::string version =
      m_project->convertedFrom == 0
          ? std::to_string(m_project->version)
          : std::to_string(m_project->convertedFrom) + " in the file, " + std::to_string(m_project->version) +
                " once saved";
  m_report.Module("project: version " + version + ", controller " + Utf8(c.name) +
                  ", mode " + std::to_string(c.mode) + ", path !" + Utf8(c.commDriver) + "!!" + Utf8(c.commPath));
  for (const CComPtr<host::Module>& module : m_project->modules) {
    // The working name is compared even when the committed layer is shown, so a renamed module is
    // found by its new name.
    if (!name.empty() && module->working.name != Utf16(name)) continue;
    ShowModule(*module, what, 0);
  }
  // Each call is indented by its depth, so nested calls appear under the one they were made in,
  // and results that were injected are marked.
  if (Has(what, "--calls"))
    for (const CallRecord& record : Runtime().log.Records())
      m_report.Module(std::string(static_cast<size_t>(record.depth) * 2, ' ') + record.Name() + "(" + record.args +
                      ") -> " + HrText(record.hr) + (record.injected ? " [injected]" : ""));
  m_report.Step("show", name.empty() ? "project" : name);
}

}  // namespace host::drivehost
