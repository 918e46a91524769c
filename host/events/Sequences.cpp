/*
 * Runs the host's multi-step work on a project and its modules: checking and building a module,
 * binding its plug-in extension, firing the life-cycle events in a fixed order, and reading,
 * converting and writing the project. AddModule and AttachStoredModules share AttachExtension and
 * the same opening events, so a new drive and a stored one start the same way. Edits go into the
 * working layer and become committed through ApplyModule, ValidateAndCommitImport or a direct
 * Commit. OpenProject leaves behind a file stamp, perhaps a lock, and the notes of what conversion
 * would lose, and SaveProject later checks against all three. Extension calls are wrapped in log
 * scopes, so whatever a plug-in calls from inside them is recorded as nested.
 */
#include "Sequences.h"

#include <filesystem>

#include "FileText.h"
#include "Objects.h"
#include "ProjectFile.h"

namespace host {

using namespace host::events;

namespace {

// Parses the text and returns its root element, or null when MSXML cannot be created or the text
// is not well-formed. The local document pointer goes at the return; the element itself keeps the
// MSXML document alive.
CComPtr<IXMLDOMElement> DocumentElement(const std::u16string& xml) {
  CComPtr<IXMLDOMDocument> document;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&document))))
    return nullptr;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  CComBSTR text(static_cast<int>(xml.size()), xml.data());
  // Malformed XML makes loadXML answer S_FALSE, which FAILED does not catch, so the loaded flag
  // has to be tested as well.
  if (FAILED(document->loadXML(text, &loaded)) || loaded == VARIANT_FALSE) return nullptr;
  CComPtr<IXMLDOMElement> root;
  document->get_documentElement(&root);
  return root;
}

// The events common to a newly added drive and a stored one. They come after kPreInit, which both
// callers fire themselves.
void PostInitAndConnections(Module& module) {
  module.FireModuleEvent(kPostInit, {0});
  module.FireModuleEvent(kAcquireTypeDefinition, {});
  module.FireConnectionEvents(true);
}

}  // namespace

