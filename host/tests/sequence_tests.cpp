// The host's event sequences as the call log and the extension see them: adding a module, applying a type
// definition from inside post-init (re-entrantly), children, deletion, apply, import validation.
#include "Objects.h"
#include "model_fixture.h"

namespace host::test {
namespace {

// Runs whole host operations on a test project and checks the events they fire from two sides.
// record_ holds what the extension heard, with the arguments in parentheses, while the runtime's
// call log also holds the interface calls and how deeply each was nested. A test can hang code on
// an event through actions_, keyed by names such as E2, and that code then runs inside the host's
// call. Actions and project settings that concern the add must be in place before AddDrive,
// because AddDrive itself fires the first events. kE and kC are the prefixes under which the log
// names the module and connection events.
const std::string kE = "event DPSModuleExtensionEvents.";
const std::string kC = "event DPSConnectionExtensionEvents.";

TEST_F(ModelTest, AddingADriveFiresAttachInitConnectionAndApplyEventsInOrder) {
  Module* module = AddDrive();
  ASSERT_NE(module, nullptr);
  // E2 arrives twice in one add, before and after the connection events, so a handler that must
  // act once has to remember that it did.
  EXPECT_EQ(record_.Joined(), "E1(0) E2(0) E4() E11(0) C1(0,0) C2(0,0) E2(0) E9() E7() E8()");
  // The log also names the class factory and interface calls around the events, which record_ does
  // not show.
  EXPECT_EQ(Missing({"IClassFactory.CreateInstance", "IExtensionComponent3.AttachModuleWithDefinitions",
                     "IExtensionComponent4.GetExtensionOption", "IExtensionComponent5.put_LocaleID", kE + "1",
                     kE + "2", kE + "4", kE + "11", kC + "1", kC + "2", kE + "2", kE + "9", kE + "7", kE + "8"}),
            "");
  EXPECT_TRUE(module->newInProject);
  EXPECT_FALSE(module->Dirty()) << "the add ends with an apply";
  EXPECT_EQ(module->working.connections.size(), 1u);
}

TEST_F(ModelTest, ApplyTypeDefinitionInsidePostInitFiresItsEventsInsideTheCall) {
  // E2 comes again at the end of the add; without this flag the handler would apply the definition
  // a second time.
  bool applied = false;
  actions_["E2"] = [&](TestExtension& e) {
    if (applied) return;
    applied = true;
    CComPtr<IModule> module = e.Module<IModule>();
    CComPtr<ITypeDefinition> definition;
    ASSERT_EQ(module->get_TypeDefinitionInterface(&definition), S_OK);
    ASSERT_EQ(definition->put_MajorRevision(7), S_OK);
    CComPtr<IModuleDefinitionApply> apply = e.Module<IModuleDefinitionApply>();
    EXPECT_EQ(apply->ApplyTypeDefinition(definition), S_OK);
    LONG major = 0;
    // The new revision can be read back at once, while AddDrive is still running.
    module->get_MajorRevision(&major);
    EXPECT_EQ(major, 7);
  };
  AddDrive();
  // The connection object made by the nested apply hears E11(0) twice, so this extension (which keeps its
  // sinks) has two sinks on it: the host delivers to every advised sink.
  EXPECT_EQ(record_.Joined(),
            "E1(0) E2(0) E4() E6() E11(0) C1(0,0) C2(0,0) E4() E11(0) C1(0,0) C1(0,0) C2(0,0) C2(0,0) E2(0) E9() E7() "
            "E8()");
  const CallRecord* call = Runtime().log.Find("IModuleDefinitionApply.ApplyTypeDefinition");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->depth, 1) << "nested in post-init";
  std::vector<std::string> inside;
  // Inside returns everything logged during the apply call, so interface calls are filtered out
  // and only the events remain.
  for (const CallRecord* r : Runtime().log.Inside(call->seq))
    if (r->kind == "event") inside.push_back(r->Name());
  EXPECT_EQ(inside, (std::vector<std::string>{kE + "4", kE + "6", kE + "11", kC + "1", kC + "2"}));
}

TEST_F(ModelTest, RunawayNestedApplicationsStopAtTheDepthLimit) {
  // Each handler stores its result after its nested call has returned, so the innermost result
  // comes first and the outermost last.
  std::vector<HRESULT> results;
  // Every apply fires E6, and this handler answers with another apply, so only the host's limit
  // ends the recursion.
  actions_["E6"] = [&](TestExtension& e) {
    CComPtr<IModule> module = e.Module<IModule>();
    CComPtr<ITypeDefinition> definition;
    module->get_TypeDefinitionInterface(&definition);
    results.push_back(e.Module<IModuleDefinitionApply>()->ApplyTypeDefinition(definition));
  };
  Module* module = AddDrive();
  CComPtr<ITypeDefinition> definition;
  ASSERT_EQ(module->get_TypeDefinitionInterface(&definition), S_OK);
  // A plain add fires no E6, so the chain starts here. This call and seven nested ones each fire
  // E6, and the eighth nested call is refused before it fires, which makes eight results.
  EXPECT_EQ(module->ApplyTypeDefinition(definition), S_OK);
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results.front(), E_UNEXPECTED) << "the innermost call is refused";
  EXPECT_EQ(results.back(), S_OK);
}

