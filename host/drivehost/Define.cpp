// drivehost define and the definition step of add: the module definition plug-in's dialog for a module, run in
// a properties session of its own, and what the host does with the definition it hands back.
#include <sstream>

#include "DdbAnswerStep.h"
#include "DriveHost.h"
#include "FileText.h"
#include "PathBrowserChoice.h"
#include "TreeStep.h"
#include "kpl/test/driver.h"
#include "kpl/test/ui_script.h"
#include "moddef/QuenmoorDlg.h"
#include "panels/PropertiesSession.h"

namespace host::drivehost {

namespace {

constexpr size_t kMaxUiScriptSize = size_t{1} << 20;

// The catalogue's help file without ".chm": the plug-in appends the language abbreviation and ".chm".
std::u16string HelpPathWithoutExtension(const std::u16string& helpFile) {
  constexpr std::u16string_view kExtension = u".chm";
  if (helpFile.size() >= kExtension.size()) {
    std::u16string tail = helpFile.substr(helpFile.size() - kExtension.size());
    for (char16_t& c : tail) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    if (tail == kExtension) return helpFile.substr(0, helpFile.size() - kExtension.size());
  }
  return helpFile;
}

}  // namespace

bool DriveHost::DefineModule(host::Module& module, const std::string& uiScript, bool acceptDefaults) {
  const std::string name = Utf8(module.working.name);
  if (!IsBuilt("Quenmoor")) {
    m_report.NotAvailable("define", name + ": module definition not available (Quenmoor not built)");
    return true;
  }
  std::optional<kpl::test::UiScript> script;
  // Registered for the parse and the run of the script: the drive database server's answers, and the trees of the
  // dialogs the definition opens (the ports its Import dialog offers).
  const DdbAnswerStep ddbAnswerStep;
  const TreeStep treeStep;
  // A script may press the dialog's sync to drive button, which asks the path browser for the drive: the user
  // picks the module's own, at its address also when no drive answers there (the synchronisation then says that
  // the drive could not be read), no path when the module has none, unless the script's ddb-answer lines say
  // otherwise.
  std::optional<PathBrowserChoice> browserChoice;
  if (!uiScript.empty()) {
    std::string noDrive, unanswered;
    const std::string drivePath = ModuleDrivePath(module, &noDrive, &unanswered);
    browserChoice.emplace(drivePath.empty() ? unanswered : drivePath);
    std::string text, error;
    if (ReadFileText(uiScript, kMaxUiScriptSize, text, &error)) script = kpl::test::parseUiScript(text, &error);
    if (!script) {
      m_report.Failed("define", "UI script " + uiScript + ": " + error, E_INVALIDARG);
      return false;
    }
  }
  CComPtr<IQuenmoorDlg> definition;
  HRESULT hr = CoCreateInstance(CLSID_QuenmoorDlg, nullptr, CLSCTX_INPROC_SERVER, IID_IQuenmoorDlg,
                                reinterpret_cast<void**>(&definition));
  if (FAILED(hr) || definition == nullptr) {
    // Not registered: a machine never registered, or a first register that was killed before its registry write.
    m_report.Failed("define",
                    name + ": the module definition class cannot be created" +
                        (hr == REGDB_E_CLASSNOTREG ? " (its class is not registered: run drivehost register)" : ""),
                    FAILED(hr) ? hr : E_POINTER);
    return false;
  }
  const HWND hostWindow = CreateWindowExW(0, u"STATIC", u"Module Definition", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                          nullptr, nullptr, nullptr, nullptr);
  panels::CPropertiesSession* session =
      panels::CPropertiesSession::Create(name, module.Unknown(), hostWindow, m_project->locale);
  session->SetTessarMode(m_project->controller.mode);

  CComBSTR helpPath;
  ModuleSpecificHelp help{nullptr, 0};
  ModuleSpecificHelp* helpArgument = nullptr;
  if (const ModuleType* type = module.type(); type != nullptr && !type->helpFile.empty()) {
    helpPath = HelpPathWithoutExtension(type->helpFile).c_str();
    help = {helpPath, type->helpId};
    helpArgument = &help;
  }
  ModDefDlgResult result{VARIANT_FALSE, VARIANT_FALSE};
  std::optional<kpl::test::UiScriptRunner> runner;
  if (script) {
    kpl::test::UiScriptOptions options;
    options.output = [this](const std::string& text) { m_report.Dialog(text); };
    runner.emplace(*script, options);
    runner->start();
  } else if (acceptDefaults) {
    // "Accept the defaults": the definition dialog ends with OK, and every question it asks is answered Yes.
    kpl::test::driver().install([](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::MessageBox) {
        open.answer(IDYES);
      } else if (open.info().kind == kpl::test::ModalKind::Dialog) {
        open.press(IDOK);
      } else {
        open.cancel();
      }
    });
  } else {
    // Without a script a dialog that opens is dumped and cancelled: nothing is defined by default.
    kpl::test::driver().install([this](kpl::test::Session& open) {
      m_report.Dialog(open.info().describe() + ":");
      std::istringstream lines(Utf8(open.dump()));
      for (std::string line; std::getline(lines, line);) m_report.Dialog("  " + line);
      open.cancel();
    });
  }
  hr = definition->DoModuleDefinition(static_cast<LONG>(m_project->locale), module.Unknown(),
                                      static_cast<IPVParent*>(session), helpArgument, &result);
  bool ok = true;
  if (runner) {
    if (!runner->finish()) {
      for (const std::string& error : runner->errors()) m_report.Failed("define", "UI script " + error);
      ok = false;
    }
    for (const std::string& refusal : ddbAnswerStep.Refusals()) {
      m_report.Failed("define", "UI script " + refusal);
      ok = false;
    }
  } else {
    kpl::test::driver().clear();
  }
  if (hr == S_OK) {
    if (module.editedDefinition) {
      const TypeDefinitionState edited = *module.editedDefinition;
      module.editedDefinition.reset();
      const HRESULT applied = module.ApplyTypeDefinitionState(edited);
      if (FAILED(applied)) {
        m_report.Failed("define", name + ": the definition handed back cannot be applied", applied);
        ok = false;
      }
      module.FireUIEvent(events::kUIModuleDefinitionChanged, {});
    }
    if (ok) m_report.Step("define", name + (result.isDirty != VARIANT_FALSE ? ": S_OK, dirty" : ": S_OK, not dirty"));
  } else if (hr == E_ABORT) {
    module.editedDefinition.reset();
    m_report.Step("define", name + ": cancelled");
  } else if (hr == E_INVALIDARG) {
    // The plug-in answers this for a product type that has no definition dialog: nothing was asked or changed.
    module.editedDefinition.reset();
    m_report.Step("define", name + ": product type " + std::to_string(module.working.productType) +
                                " has no module definition dialog, nothing was defined; the module keeps " +
                                DefinitionText(module.working));
  } else if (hr == kModDefOKFoundNoDevice) {
    // OK was pressed, but the dialog had no device of the drive to define: nothing was applied.
    module.editedDefinition.reset();
    const std::string state = DriveModelState(module);
    m_report.Failed("define",
                    name + ": OK applied nothing: the module has no drive device to define" +
                        (state.empty() ? std::string() : " (drive model: " + state + ")"),
                    hr);
    ok = false;
  } else if (hr == E_NOTIMPL) {
    m_report.NotAvailable("define", name + ": DoModuleDefinition answered E_NOTIMPL: family definition dialog not built");
  } else {
    m_report.Failed("define", name + ": DoModuleDefinition", hr);
    ok = false;
  }
  definition.Release();
  const size_t left = session->DialogManager()->RegisteredDialogs().size();
  session->Release();
  DestroyWindow(hostWindow);
  if (left != 0) {
    m_report.Leak("define: " + std::to_string(left) + " dialog(s) left registered with the dialog manager");
    return false;
  }
  return ok;
}

bool DriveHost::Define(const std::string& moduleName, const std::string& uiScript) {
  host::Module* module = FindDriveModule(moduleName, "define");
  if (module == nullptr) return false;
  if (!DefineModule(*module, uiScript)) return false;
  module->FireModuleEvent(events::kPostInit, {0});
  ApplyModule(*m_project, *module);
  m_report.Step("apply", moduleName);
  return true;
}

}  // namespace host::drivehost
