// Fault injection reaches the chosen call and nothing else; the call log keeps the order, nesting and
// arguments that the deliverables' tests rely on; calls from a foreign thread are refused.
#include <thread>

#include "ControllerObject.h"
#include "Objects.h"
#include "model_fixture.h"

namespace host::test {
namespace {

// The first case shows the parts in order: interface and method, [argument], #nth, *times, the
// result and a quoted description; the second adds @object before the counts. A count left out is
// 1, as the third case shows, and the result may be a name or a hex number.
TEST(FaultRuleText, ParsesEveryPart) {
  struct Case {
    const char* text;
    bool ok;
    const char* iface;
    const char* method;
    const char* argument;
    const char* object;
    int nth;
    int times;
    HRESULT hr;
  };
  const Case cases[] = {
      {"IExtendedProperties.put_Property[name=Port3CCV]#2=E_FAIL:\"Disk full\"", true, "IExtendedProperties",
       "put_Property", "Port3CCV", "", 2, 1, E_FAIL},
      {"IModule.get_UserName@Drive1*0=0x80004005", true, "IModule", "get_UserName", "", "Drive1", 1, 0, E_FAIL},
      {"IConfigScript.GetScript[50]=E_NOINTERFACE", true, "IConfigScript", "GetScript", "50", "", 1, 1, E_NOINTERFACE},
      {"IModule.get_UserName", false, "", "", "", "", 1, 1, S_OK},
      {"get_UserName=E_FAIL", false, "", "", "", "", 1, 1, S_OK},
      {"IModule.get_UserName#0=E_FAIL", false, "", "", "", "", 1, 1, S_OK},
      {"IModule.get_UserName=BOGUS", false, "", "", "", "", 1, 1, S_OK},
  };
  for (const Case& c : cases) {
    // A fresh rule for each case keeps parts of the previous text from passing as defaults.
    FaultRule rule;
    std::string error;
    ASSERT_EQ(FaultTable::Parse(c.text, rule, &error), c.ok) << c.text << " " << error;
    // For refused texts only the return value counts; the other columns are fillers.
    if (!c.ok) continue;
    EXPECT_EQ(rule.iface, c.iface);
    EXPECT_EQ(rule.method, c.method);
    EXPECT_EQ(rule.argument, c.argument);
    EXPECT_EQ(rule.object, c.object);
    EXPECT_EQ(rule.nth, c.nth);
    EXPECT_EQ(rule.times, c.times);
    EXPECT_EQ(rule.hr, c.hr);
  }
  // A count of more digits than a count holds names the counts there are, as a count too small does.
  FaultRule rule;
  std::string error;
  // Twenty digits are more than a signed 64-bit number holds, so this covers a count that can't
  // even be converted, where #0 above covers one that is merely out of range.
  EXPECT_FALSE(FaultTable::Parse("IModule.get_UserName*12345678901234567890=E_FAIL", rule, &error));
  EXPECT_NE(error.find("a count is 0 to 99999999 (#nth from 1)"), std::string::npos) << error;
  // The upper limit itself is still accepted, for both counts.
  EXPECT_TRUE(FaultTable::Parse("IModule.get_UserName#99999999*99999999=E_FAIL", rule, &error)) << error;
}

// Outside a test (or drivehost --call-log) the log records nothing; injected failures still hit their calls.
TEST_F(ModelTest, TheLogRecordsOnlyWhileAskedAndFaultsHitEitherWay) {
  Module* module = AddDrive();
  FaultRule rule;
  // The rule names Port3CCV as its argument, so the write to Port4CCV below must succeed while the
  // fault is in place.
  ASSERT_TRUE(FaultTable::Parse("IExtendedProperties.put_Property[Port3CCV]=E_FAIL", rule, nullptr));
  Runtime().faults.Add(rule);
  Runtime().log.Clear();
  Runtime().log.SetRecording(false);
  EXPECT_EQ(module->put_Property(CComBSTR(u"Port3CCV"), CComVariant(u"x")), E_FAIL);
  EXPECT_EQ(module->put_Property(CComBSTR(u"Port4CCV"), CComVariant(u"x")), S_OK);
  // Taken before recording resumes, so that it covers just the two writes made while the log was
  // off.
  const size_t whileOff = Runtime().log.Records().size();
  Runtime().log.SetRecording(true);
  EXPECT_EQ(whileOff, 0u);
  EXPECT_EQ(module->put_Property(CComBSTR(u"Port4CCV"), CComVariant(u"y")), S_OK);
  // Of the three writes only the last was made while recording, hence one record.
  EXPECT_EQ(Runtime().log.Count("IExtendedProperties.put_Property"), 1u);
}

TEST_F(ModelTest, AnInjectedFailureHitsOnlyTheNthMatchingCallWithItsDescription) {
  Module* module = AddDrive();
  FaultRule rule;
  ASSERT_TRUE(FaultTable::Parse("IExtendedProperties.put_Property[Port3CCV]#2=E_FAIL:\"Disk full\"", rule, nullptr));
  Runtime().faults.Add(rule);
  // Only calls whose argument matches are counted: Port4CCV is passed over, the third call is the
  // second match and fails, and the fourth succeeds because the rule applies once.
  const char16_t* names[] = {u"Port3CCV", u"Port4CCV", u"Port3CCV", u"Port3CCV"};
  std::vector<HRESULT> results;
  for (const char16_t* name : names) results.push_back(module->put_Property(CComBSTR(name), CComVariant(u"x")));
  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, E_FAIL, S_OK}));
  CComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so it can be read only once.
  // The successful fourth write must not have replaced it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description;
  info->GetDescription(&description);
  EXPECT_EQ(Text(description), u"Disk full");
  // COM callers ask this before they rely on error info for an interface; without S_OK the
  // description could be ignored.
  EXPECT_EQ(module->InterfaceSupportsErrorInfo(IID_IExtendedProperties), S_OK);
  size_t injected = 0;
  for (const CallRecord& r : Runtime().log.Records()) injected += r.injected ? 1 : 0;
  EXPECT_EQ(injected, 1u);
}