TEST_F(ModelTest, ReapplyingReplacesConnectionObjectsAndCutsOffTheOldOnes) {
  Module* module = AddDrive();
  CComPtr<IConnection> old;
  ASSERT_EQ(module->get_ConnectionInterface(0, &old), S_OK);
  // Set on the old connection object so that the value can be recognised on its replacement after
  // the apply.
  ASSERT_EQ(old->put_RPI(50000), S_OK);
  CComPtr<ITypeDefinition> copy;
  // This definition is a separate copy: edits to it reach the module only through
  // ApplyTypeDefinition.
  ASSERT_EQ(module->GetEditableTypeDefinition(&copy), S_OK);
  ASSERT_EQ(copy->put_ConfigID(kSafetyConfigId), S_OK);
  LONG current = 0;
  module->get_ConfigID(&current);
  EXPECT_NE(current, kSafetyConfigId) << "a copy does not change the module";
  ASSERT_EQ(module->ApplyTypeDefinition(copy), S_OK);
  LONG rpi = 0;
  // The reference held here keeps the old object alive, but it no longer answers for the module; a
  // plug-in has to fetch the connection again after an apply.
  EXPECT_EQ(old->get_RPI(&rpi), RPC_E_DISCONNECTED);
  CComPtr<IConnection> fresh, safety, none;
  ASSERT_EQ(module->get_ConnectionInterface(0, &fresh), S_OK);
  // As old is still referenced, its address cannot have been reused, so different pointers do mean
  // different objects.
  EXPECT_NE(fresh.p, old.p);
  ASSERT_EQ(fresh->get_RPI(&rpi), S_OK);
  EXPECT_EQ(rpi, 50000) << "settings are copied by index";
  // Index 2 exists and index 3 does not, so the new configuration has three connections where a
  // freshly added drive has one.
  EXPECT_EQ(module->get_ConnectionInterface(2, &safety), S_OK);
  EXPECT_EQ(module->get_ConnectionInterface(3, &none), E_INVALIDARG);
  // Unlike the add, which ends with an apply that commits, applying a type definition leaves the
  // change uncommitted.
  EXPECT_TRUE(module->Dirty());
}

TEST_F(ModelTest, ChildrenAddedByThePlugInFireComponentChangedInsideTheCall) {
  actions_["E6"] = [](TestExtension&) {};
  Module* module = AddDrive();
  // Drops the events of the add, so that the strings compared below start with the first child
  // event.
  record_.events.clear();
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(module->CreateChildModule(1, 0, 28, &unknown), S_OK);
  CComPtr<ITopology> topology;
  ASSERT_EQ(unknown->QueryInterface(&topology), S_OK);
  CComPtr<IPort> port;
  ASSERT_EQ(topology->get_Port(&port), S_OK);
  // The address is set before the child is added, because the child takes its name from it and is
  // later removed by that name.
  ASSERT_EQ(port->put_Address(CComBSTR(u"3")), S_OK);
  CComPtr<IConfigurableCIPKey2> key;
  ASSERT_EQ(unknown->QueryInterface(&key), S_OK);
  // 28 * 256 + 5 is 7173; the part above the low byte repeats the 28 given to CreateChildModule.
  EXPECT_EQ(key->put_ProductCode(28 * 256 + 5), S_OK);
  SAFEARRAY* before = nullptr;
  ASSERT_EQ(module->EnumerateChildren(&before), S_OK);
  // An empty array with lower bound 0 has the upper bound -1, so starting at 0 exposes a call that
  // wrote nothing.
  LONG upper = 0;
  SafeArrayGetUBound(before, 1, &upper);
  EXPECT_EQ(upper, -1) << "a detached child is not listed";
  // EnumerateChildren hands the array over to the caller, who must destroy it.
  SafeArrayDestroy(before);
  ASSERT_EQ(module->AddChildModule(unknown), S_OK);
  EXPECT_EQ(record_.Joined(), "E12(16)");
  const CallRecord* add = Runtime().log.Find("ICompositeModule.AddChildModule");
  ASSERT_NE(add, nullptr);
  ASSERT_FALSE(Runtime().log.Inside(add->seq).empty());
  ASSERT_EQ(module->Children().size(), 1u);
  EXPECT_EQ(module->Children()[0]->working.name, u"3") << "a child is named after its port";
  // An unknown name is no error, only S_FALSE, and it fires no event: the string below gains just
  // the 32 of the real removal.
  EXPECT_EQ(module->RemoveChildModule(CComBSTR(u"9")), S_FALSE);
  EXPECT_EQ(module->RemoveChildModule(CComBSTR(u"3")), S_OK);
  EXPECT_EQ(record_.Joined(), "E12(16) E12(32)");
  project_->childChangeEvents = false;
  CComPtr<IUnknown> quiet;
  ASSERT_EQ(module->CreateChildModule(1, 0, 0, &quiet), S_OK);
  // With the switch off the child is still added; only the event is left out.
  ASSERT_EQ(module->AddChildModule(quiet), S_OK);
  EXPECT_EQ(record_.Joined(), "E12(16) E12(32)") << "child-change events switched off";
}

