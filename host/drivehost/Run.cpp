// drivehost run: the main road on the built-in default network, as far as the plug-ins exist.
#include <cstdlib>
#include <filesystem>

#include "DefaultNetwork.h"
#include "DriveHost.h"
#include "ProjectFile.h"
#include "directcomm/SplicePaths.h"
#include "kpl/win32.h"
#include "ControllerObject.h"
#include "kpl/fs/pathmap.h"
#include "services/DriveModuleCodes.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

bool DriveHost::Run() {
  if (!Register()) return false;
  const std::filesystem::path projects = std::filesystem::path(kpl::fs::FileRoot()) / "C" / "Projects";
  std::error_code code;
  std::filesystem::create_directories(projects, code);
  if (code) {
    m_report.Failed("new", "cannot create " + projects.string() + ": " + code.message());
    return false;
  }
  const std::string file = (projects / "Default.xml").string();
  // The controller and the drive of the simulated default network; the drive is added as the catalogue's
  // preset of its product type, which must be the drive the network holds.
  DefaultNetwork network;
  std::string error;
  if (!ReadDefaultNetwork(network, &error, m_networkFile)) {
    m_report.Failed("network", error);
    return false;
  }
  const std::string mismatch = PresetMismatch(network.drive, Catalogue::Builtin());
  if (!mismatch.empty()) {
    m_report.Failed("network", mismatch);
    return false;
  }
  m_namesComing.insert(Utf16(network.drive.name));
  if (!New(file, 21, network.controller.name)) return false;
  AddOptions drive;
  drive.productType = network.drive.identity.deviceType;
  drive.productCode = network.drive.identity.productCode;
  drive.name = Utf16(network.drive.name);
  drive.address = Utf16(network.drive.address);
  drive.definitionStep = [this](Module& module) { DefineModule(module, "", true); };
  if (!Add(drive)) return false;
  // Steps that need a plug-in this tree does not build yet are not available; once it is built, the road
  // must take them, so a built plug-in the road does not use yet fails it.
  auto needsPlugIn = [&](const char* step, const char* title, const std::string& what) {
    if (IsBuilt(title)) m_report.Failed(step, std::string(title) + " is built, but the main road does not use it yet");
    else m_report.NotAvailable(step, what + " (" + title + " not built)");
  };
  // The drive page, the port configuration page (offline) and the safety diagnostics panel of the drive; a page
  // that cannot show the drive yet says so, which the road reports and passes.
  const std::string driveName = network.drive.name;
  if (IsBuilt("Tarnwick")) {
    if (!Page(driveName, "drive", "", false)) return false;
  } else {
    m_report.NotAvailable("page", "drive page not available (Tarnwick not built)");
  }
  if (!Page(driveName, "portconfig", "", false) || !Diag(driveName, "")) return false;
  if (Module* added = m_project->FindByName(Utf16(driveName))) {
    bool modelNotYetBuilt = false;
    const std::string gap = DriveModelGap(*added, &modelNotYetBuilt);
    if (modelNotYetBuilt && (IsBuilt("Yardle") || IsBuilt("Miskell")))
      m_report.NotAvailable("page", driveName + ": the port configuration page and the safety panel show no drive "
                                                "data, the drive model is not available (" + gap + ")");
  }
  if (!Save(file, false)) return false;
  const std::string saved = WriteProjectXml(*m_project);
  CloseProject();
  if (!Open(file, false)) return false;
  const std::string reopened = WriteProjectXml(*m_project);
  if (reopened != saved) {
    m_report.Failed("reopen", "the committed layer read back differs from the one saved");
    return false;
  }
  m_report.Step("reopen", "the committed layer reads back unchanged");
  Show("", {"--props", "--scripts", "--types", "--tags"});
  for (Module* module : m_project->AllModules()) {
    if (!module->IsDrive()) continue;
    ModelStep(*module);
    PathStep(*module);
  }
  // The drive page compares the project with the drive online, the built-in script answering.
  if (IsBuilt("Tarnwick")) {
    CompareOptions compare;
    compare.module = driveName;
    compare.differencesInExitCode = false;
    if (!CompareModule(compare)) return false;
  } else {
    needsPlugIn("compare", "Tarnwick", "the online comparison needs the drive page and the drive model");
  }
  for (const CComPtr<host::Module>& module : m_project->modules) ApplyModule(*m_project, *module);
  m_report.Step("apply", "every module (validate, pre-apply, post-apply)");
  if (!Save(file, false)) return false;
  CloseProject();
  return m_report.Ok();
}

}  // namespace host::drivehost