TEST_F(ModelTest, AFailureInjectedInsideAnEventReachesThePlugInThere) {
  std::vector<HRESULT> seen;
  // The action must be set before AddDrive, because the event fires while the module is being
  // added.
  actions_["E2"] = [&](TestExtension& e) {
    CComBSTR name;
    seen.push_back(e.Module<IModule>()->get_UserName(&name));
  };
  FaultRule rule;
  // The rule names the object and gives no counts, so it hits the first get_UserName on Drive1 and
  // is then used up. That is why the second E2 sees S_OK.
  ASSERT_TRUE(FaultTable::Parse("IModule.get_UserName@Drive1=E_UNEXPECTED", rule, nullptr));
  Runtime().faults.Add(rule);
  AddDrive();
  EXPECT_EQ(seen, (std::vector<HRESULT>{E_UNEXPECTED, S_OK})) << "post-init and its re-send";
  const CallRecord* call = Runtime().log.Find("IModule.get_UserName");
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->injected);
  // Depth 0 is an outermost call, so 1 shows that the getter was logged as nested in another call
  // and not beside it.
  EXPECT_EQ(call->depth, 1);
}

TEST_F(ModelTest, ARefusedInterfaceIsNotAnswered) {
  // The refusal is set by name before the module exists, so it already holds while the drive is
  // being added.
  Runtime().faults.Refuse("Drive1", IID_IModuleInternal4);
  Module* module = AddDrive();
  CComPtr<IModuleInternal4> internal;
  EXPECT_EQ(module->Unknown()->QueryInterface(&internal), E_NOINTERFACE);
  CComPtr<IModuleInternal> other;
  // A related interface of the same object is still answered: the refusal covers one interface id,
  // not the object.
  EXPECT_EQ(module->Unknown()->QueryInterface(&other), S_OK);
}