// Creates the extension, hands it the module and its XML, then makes the optional calls. Failures
// are added to project.notes as well as returned, because both callers here carry on without
// reading the result.
HRESULT AttachExtension(Project& project, Module& module) {
  const std::string who = module.Describe();
  CComPtr<IUnknown> extension;
  HRESULT hr;
  {
    // The inner block ends the log record before the result is judged. While it is open, calls the
    // plug-in makes on this thread are logged as its children.
    LoggedScope scope("entry", who, "IClassFactory", "CreateInstance", project.aggregate ? "aggregated" : "plain");
    // A non-null outer unknown asks COM for aggregation, which makes the extension part of the
    // module's identity; null gives a standalone object.
    hr = project.extensionFactory(kDriveExtensionClsid, project.aggregate ? module.Unknown() : nullptr, &extension);
    scope.End(hr);
  }
  // A factory that reports success but delivers no object counts as a failure too, and is told as
  // E_FAIL.
  if (FAILED(hr) || extension == nullptr) {
    project.notes.push_back(Utf8(module.working.name) + ": drive model not yet available (its extension class could not be created: " +
                            HrText(FAILED(hr) ? hr : E_FAIL) + ")");
    return FAILED(hr) ? hr : E_FAIL;
  }
  // Set before the attach call, so that a plug-in calling back from inside it finds the module
  // with its extension in place.
  module.extension = extension;
  module.extensionAggregated = project.aggregate;
  CComPtr<IXMLDOMElement> element = module.InstanceElement();
  // A module without a stored element gets one parsed from its own XML text. If that fails as
  // well, the extension is passed null.
  if (element == nullptr) element = DocumentElement(module.InstanceXml());
  // One document for the project, not one for each module.
  if (project.objectDefinitions == nullptr) project.objectDefinitions = DocumentElement(u"<CIPObjectDefines/>");
  CComPtr<IXMLDOMElement> definitions = project.objectDefinitions;
  CComPtr<IExtensionComponent3> component3;
  // The newest attach interface is tried first. IExtensionComponent2 is asked for only when
  // version 3 is not offered; a version 3 attach that fails is not retried through version 2.
  if (SUCCEEDED(extension->QueryInterface(&component3))) {
    LoggedScope scope("entry", who, "IExtensionComponent3", "AttachModuleWithDefinitions");
    hr = component3->AttachModuleWithDefinitions(module.Unknown(), element, definitions);
    scope.End(hr);
  } else {
    CComPtr<IExtensionComponent2> component2;
    // With neither interface offered, hr keeps this QueryInterface failure and is reported below
    // as a refused attach.
    hr = extension->QueryInterface(&component2);
    if (SUCCEEDED(hr)) {
      LoggedScope scope("entry", who, "IExtensionComponent2", "AttachModule");
      hr = component2->AttachModule(module.Unknown(), element);
      scope.End(hr);
    }
  }
  if (FAILED(hr)) {
    project.notes.push_back(Utf8(module.working.name) + ": the extension refused to attach (" + HrText(hr) + ")");
    return hr;
  }
  // From here on the module is attached. The two remaining interfaces are optional, and what their
  // calls answer goes to the log without changing the result.
  CComPtr<IExtensionComponent4> component4;
  if (SUCCEEDED(extension->QueryInterface(&component4))) {
    VARIANT_BOOL option = VARIANT_FALSE;
    LoggedScope scope("entry", who, "IExtensionComponent4", "GetExtensionOption");
    scope.End(component4->GetExtensionOption(&option));
  }
  CComPtr<IExtensionComponent5> component5;
  if (SUCCEEDED(extension->QueryInterface(&component5))) {
    LoggedScope scope("entry", who, "IExtensionComponent5", "put_LocaleID", Num(static_cast<long>(project.locale)));
    scope.End(component5->put_LocaleID(static_cast<LONG>(project.locale)));
  }
  return S_OK;
}

