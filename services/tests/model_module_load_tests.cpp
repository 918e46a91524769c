// Loading the module from its stored properties: the defaults a module without them gets, range-checked
// numbers, the stored host project version, the rating-coded default, and the working tree built from the
// stored device definitions with their names, CCV values and help data, on a workstation of another language too.
#include <climits>
#include <set>

#include "PVComponents/DriveIdentity.h"
#include "model/StoredProperties.h"
#include "stored_module_fixture.h"

namespace {

using model_test::StoredModuleTest;
using model_test::Utf8;

class ModuleLoadTest : public StoredModuleTest {
 protected:
  // The standard drive's definition key (family 20, config 1, revision 3.1) in a language.
  static std::u16string StandardKey(CDriveInterface& model, int language) {
    DriveIdentityRecord record;
    model.BuildDriveIdentityRecord(1, language, 20, 1, 0, 3, 1, &record);
    CString key;
    FormatDriveIdentity(&record, key);
    return std::u16string(key.GetString(), key.GetLength());
  }
  void NextModule() {
    model_.reset();
    project_->modules.clear();
    drive_.Release();
  }
};

TEST_F(ModuleLoadTest, AModuleWithoutPropertiesGetsEveryDefaultOnce) {
  CDriveInterface& model = ModelInProject(19);
  model.ClearModified(kTreeWorking);
  ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  auto stored = Working();
  std::set<std::string> names;
  for (const auto& [name, text] : stored) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"CommModuleMajorRev", "CommModuleMinorRev", "CommModulePort",
                                          "DriveConfigCode", "DriveRatingCode", "DriveRatingOptions", "KPLVersion",
                                          "PromptImport"}));
  EXPECT_EQ(stored["PromptImport"], "1");
  EXPECT_EQ(stored["DriveRatingOptions"], "0");
  EXPECT_EQ(stored["DriveConfigCode"], "1");  // the drive's own code
  EXPECT_EQ(stored["KPLVersion"], Utf8(drive_model::PluginVersionText()));
  EXPECT_EQ(model.GetPromptImport(), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_EQ(model.m_bUsingNAT, 0);  // absent, and not written
  EXPECT_EQ(model.m_nHostProjectVersion, 19);

  // Loaded once: a second call asks the host nothing.
  host::Runtime().log.Clear();
  EXPECT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  EXPECT_TRUE(host::Runtime().log.Records().empty());

  // Without stored definitions neither builder makes a tree: the default tree is the caller's.
  for (bool v20 : {false, true}) {
    int created = 7;
    EXPECT_EQ(v20 ? model.CreateObjectTreeFromExtendedPropertiesV20(&created)
                  : model.CreateObjectTreeFromExtendedProperties(&created),
              1);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), 0);
  }
}

TEST_F(ModuleLoadTest, StoredValuesAreReadBackRangeChecked) {
  CDriveInterface& model = ModelInProject(19);
  const std::pair<const char16_t*, const char16_t*> values[] = {
      {u"KPLVersion", u"99999999999"}, {u"PromptImport", u"0"},       {u"DriveConfigCode", u"-1"},
      {u"DriveRatingCode", u"5"},      {u"DriveRatingOptions", u"02"}, {u"CommModulePort", u"5"},
      {u"CommModuleMajorRev", u"3"},   {u"CommModuleMinorRev", u"7"},  {u"UsingNAT", u"1"}};
  for (const auto& [name, text] : values) Store(name, text);
  model.ClearModified(kTreeWorking);
  host::Runtime().log.Clear();
  ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  EXPECT_EQ(PropertyCalls("put_Property"), 0u);
  // The plug-in version is kept as the text it is stored as, whatever its digits.
  EXPECT_EQ(Utf8(model.m_csStoredKPLVersion), "99999999999");
  EXPECT_EQ(Utf8(model.m_csEnglishStoredKPLVersion), "99999999999");
  EXPECT_EQ(model.m_nDeviceConfigCode, -1);
  EXPECT_EQ(model.m_nEnglishDeviceConfigCode, -1);
  EXPECT_EQ(model.GetPromptImport(), 0);
  EXPECT_EQ(model.m_nDeviceRatingCode, 5);
  EXPECT_EQ(model.m_nEnglishDeviceRatingOptions, 2);
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeWorking), 5);
  EXPECT_EQ(model.m_nConnectedCommModuleMajorRev, 3);
  EXPECT_EQ(model.m_nConnectedCommModuleMinorRev, 7);
  EXPECT_EQ(model.m_bUsingNAT, 1);
  EXPECT_FALSE(model.HasRefusedStoredValue());
}

