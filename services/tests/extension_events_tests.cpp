// The drive module object's answers to the host's events, driven by the host stand-in's add and open roads:
// pre-init and post-init, the type-definition change, apply and validate, component changes and the tag
// initialisations.
#include <fstream>
#include <set>

#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

// A new module: the instance XML is not read, post-init completes, the model is asked to create the module and
// the predefined member names are read from the host's types; the re-sent post-init does nothing.
TEST_F(ExtensionInHostTest, NewModuleCompletesPostInitAndReadsNoInstanceXml) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(Count("IModuleInternal.get_InstanceXML"), 0u);
  EXPECT_EQ(ext->StandardInputSize(), 0);
  EXPECT_EQ(ext->StoredConfigCode(), 0);
  EXPECT_TRUE(ext->StoredFilename().IsEmpty());
  EXPECT_EQ(ext->PostInitComplete(), 1);
  EXPECT_EQ(ext->NewInProject(), 1);
  EXPECT_EQ(ext->Model().m_bPostInitInProgress, 0);
  EXPECT_EQ(Utf8(ext->StatusTag()), "DriveStatus");
  EXPECT_EQ(Utf8(ext->FeedbackTag()), "OutputFrequency");
  EXPECT_EQ(Utf8(ext->CommandTag()), "DriveLogic");
  EXPECT_EQ(Utf8(ext->ReferenceTag()), "FreqCommand");
  EXPECT_EQ(Utf8(ext->Model().m_csStatusTagName), "DriveStatus");
  // The controller services were bound in the first post-init and not asked for again.
  EXPECT_EQ(Count("IModuleInternal.get_Controller"), 1u);
  EXPECT_NE(ext->Controller().GetDispatch(), nullptr);
  // Post-init reads the new-module answer before the predefined names, and the second post-init asks nothing.
  EXPECT_TRUE(InOrder({"event DPSModuleExtensionEvents.2", "IModuleInternal.get_NewModule", "ITag.ExportDataTypes",
                       "ITag.ExportDataTypes", "event DPSModuleExtensionEvents.4"}));
  const host::CallRecord* second = host::Runtime().log.Find("event DPSModuleExtensionEvents.2",
                                                            host::Runtime().log.Find("event DPSModuleExtensionEvents.4")->seq);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(host::Runtime().log.Inside(second->seq).empty());
}

// Each early return of post-init (no type definition, config id 0, product type unreadable, which also leaves
// the model without server objects) leaves the
// post-init mark cleared and lets the next post-init run again; then it completes.
TEST_F(ExtensionInHostTest, EarlyReturnOfPostInitClearsItsMarkAndRunsAgainNextTime) {
  struct Case {
    const char* iface;
    const char* method;
  };
  for (const Case& c : {Case{"IModule", "get_TypeDefinitionInterface"}, Case{"ITypeDefinition", "get_ConfigID"},
                        Case{"IModule", "get_ProductType"}}) {
    SCOPED_TRACE(std::string(c.iface) + "." + c.method);
    host::Runtime().faults.Clear();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    // Every such call fails until the add road's re-sent post-init.
    host::FaultRule rule;
    rule.iface = c.iface;
    rule.method = c.method;
    rule.times = 1;
    host::Runtime().faults.Add(rule);
    host::Runtime().log.Clear();
    ObservedExtension* ext = AddDrive();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->Model().m_bPostInitInProgress, 0);
    // The first post-init returned before reading the predefined names; the host's second one completed it.
    const host::CallLog& log = host::Runtime().log;
    const host::CallRecord* first = log.Find("event DPSModuleExtensionEvents.2");
    ASSERT_NE(first, nullptr);
    const host::CallRecord* second = log.Find("event DPSModuleExtensionEvents.2", first->seq);
    ASSERT_NE(second, nullptr);
    auto exports = [&](const host::CallRecord* event) {
      size_t n = 0;
      for (const host::CallRecord* record : log.Inside(event->seq)) n += record->Name() == "ITag.ExportDataTypes";
      return n;
    };
    EXPECT_EQ(exports(first), 0u);
    EXPECT_GE(exports(second), 2u);
    EXPECT_EQ(ext->PostInitComplete(), 1);
    EXPECT_EQ(Count("IModuleInternal.get_Controller"), 1u);
    project_->Close();
  }
}