// Every refusal comes before Module::Create, so a refused request adds no module and uses no UId.
// After that point the module stays in the project, even when its extension cannot be created.
HRESULT AddModule(Project& project, const AddOptions& options, Module** added, std::string* error) {
  // Stores the reason if the caller wants one and passes hr through, so that a check can refuse in
  // a single return statement.
  auto fail = [&](HRESULT hr, const std::string& why) {
    if (error != nullptr) *error = why;
    return hr;
  };
  const ModuleType* type = Catalogue::Builtin().Find(options.productType);
  if (type == nullptr) return fail(E_INVALIDARG, "unknown product type " + Num(options.productType));
  // Each refusal names the module, what was given and the value.
  const std::string about = "module " + Utf8(options.name) + ": ";
  // Checked before anything changes: a project whose UIds are used up takes no module.
  if (project.nextUId >= Project::kLargestUId)
    return fail(E_INVALIDARG, about + "the project has no UId left for a module (NextUId " + Num(project.nextUId) +
                                  ", the largest a project file keeps)");
  const std::string name = about + "name \"" + Utf8(options.name) + "\" ";
  if (const std::string problem = TagNameProblem(options.name, "module"); !problem.empty())
    return fail(E_INVALIDARG, name + problem);
  if (project.FindByName(options.name) != nullptr)
    return fail(E_INVALIDARG, name + "is the name of a module of the project already: choose another");
  const std::string given = about + "address \"" + Utf8(options.address) + "\" ";
  std::string problem =
      AddressProblem(*type, options.productCode.value_or(type->defaultProductCode), options.address, project.version);
  // A node number out of range is told with the range of the network the module joins (a node network's 1-99),
  // where it joins one, rather than a slot's.
  if (!problem.empty() && type->address == AddressKind::Node) {
    // This lookup only improves the wording, since the address is refused either way. A named
    // parent that is missing or is not a bridge keeps the plain address problem here.
    const Module* parent = options.parent.empty() ? nullptr : project.FindByName(options.parent);
    if (options.parent.empty() || (parent != nullptr && parent->kind() == ModuleKind::Generic))
      if (const std::string onNetwork = JoinedNetworkProblem(*type, options.productCode.value_or(type->defaultProductCode),
                                                             options.address, project, parent);
          !onNetwork.empty())
        problem = onNetwork;
  }
  if (!problem.empty()) return fail(E_INVALIDARG, given + problem);
  // One address has one text: "192.168.1.020" is 192.168.1.20, and taken where that is.
  const std::u16string addressText = AddressAsWritten(options.address);
  const std::string address =
      addressText == options.address ? given : given + "(" + Utf8(addressText) + ") ";
  if (options.configId)
    if (const std::string configIdProblem = Catalogue::ConfigIdProblem(*type, *options.configId); !configIdProblem.empty())
      return fail(E_INVALIDARG, about + "configuration id " + Num(*options.configId) + " " + configIdProblem);
  // Null from here on means the controller's own network.
  Module* parent = nullptr;
  if (!options.parent.empty()) {
    parent = project.FindByName(options.parent);
    if (parent == nullptr || parent->kind() != ModuleKind::Generic)
      return fail(E_INVALIDARG, about + "parent \"" + Utf8(options.parent) + "\" is not a bridge module of the project");
    if (const std::string problem = NestingProblem(*parent); !problem.empty())
      return fail(E_INVALIDARG, about + "parent \"" + Utf8(options.parent) + "\" " + problem);
  }
  if (const std::string networkProblem = JoinedNetworkProblem(*type, options.productCode.value_or(type->defaultProductCode),
                                                                addressText, project, parent);
      !networkProblem.empty())
    return fail(E_INVALIDARG, address + networkProblem);
  if (const std::string pathProblem = PathLengthProblem(parent, *type, addressText); !pathProblem.empty())
    return fail(E_INVALIDARG, address + pathProblem);
  // Looked up with the normalised text, so two spellings of one address collide. The search is
  // made for this parent, so the same address may serve under another one.
  if (const Module* taken = project.FindByAddress(parent, addressText))
    return fail(E_INVALIDARG, address + "is the address of module " + Utf8(taken->working.name) + " on the same network " +
                                  (parent != nullptr ? "under " + Utf8(parent->working.name) : "of the controller") +
                                  ": give each module an address of its own");
  CComPtr<Module> module =
      Module::Create(project, type->drive ? ModuleKind::Drive : ModuleKind::Generic, type, parent);
  // The UId is taken after the last refusal, so failed attempts do not use up numbers.
  module->SetUId(project.TakeUId());
  ModuleLayer& layer = module->working;
  layer.name = options.name;
  layer.address = addressText;
  // Without a product code in the options, the product and revision that Create gave the module
  // stand.
  if (options.productCode) {
    // Another product of the type starts at a revision of its own.
    layer.productCode = *options.productCode;
    const RevisionList& revisions = type->RevisionsOf(layer.productCode);
    layer.typeDefinition.major = revisions.defaultMajor;
    layer.minor = revisions.defaultMinor;
  }
  if (options.configId) {
    layer.typeDefinition.configId = *options.configId;
    if (auto choices = Catalogue::ChoicesOfConfigId(*type, *options.configId)) layer.typeDefinition.choices = *choices;
  }
  // Derived from the configuration id, so it has to follow the assignment above.
  layer.safetyEnabled = IsSafetyFormatConfigId(layer.typeDefinition.configId);
  if (!options.fromFile.empty()) {
    PropertyValue file;
    file.value = CComBSTR(options.fromFile.c_str());
    layer.privateProperties[u"Filename"] = file;
  }
  if (type->drive) module->ApplyConnectionLayout();
  module->RebuildConnectionObjects();
  module->newInProject = true;
  project.modules.push_back(module);
  project.ModuleJoined(*module);
  // The caller gets a plain pointer without a reference of its own; the entry in project.modules
  // is what keeps the module alive.
  if (added != nullptr) *added = module;
  // A module that is not a drive has no extension: it is committed at once and gets none of the
  // events below.
  if (!type->drive) {
    module->Commit();
    return S_OK;
  }
  // The result is left unread on purpose of the sequence: a drive whose extension is unavailable
  // is still added, with the reason in project.notes.
  AttachExtension(project, *module);
  module->FireModuleEvent(kPreInit, {0});
  PostInitAndConnections(*module);
  // Both conditions count, as calling an empty std::function would throw.
  if (options.define && options.definitionStep) options.definitionStep(*module);
  // Sent a second time, after the definition step, and also when that step was skipped.
  module->FireModuleEvent(kPostInit, {0});
  return ApplyModule(project, *module);
}

