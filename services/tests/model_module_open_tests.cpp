// Opening a stored module: the identity checked against the database (a revision known only in language 0,
// unknown revisions, config and rating codes), the reopening of a reset, the commit of the model, a new
// module's whole road, and the round trip of a module through the host's project file in both layouts.
#include "ccv_test_support.h"
#include "stored_module_fixture.h"

namespace {

using model_test::StoredModuleTest;
using model_test::Utf8;

class ModuleOpenTest : public StoredModuleTest {
 protected:
  // What a reopened module must give back, port by port.
  struct PortSnapshot {
    std::string definition, configObject, name, description, ccv;
    bool operator==(const PortSnapshot&) const = default;
    friend void PrintTo(const PortSnapshot& port, std::ostream* out) {
      *out << "{" << port.definition << " | " << port.configObject.size() << " | " << port.name << " | "
           << port.description << " | " << port.ccv << "}";
    }
  };
  static std::vector<PortSnapshot> Snapshot(CDriveInterface& model) {
    std::vector<PortSnapshot> ports;
    for (int port = 0; port < kModelPortCount; ++port) {
      PortSnapshot snapshot;
      CString text;
      if (model.GetPortDefinition(kTreeWorking, port, text)) snapshot.definition = Utf8(text);
      int occupied = 0;
      model.IsPortOccupied(kTreeWorking, port, &occupied);
      text.Empty();
      if (occupied && model.GetPortConfigObject(kTreeWorking, port, text)) snapshot.configObject = Utf8(text);
      snapshot.name = Utf8(model.m_csPortName[port]);
      snapshot.description = Utf8(model.m_csPortDescription[port]);
      CcvInfo ccv;
      model.GetPortCcvInfo(port, ccv, kTreeWorking);
      snapshot.ccv = Utf8(ccv.ToText());
      ports.push_back(snapshot);
    }
    return ports;
  }

  // A new drive module in a project of that version, made by the model's new-module road, saved and applied
  // the way the host applies a new module; the project file's text.
  std::string NewModuleSavedWithTheProject(LONG version) {
    CDriveInterface& model = ModelInProject(version);
    drive_->newInProject = true;
    EXPECT_EQ(model.CreateNewModule(), 1);
    EXPECT_EQ(model.m_bModelLoaded, 1);
    model.m_csPortName[0] = u"Main drive";
    model.m_csPortDescription[0] = u"Line 3";
    EXPECT_EQ(model.SetPortCcvInfo(0, ccv_test::ChannelOneValue(41), kTreeWorking), 1);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    drive_->Commit();
    drive_->newInProject = false;
    saved_ = Snapshot(model);
    identity_ = {model.m_nDeviceFamilyCode, model.m_nDeviceConfigCode, model.m_nDeviceFWMajorRev,
                 model.m_nDeviceFWMinorRev, model.m_nDeviceLanguageCode};
    return host::WriteProjectXml(*project_);
  }
  std::vector<int> Identity(CDriveInterface& model) {
    return {model.m_nDeviceFamilyCode, model.m_nDeviceConfigCode, model.m_nDeviceFWMajorRev,
            model.m_nDeviceFWMinorRev, model.m_nDeviceLanguageCode};
  }
  // The working tree's connected comm module: port, family, config code, revision.
  static std::vector<int> CommModule(CDriveInterface& model) {
    return {model.m_nConnectedCommModulePort, model.m_nConnectedCommModuleFamilyCode,
            model.m_nConnectedCommModuleConfigCode, model.m_nConnectedCommModuleMajorRev,
            model.m_nConnectedCommModuleMinorRev};
  }
  static size_t HostCommits() {
    size_t commits = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      commits += record.method == "ImmediateApply" || record.method == "ImmediateCommit";
    return commits;
  }