// A module without drive model (config id 0x1000075): post-init builds none and sets the four fixed names;
// apply, validate and the tag initialisations then return at once.
TEST_F(ExtensionInHostTest, ModuleWithoutModelGetsFixedNamesAndIgnoresLaterEvents) {
  ObservedExtension* ext = AddDrive(123, ObservedExtension::kConfigIdNoModel);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->PostInitComplete(), 1);
  EXPECT_EQ(Utf8(ext->CommandTag()), "LogicCommand");
  EXPECT_EQ(Utf8(ext->ReferenceTag()), "Reference");
  EXPECT_EQ(Utf8(ext->StatusTag()), "DriveStatus");
  EXPECT_EQ(Utf8(ext->FeedbackTag()), "Feedback");
  EXPECT_EQ(Count("ITag.ExportDataTypes"), 0u);
  EXPECT_EQ(Count("IModuleInternal.get_NewModule"), 2u);  // pre-init's and post-init's, before its checks
  host::Runtime().log.Clear();
  drive_->FireModuleEvent(9, {});
  drive_->FireModuleEvent(7, {});
  drive_->FireModuleEvent(12, {0x200020});
  EXPECT_EQ(ext->Model().m_bValidationPending, 0);
  EXPECT_EQ(Count("ITopology.get_Port"), 0u);
  EXPECT_EQ(Count("ITag.ExportDataTypes"), 0u);
}

// The teardown of a module without drive model after a type-definition change: its scripts in order, the
// signature, its children and the listed stored properties.
TEST_F(ExtensionInHostTest, TypeChangeOfModuleWithoutModelDeletesScriptsChildrenAndProperties) {
  ObservedExtension* ext = AddDrive(123, ObservedExtension::kConfigIdNoModel);
  ASSERT_NE(ext, nullptr);
  CComPtr<IUnknown> child;
  ASSERT_EQ(drive_->CreateChildModule(1, 0, 0, &child), S_OK);
  CComPtr<ITopology> topology;
  ASSERT_EQ(child->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology)), S_OK);
  CComPtr<IPort> upstream;
  ASSERT_EQ(topology->get_Port(&upstream), S_OK);
  ASSERT_EQ(upstream->put_Address(CComBSTR(u"5")), S_OK);
  ASSERT_EQ(drive_->AddChildModule(child), S_OK);
  ASSERT_EQ(drive_->Children().size(), 1u);
  host::Runtime().log.Clear();
  drive_->FireModuleEvent(6, {});
  std::vector<std::string> scripts;
  for (const std::string& call : CallsOf("IConfigScript"))
    if (call.rfind("DeleteScript", 0) == 0 || call.rfind("DeleteSignature", 0) == 0) scripts.push_back(call);
  EXPECT_EQ(scripts, (std::vector<std::string>{"DeleteScript(10)", "DeleteScript(11)", "DeleteScript(20)",
                                               "DeleteScript(21)", "DeleteScript(50)", "DeleteScript(60)",
                                               "DeleteScript(61)", "DeleteScript(62)", "DeleteScript(100)",
                                               "DeleteScript(101)", "DeleteScript(150)", "DeleteSignature(100)"}));
  EXPECT_TRUE(drive_->Children().empty());
  std::vector<std::string> removed;
  for (const std::string& call : CallsOf("IExtendedProperties"))
    if (call.rfind("RemoveProperty", 0) == 0) removed.push_back(call);
  EXPECT_EQ(removed, (std::vector<std::string>{
                         "RemoveProperty(\"Port0ConfigObject\")", "RemoveProperty(\"CommModuleMajorRev\")",
                         "RemoveProperty(\"CommModuleMinorRev\")", "RemoveProperty(\"DriveRatingCode\")",
                         "RemoveProperty(\"CommModulePort\")", "RemoveProperty(\"DriveRatingOptions\")",
                         "RemoveProperty(\"DriveConfigCode\")", "RemoveProperty(\"UsingNAT\")",
                         "RemoveProperty(\"Port0DeviceDefinition\")", "RemoveProperty(\"Port0CCV\")",
                         "RemoveProperty(\"Port0CCVInfo\")", "RemoveProperty(\"Port0Type\")",
                         "RemoveProperty(\"Port0HLP_Size\")", "RemoveProperty(\"IO_XML_INPUT\")",
                         "RemoveProperty(\"IO_XML_OUTPUT\")"}));
  // The module was new in the project: nothing was committed on its behalf.
  EXPECT_EQ(Count("ICompositeModuleCommit.ImmediateCommit"), 0u);
}