TEST_F(ModelTest, ARefusedAdviseLeavesTheSinkDeaf) {
  FaultRule rule;
  // For Advise the argument in brackets is the name of the event interface, which singles out the
  // composite sink among those the extension connects.
  ASSERT_TRUE(FaultTable::Parse("IConnectionPoint.Advise[DPSCompositeModuleEvents]@Drive1=0x80040201", rule, nullptr));
  Runtime().faults.Add(rule);
  Module* module = AddDrive();
  // Drops the events recorded while the drive was added, so the comparison below sees only the two
  // fired here.
  record_.events.clear();
  module->FireCompositeEvent(5, 0x2200000);
  module->FireModuleEvent(host::events::kComponentChanged, {0x2200000});
  // 0x2200000 is 35651584 in decimal. Had the composite sink been accepted, "K(5,35651584)" would
  // stand before it.
  EXPECT_EQ(record_.Joined(), "E12(35651584)") << "the composite sink was refused";
  const CallRecord* advise = Runtime().log.Find("IConnectionPoint.Advise");
  ASSERT_NE(advise, nullptr);
  EXPECT_EQ(advise->args, "DPSModuleExtensionEvents");
  // The refused call is counted too: an injected failure still leaves a record.
  EXPECT_EQ(Runtime().log.Count("IConnectionPoint.Advise"), 3u) << "module, composite, connection 0";
}

TEST_F(ModelTest, PropertyWritesAndTheCommitAreLoggedInOrderWithTheirArguments) {
  actions_["E6"] = [](TestExtension&) {};
  Module* module = AddDrive();
  // Without this, Find could return a call made while the drive was added instead of one made
  // below.
  Runtime().log.Clear();
  module->put_Property(CComBSTR(u"A"), CComVariant(u"1"));
  module->RemoveProperty(CComBSTR(u"Missing"));
  module->ImmediateApply();
  // Checks the order of the three calls; other calls may lie between them.
  EXPECT_TRUE(Runtime().log.HasSubsequence(
      {"IExtendedProperties.put_Property", "IExtendedProperties.RemoveProperty", "IExtendedProperties.ImmediateApply"}));
  const CallRecord* put = Runtime().log.Find("IExtendedProperties.put_Property");
  // A name is logged in quotes and a variant with its type in front, so a string "1" can be told
  // from a number 1.
  EXPECT_EQ(put->args, "\"A\", bstr:\"1\"");
  const CallRecord* removed = Runtime().log.Find("IExtendedProperties.RemoveProperty");
  // S_FALSE is a success code: removing a property that isn't there is no error, while reading it
  // below is one.
  EXPECT_EQ(removed->hr, S_FALSE);
  // Left uninitialised on purpose of the check: the getter must set it to VT_EMPTY even when it
  // fails, or the caller would later clear a random variant.
  VARIANT value;
  EXPECT_EQ(module->get_Property(CComBSTR(u"Missing"), &value), HOST_E_NOT_FOUND);
  EXPECT_EQ(value.vt, VT_EMPTY);
  const std::string json = Runtime().log.JsonLines();
  EXPECT_NE(json.find("\"method\":\"put_Property\""), std::string::npos);
}

TEST_F(ModelTest, ThePasswordScriptAndTheSafetyKeyAreMaskedInTheLog) {
  Module* module = AddDrive();
  CComPtr<IConfigScript> script;
  module->get_ConfigScript(&script);
  CComPtr<IUnknown> unknown;
  script->CreateScript(8, 50, &unknown);
  CComPtr<IConfigScriptMessageList> list;
  unknown->QueryInterface(&list);
  const BYTE secret[] = {'s', 'e', 'c', 'r', 'e', 't'};
  list->AppendImmediateData(0x10, 0, nullptr, 6, secret);
  module->SetSafetyKey(1, 46, 1, 0x82, 3, 31, 2);
  const std::string json = Runtime().log.JsonLines();
  // These are the first three letters of the data, s, e and c, as hex bytes, the form in which
  // they would show up if the log wrote them out.
  EXPECT_EQ(json.find("73 65 63"), std::string::npos);
  EXPECT_NE(json.find("****"), std::string::npos);
}