  std::vector<PortSnapshot> saved_;
  std::vector<int> identity_;
};

TEST_F(ModuleOpenTest, TheStoredIdentityIsCheckedAndOnlyReported) {
  struct Case {
    const char* what;
    int family, config, major, minor, language;
    const char16_t* rating;  // stored "DriveRatingCode", null for the default
    int languageAfter;
    int revisionValid, configValid, ratingValid;
  } cases[] = {
      {"a revision known only in language 0", 20, 1, 2, 3, 4, nullptr, 0, 1, 1, 1},
      {"a revision known in no language", 20, 7, 9, 9, 4, nullptr, 4, 0, 1, 1},  // the unknown code not checked
      {"an unknown config code", 20, 7, 3, 1, 0, nullptr, 0, 1, 0, 1},
      {"a rating-coded drive with an unknown rating", 144, 4, 3, 1, 0, u"99", 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = ModelInProject(19);
    model.m_nDeviceFamilyCode = c.family;
    model.SetDeviceConfigCode(c.config, kTreeWorking);
    model.SetDeviceRevision(c.major, c.minor, kTreeWorking);
    model.m_nDeviceLanguageCode = c.language;
    if (c.rating != nullptr) Store(u"DriveRatingCode", c.rating);
    control().ClearCalls();
    const int opened = model.OpenModuleModel();
    EXPECT_EQ(model.m_nDeviceLanguageCode, c.languageAfter);
    EXPECT_EQ(model.m_bRevisionValid, c.revisionValid);
    EXPECT_EQ(model.m_bConfigCodeValid, c.configValid);
    EXPECT_EQ(model.m_bRatingCodeValid, c.ratingValid);
    // The tree is built whatever the database lacks; only the building itself may fail.
    EXPECT_FALSE(control().Calls("ExternalCreateSchemaInstance").empty() &&
                 control().Calls("ExternalCreateSchemaInstanceRating").empty());
    EXPECT_EQ(model.m_bModelLoaded, opened);
    if (!opened) { EXPECT_EQ(model.GetLastErrorCode(), kErrorCreatingDefaultTree); }
    model_.reset();
    project_->modules.clear();
    drive_.Release();
  }
}

TEST_F(ModuleOpenTest, TheConfigScriptOpenEndsItsMarkAndFailuresNameTheirStage) {
  CDriveInterface& model = ModelInProject(21);
  EXPECT_EQ(model.OpenModuleModelV20(), 1);
  EXPECT_EQ(model.m_bOpeningFromConfigScript, 0);
  EXPECT_EQ(model.m_bModelLoaded, 1);
  model_.reset();
  project_->modules.clear();
  drive_.Release();

  CDriveInterface& failing = ModelInProject(21);
  host::FaultRule rule = HostFault("IExtendedProperties", "get_Property", "\"KPLVersion\"");
  rule.times = 0;
  host::Runtime().faults.Add(rule);
  host::Runtime().faults.Add(HostFault("IExtendedProperties", "put_Property", "\"KPLVersion\""));
  EXPECT_EQ(failing.OpenModuleModelV20(), 0);
  EXPECT_EQ(failing.m_bOpeningFromConfigScript, 0);
  EXPECT_EQ(failing.m_bModelLoaded, 0);
  EXPECT_EQ(failing.GetLastErrorCode(), kErrorLoadingModuleData);
}

TEST_F(ModuleOpenTest, ANewModuleReopensFromItsProjectFileUnchanged) {
  const std::string file = NewModuleSavedWithTheProject(21);
  CDriveInterface& model = Reopen(file);
  int stored = 0;
  ASSERT_EQ(model.GetStoredTxqVersion(&stored), 1);
  EXPECT_EQ(stored, 21);
  ASSERT_EQ(model.OpenModuleModelV20(), 1);
  EXPECT_EQ(Identity(model), identity_);
  EXPECT_EQ(Snapshot(model), saved_);
  EXPECT_EQ(Utf8(model.m_csPortDeviceName[0]), "Drive 20");  // the stored type texts name the devices
  EXPECT_EQ(Utf8(model.m_csPortDeviceName[5]), "Ethernet Adapter");
  // The unchanged load wrote nothing and committed nothing: the file is the same byte for byte.
  EXPECT_EQ(PropertyCalls("put_Property"), 0u);
  EXPECT_EQ(PropertyCalls("RemoveProperty"), 0u);
  EXPECT_EQ(HostCommits(), 0u);
  EXPECT_TRUE(drive_->working == drive_->committed);
  EXPECT_EQ(host::WriteProjectXml(*project_), file);

  // A save right after the open finds nothing to write.
  host::Runtime().log.Clear();
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
  EXPECT_EQ(PropertyCalls("put_Property"), 0u);
  for (const host::CallRecord& record : host::Runtime().log.Records())
    if (record.method == "RemoveProperty") EXPECT_EQ(record.hr, S_FALSE) << record.args;  // nothing was there
  EXPECT_TRUE(drive_->working == drive_->committed);

  // A reset opens the model again the same way: every port comes back from the stored properties and the
  // host's child modules, which the reset leaves in the project as they were, with the comm module's port and
  // revision that the module stores.
  const std::vector<LONG> children = drive_->working.children;
  ASSERT_FALSE(children.empty());
  const auto storedBefore = Working();
  const std::vector<int> commModule = CommModule(model);
  ASSERT_EQ(commModule.front(), 5);
  EXPECT_EQ(model.ResetModel(), S_OK);
  EXPECT_EQ(model.m_bModelLoaded, 1);
  EXPECT_EQ(Identity(model), identity_);
  EXPECT_EQ(Snapshot(model), saved_);
  EXPECT_EQ(CommModule(model), commModule);
  EXPECT_EQ(drive_->working.children, children);
  EXPECT_EQ(Working(), storedBefore);
  EXPECT_EQ(host::WriteProjectXml(*project_), file);
}

TEST_F(ModuleOpenTest, AnOldProjectIsReadInTheModuleLayoutAndWrittenBackInThePortLayout) {
  const std::string file = NewModuleSavedWithTheProject(19);
  auto old = Committed();
  ASSERT_EQ(old.count("Port0ConfigObject"), 1u);
  ASSERT_EQ(old["TxqVersion"], "19");
  ASSERT_TRUE(drive_->committed.script.scripts.empty());

  CDriveInterface& model = Reopen(file, 21);
  int stored = 0;
  ASSERT_EQ(model.GetStoredTxqVersion(&stored), 1);
  ASSERT_LT(stored, 20);
  ASSERT_EQ(model.OpenModuleModel(), 1);
  EXPECT_EQ(Identity(model), identity_);
  EXPECT_EQ(Snapshot(model), saved_);

  ASSERT_EQ(model.IsConfigScriptSupported(), 1);
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
  auto now = Working();
  EXPECT_EQ(now.count("Port0ConfigObject"), 0u);  // into the scripts
  EXPECT_FALSE(drive_->working.script.scripts.empty());
  EXPECT_EQ(now["TxqVersion"], "21");
  EXPECT_EQ(now["Port0DeviceDefinition"], old["Port0DeviceDefinition"]);

  // And that project opens in the port layout with the same module.
  drive_->Commit();
  const std::string converted = host::WriteProjectXml(*project_);
  CDriveInterface& again = Reopen(converted);
  ASSERT_EQ(again.OpenModuleModelV20(), 1);
  EXPECT_EQ(Snapshot(again), saved_);
}

TEST_F(ModuleOpenTest, ACommitSavesAndClearsTheFlagsAndAFailedSaveKeepsThem) {
  CDriveInterface& model = ModelInProject(19);
  ASSERT_EQ(model.OpenModuleModel(), 1);
  auto raise = [&] {
    model.SetModified(1, kTreeWorking);
    model.SetHostFlag119(1, 0, kTreeWorking);
    model.SetRevisionDirty(1);
    model.SetRatingDirty(1);
    model.m_csPortName[0] = u"Renamed";
  };
  raise();
  host::Runtime().faults.Add(HostFault("IExtendedProperties", "put_Property", "\"Port0Name\""));
  EXPECT_EQ(model.CommitModel(1), 0);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_EQ(model.IsHostFlag119Set(kTreeWorking), 1);
  EXPECT_EQ(model.IsRevisionDirty(), 1);
  EXPECT_EQ(model.IsRatingDirty(), 1);
  EXPECT_EQ(Committed().count("Port0Name"), 0u);

  EXPECT_EQ(model.CommitModel(1), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(model.IsHostFlag119Set(kTreeWorking), 0);
  EXPECT_EQ(model.IsRevisionDirty(), 0);
  EXPECT_EQ(model.IsRatingDirty(), 0);
  EXPECT_EQ(Committed()["Port0Name"], "Renamed");
}

// Every number and boolean the model reads of a stored module, in every lexical form but its own: a form the one
// reading refuses opens nothing (the value named, error 120, no property written, nothing committed, the working
// tree not loaded), whatever else the module holds; a form it takes (leading zeros) opens the same module.
TEST_F(ModuleOpenTest, AStoredNumberInAnotherFormIsRefusedWhereItIsReadAndOneWithLeadingZerosOpensTheSame) {
  const std::string file = NewModuleSavedWithTheProject(21);
  CDriveInterface& plain = Reopen(file);
  ASSERT_EQ(plain.OpenModuleModelV20(), 1);
  const std::vector<int> commModule = CommModule(plain);
  const char* const kTyped[] = {"CommModuleMajorRev", "CommModuleMinorRev", "CommModulePort", "DriveConfigCode",
                                "DriveRatingCode", "DriveRatingOptions", "PromptImport", "UsingNAT", "TxqVersion",
                                "Port0CCV", "Port0HLP_Size", "Port5CCV", "Port5HLP_Size"};
  // The forms drawn from the grammar of a number: each made from the stored value v.
  struct Form {
    const char* what;
    std::string (*make)(const std::string& v);
    bool taken;
  };
  const Form kForms[] = {
      {"hex", [](const std::string& v) { return "0x" + v; }, false},
      {"plus sign", [](const std::string& v) { return "+" + v; }, false},
      {"blank before", [](const std::string& v) { return " " + v; }, false},
      {"blank after", [](const std::string& v) { return v + " "; }, false},
      {"tab after", [](const std::string& v) { return v + "\t"; }, false},
      {"exponent", [](const std::string& v) { return v + "e0"; }, false},
      {"fraction", [](const std::string& v) { return v + ".0"; }, false},
      {"empty", [](const std::string&) { return std::string(); }, false},
      {"word", [](const std::string&) { return std::string("five"); }, false},
      {"sign alone", [](const std::string&) { return std::string("-"); }, false},
      {"past the range", [](const std::string& v) { return v + "99999999999"; }, false},
      {"below the range", [](const std::string&) { return std::string("-99999999999"); }, false},
      {"leading zero", [](const std::string& v) { return "0" + v; }, true},
      {"leading zeros", [](const std::string& v) { return "000" + v; }, true},
  };
  for (const char* name : kTyped) {
    const std::string open = "<" + std::string(name) + ">";
    const size_t at = file.find(open);
    ASSERT_NE(at, std::string::npos) << name;
    const size_t valueAt = at + open.size();
    const std::string value = file.substr(valueAt, file.find('<', valueAt) - valueAt);
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(name) + " " + form.what + " \"" + form.make(value) + "\"");
      std::string edited = file;
      edited.replace(valueAt, value.size(), form.make(value));
      CDriveInterface& model = Reopen(edited);
      const std::string read = host::WriteProjectXml(*project_);
      if (form.taken) {
        EXPECT_EQ(model.OpenModuleModelV20(), 1);
        EXPECT_EQ(Snapshot(model), saved_);
        EXPECT_EQ(CommModule(model), commModule);
        continue;
      }
      EXPECT_EQ(model.OpenModuleModelV20(), 0);
      EXPECT_EQ(model.GetLastErrorCode(), kErrorStoredValueRefused);
      EXPECT_EQ(Utf8(model.m_csRefusedStoredName), name);
      EXPECT_EQ(Utf8(model.m_csRefusedStoredText), form.make(value));
      EXPECT_EQ(model.m_bModelLoaded, 0);
      EXPECT_EQ(PropertyCalls("put_Property"), 0u);
      EXPECT_EQ(PropertyCalls("RemoveProperty"), 0u);
      EXPECT_EQ(HostCommits(), 0u);
      EXPECT_EQ(host::WriteProjectXml(*project_), read);
    }
  }
}

// A port number stored where the module has a communication module names one of ports 1-14 (port 0 is the drive
// itself); the range is said.
TEST_F(ModuleOpenTest, ACommunicationModuleAtPortZeroIsRefused) {
  const std::string file = NewModuleSavedWithTheProject(21);
  std::string edited = file;
  const std::string stored = "<CommModulePort>5</CommModulePort>";
  ASSERT_NE(edited.find(stored), std::string::npos);
  edited.replace(edited.find(stored), stored.size(), "<CommModulePort>0</CommModulePort>");
  CDriveInterface& model = Reopen(edited);
  EXPECT_EQ(model.OpenModuleModelV20(), 0);
  EXPECT_EQ(model.GetLastErrorCode(), kErrorStoredValueRefused);
  EXPECT_EQ(Utf8(model.RefusedStoredValueText()),
            "The project stores CommModulePort as \"0\", which is outside 1-14: the drive configuration stored in the "
            "project is not opened, and no change to it is saved.");
  EXPECT_EQ(host::WriteProjectXml(*project_), edited);
}

}  // namespace