// A stored module's instance values: the "Standard" connection's input size, the private config code and file
// name; with the public "DriveConfigCode" present nothing is read, not even the pre-init mark.
TEST_F(ExtensionInHostTest, PreInitOfStoredModuleReadsInstanceValuesUnlessItHasAPublicConfigCode) {
  for (bool publicConfigCode : {false, true}) {
    SCOPED_TRACE(publicConfigCode ? "with DriveConfigCode" : "without");
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(), nullptr);
    drive_->working.connections.at(0).inputSize = 24;
    host::PropertyValue code, file;
    code.value = CComBSTR(u"7");
    file.value = CComBSTR(u"C:\\Drives\\d1.xml");
    drive_->working.privateProperties[u"ConfigCode"] = code;
    drive_->working.privateProperties[u"Filename"] = file;
    drive_->working.publicProperties.erase(u"DriveConfigCode");
    if (publicConfigCode) drive_->working.publicProperties[u"DriveConfigCode"] = code;
    drive_->Commit();
    ObservedExtension* ext = Reopen();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(Count("IModuleInternal.get_InstanceXML"), 1u);
    EXPECT_EQ(ext->StandardInputSize(), publicConfigCode ? 0 : 24);
    EXPECT_EQ(ext->StoredConfigCode(), publicConfigCode ? 0 : 7);
    EXPECT_EQ(Utf8(ext->StoredFilename()), publicConfigCode ? "" : "C:\\Drives\\d1.xml");
    EXPECT_EQ(ext->Model().m_nPreInitValue, publicConfigCode ? 0 : 1);
    EXPECT_EQ(ext->NewInProject(), 0);
    EXPECT_EQ(ext->ModuleUId(), drive_->uid());
    project_->Close();
  }
}

// The pre-init right after the attach reads the XML the attach gave; a later one reads the module as it is then,
// not that first XML again.
TEST_F(ExtensionInHostTest, PreInitAfterAChangeReadsTheModuleAsItIsThen) {
  project_ = std::make_unique<host::Project>();
  project_->extensionFactory = &extension_test::CreateObservedExtension;
  ASSERT_NE(AddDrive(), nullptr);
  drive_->working.publicProperties.erase(u"DriveConfigCode");
  host::PropertyValue code, file;
  code.value = CComBSTR(u"7");
  file.value = CComBSTR(u"C:\\Drives\\d1.xml");
  drive_->working.privateProperties[u"ConfigCode"] = code;
  drive_->working.privateProperties[u"Filename"] = file;
  drive_->Commit();
  ObservedExtension* ext = Reopen();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->StoredConfigCode(), 7);
  code.value = CComBSTR(u"9");
  file.value = CComBSTR(u"C:\\Drives\\d2.xml");
  drive_->working.privateProperties[u"ConfigCode"] = code;
  drive_->working.privateProperties[u"Filename"] = file;
  drive_->working.publicProperties.erase(u"DriveConfigCode");  // the post-init wrote it
  drive_->Commit();
  drive_->FireModuleEvent(host::events::kPreInit, {0});
  EXPECT_EQ(Count("IModuleInternal.get_InstanceXML"), 2u);
  EXPECT_EQ(ext->StoredConfigCode(), 9);
  EXPECT_EQ(Utf8(ext->StoredFilename()), "C:\\Drives\\d2.xml");
  project_->Close();
}

// Config id 4 modulo 100 of a stored module follows its standard input size, by product code; the host keeps the
// id the plug-in sets (one its catalogue need not list), and the project saved with it opens again.
TEST_F(ExtensionInHostTest, StoredModuleTakesTheConfigIdItsInputSizeSelects) {
  struct Case {
    LONG productCode;
    LONG inputSize;
    LONG configId;
  };
  for (const Case& c : {Case{73, 20, 101}, Case{73, 21, 4}, Case{104, 32, 103}, Case{80, 12, 101},
                        Case{80, 8, 100}}) {
    SCOPED_TRACE(std::to_string(c.productCode) + "/" + std::to_string(c.inputSize));
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(123, 4, c.productCode), nullptr);
    drive_->working.connections.at(0).inputSize = c.inputSize;
    drive_->working.publicProperties.erase(u"DriveConfigCode");
    drive_->Commit();
    ObservedExtension* ext = Reopen();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(drive_->working.typeDefinition.configId, c.configId);
    EXPECT_EQ(ext->TypeDefinitionChangedAtInit(), c.configId != 4 ? 1 : 0);
    drive_->Commit();
    ASSERT_NE(Reopen(), nullptr) << "the project saved with the id opens again";
    EXPECT_EQ(drive_->working.typeDefinition.configId, c.configId);
    project_->Close();
  }
}