// A value out of its range, or in another form, is refused: the load fails naming it, and takes none of the
// values, not even those read before it.
TEST_F(ModuleLoadTest, AStoredValueOutOfRangeIsRefusedAndNoneIsTaken) {
  const struct {
    const char16_t* name;
    const char16_t* text;
    const char* problem;
  } cases[] = {{u"DriveConfigCode", u"99999999999", "is beyond a 32-bit whole number"},
               {u"PromptImport", u"2", "is outside 0-1"},
               {u"CommModulePort", u"-1", "is outside 1-14"},
               {u"CommModulePort", u"15", "is outside 1-14"},
               {u"UsingNAT", u"yes", "is not a whole number"},
               {u"CommModuleMinorRev", u"7.0", "is not a whole number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    model_.reset();
    project_->modules.clear();
    drive_.Release();
    CDriveInterface& model = ModelInProject(19);
    Store(u"CommModulePort", u"5");
    Store(u"DriveRatingCode", u"5");
    Store(c.name, c.text);
    const int ratingBefore = model.m_nDeviceRatingCode;
    EXPECT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 0);
    EXPECT_EQ(model.GetLastErrorCode(), kErrorStoredValueRefused);
    EXPECT_EQ(Utf8(model.m_csRefusedStoredName), Utf8(c.name));
    EXPECT_EQ(Utf8(model.m_csRefusedStoredProblem), c.problem);
    EXPECT_EQ(model.m_nDeviceRatingCode, ratingBefore);
    EXPECT_EQ(model.m_bModuleDataLoaded, 0);
  }
}

// The version of the plug-in that first stored the module is written back as the text it was read as, by both
// module-level saves: whatever its digits, blanks or range, a load and save changes nothing. A module that
// stores none gets this plug-in's version once, and keeps it.
TEST_F(ModuleLoadTest, TheStoredPluginVersionIsWrittenBackAsItsText) {
  const char16_t* const stored[] = {u"0000000", u"4011002010", u"40110020123", u" 7", u"-1", u"", nullptr};
  for (const char16_t* text : stored) {
    SCOPED_TRACE(text == nullptr ? "none stored" : Utf8(text));
    NextModule();
    CDriveInterface& model = ModelInProject(19);
    if (text != nullptr) Store(u"KPLVersion", text);
    ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    const std::string kept = text != nullptr ? Utf8(text) : Utf8(drive_model::PluginVersionText());
    EXPECT_EQ(Working()["KPLVersion"], kept);
    PutStandardDrive(model);
    host::Runtime().log.Clear();
    EXPECT_EQ(model.SaveNonDeviceDataToExtendedProperties(0), 1);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    EXPECT_EQ(PropertyCalls("put_Property", "\"KPLVersion\""), 0u);
    EXPECT_EQ(PropertyCalls("RemoveProperty", "\"KPLVersion\""), 0u);
    EXPECT_EQ(Working()["KPLVersion"], kept);
  }
}

TEST_F(ModuleLoadTest, AFailedDefaultOrRequiredReadFailsTheLoad) {
  struct Case {
    const char* what;
    const char* method;
    const char* argument;
  } cases[] = {{"a refused default", "put_Property", "\"DriveRatingCode\""},
               {"an unreadable required value", "get_Property", "\"DriveRatingOptions\""}};
  for (const Case& c : cases) {
    CDriveInterface& model = ModelInProject(19);
    host::FaultRule rule = HostFault("IExtendedProperties", c.method, c.argument);
    rule.times = 0;
    host::Runtime().faults.Add(rule);
    EXPECT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 0) << c.what;
    EXPECT_EQ(model.m_bModuleDataLoaded, 0) << c.what;
    host::Runtime().faults.Clear();
    EXPECT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1) << c.what;  // asked again, not kept
    NextModule();
  }
}

TEST_F(ModuleLoadTest, TheStoredHostProjectVersionIsReadOnceItExists) {
  CDriveInterface& model = ModelInProject(21);
  host::Runtime().log.Clear();
  for (int ask = 0; ask < 2; ++ask) {
    int version = 7;
    EXPECT_EQ(model.GetStoredTxqVersion(&version), 0);
    EXPECT_EQ(version, 0);
  }
  EXPECT_EQ(PropertyCalls("get_Property", "TxqVersion"), 2u);
  EXPECT_EQ(PropertyCalls("put_Property"), 0u);
  Store(u"TxqVersion", u"19");
  int version = 0;
  EXPECT_EQ(model.GetStoredTxqVersion(&version), 1);
  EXPECT_EQ(version, 19);
  drive_->working.publicProperties.erase(u"TxqVersion");
  EXPECT_EQ(model.GetStoredTxqVersion(&version), 1);  // kept for the life of the model
  EXPECT_EQ(version, 19);
}