TEST_F(ModelTest, DeletingAChildTellsTheDriveTheHostDidIt) {
  Module* module = AddDrive();
  CComPtr<IUnknown> unknown;
  module->CreateChildModule(1, 0, 0, &unknown);
  module->AddChildModule(unknown);
  Module* child = module->Children().at(0);
  record_.events.clear();
  ASSERT_EQ(DeleteModule(*project_, *child), S_OK);
  // 2097184 is 2097152 + 32: the 32 that RemoveChildModule reports plus the bit 0x200000. A
  // handler that compares the whole argument with 32 would miss a deletion made by the host.
  EXPECT_EQ(record_.Joined(), "E12(2097184)");
  EXPECT_TRUE(module->Children().empty());
  CComPtr<IModuleInternal> internal;
  // unknown still holds a reference, so the deleted child answers QueryInterface, while its
  // methods report the disconnection.
  ASSERT_EQ(unknown->QueryInterface(&internal), S_OK);
  LONG uid = 0;
  EXPECT_EQ(internal->get_ModuleUId(&uid), RPC_E_DISCONNECTED) << "a deleted child stays an object, cut off";
}

TEST_F(ModelTest, ImportValidationWritesTheExtensionsMessagesAndCommits) {
  AddDrive(u"Drive1");
  // Makes the module dirty, so that the clean state checked at the end can only come from the
  // commit.
  project_->modules[0]->working.description = u"changed";
  project_->importing = true;
  // The validation answer comes from the attached extension.
  CComPtr<IValidate> validate;
  ASSERT_EQ(project_->modules[0]->QueryInterface(IID_IValidate, reinterpret_cast<void**>(&validate)), S_OK);
  // The cast holds because the module passes IValidate through to the aggregated extension, so the
  // pointer belongs to the TestExtension object itself.
  static_cast<TestExtension*>(validate.p)->validateResult = S_FALSE;
  static_cast<TestExtension*>(validate.p)->validateText = u"Port 3 lost its device";
  // S_FALSE with a text becomes one warning line that names the module; it does not stop the
  // commit, and the importing flag is cleared afterwards.
  ValidateAndCommitImport(*project_);
  ASSERT_EQ(project_->output.size(), 1u);
  EXPECT_EQ(project_->output[0], u"Warning (Drive1): Port 3 lost its device");
  EXPECT_FALSE(project_->modules[0]->Dirty());
  EXPECT_FALSE(project_->importing);
}

TEST_F(ModelTest, PlainExtensionIsReachedOnlyForTheDriveModelInterface) {
  // Must be set before AddDrive, which creates the extension. Without aggregation the module does
  // not offer the extension's IValidate as its own.
  project_->aggregate = false;
  Module* module = AddDrive();
  CComPtr<IValidate> validate;
  EXPECT_EQ(module->QueryInterface(IID_IValidate, reinterpret_cast<void**>(&validate)), E_NOINTERFACE);
  // The first 11 characters are exactly "E1(0) E2(0)": the events still reach an extension that is
  // not aggregated.
  EXPECT_EQ(record_.Joined().substr(0, 11), "E1(0) E2(0)");
}

TEST_F(ModelTest, WithoutTheExtensionClassTheModuleStillLivesAndTheGapIsNoted) {
  // Stands in for an unregistered class; the add must survive the failure and leave a single note.
  project_->extensionFactory = [](const CLSID&, IUnknown*, IUnknown**) { return REGDB_E_CLASSNOTREG; };
  Module* module = AddDrive();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(project_->notes.size(), 1u);
  EXPECT_NE(project_->notes[0].find("drive model not yet available"), std::string::npos);
  EXPECT_EQ(Runtime().log.Count(kE + "1"), 1u) << "events fire to no sinks";
}

}  // namespace
}  // namespace host::test