// A stored module's configuration id is read as its connection reads it (the last two digits name the I/O format):
// 0, or an id whose digits name no format, opens nothing of the model (error 120 naming ConfigID and the id, the
// output window's error, an apply committing nothing), while an id the catalogue lacks whose format the connection
// knows opens.
TEST_F(ExtensionInHostTest, AStoredConfigIdWithoutAnIoFormatIsRefusedAtPostInit) {
  struct Case {
    LONG configId;
    bool refused;
  };
  for (const Case& c : {Case{999, true}, Case{21, true}, Case{105, true}, Case{5, true}, Case{0, true},
                        Case{110, false}, Case{2, false}, Case{120, false}, Case{204, false}}) {
    SCOPED_TRACE(c.configId);
    host::Runtime().faults.Clear();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(123, c.configId), nullptr);
    drive_->Commit();
    ObservedExtension* ext = Reopen();
    ASSERT_NE(ext, nullptr);
    std::string output;
    for (const std::u16string& line : project_->output) output += Utf8(line) + "\n";
    if (!c.refused) {
      EXPECT_EQ(ext->PostInitComplete(), 1);
      EXPECT_FALSE(ext->Model().HasRefusedStoredValue());
      EXPECT_EQ(output.find("Error ("), std::string::npos) << output;
      project_->Close();
      continue;
    }
    EXPECT_EQ(ext->PostInitComplete(), 0);
    EXPECT_EQ(ext->Model().GetLastErrorCode(), kErrorStoredValueRefused);
    EXPECT_EQ(Utf8(ext->Model().m_csRefusedStoredName), "ConfigID");
    EXPECT_EQ(Utf8(ext->Model().m_csRefusedStoredText), std::to_string(c.configId));
    EXPECT_NE(output.find("Error (Drive1): The project stores ConfigID as \"" + std::to_string(c.configId) + "\""),
              std::string::npos)
        << output;
    const host::ModuleLayer stored = drive_->committed;
    host::ApplyModule(*project_, *drive_);
    EXPECT_TRUE(drive_->committed == stored);
    project_->Close();
  }
}

// A stored module whose id was changed to one of another I/O format, its connection left as the first id made it:
// the type update at the end of the post-init would graft another type onto the connection, which the next save
// would write. Refused as the id (error 120 naming ConfigID, the id and the connection's type), nothing applied;
// an id of the same format (here one the catalogue lacks) opens.
TEST_F(ExtensionInHostTest, AStoredConfigIdWhoseFormatMakesAnotherConnectionIsRefusedAtPostInit) {
  struct Case {
    LONG added;
    LONG stored;
    bool refused;
  };
  for (const Case& c : {Case{1, 10, true}, Case{1, 20, true}, Case{1, 110, true}, Case{10, 110, false},
                        Case{10, 1, false}, Case{1, 104, false}}) {
    SCOPED_TRACE(std::to_string(c.added) + " stored as " + std::to_string(c.stored));
    host::Runtime().faults.Clear();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(123, c.added), nullptr);
    drive_->working.typeDefinition.configId = c.stored;
    drive_->Commit();
    ObservedExtension* ext = Reopen();
    ASSERT_NE(ext, nullptr);
    std::string output;
    for (const std::u16string& line : project_->output) output += Utf8(line) + "\n";
    EXPECT_EQ(ext->PostInitComplete(), c.refused ? 0 : 1);
    if (!c.refused) {
      EXPECT_FALSE(ext->Model().HasRefusedStoredValue());
      EXPECT_EQ(output.find("Error ("), std::string::npos) << output;
      project_->Close();
      continue;
    }
    EXPECT_EQ(ext->Model().GetLastErrorCode(), kErrorStoredValueRefused);
    EXPECT_EQ(Utf8(ext->Model().m_csRefusedStoredName), "ConfigID");
    EXPECT_EQ(Utf8(ext->Model().m_csRefusedStoredText), std::to_string(c.stored));
    EXPECT_NE(output.find("Error (Drive1): The project stores ConfigID as \"" + std::to_string(c.stored) +
                          "\", which is not the configuration its connection was stored with: the connection's input "
                          "type QX:Drive_123x1:I:0"),
              std::string::npos)
        << output;
    const host::ModuleLayer stored = drive_->committed;
    host::ApplyModule(*project_, *drive_);
    EXPECT_TRUE(drive_->committed == stored);
    project_->Close();
  }
}