// Follows AddModule up to the connection events, but has no definition step, no second kPostInit
// and no apply. A drive that fails to attach does not stop the ones after it.
void AttachStoredModules(Project& project) {
  for (Module* module : project.AllModules()) {
    if (!module->IsDrive()) continue;
    AttachExtension(project, *module);
    module->FireModuleEvent(kPreInit, {0});
    PostInitAndConnections(*module);
  }
}

// No answer to the validate or pre-apply event is looked at here, so the commit follows in every
// case and the result is S_OK.
HRESULT ApplyModule(Project& project, Module& module) {
  module.FireModuleEvent(kValidate, {});
  module.FireModuleEvent(kPreApply, {});
  // The commit lies between the two events: kPreApply handlers can still change the working layer,
  // while kPostApply handlers find it committed.
  module.Commit();
  project.controller.committed = project.controller.working;
  module.FireModuleEvent(kPostApply, {});
  return S_OK;
}

// Validation here produces messages and does not hold back the commit: modules that report errors
// are committed with the rest.
void ValidateAndCommitImport(Project& project) {
  CComPtr<IUnknown> context = project.ControllerObject();
  for (Module* module : project.AllModules()) {
    if (!module->IsDrive() || module->extension == nullptr) continue;
    CComPtr<IValidate> validate;
    if (FAILED(module->extension->QueryInterface(&validate))) continue;
    HRESULT hr;
    {
      LoggedScope scope("entry", module->Describe(), "IValidate", "CheckValidationArgument");
      hr = validate->CheckValidationArgument(context);
      scope.End(hr);
    }
    // An extension that rejects the context is not validated and writes no message. S_FALSE is a
    // success code and goes on.
    if (FAILED(hr)) continue;
    // Clears the thread's error object, so that a description read below cannot stem from an
    // earlier call.
    SetErrorInfo(0, nullptr);
    {
      LoggedScope scope("entry", module->Describe(), "IValidate", "Validate");
      hr = validate->Validate();
      scope.End(hr);
    }
    // S_FALSE is a warning and E_FAIL an error; any other result, S_OK included, writes nothing.
    if (hr != S_FALSE && hr != E_FAIL) continue;
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    // GetErrorInfo answers S_FALSE when there is no error object, hence the comparison with S_OK
    // instead of SUCCEEDED.
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) info->GetDescription(&description);
    const std::u16string label = hr == S_FALSE ? u"Warning (" : u"Error (";
    project.WriteOutput(label + module->working.name + u"): " + Text(description));
  }
  for (const CComPtr<Module>& module : project.modules) module->Commit();
  project.controller.committed = project.controller.working;
  // Cleared last, so the flags are still set while the extensions validate and the modules commit.
  project.importing = false;
  project.converting = false;
}