namespace host::test {
namespace {

// The worked trace of a new module whose default revision differs from the catalogue's: the extension binds
// the controller and the view in post-init, reads the stored version, builds a child (E12 nested), applies the
// type definition (its events nested), then writes the minor revision; the host ends with the connection events.
TEST_F(ModelTest, NewModuleTraceOfPostInit) {
  // Post-init is heard twice during an add, and the steps below, such as adding the child, must
  // happen once.
  bool done = false;
  actions_["E2"] = [&](TestExtension& e) {
    if (done) return;
    done = true;
    CComPtr<IUnknown> controller;
    ASSERT_EQ(e.Module<IModuleInternal>()->get_Controller(&controller), S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(controller->QueryInterface(&dispatch), S_OK);
    CComPtr<IUnknown> view;
    ASSERT_EQ(e.Module<IModuleProfile2>()->get_ViewConnector(&view), S_OK);
    CComPtr<IOutputWindow> output;
    ASSERT_EQ(view->QueryInterface(&output), S_OK);
    // The line break splits the text into two entries of the project's output, as checked at the
    // end.
    output->Write(CComBSTR(u"Drive1: creating\nsecond line"));
    VARIANT version;
    // A property that was never stored gives an error of its own, which lets an extension tell a
    // new module from one with a stored version.
    EXPECT_EQ(e.Module<IExtendedProperties>()->get_Property(CComBSTR(u"TxqVersion"), &version), HOST_E_NOT_FOUND);
    VARIANT_BOOL isNew = VARIANT_FALSE;
    e.Module<IModuleInternal>()->get_NewModule(&isNew);
    EXPECT_EQ(isNew, VARIANT_TRUE);
    CComPtr<ICompositeModule> composite = e.Module<ICompositeModule>();
    CComPtr<IUnknown> child;
    ASSERT_EQ(composite->CreateChildModule(1, 0, 0, &child), S_OK);
    ASSERT_EQ(composite->AddChildModule(child), S_OK);
    CComPtr<ITypeDefinition> definition;
    e.Module<IModule>()->get_TypeDefinitionInterface(&definition);
    // Changes the module's definition object directly, without an editable copy; the apply that
    // follows makes the host act on it.
    definition->put_MajorRevision(12);
    ASSERT_EQ(e.Module<IModuleDefinitionApply>()->ApplyTypeDefinition(definition), S_OK);
    ASSERT_EQ(e.Module<IModule>()->put_MinorRevision(2), S_OK);
    CComPtr<IConfigScript> script;
    ASSERT_EQ(e.Module<IModule5>()->get_ConfigScript(&script), S_OK);
    // Deleting a script that is not there gives S_FALSE, not a failure, so deleting before
    // creating also works on a new module.
    EXPECT_EQ(script->DeleteScript(10), S_FALSE);
    CComPtr<IUnknown> created;
    EXPECT_EQ(script->CreateScript(8, 10, &created), S_OK);
  };
  AddDrive();
  const std::string e = "event DPSModuleExtensionEvents.";
  // E4 and E11 are listed twice: once from the nested apply and once from the host's own
  // connection step after post-init has returned.
  EXPECT_EQ(Missing({e + "2", "IModuleInternal.get_Controller", "IModuleProfile2.get_ViewConnector",
                     "IOutputWindow.Write", "IExtendedProperties.get_Property", "IModuleInternal.get_NewModule",
                     "ICompositeModule.CreateChildModule", "ICompositeModule.AddChildModule", e + "12",
                     "ITypeDefinition.put_MajorRevision", "IModuleDefinitionApply.ApplyTypeDefinition", e + "4",
                     e + "6", e + "11", "event DPSConnectionExtensionEvents.1", "event DPSConnectionExtensionEvents.2",
                     "IModule.put_MinorRevision", "IConfigScript.DeleteScript", "IConfigScript.CreateScript", e + "4",
                     e + "11"}),
            "");
  const CallRecord* changed = Runtime().log.Find(e + "12");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->depth, 2) << "inside AddChildModule inside post-init";
  // 16 is the argument that an added child reports; a removed one reports 32.
  EXPECT_EQ(changed->args, "16");
  const CallRecord* e6 = Runtime().log.Find(e + "6");
  EXPECT_EQ(e6->depth, 2) << "inside ApplyTypeDefinition inside post-init";
  EXPECT_EQ(project_->output, (std::vector<std::u16string>{u"Drive1: creating", u"second line"}));
  Module* module = project_->modules[0];
  // Reads the committed state, not the working one: the apply that ends the add also has to take
  // in what the handler changed during post-init.
  EXPECT_EQ(module->committed.typeDefinition.major, 12);
  EXPECT_EQ(module->committed.minor, 2);
  EXPECT_EQ(module->committed.children.size(), 1u);
}

}  // namespace
}  // namespace host::test