// A failed host call at each return of a stored module's post-init ends it with the post-init mark cleared.
TEST_F(ExtensionInHostTest, FailureAtEachReturnOfStoredPostInitLeavesNoMarkSet) {
  struct Case {
    const char* iface;
    const char* method;
    bool import;
  };
  for (const Case& c : {Case{"IModule", "get_ProductCode", false}, Case{"ITypeDefinition", "put_ConfigID", false},
                        Case{"IModuleDefinitionApply", "ApplyTypeDefinition", true}}) {
    SCOPED_TRACE(std::string(c.iface) + "." + c.method);
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(123, 4, 73), nullptr);
    drive_->working.connections.at(0).inputSize = 20;
    drive_->working.publicProperties.erase(u"DriveConfigCode");
    drive_->Commit();
    host::Runtime().faults.Clear();
    // get_ProductCode is read first by the model's binding; the second read is post-init's.
    Fail(c.iface, c.method, "", 1);
    if (std::string(c.method) == "get_ProductCode") {
      host::Runtime().faults.Clear();
      host::FaultRule rule;
      rule.iface = c.iface;
      rule.method = c.method;
      rule.object = "Drive1";
      rule.nth = 2;
      host::Runtime().faults.Add(rule);
    }
    ObservedExtension* ext = Reopen(c.import);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PostInitComplete(), 1);
    EXPECT_EQ(ext->Model().m_bPostInitInProgress, 0);
    // The road ended before the host's import and before the module's unique id was read; the model was opened
    // from what the project stored, so the module no longer counts as new.
    EXPECT_EQ(Count("IModule2.ImportAll"), 0u);
    EXPECT_EQ(ext->NewInProject(), 0);
    EXPECT_EQ(ext->ModuleUId(), 0);
    // A failed application raised no type-definition change: nothing is left to be skipped.
    EXPECT_EQ(ext->SkipNextTypeDefinitionChange(), 0);
    host::Runtime().faults.Clear();
    project_->Close();
  }
}

// A stored module whose post-init ends before its model is opened (a host call failed: the product type, the
// type definition, its config id, or whether the module is new) keeps what the project holds: validation, apply and
// a type-definition change commit nothing of the unopened model, whose start values would replace the stored
// ports. The output window names the error, and the next post-init opens the module.
TEST_F(ExtensionInHostTest, StoredModuleWhosePostInitEndsEarlyKeepsWhatTheProjectHolds) {
  struct Case {
    const char* iface;
    const char* method;
    int nth;  // the model's binding reads the product type first
  };
  for (const Case& c : {Case{"IModule", "get_ProductType", 2}, Case{"IModule", "get_TypeDefinitionInterface", 1},
                        Case{"ITypeDefinition", "get_ConfigID", 1}, Case{"IModuleInternal", "get_NewModule", 2}}) {
    SCOPED_TRACE(std::string(c.iface) + "." + c.method);
    host::Runtime().faults.Clear();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(), nullptr);
    drive_->Commit();
    host::FaultRule rule;
    rule.iface = c.iface;
    rule.method = c.method;
    rule.object = "Drive1";
    rule.nth = c.nth;
    host::Runtime().faults.Add(rule);
    ObservedExtension* ext = Reopen();
    ASSERT_NE(ext, nullptr);
    host::Runtime().faults.Clear();
    ASSERT_EQ(ext->PostInitComplete(), 0);
    EXPECT_EQ(ext->Model().m_bPostInitInProgress, 0);
    ASSERT_FALSE(drive_->Children().empty()) << "the stored module has its communication module";
    const host::ModuleLayer stored = drive_->committed;
    std::vector<host::ModuleLayer> storedChildren;
    for (const host::Module* child : drive_->Children()) storedChildren.push_back(child->committed);

    host::ApplyModule(*project_, *drive_);
    drive_->FireModuleEvent(6, {});
    host::ApplyModule(*project_, *drive_);
    EXPECT_TRUE(drive_->committed == stored);
    std::vector<host::ModuleLayer> children;
    for (const host::Module* child : drive_->Children()) children.push_back(child->committed);
    EXPECT_TRUE(children == storedChildren);
    std::string output;
    for (const std::u16string& line : project_->output) output += Utf8(line) + "\n";
    EXPECT_NE(output.find("Error (Drive1): The drive configuration stored in the project could not be opened"),
              std::string::npos)
        << output;

    // The next post-init opens the stored module with its communication module.
    drive_->FireModuleEvent(2, {0});
    EXPECT_EQ(ext->PostInitComplete(), 1);
    EXPECT_EQ(ext->NewInProject(), 0);
    EXPECT_EQ(ext->Model().GetConnectedCommModulePort(kTreeWorking), 5);
    project_->Close();
  }
}