// Where the host cannot tell the project's version, both module-level saves write back the version the module
// stores (0 where it stores none), never the "unknown" the model holds, which the next open refuses.
TEST_F(ModuleLoadTest, ASaveWithoutTheProjectsVersionKeepsTheStoredOne) {
  const char16_t* const stored[] = {u"21", u"019", nullptr};
  for (const char16_t* text : stored) {
    SCOPED_TRACE(text == nullptr ? "none stored" : Utf8(text));
    NextModule();
    CDriveInterface& model = ModelInProject(21);
    if (text != nullptr) Store(u"TxqVersion", text);
    host::FaultRule rule = HostFault("IModuleInternal", "get_ProjectMajorVersion");
    rule.times = 0;
    host::Runtime().faults.Add(rule);
    ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    PutStandardDrive(model);
    const std::string kept = text == nullptr ? "0" : std::to_string(std::stoi(Utf8(text)));
    EXPECT_EQ(model.SaveNonDeviceDataToExtendedProperties(0), 1);
    EXPECT_EQ(Working()["TxqVersion"], kept);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    EXPECT_EQ(Working()["TxqVersion"], kept);
    host::Runtime().faults.Clear();
  }
}

TEST_F(ModuleLoadTest, ARatingCodedDriveDefaultsToTheFirstListedRating) {
  CDriveInterface& model = ModelInProject(19);
  model.m_nDeviceFamilyCode = 144;
  model.SetDeviceConfigCode(4, kTreeWorking);
  model.SetDeviceRevision(3, 1, kTreeWorking);
  control().ClearCalls();
  ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  const auto lists = control().Calls("GetRatingCodeList");
  ASSERT_EQ(lists.size(), 1u);
  const std::string list = lists[0].outputs.at(0);
  ASSERT_NE(list.find(';'), std::string::npos) << list;
  EXPECT_EQ(Working()["DriveRatingCode"], std::to_string(std::stoi(list.substr(0, list.find(';')))));
  EXPECT_EQ(Working()["DriveConfigCode"], "4");
  EXPECT_TRUE(control().Calls("GetConfigCodeList").empty());
}

TEST_F(ModuleLoadTest, ADriveWithoutAConfigCodeDefaultsToTheFirstListedOneHoweverLongTheList) {
  struct Case {
    int family, major, minor;
    bool overTheLimit;  // family 33 lists sixty codes with long descriptions at 1.1
  };
  for (const Case& c : {Case{20, 3, 1, false}, Case{33, 1, 1, true}}) {
    SCOPED_TRACE(c.family);
    CDriveInterface& model = ModelInProject(19);
    model.m_nDeviceFamilyCode = c.family;
    model.SetDeviceConfigCode(0, kTreeWorking);
    model.SetDeviceRevision(c.major, c.minor, kTreeWorking);
    control().ClearCalls();
    ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    const auto lists = control().Calls("GetConfigCodeList");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].bracketDepth, 1);
    const std::string list = lists[0].outputs.at(0);
    EXPECT_EQ(list.size() > 2048, c.overTheLimit);
    ASSERT_NE(list.find(';'), std::string::npos) << list;
    EXPECT_EQ(Working()["DriveConfigCode"], std::to_string(std::stoi(list.substr(0, list.find(';')))));
    NextModule();
  }
}