// Children and top-level modules leave by different routes: a child is taken out of its parent's
// lists, anything else goes through RemoveModule.
HRESULT DeleteModule(Project& project, Module& module, std::string* error) {
  std::string under;
  for (const CComPtr<Module>& other : project.modules)
    if (other->parent() == &module) under += (under.empty() ? "" : ", ") + Utf8(other->working.name);
  if (!under.empty()) {
    if (error != nullptr)
      *error = Utf8(module.working.name) + " has modules under it (" + under + "): delete them first";
    return E_INVALIDARG;
  }
  // Fired while the module is still whole and in the project, but after the refusal above, so a
  // refused deletion sends nothing.
  module.FireUIEvent(kUIModuleDeleted, {});
  if (module.kind() == ModuleKind::Child) {
    Module* parent = module.parent();
    if (parent == nullptr) return E_UNEXPECTED;
    // The child's UId is removed from both layers, which makes the deletion committed at once
    // without a Commit of the parent.
    for (ModuleLayer* layer : {&parent->working, &parent->committed})
      layer->children.erase(std::remove(layer->children.begin(), layer->children.end(), module.uid()),
                            layer->children.end());
    project.ModulesChanged();
    module.Close();
    // The parent hears of it last, when the lists no longer name the child and the child is
    // closed.
    if (project.childChangeEvents) parent->FireModuleEvent(kComponentChanged, {kChildRemoved | kChangedByHost});
    return S_OK;
  }
  // This reference keeps the module alive until the return, even if RemoveModule drops the last
  // one the project holds.
  CComPtr<Module> keep(&module);
  project.RemoveModule(&module);
  return S_OK;
}

namespace {

// Whether a stored address reads as the decimal number 5, the port address a multi-drive module's model keeps
// (it rewrites any other).
bool IsMultiDrivePortAddress(std::u16string_view address) {
  LONG value = 0;
  for (char16_t c : address) {
    // Testing value before it grows stops long digit strings before they could overflow. "005"
    // gives 5 and passes; "57" ends at 57 and fails; "571" stops at its third digit because 57 is
    // above 5.
    if (c < u'0' || c > u'9' || value > 5) return false;
    value = value * 10 + (c - u'0');
  }
  return !address.empty() && value == 5;
}

// Before an older project is converted: the multi-drive modules whose address the newer version replaces with
// port address 5 (their drive model does so when it is bound to the module).
void NoteConversionLosses(Project& project) {
  // Compares the version the file holds, so this has to run before OpenProject raises
  // project.version.
  if (project.version >= kPortLayoutVersion) return;
  for (const Module* module : project.AllModules())
    if (IsMultiDriveProductCode(module->committed.productCode) && !IsMultiDrivePortAddress(module->committed.address))
      project.conversionLosses[module->uid()] =
          Utf8(module->committed.name) + " (address " + Utf8(module->committed.address) + ")";
}

}  // namespace

// Why saving would lose what the file held before its conversion, or "".
std::string ConversionLossProblem(const Project& project) {
  // Each noted UId is looked up again on every call, so a module deleted since the conversion no
  // longer counts, and deleting all of them lets the save through.
  std::string lost;
  for (const auto& [uid, module] : project.conversionLosses)
    if (project.FindByUId(uid) != nullptr) lost += (lost.empty() ? "" : ", ") + module;
  if (lost.empty()) return {};
  return "saving converts this project of version " + Num(project.convertedFrom) + " to version " +
         Num(project.version) + ", where a multi-drive module sits at port address 5 of its parent: " + lost +
         " would lose the address the file holds, and two such modules under one parent could not be opened again; "
         "nothing was saved, the file stays at version " +
         Num(project.convertedFrom) + " (a session that deletes these modules before its save converts the rest)";
}