// Importing: the object's own application of the type definition raises the change inside the call, which
// consumes the skip mark; scripts are saved, and the ADC values are read before the host's import and written
// back after it, around the connection's range check.
TEST_F(ExtensionInHostTest, ImportAppliesTheTypeDefinitionOnceAndKeepsTheADCValuesAcrossImportAll) {
  ASSERT_NE(AddDrive(), nullptr);
  drive_->working.publicProperties.erase(u"DriveConfigCode");
  drive_->Commit();
  ObservedExtension* ext = Reopen(true);
  ASSERT_NE(ext, nullptr);
  const host::CallLog& log = host::Runtime().log;
  const host::CallRecord* apply = log.Find("IModuleDefinitionApply.ApplyTypeDefinition");
  ASSERT_NE(apply, nullptr);
  const host::CallRecord* change = log.Find("event DPSModuleExtensionEvents.6", apply->seq);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->parent, apply->seq);
  EXPECT_EQ(ext->SkipNextTypeDefinitionChange(), 0);
  EXPECT_EQ(ext->TypeDefinitionChangePending(), 0);  // the nested change was the skipped one
  EXPECT_TRUE(InOrder({"IModuleDefinitionApply.ApplyTypeDefinition", "IConfigScript.GetScript",
                       "IDrivesADCSettings.get_DrivesADCMode", "IModule2.ImportAll", "IConnection.get_RPI",
                       "IConnection.GetRPIRange", "IDrivesADCSettings.get_DrivesADCMode", "IModuleInternal.get_ModuleUId"}));
  // Between the application and the ADC reads every port with a module object had its scripts saved: the
  // drive's and the adapter's at port 5 were read, and since the open had just loaded them unchanged nothing
  // was written.
  const host::CallRecord* adc = log.Find("IDrivesADCSettings.get_DrivesADCMode", apply->seq);
  ASSERT_NE(adc, nullptr);
  std::set<std::string> savedScripts;
  size_t written = 0;
  for (const host::CallRecord& record : log.Records()) {
    if (record.seq <= apply->seq || record.seq >= adc->seq) continue;
    if (record.Name() == "IModule5.get_ConfigScript") savedScripts.insert(record.object);
    written += record.Name() == "IConfigScript.CreateScript" || record.Name() == "IConfigScript.DeleteScript";
  }
  EXPECT_EQ(savedScripts, (std::set<std::string>{"child 5 #2", "module Drive1 #1"}));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ext->ModuleUId(), drive_->uid());
  EXPECT_EQ(ext->NewInProject(), 0);
  // Importing, post-init itself exports only for the predefined names and leaves the data types to the tag
  // initialisations.
  const host::CallRecord* postInit = log.Find("event DPSModuleExtensionEvents.2");
  ASSERT_NE(postInit, nullptr);
  size_t exports = 0;
  for (const host::CallRecord* record : log.Inside(postInit->seq))
    exports += record->parent == postInit->seq && record->Name() == "ITag.ExportDataTypes";
  EXPECT_EQ(exports, 2u);
}

// A stored drive whose revision no drive database holds: the open cannot build the drive at the network port
// (error 116), and post-init reports text 176 filled with the module's name, catalog number and the stored
// drive's revision and config code.
TEST_F(ExtensionInHostTest, MissingHostDeviceIsReportedWithItsText) {
  ObservedExtension* ext = AddDrive();
  ASSERT_NE(ext, nullptr);
  host::PropertyValue& stored = drive_->working.publicProperties[u"Port0DeviceDefinition"];
  ASSERT_EQ(stored.value.vt, VT_BSTR);
  DriveIdentityRecord record;
  ASSERT_EQ(ParseDriveIdentity(CString(stored.value.bstrVal), &record), 1);
  ext->Model().SetIdentityRevision(&record, 9, 9);
  CString key;
  ASSERT_EQ(FormatDriveIdentity(&record, key), 1);
  stored.value = CComBSTR(key.GetString());
  drive_->working.typeDefinition.major = 9;  // the host's own revision of the drive says the same
  drive_->working.minor = 9;
  const int configCode = record.nConfigCode;
  drive_->Commit();
  ext = Reopen();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->Model().GetLastErrorCode(), kErrorNoHostDevice);
  EXPECT_EQ(ext->Model().m_bRevisionValid, 0);
  std::string output;
  for (const std::u16string& line : project_->output) output += Utf8(line);
  const std::string expected = "Failed to create host device.  Missing drive database file for Drive1 - " +
                               Utf8(drive_->working.catalogNumber) + ", port 0, v9.009, config code " +
                               std::to_string(configCode) + ".  Please create the missing drive database or select "
                               "a valid revision from the Module Definition dialog.";
  EXPECT_NE(output.find(expected), std::string::npos) << output;
  EXPECT_EQ(ext->Model().m_bPostInitInProgress, 0);
}