TEST_F(ModelTest, CallsFromAnotherThreadAreRefusedAndLoggedOutsideTheCallsOfThisThread) {
  Module* module = AddDrive();
  HRESULT hr = S_OK;
  uint64_t outer = 0;
  {
    // The user-interface thread is inside a call while the other thread's call arrives.
    LoggedScope scope("entry", "module Drive1", "IExtensionComponent3", "AttachModuleWithDefinitions", "");
    // The scope has just written its record, so the last one is its own. Its number lets Find
    // below start from this point.
    outer = Runtime().log.Records().back().seq;
    // Joined at once, so the call arrives while the scope is still open, and `hr` is safely
    // written before this thread reads it.
    std::thread([&] {
      LONG type = 0;
      hr = module->get_ProductType(&type);
    }).join();
    // The scope's own call and nothing more: the foreign call hasn't changed this thread's depth.
    EXPECT_EQ(Runtime().log.Depth(), 1);
  }
  EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
  const CallRecord* refused = Runtime().log.Find("IModule.get_ProductType", outer);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->hr, RPC_E_WRONG_THREAD);
  // Depth 0 and no parent show that the refused call isn't attached to the open
  // AttachModuleWithDefinitions call, although it came during it.
  EXPECT_EQ(refused->depth, 0);
  EXPECT_EQ(refused->parent, 0u);
  EXPECT_NE(refused->thread, GetCurrentThreadId());
  EXPECT_EQ(Runtime().log.Depth(), 0);
}