bool OpenProject(Project& project, const std::string& path, bool import, std::string* error, bool forChanges) {
  // A missing file is not locked: its read fails with the reason.
  std::error_code missing;
  // The lock comes before the read, so the text and its stamp are taken while it is held. The
  // error_code overload reports a failed lookup as false instead of throwing.
  if (forChanges && std::filesystem::exists(path, missing) && !project.fileLock.Take(path, error)) return false;
  // What saves killed before their rename left beside the file goes as soon as the file is opened again, by a
  // command that reads it as by one that saves it (only those whose process has ended).
  RemoveTemporariesOfEndedWriters(ResolvedFilePath(path));
  {
    // The file's text goes once the project holds what it says: the drive models attached below hold as much
    // again.
    std::string text;
    FileStamp stamp;
    if (!ReadFileText(path, kMaxProjectFileSize, text, error, &stamp)) return false;
    // SaveProject compares this stamp with the file to notice a change made by another program.
    project.fileStamp = stamp;
    if (!ReadProjectXml(project, text, error)) return false;
  }
  project.filePath = WindowsPathOf(path);
  // The flag is only raised here; passing false does not clear one that is already set.
  if (import) project.importing = true;
  // A project opened to be changed is converted to this host's version, the one its next save writes; one only
  // read is left at the version its file holds, so that it shows what the file holds.
  if (forChanges && project.version < project.hostVersion) {
    // The old version is kept and the losses are noted before project.version changes, as both
    // depend on the old number.
    project.convertedFrom = project.version;
    NoteConversionLosses(project);
    project.converting = true;
    project.version = project.hostVersion;
  }
  // Both flags stay set while the extensions attach, and ValidateAndCommitImport clears them. A
  // plain open skips that step.
  const bool validate = project.importing || project.converting;
  AttachStoredModules(project);
  if (validate) ValidateAndCommitImport(project);
  return true;
}

// The checks run from cheap to costly, and the lock is taken only once the full text is ready.
// Each false return before WriteLockedFile leaves the file unwritten.
bool SaveProject(Project& project, const std::string& path, bool pending, std::string* error) {
  if (const std::string lost = ConversionLossProblem(project); !lost.empty()) {
    if (error != nullptr) *error = path + ": " + lost;
    return false;
  }
  // Lets open views hand over their pending edits before the children are checked and the text is
  // made.
  for (Module* module : project.AllModules()) module->FireUIEvent(kUIFlush, {});
  if (const std::string unreadable = UnreadableChildrenProblem(project, pending); !unreadable.empty()) {
    if (error != nullptr) *error = path + ": " + unreadable;
    return false;
  }
  const std::string text = WriteProjectXml(project, pending);
  // A file larger than a project may be would never open again: it is not written.
  if (text.size() > kMaxProjectFileSize) {
    if (error != nullptr)
      *error = path + ": the project would take " + std::to_string(text.size()) + " bytes, more than the " +
               std::to_string(kMaxProjectFileSize) + " bytes (64 MiB) a project file may hold; nothing was saved, " +
               "the file is left as it was (split the project, or delete modules from it)";
    return false;
  }
  // Used when the project does not already hold the lock of this path; being local, it lasts for
  // this one save.
  FileLock ownLock;
  const bool held = project.fileLock.Holds(path);
  if (!held && !ownLock.Take(path, error)) return false;
  FileLock& lock = held ? project.fileLock : ownLock;
  // Asked before the write, again just before the new file takes the name, and of the old file once it has.
  const auto unchanged = [&](const std::string& at) -> std::string {
    // The stamp is compared only if the locked file is the one it was taken from, so saving under
    // another name is not refused for this reason. An empty answer means the write may go on.
    if (project.fileStamp && project.fileStamp->file == lock.File() &&
        ChangedSince(*project.fileStamp, kMaxProjectFileSize, at))
      return path + ": another program changed the file after this command read it; nothing was saved (open it "
                    "again and repeat the change)";
    return {};
  };
  if (!WriteLockedFile(lock, path, text, error, unchanged)) return false;
  // While the project holds the lock of one file, a save to a different path leaves the stamp
  // alone, so it goes on describing the locked file.
  if (held || !project.fileLock.Held()) project.fileStamp = StampOf(lock.File(), text);
  project.filePath = WindowsPathOf(path);
  for (Module* module : project.AllModules())
    if (module->committedExists) module->newInProject = false;
  return true;
}

}  // namespace host