// With the time log on, pre-init and post-init of a new module write their entries; the model's creation of the
// new module writes its own one level deeper, its timed reads inside them deeper again.
TEST_F(ExtensionInHostTest, PreInitAndPostInitWriteTheirTimeLogEntries) {
  TraceToFile(1);
  g_bDumpDebugData = 0;
  g_bLogTiming = 1;
  ASSERT_NE(AddDrive(), nullptr);
  g_bLogTiming = 0;
  CloseTraceLogFiles();
  std::ifstream in(root_.path() + "/C/Trace/Components/TimeLog_Olbrecht.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i + 1] == 0) text += bytes[i];
  std::vector<std::string> entries;
  // Lines "<tabs><seconds> <tag> - <text>"; the header line has no " - ". The tabs (the nesting depth) stay.
  for (size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = text.substr(begin, end - begin);
    const size_t tabs = line.find_first_not_of('\t');
    const size_t blank = line.find(' ');
    if (line.find(" - ") != std::string::npos && blank != std::string::npos)
      entries.push_back(line.substr(0, tabs) + line.substr(blank + 1));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "CDriveModuleMdlExt::Callback_OnPreInit 02 - Total PreInit time.",
                         "CDriveModuleMdlExt::Callback_OnPostInit 00 - Notifier: starting new function.",
                         "CDriveModuleMdlExt::Callback_OnPostInit 01 - CDriveModuleMdlExt::AcquireDispatchInterface()",
                         "CDriveModuleMdlExt::Callback_OnPostInit 02 - CDriveModuleMdlExt::SavePredefinedTags()",
                         // The model's creation one level deeper: its starting entry, its read of the new module's
                         // stored data (every default written, then read) one more level deeper, and its steps.
                         "\tCDriveInterface::CreateNewModule 00 - Notifier: starting new function.",
                         "\t\tCDriveInterface::GetDefaultModuleData() - ",
                         "\t\tIExtendedProperties::get_Property(KPLVersion) - ",
                         "\t\tIExtendedProperties::put_Property(KPLVersion) - ",
                         "\t\tIExtendedProperties::get_Property(DriveConfigCode) - ",
                         "\t\tIExtendedProperties::put_Property(DriveConfigCode) - ",
                         "\t\tIExtendedProperties::get_Property(DriveRatingCode) - ",
                         "\t\tIExtendedProperties::put_Property(DriveRatingCode) - ",
                         "\t\tIExtendedProperties::get_Property(DriveRatingOptions) - ",
                         "\t\tIExtendedProperties::put_Property(DriveRatingOptions) - ",
                         "\t\tIExtendedProperties::get_Property(PromptImport) - ",
                         "\t\tIExtendedProperties::put_Property(PromptImport) - ",
                         "\t\tIExtendedProperties::get_Property(CommModulePort) - ",
                         "\t\tIExtendedProperties::put_Property(CommModulePort) - ",
                         "\t\tIExtendedProperties::get_Property(CommModuleMajorRev) - ",
                         "\t\tIExtendedProperties::put_Property(CommModuleMajorRev) - ",
                         "\t\tIExtendedProperties::get_Property(CommModuleMinorRev) - ",
                         "\t\tIExtendedProperties::put_Property(CommModuleMinorRev) - ",
                         "\t\tIExtendedProperties::get_Property(KPLVersion) - ",
                         "\t\tIExtendedProperties::get_Property(PromptImport) - ",
                         "\t\tIExtendedProperties::get_Property(DriveConfigCode) - ",
                         "\t\tIExtendedProperties::get_Property(DriveRatingCode) - ",
                         "\t\tIExtendedProperties::get_Property(DriveRatingOptions) - ",
                         "\t\tIExtendedProperties::get_Property(CommModulePort) - ",
                         "\t\tIExtendedProperties::get_Property(CommModuleMajorRev) - ",
                         "\t\tIExtendedProperties::get_Property(CommModuleMinorRev) - ",
                         "\t\tIExtendedProperties::get_Property(UsingNAT) - ",
                         "\tCDriveInterface::GetModuleLevelDataFromExtendedProperties() - ",
                         "\tCDriveInterface::CreateDefaultObjectTree() - ",
                         "\tCDriveInterface::CreateEnglishTreeFromTessar() - ",
                         "\tCDriveInterface::CreateNewModule 08 - Setting module revision/type definition info",
                         "CDriveModuleMdlExt::Callback_OnPostInit 03 - CDriveInterface::CreateNewModule()",
                         "CDriveModuleMdlExt::Callback_OnPostInit 0x - PostInit full success total time."}))
      << text;
}

}  // namespace

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;