namespace host::drivehost {

void DriveHost::ModelStep(const host::Module& module) {
  const std::string name = Utf8(module.working.name);
  bool modelNotYetBuilt = false;
  const std::string gap = DriveModelGap(module, &modelNotYetBuilt);
  if (modelNotYetBuilt) {
    m_report.NotAvailable("model", name + ": drive model: not yet available (" + gap + ")");
    return;
  }
  int lastError = 0;
  const std::string state = gap.empty() ? DriveModelState(module, &lastError) : gap;
  // A model that answers with an error cannot serve the pages, the definition or the comparison.
  if (lastError == kModuleOk) m_report.Step("model", name + ": available, " + state);
  else m_report.Failed("model", name + ": " + (gap.empty() ? "available, " : "") + state);
}

// The module's path spliced by the installed communication layer itself, as the drive model's splice asks it:
// the controller's DirectCommPath as the workstation path, the module's DirectCommPathExtension as the module
// path. Empty with the reason when there is none.
std::string DriveHost::SpliceDirectly(const host::Module& module, std::string* reason, bool* noAnswer) {
  if (noAnswer != nullptr) *noAnswer = false;
  std::u16string extension;
  std::string why;
  if (!DirectCommPathExtension(*m_project, module.uid(), extension, &why)) {
    *reason = "the module's network gives no controller-to-module path: " + why;
    return "";
  }
  const std::string workstation =
      "!" + Utf8(m_project->controller.commDriver) + "!!" + Utf8(m_project->controller.commPath);
  HMODULE layer = CommunicationLayer(reason);
  if (layer == nullptr) return "";
  using SplicePathsFn = BOOL (*)(const char*, const char*, char*, unsigned int);
  auto splice = reinterpret_cast<SplicePathsFn>(GetProcAddress(layer, "SplicePaths"));
  std::string result(SPLICEPATHS_RESULT_CAPACITY, '\0');
  const BOOL spliced = splice != nullptr &&
                       splice(workstation.c_str(), Utf8(extension).c_str(), result.data(), SPLICEPATHS_RESULT_CAPACITY);
  if (!spliced && splice == nullptr) {
    *reason = "the communication layer (Brenlow) has no SplicePaths";
    return "";
  }
  if (!spliced) {
    // The splice asks the devices on the way who they are: it fails when nobody answers at the end. What it
    // would have made of the two paths depends on those answers, so the reason names the two as they are given
    // (the same for `path` and for a comparison, which looks for its drive there).
    *reason = "no drive answered at the drive's path, made of the controller's " + workstation + " and the module's " +
              Utf8(extension) + " (address " + Utf8(module.working.address) +
              "): connect the drive there, or correct the module's address";
    if (noAnswer != nullptr) *noAnswer = true;
    return "";
  }
  return result.c_str();
}

HMODULE DriveHost::CommunicationLayer(std::string* reason) {
  if (m_communicationLayer == nullptr) m_communicationLayer = LoadCommunicationLayer(reason);
  return m_communicationLayer;
}

std::string DriveHost::ModuleDrivePath(const host::Module& module, std::string* reason, std::string* unanswered) {
  bool noAnswer = false;
  std::string why;
  if (unanswered != nullptr) unanswered->clear();
  const std::string path = SpliceDirectly(module, &why, &noAnswer);
  if (!path.empty()) return path;
  std::u16string extension;
  if (!DirectCommPathExtension(*m_project, module.uid(), extension)) {
    *reason = "the project gives the module no path from the controller (" + why +
              "): it is compared with no drive; give it an address on a network of the controller or a bridge";
  } else {
    // The route the module's address names, for a user who picks it although no drive answers there.
    if (noAnswer && unanswered != nullptr)
      *unanswered = "!!!CIPPATH!!!" + Utf8(m_project->controller.commDriver) + "!" +
                    Utf8(m_project->controller.commPath) + " " + Utf8(extension);
    *reason = why;
  }
  return "";
}

bool DriveHost::PathStep(const host::Module& module) {
  const std::string name = Utf8(module.working.name);
  std::string reason;
  const std::string direct = SpliceDirectly(module, &reason);
  if (direct.empty()) {
    m_report.Failed("path", name + ": " + reason);
    return false;
  }
  bool modelNotYetBuilt = false;
  const std::string gap = DriveModelGap(module, &modelNotYetBuilt);
  if (!gap.empty() && !modelNotYetBuilt) {
    m_report.Failed("path", name + ": " + gap);
    return false;
  }
  if (gap.empty()) {
    // The drive model splices through the same layer: both must give one path.
    CComBSTR path;
    const HRESULT hr = DriveModelOf(module)->GetModuleTextAttribute(drive_module::kModuleWorking,
                                                                    drive_module::kTextDirectCommPath, 0, &path);
    // The drive model gives a module added in this process no path: it holds it as new in the project (as a
    // comparison of it does) until the project is opened again. The path is the communication layer's.
    if (FAILED(hr) && m_addedHere.count(module.uid()) != 0) {
      m_report.Step("path", name + ": " + direct +
                                " (the communication layer's: the drive model gives a module added in this session "
                                "no path until the project is opened again, saved, by a later command)");
      return true;
    }
    if (FAILED(hr)) {
      m_report.Failed("path", name + ": the drive model gives no direct communication path", hr);
      return false;
    }
    if (Utf8(Text(path)) != direct) {
      m_report.Failed("path", name + ": the drive model's path \"" + Utf8(Text(path)) +
                                  "\" differs from the communication layer's \"" + direct + "\"");
      return false;
    }
  }
  m_report.Step("path", name + ": " + direct);
  return true;
}

}  // namespace host::drivehost