TEST_F(ModuleLoadTest, TheTreeIsBuiltFromTheStoredPortsOfTheModuleLayout) {
  TraceToFile(3);
  struct Case {
    const char* what;
    const char16_t* helpSize;
    const char16_t* helpBlock;
    const char16_t* ccv;
    int loadedHelpSize;
    CcvInfo ccvAfter;
  } cases[] = {
      {"help of its size, CCV -1", u"4", u"0A0B0C0D", u"-1", 4, CcvInfo()},
      {"help of another size", u"300", u"0A0B0C0D", u"0", 0, CcvInfo()},
      {"help size 0", u"0", u"0A0B0C0D", u"12", 0, [] {
         CcvInfo ccv;
         ccv.m_bChannel1Read = 1;
         ccv.m_bChannel1Supported = 1;
         ccv.m_nChannel1Value = 12;
         return ccv;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = ModelInProject(19);
    model.m_nDeviceLanguageCode = 0;
    ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    Store(u"Port0DeviceDefinition", StandardKey(model, 4));  // stored by a module of another language
    Store(u"Port0Name", u"Main");
    Store(u"Port0Type", u"Drive 20");
    Store(u"Port0CCV", c.ccv);
    Store(u"Port0HLP_Size", c.helpSize);
    Store(u"Port0HLP_DataBlock1", c.helpBlock);
    Store(u"Port3Type", u"Gone");
    int created = 0;
    ASSERT_EQ(model.CreateObjectTreeFromExtendedProperties(&created), 1);
    EXPECT_EQ(created, 1);
    // The drive was made in the module's language.
    EXPECT_GT(model.GetHostSchemaInstance(kTreeWorking), 0);
    CString key;
    ASSERT_EQ(model.GetPortDefinition(kTreeWorking, 0, key), 1);
    DriveIdentityRecord record;
    ASSERT_EQ(ParseDriveIdentity(key, &record), 1);
    EXPECT_EQ(record.nLanguageCode, 0);
    EXPECT_EQ(record.nFamilyCode, 20);
    EXPECT_EQ(Utf8(model.m_csPortName[0]), "Main");
    EXPECT_EQ(Utf8(model.m_csPortDeviceName[3]), "Gone");
    EXPECT_EQ(model.m_nPortHLPSize[0], c.loadedHelpSize);
    CcvInfo ccv;
    model.GetPortCcvInfo(0, ccv, kTreeWorking);
    EXPECT_EQ(ccv, c.ccvAfter);
    NextModule();
  }
  EXPECT_NE(TraceText().find("does not hold 300 bytes"), std::string::npos);
}

// On a workstation of another language (German) the stored keys are read in it, and a peripheral whose database
// exists in English only is made in English: it loads with its stored data like any other, not marked as a
// device whose data was not loaded, and the tree is built without an error.
TEST_F(ModuleLoadTest, APeripheralWhoseDatabaseIsEnglishOnlyLoadsOnAnotherLanguagesWorkstation) {
  struct Case {
    const char* what;
    int family, config, major, minor;
    int language;  // the language its instance is made in
  } cases[] = {
      {"human interface module", 0, 19, 1, 1, 0},
      {"safety card", 160, 66, 1, 1, 0},
      {"adapter 0/3 at the revision English alone has", 0, 3, 2, 2, 0},
      {"adapter 0/9, which German has too", 0, 9, 2, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = ModelInProject(19);
    model.m_nDeviceLanguageCode = 4;
    ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    Store(u"Port0DeviceDefinition", StandardKey(model, 0));
    DriveIdentityRecord stored;
    model.BuildDriveIdentityRecord(1, 0, c.family, c.config, 0, c.major, c.minor, &stored);
    CString key;
    ASSERT_EQ(FormatDriveIdentity(&stored, key), 1);
    Store(u"Port2DeviceDefinition", std::u16string(key.GetString(), key.GetLength()));
    Store(u"Port2Name", u"Second");
    Store(u"Port2CCV", u"12");

    int created = 0;
    ASSERT_EQ(model.CreateObjectTreeFromExtendedProperties(&created), 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
    EXPECT_GT(model.GetPortSchemaInstance(2, kTreeWorking), 0);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[2], 0);
    EXPECT_EQ(model.HoldsDataTypeSourceNotLoaded(), 0);
    EXPECT_EQ(model.GetDeviceLanguageCode(kTreeWorking, 0), 4);
    EXPECT_EQ(model.GetDeviceLanguageCode(kTreeWorking, 2), c.language);
    EXPECT_EQ(model.GetMajorRevision(kTreeWorking, 2), c.major);
    EXPECT_EQ(model.GetMinorRevision(kTreeWorking, 2), c.minor);
    EXPECT_EQ(Utf8(model.m_csPortName[2]), "Second");
    CcvInfo ccv;
    model.GetPortCcvInfo(2, ccv, kTreeWorking);
    EXPECT_EQ(ccv.m_nChannel1Value, 12);
    NextModule();
  }
}

TEST_F(ModuleLoadTest, AStoredKeyThatCannotBeReadFailsTheTree) {
  CDriveInterface& model = ModelInProject(19);
  ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  Store(u"Port0DeviceDefinition", u"0001");
  int created = 7;
  EXPECT_EQ(model.CreateObjectTreeFromExtendedProperties(&created), 0);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(model.InitializeObjectTree(), 0);
  EXPECT_EQ(model.GetLastErrorCode(), kErrorTreeFromProperties);
}

}  // namespace