// A new IP-addressed drive gets its address choice by product type: selection 1 for 142, 0 for 152, and BOOTP
// switched off for the others; each choice is committed.
TEST_F(ExtensionInHostTest, NewModuleChoosesItsAddressSettingByProductType) {
  struct Case {
    LONG productType;
    int selection;  // -1: BOOTP instead
  };
  for (const Case& c : {Case{142, 1}, Case{152, 0}, Case{123, -1}}) {
    SCOPED_TRACE(c.productType);
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    control().ClearCalls();
    ObservedExtension* ext = AddDrive(c.productType);
    ASSERT_NE(ext, nullptr);
    CDriveInterface& model = ext->Model();
    ASSERT_EQ(model.IsIPAddressed(), 1);
    int value = -9;
    int code = 0;
    if (c.selection >= 0) {
      ASSERT_EQ(model.GetNetAddrSel(kTreeWorking, &value, &code), 1) << code;
      EXPECT_EQ(value, c.selection);
    } else {
      LONG enabled = -9;
      ASSERT_EQ(model.GetBootp(kTreeWorking, &enabled, &code), 1) << code;
      EXPECT_EQ(enabled, 0);
    }
    EXPECT_EQ(model.IsModified(kTreeWorking), 0);
    project_->Close();
  }
}

// A new drive whose host revision is not the database's default revision: the model's creation hands the
// default major to the host's type definition and applies it, inside post-init; with the default revision
// already in place nothing is applied.
TEST_F(ExtensionInHostTest, NewModuleAppliesTheDefaultRevisionInsidePostInit) {
  for (bool otherMajor : {false, true}) {
    SCOPED_TRACE(otherMajor ? "another major" : "the default major");
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    host::Runtime().faults.Clear();
    if (otherMajor) Answer("IModule", "get_MajorRevision", {"2"});
    host::Runtime().log.Clear();
    ObservedExtension* ext = AddDrive();
    ASSERT_NE(ext, nullptr);
    const host::CallLog& log = host::Runtime().log;
    const host::CallRecord* postInit = log.Find("event DPSModuleExtensionEvents.2");
    ASSERT_NE(postInit, nullptr);
    const host::CallRecord* apply = log.Find("IModuleDefinitionApply.ApplyTypeDefinition");
    ASSERT_EQ(apply != nullptr, otherMajor);
    if (!otherMajor) continue;
    bool inside = false;
    for (const host::CallRecord* record : log.Inside(postInit->seq)) inside |= record->seq == apply->seq;
    EXPECT_TRUE(inside);
    EXPECT_TRUE(InOrder({"event DPSModuleExtensionEvents.2", "ITypeDefinition.put_MajorRevision",
                         "ITypeDefinition.get_MajorRevision", "IModuleDefinitionApply.ApplyTypeDefinition"}));
    EXPECT_EQ(drive_->working.typeDefinition.major, 3);
    EXPECT_EQ(ext->Model().GetLastErrorCode(), kModelOK);
    project_->Close();
  }
  host::Runtime().faults.Clear();
}

// A stored rating-coded drive takes the config code its instance XML kept when the database lists it for the
// drive's revision; a code the database lacks, or the code the drive already has, changes nothing.
TEST_F(ExtensionInHostTest, StoredConfigCodeIsAppliedToARatingCodedDrive) {
  struct Case {
    const char* storedCode;
    int configCode;  // of the drive at port 0 afterwards
    int changedAtInit;
  };
  for (const Case& c : {Case{"8", 8, 1}, Case{"12", 4, 0}, Case{"4", 4, 0}}) {
    SCOPED_TRACE(c.storedCode);
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ObservedExtension* ext = AddDrive(128);
    ASSERT_NE(ext, nullptr);
    ASSERT_EQ(ext->Model().GetDeviceConfigCode(kTreeWorking, 0), 4);
    host::PropertyValue code;
    code.value = CComBSTR(kpl::Utf16FromUtf8(c.storedCode).c_str());
    drive_->working.privateProperties[u"ConfigCode"] = code;
    drive_->working.publicProperties.erase(u"DriveConfigCode");
    drive_->Commit();
    // The database takes the drive's config object over into the new config code.
    if (c.changedAtInit) control().ScriptContainerVerdict(0);
    ext = Reopen();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->StoredConfigCode(), std::stoi(c.storedCode));
    EXPECT_EQ(ext->Model().GetDeviceConfigCode(kTreeWorking, 0), c.configCode);
    EXPECT_EQ(ext->TypeDefinitionChangedAtInit(), c.changedAtInit);
    EXPECT_EQ(ext->Model().m_bPostInitInProgress, 0);
    project_->Close();
  }
}

}  // namespace