TEST_F(ModelTest, ControllerPropertiesAnswerByObjectIdAndPath) {
  Module* module = AddDrive();
  project_->controller.commPath = u"01 00";
  project_->controller.working.tagsXml =
      u"<Tags><Tag Name=\"Axis1\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"Drive1:Ch1\"/>"
      u"</Data></Tag></Tags>";
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(module->get_Controller(&unknown), S_OK);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(unknown->QueryInterface(&dispatch), S_OK);
  IDispController wrapper;
  // FALSE turns off the wrapper's own release, so `dispatch` stays the one owner; DetachDispatch
  // at the end lets go of the pointer without releasing it.
  wrapper.AttachDispatch(dispatch, FALSE);
  CString value;
  // An object is given either by its id with an empty path, as here, or by id 0 with a path, as
  // further down. Zero means success.
  EXPECT_EQ(wrapper.GetProperty(module->uid(), CString(), CString(u"DirectCommPath"), value), 0);
  EXPECT_EQ(std::u16string(value.GetString()), u"!TCP-1!!01 00");
  EXPECT_EQ(wrapper.GetProperty(module->uid(), CString(), CString(u"DirectCommPathExtension"), value), 0);
  EXPECT_EQ(std::u16string(value.GetString()), u"12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
  // The path finds the axis parameters by their motion module, then climbs to the enclosing tag,
  // so the Name read is the tag's: Axis1.
  EXPECT_EQ(wrapper.GetProperty(0,
                                CString(u"/Brantel5000Content/Controller/Tags/Tag[@DataType='AXIS_GENERIC']/Data/"
                                        u"AxisParameters[@MotionModule='Drive1:Ch1']/Ancestor::Tag"),
                                CString(u"Name"), value),
            0);
  EXPECT_EQ(std::u16string(value.GetString()), u"Axis1");
  // A malformed path must come back as an error code.
  EXPECT_NE(wrapper.GetProperty(0, CString(u"/nothing[["), CString(u"Name"), value), 0);
  EXPECT_EQ(wrapper.SetProperty(0, CString(u"Controller/Tags/Tag[@Name='Axis1']/Data/AxisParameters"),
                                CString(u"MotionModule"), CString(u"<NA>")),
            0);
  // The write lands in the working tags, and the angle brackets of the value must be escaped
  // there, or the text would no longer be well-formed XML.
  EXPECT_NE(project_->controller.working.tagsXml.find(u"MotionModule=\"&lt;NA&gt;\""), std::u16string::npos);
  EXPECT_EQ(wrapper.GetName(value), 0);
  EXPECT_EQ(std::u16string(value.GetString()), u"Plant1");
  wrapper.DetachDispatch();
}

TEST_F(ModelTest, NamesOfModulesAreValidatedOnCreation) {
  struct Case {
    const char16_t* name;
    bool valid;
  };
  // A name starts with a letter or an underscore and goes on with letters, digits or underscores.
  // The last case shows that an accented letter isn't accepted.
  const Case cases[] = {{u"Drive_1", true}, {u"_x", true}, {u"1Drive", false}, {u"Drive 1", false},
                        {u"Drive']/x", false}, {u"", false}, {u"Dr\u00e9", false}};
  int lastHost = 0;
  for (const Case& c : cases) {
    AddOptions options;
    options.productType = 142;
    options.name = c.name;
    options.address = Utf16("10.0.0." + std::to_string(++lastHost));  // an address of its own: only the name is checked
    options.define = false;
    std::string error;
    EXPECT_EQ(SUCCEEDED(AddModule(*project_, options, nullptr, &error)), c.valid) << Utf8(c.name);
  }
  AddOptions node;
  node.productType = 110;
  node.name = u"NodeDrive";
  node.address = u"255";
  // No error string is passed here, so the refusal is checked by its code alone.
  EXPECT_EQ(AddModule(*project_, node, nullptr, nullptr), E_INVALIDARG);
  // The last part is 300, more than the 255 that one byte of an IPv4 address can hold.
  node.address = u"10.0.0.300";
  node.productType = 142;
  EXPECT_EQ(AddModule(*project_, node, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(ModelTest, FieldChoicesFollowTheRowsOfTheCatalogue) {
  Module* module = AddDrive();
  CComPtr<ITypeDefinition> copy;
  ASSERT_EQ(module->GetEditableTypeDefinition(&copy), S_OK);
  ASSERT_EQ(copy->put_FieldChoice(CComBSTR(u"Config"), 3), S_OK);
  SAFEARRAY* offered = nullptr;
  ASSERT_EQ(copy->GetFieldChoices(CComBSTR(u"Safety"), &offered), S_OK);
  // Starts at -1 so that a failed bound query can't pass for the expected 0, which stands for an
  // array with a single entry.
  LONG upper = -1;
  SafeArrayGetUBound(offered, 1, &upper);
  // The array belongs to the caller, who must destroy it.
  SafeArrayDestroy(offered);
  EXPECT_EQ(upper, 0) << "only configuration 0 combines with integrated safety";
  EXPECT_EQ(copy->put_FieldChoice(CComBSTR(u"Safety"), 1), E_INVALIDARG);
  LONG id = 0;
  copy->get_ConfigID(&id);
  // Configuration choice 3 stands for id 4, and the refused safety choice must not have changed
  // it.
  EXPECT_EQ(id, 4);
  // The order matters: safety can be switched on only after the configuration is back at choice 0.
  ASSERT_EQ(copy->put_FieldChoice(CComBSTR(u"Config"), 0), S_OK);
  ASSERT_EQ(copy->put_FieldChoice(CComBSTR(u"Safety"), 1), S_OK);
  copy->get_ConfigID(&id);
  EXPECT_EQ(id, kSafetyConfigId);
  // The other direction: setting an id moves the choice that stands for it, here id 12 to choice
  // 6. Choices are positions and can't be computed from ids.
  ASSERT_EQ(copy->put_ConfigID(12), S_OK);
  LONG choice = -1;
  copy->get_FieldChoice(CComBSTR(u"Config"), &choice);
  EXPECT_EQ(choice, 6);
  // An id the catalogue lacks (one the drive database gives) is kept; the choices stay.
  EXPECT_EQ(copy->put_ConfigID(0x777), S_OK);
  copy->get_ConfigID(&id);
  EXPECT_EQ(id, 0x777);
  copy->get_FieldChoice(CComBSTR(u"Config"), &choice);
  EXPECT_EQ(choice, 6);
}

}  // namespace
}  // namespace host::test

namespace host::test {
namespace {

// A getter whose failure counts as success for its caller still hands out a defined value.
TEST_F(ModelTest, AnInjectedGetterFailureLeavesItsOutputDefined) {
  Module* module = AddDrive();
  FaultRule rule;
  ASSERT_TRUE(FaultTable::Parse("IDrivesADCSettings.get_DrivesADCMode=E_UNEXPECTED", rule, nullptr));
  Runtime().faults.Add(rule);
  // The stored mode and the variable both start as true, so VARIANT_FALSE after the failed call
  // can only come from the getter setting its output.
  module->working.adc.mode = true;
  VARIANT_BOOL mode = VARIANT_TRUE;
  EXPECT_EQ(module->get_DrivesADCMode(&mode), E_UNEXPECTED);
  EXPECT_EQ(mode, VARIANT_FALSE);
  // The rule had one hit and is used up, so the same call now returns the stored mode.
  EXPECT_EQ(module->get_DrivesADCMode(&mode), S_OK);
  EXPECT_EQ(mode, VARIANT_TRUE);
}

}  // namespace
}  // namespace host::test
