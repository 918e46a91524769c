// Saving the module into the host's extended properties: only changed texts are written, empty ports are
// cleared at every save, the two layouts and the module-layout leftovers, the help blocks, the commit that
// follows a save and the database's verdict on a config object; a port's stored properties moved to another port.
#include <climits>
#include <optional>
#include <vector>

#include "kpl/test/driver.h"
#include "model/StoredProperties.h"
#include "stored_module_fixture.h"

namespace {

using model_test::StoredModuleTest;

class ModuleSaveTest : public StoredModuleTest {
 protected:
  // A module-layout model (project version 19) with its module-level data loaded and the standard drive at
  // port 0, saved once and committed.
  CDriveInterface& SavedModuleLayoutModel() {
    CDriveInterface& model = ModelInProject(19);
    EXPECT_EQ(model.IsConfigScriptSupported(), 0);
    EXPECT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    driveInstance_ = PutStandardDrive(model);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(1), 1);
    host::Runtime().log.Clear();
    return model;
  }
  // What the drive database server gives the standard drive put at port 0: its definition key and its config
  // object.
  std::string ServerDefinition(CDriveInterface& model) const {
    CComBSTR key;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceDefinition(driveInstance_, &key), S_OK);
    return key.m_str != nullptr ? kpl::Utf8FromUtf16(std::u16string_view(key.m_str, SysStringLen(key.m_str))) : "";
  }
  std::string ServerConfigObject(CDriveInterface& model) const {
    CComBSTR text;
    LONG value = 0;
    LONG status = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetGenericData(driveInstance_, 3013, &text, &value, &status), S_OK);
    return text.m_str != nullptr ? kpl::Utf8FromUtf16(std::u16string_view(text.m_str, SysStringLen(text.m_str)))
                                 : "";
  }

  LONG driveInstance_ = 0;
};

TEST(StoredPropertyTexts, NumbersVersionsAndHelpBlocks) {
  // Every stored number is read one way: decimal digits with an optional '-', leading zeros taken, in range;
  // any other lexical form is refused, naming what is wrong, and leaves the value as it was.
  constexpr drive_model::StoredRange kPort{1, 14};
  struct NumberCase {
    const char16_t* text;
    drive_model::StoredRange range;
    bool read;
    int value;                // when read
    const char* problem;      // when refused
  } numbers[] = {
      {u"42", drive_model::kStoredAnyNumber, true, 42, ""},
      {u"-7", drive_model::kStoredAnyNumber, true, -7, ""},
      {u"05", kPort, true, 5, ""},
      {u"0005", kPort, true, 5, ""},
      {u"-0", drive_model::kStoredBoolean, true, 0, ""},
      {u"2147483647", drive_model::kStoredAnyNumber, true, INT_MAX, ""},
      {u"-2147483648", drive_model::kStoredAnyNumber, true, INT_MIN, ""},
      {u"0x5", kPort, false, 0, "is not a whole number"},
      {u"", kPort, false, 0, "is not a whole number"},
      {u"-", kPort, false, 0, "is not a whole number"},
      {u" 5", kPort, false, 0, "is not a whole number"},
      {u"5 ", kPort, false, 0, "is not a whole number"},
      {u"+5", kPort, false, 0, "is not a whole number"},
      {u"5e0", kPort, false, 0, "is not a whole number"},
      {u"five", kPort, false, 0, "is not a whole number"},
      {u"5\t", kPort, false, 0, "is not a whole number"},
      {u"\u0665", kPort, false, 0, "is not a whole number"},  // an Arabic-Indic five
      {u"0", kPort, false, 0, "is outside 1-14"},
      {u"15", kPort, false, 0, "is outside 1-14"},
      {u"2", drive_model::kStoredBoolean, false, 0, "is outside 0-1"},
      {u"-1", drive_model::kStoredCount, false, 0, "is not a whole number from 0 up"},
      {u"1", drive_model::StoredRange{0, 0}, false, 0, "is not 0"},
      {u"2147483648", drive_model::kStoredAnyNumber, false, 0, "is beyond a 32-bit whole number"},
      {u"-2147483649", drive_model::kStoredAnyNumber, false, 0, "is beyond a 32-bit whole number"},
      {u"99999999999999999999999", drive_model::kStoredCount, false, 0, "is not a whole number from 0 up"},
  };
  for (const NumberCase& c : numbers) {
    int value = 12345;
    CString problem;
    EXPECT_EQ(drive_model::ReadStoredNumber(c.text, c.range, &value, problem), c.read) << model_test::Utf8(c.text);
    EXPECT_EQ(value, c.read ? c.value : 12345) << model_test::Utf8(c.text);
    EXPECT_EQ(model_test::Utf8(problem), c.problem) << model_test::Utf8(c.text);
  }

  EXPECT_EQ(model_test::Utf8(drive_model::VersionTextAsNumber(u"4.11.02.0")), "401100200");
  EXPECT_EQ(model_test::Utf8(drive_model::VersionTextAsNumber(u"0000000")), "0000000");

  // The plug-in's version is read once a process; a read that failed (the resource not readable for a moment)
  // gives the fallback and is tried again, never standing for every later module's version.
  drive_model::TextReadOnce once;
  int reads = 0;
  const std::vector<std::optional<CString>> answers = {std::nullopt, CString(u"401100200"), CString(u"other")};
  auto read = [&]() -> std::optional<CString> { return answers.at(static_cast<size_t>(reads++)); };
  EXPECT_EQ(model_test::Utf8(once.Get(read, u"0000000")), "0000000");
  EXPECT_EQ(model_test::Utf8(once.Get(read, u"0000000")), "401100200");
  EXPECT_EQ(model_test::Utf8(once.Get(read, u"0000000")), "401100200");
  EXPECT_EQ(reads, 2);

  struct BlockCase {
    int length;
    std::vector<int> blocks;
  } blocks[] = {{0, {}}, {1, {1}}, {3500, {3500}}, {3501, {3500, 1}}, {7000, {3500, 3500}}, {7001, {3500, 3500, 1}}};
  for (const BlockCase& c : blocks) {
    std::vector<int> lengths;
    for (const CString& block : drive_model::CutHelpBlocks(CString(std::u16string(c.length, u'A').c_str())))
      lengths.push_back(block.GetLength());
    EXPECT_EQ(lengths, c.blocks) << c.length;
  }

  struct HelpCase {
    const char16_t* hex;
    int size;
    bool accepted;
  } help[] = {{u"0A0B", 2, true},   {u"0a0b", 2, true},     {u"0A0B", 3, false}, {u"0A0B00", 3, false},
              {u"0A0B0C00", 3, true}, {u"0A0G", 2, false},  {u"0A0B", 0, false}, {u"0A0B", -2, false},
              {u"", 0, false},      {u"0A0B", INT_MAX, false}};
  for (const HelpCase& c : help)
    EXPECT_EQ(drive_model::IsHelpTextOfSize(c.hex, c.size), c.accepted) << model_test::Utf8(c.hex) << "/" << c.size;
}

TEST_F(ModuleSaveTest, TheFirstSaveStoresTheModuleAndASecondWritesNothing) {
  CDriveInterface& model = SavedModuleLayoutModel();
  auto stored = Working();
  const std::string definition = ServerDefinition(model);
  ASSERT_FALSE(definition.empty());
  EXPECT_EQ(stored["Port0DeviceDefinition"], definition);
  const std::string configObject = ServerConfigObject(model);
  ASSERT_FALSE(configObject.empty());
  EXPECT_EQ(stored["Port0ConfigObject"], configObject);
  EXPECT_EQ(stored["Port0Type"], "Drive 20");
  EXPECT_EQ(stored["Port0CCV"], "0");
  EXPECT_EQ(stored["Port0CCVInfo"], "1,0,0,0,0,0,0,0,0,");  // a record with nothing known
  EXPECT_EQ(stored["Port0HLP_Size"], "0");
  EXPECT_EQ(stored["TxqVersion"], "19");
  EXPECT_EQ(stored.count("Port0Name"), 0u);  // an empty text is not stored
  EXPECT_EQ(stored.count("Port1DeviceDefinition"), 0u);
  EXPECT_EQ(Committed(), stored);  // the immediate apply committed it

  // Nothing changed: nothing written or removed, but the empty ports count as changed, so the apply follows.
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(1), 1);
  EXPECT_EQ(PropertyCalls("put_Property"), 0u);
  EXPECT_EQ(PropertyCalls("RemoveProperty"), 0u);
  EXPECT_EQ(PropertyCalls("ImmediateApply"), 1u);
  EXPECT_EQ(model.m_bSavePending, 1);
  EXPECT_EQ(Working(), stored);
}

TEST_F(ModuleSaveTest, AChangedTextIsRemovedThenPutAndModuleLevelDataIsPutOver) {
  CDriveInterface& model = SavedModuleLayoutModel();
  struct Step {
    const char16_t* name;
    std::vector<std::string> calls;
  } steps[] = {{u"Main", {"get_Property", "put_Property"}},  // nothing stored before
               {u"Spare", {"get_Property", "RemoveProperty", "put_Property"}},
               {u"", {"get_Property", "RemoveProperty"}}};
  for (const Step& step : steps) {
    host::Runtime().log.Clear();
    model.m_csPortName[0] = step.name;
    int changed = 0;
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(PropertyCallList("\"Port0Name\""), step.calls) << model_test::Utf8(step.name);
  }
  // The module-level writes of the non-device save write over the stored text.
  host::Runtime().log.Clear();
  const int prompt = model.GetPromptImport() ? 0 : 1;
  model.SetPromptImport(prompt);
  EXPECT_EQ(model.SaveNonDeviceDataToExtendedProperties(0), 1);
  EXPECT_EQ(PropertyCallList("\"PromptImport\""), (std::vector<std::string>{"get_Property", "put_Property"}));
  EXPECT_EQ(Working()["PromptImport"], std::to_string(prompt));
  EXPECT_EQ(PropertyCalls("ImmediateApply"), 0u);
}

TEST_F(ModuleSaveTest, AnEmptyPortIsClearedAndCountsAsChangedAtEverySave) {
  CDriveInterface& model = SavedModuleLayoutModel();
  for (int port : {5, 14}) {
    const std::u16string prefix = u"Port" + kpl::Utf16FromUtf8(std::to_string(port));
    Store(prefix + u"Name", u"old");
    Store(prefix + u"HLP_DataBlock1", u"0A0B");
    Store(prefix + u"HLP_DataBlock2", u"0C0D");
    for (int round : {1, 2}) {
      SCOPED_TRACE("port " + std::to_string(port) + ", round " + std::to_string(round));
      host::Runtime().log.Clear();
      int changed = 0;
      EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, port, 0), 1);
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(PropertyCalls("put_Property"), 0u);
      EXPECT_EQ(PropertyCalls("RemoveProperty"), round == 1 ? 3u : 0u);
      for (const auto& [name, text] : Working()) EXPECT_NE(name.rfind(kpl::Utf8FromUtf16(prefix), 0), 0u) << name;
    }
  }
}

// A port whose stored data could not be loaded holds its instance's defaults: the saves leave what the module
// stores of its configuration (here its config object), until another instance on the port (its device removed or
// replaced) ends that. Its name, description and definition are the model's own, read apart from that data: a
// rename is saved all the same.
TEST_F(ModuleSaveTest, APortWhoseStoredDataWasNotLoadedIsLeftByTheSaves) {
  CDriveInterface& model = SavedModuleLayoutModel();
  Store(u"Port0ConfigObject", u"OLD");  // what the project stores, which the instance does not hold
  auto stored = Working();
  model.m_bPortStoredDataNotLoaded[0] = 1;
  model.m_csPortName[0] = u"Changed";
  int changed = 0;
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 1), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(1), 1);
  stored["Port0Name"] = "Changed";
  EXPECT_EQ(Working(), stored);
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 1), 1);
  EXPECT_EQ(changed, 0);

  const int instance = model.GetPortSchemaInstance(0, kTreeWorking);
  model.SetPortSchemaInstance(0, instance, kTreeWorking);  // the same instance again
  EXPECT_EQ(model.m_bPortStoredDataNotLoaded[0], 1);
  model.SetPortSchemaInstance(0, 0, kTreeWorking);
  EXPECT_EQ(model.m_bPortStoredDataNotLoaded[0], 0);
  model.SetPortSchemaInstance(0, instance, kTreeWorking);
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_NE(Working()["Port0ConfigObject"], "OLD");
  EXPECT_EQ(Working()["Port0Name"], "Changed");
}

TEST_F(ModuleSaveTest, CommittingSavesApplyOnlyPendingChangesAndARefusedApplyIsShown) {
  CDriveInterface& model = SavedModuleLayoutModel();
  model.m_bSavePending = 0;
  int changed = 0;
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 1), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(PropertyCalls("ImmediateApply"), 0u);

  model.m_csPortName[0] = u"Main";
  host::FaultRule refusal = HostFault("IExtendedProperties", "ImmediateApply");
  refusal.description = u"Disk full";
  host::Runtime().faults.Add(refusal);
  kpl::test::driver().expect(
      [](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::MessageBox; },
      [](kpl::test::Session& s) {
        EXPECT_EQ(s.info().text, u"Failed to save changes to project.\nDisk full");
        s.answer(IDOK);
      },
      "the save-failed warning");
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 1), 0);
  EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
  kpl::test::driver().clear();
  EXPECT_EQ(model.m_bSavePending, 1);
  EXPECT_EQ(Working()["Port0Name"], "Main");
  EXPECT_EQ(Committed().count("Port0Name"), 0u);

  // The next committing save applies it and clears the pending flag.
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 1), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(model.m_bSavePending, 0);
  EXPECT_EQ(Committed()["Port0Name"], "Main");
}

TEST_F(ModuleSaveTest, AnEmptyConfigObjectIsNotStoredAndAFailedReadFailsTheSave) {
  CDriveInterface& model = SavedModuleLayoutModel();
  ASSERT_FALSE(Working()["Port0ConfigObject"].empty());
  struct Case {
    const char* what;
    HRESULT hr;  // S_OK: the server answers an empty object
    int result;
    bool stored;
  } cases[] = {{"an empty object", S_OK, 1, false}, {"a failed read", E_FAIL, 0, true}};
  for (const Case& c : cases) {
    Store(u"Port0ConfigObject", u"OLD");
    model.m_csPortName[0] = u"Renamed";
    control().AddFault({.operation = "GetGenericData", .argEquals = {{1, "3013"}}, .hr = c.hr});
    int changed = 0;
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), c.result) << c.what;
    EXPECT_EQ(Working().count("Port0ConfigObject"), c.stored ? 1u : 0u) << c.what;
    // A save that goes on writes the rest of the port.
    EXPECT_EQ(Working().count("Port0Name"), c.result == 1 ? 1u : 0u) << c.what;
    model.m_csPortName[0].Empty();
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
  }
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
  EXPECT_NE(Working()["Port0ConfigObject"], "OLD");
}

TEST_F(ModuleSaveTest, SavesThatWriteNoPortData) {
  CDriveInterface& model = SavedModuleLayoutModel();
  // Outside the ports 0-14: refused (the top port itself, empty, is saved).
  for (const auto& [port, result] : {std::pair{15, 0}, std::pair{-1, 0}, std::pair{14, 1}}) {
    int changed = 7;
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, port, 0), result) << port;
  }
  // The embedded controller's configuration without drive model: no port data, the module-level data still.
  drive_->working.typeDefinition.configId = host::kSafetyCardConfigId;
  model.m_csPortName[0] = u"Main";
  const int prompt = model.GetPromptImport() ? 0 : 1;
  model.SetPromptImport(prompt);
  host::Runtime().log.Clear();
  int changed = 7;
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 1), 1);
  EXPECT_EQ(changed, 7);
  EXPECT_EQ(PropertyCalls("get_Property"), 0u);
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
  EXPECT_EQ(Working()["PromptImport"], std::to_string(prompt));
  EXPECT_EQ(Working().count("Port0Name"), 0u);
}

TEST_F(ModuleSaveTest, HelpDataIsStoredInBlocks) {
  CDriveInterface& model = SavedModuleLayoutModel();
  const LONG drive = model.GetPortSchemaInstance(0, kTreeWorking);
  struct Case {
    int bytes;
    size_t blocks;
  } cases[] = {{1750, 1}, {1752, 2}, {0, 0}};  // 3500 hex digits, 3504, none
  for (const Case& c : cases) {
    // The embedded controller's drive keeps help data.
    LONG fnk = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &fnk), S_OK);
    CComBSTR data(c.bytes / 2);
    for (int i = 0; i < c.bytes / 2; ++i) data.m_str[i] = static_cast<char16_t>(0x4100 + (i & 0xFF));
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(fnk, c.bytes, data), S_OK);
    model.SetPortSchemaInstance(0, fnk, kTreeWorking);
    int changed = 0;
    ASSERT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1) << c.bytes;
    auto stored = Working();
    EXPECT_EQ(stored["Port0HLP_Size"], std::to_string(c.bytes));
    std::string hex;
    size_t found = 0;
    for (int block = 1; stored.count("Port0HLP_DataBlock" + std::to_string(block)); ++block, ++found)
      hex += stored["Port0HLP_DataBlock" + std::to_string(block)];
    EXPECT_EQ(found, c.blocks) << c.bytes;
    EXPECT_EQ(hex.size(), static_cast<size_t>(c.bytes) * 2);
    if (c.bytes > 0) EXPECT_EQ(hex.substr(0, 8), "00410141");  // two bytes a character, low byte first
    model.SetPortSchemaInstance(0, drive, kTreeWorking);
  }
}

TEST_F(ModuleSaveTest, PortLayoutLeftoversGoOnlyOnceTheOwnPortsConfigObjectWasRemoved) {
  CDriveInterface& model = ModelInProject(21);
  ASSERT_EQ(model.IsConfigScriptSupported(), 1);
  ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  PutStandardDrive(model);
  const std::vector<std::u16string> leftovers = {u"Port3Name", u"Port3HLP_Size", u"Port3HLP_DataBlock1",
                                                 u"Port3HLP_DataBlock2", u"Port14Type"};
  for (const std::u16string& name : leftovers) Store(name, u"x");

  int changed = 0;
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
  for (const std::u16string& name : leftovers)
    EXPECT_EQ(Working().count(kpl::Utf8FromUtf16(name)), 1u) << kpl::Utf8FromUtf16(name);
  EXPECT_EQ(Working().count("Port0ConfigObject"), 0u);  // the port layout stores it in the scripts
  EXPECT_FALSE(drive_->working.script.scripts.empty());

  Store(u"Port0ConfigObject", u"OLD");
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
  auto stored = Working();
  EXPECT_EQ(stored.count("Port0ConfigObject"), 0u);
  for (const char* gone : {"Port3Name", "Port3HLP_Size", "Port3HLP_DataBlock1", "Port3HLP_DataBlock2", "Port14Type"})
    EXPECT_EQ(stored.count(gone), 0u) << gone;
  EXPECT_EQ(stored.count("Port0DeviceDefinition"), 1u);  // port 0 stays on the main module object

  // A port without child module: nothing to save, the changed flag not written.
  changed = 7;
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 4, 0), 1);
  EXPECT_EQ(changed, 7);
}

// A port's stored properties moved to another port, the host refusing each write under the new port in turn: the
// move is made whole or not at all. Refused, the holder is as it was (the new port's own text put back, the old
// port's all there); with every write taken, each text is under the new port alone.
TEST_F(ModuleSaveTest, APortsStoredPropertiesMoveWholeOrNotAtAll) {
  ModelInProject(21);
  const std::vector<std::pair<std::u16string, std::u16string>> properties = {
      {u"DeviceDefinition", u"00020000000000000013000100000000FFFF00000101"},
      {u"ConfigObject", u"0A0B"},
      {u"CCV", u"7"},
      {u"CCVInfo", u"1,1,7"},
      {u"Name", u"Line 2 panel"},
      {u"Description", u"Feeds line 2"},
      {u"HLP_Size", u"3"},
      {u"HLP_DataBlock1", u"0A0B"},
      {u"HLP_DataBlock2", u"0C00"},
      {u"Type", u"Human Interface Module"}};
  CComPtr<IExtendedProperties> extended;
  ASSERT_EQ(drive_->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&extended)), S_OK);
  drive_model::PropertyHolder holder;
  ASSERT_EQ(holder.Open(extended), S_OK);
  // Between two ports in the middle, to the top port and from it.
  for (const auto& [from, to] : {std::pair{3, 4}, std::pair{13, 14}, std::pair{14, 3}}) {
    const std::u16string fromName = u"Port" + kpl::Utf16FromUtf8(std::to_string(from));
    const std::u16string toName = u"Port" + kpl::Utf16FromUtf8(std::to_string(to));
    drive_->working.publicProperties.clear();
    for (const auto& [name, text] : properties) Store(fromName + name, text);
    Store(toName + u"Name", u"left at the new port");  // what the new port held is written over only by a whole move
    Store(u"Port5Name", u"another port");
    const auto start = Working();
    auto moved = start;
    for (const auto& [name, text] : properties) {
      moved.erase(kpl::Utf8FromUtf16(fromName + name));
      moved[kpl::Utf8FromUtf16(toName + name)] = kpl::Utf8FromUtf16(text);
    }
    for (int refused = 1; refused <= static_cast<int>(properties.size()) + 1; ++refused) {
      SCOPED_TRACE("port " + std::to_string(from) + " to " + std::to_string(to) + ", write " +
                   std::to_string(refused) + " refused");
      drive_->working.publicProperties.clear();
      for (const auto& [name, text] : start) Store(kpl::Utf16FromUtf8(name), kpl::Utf16FromUtf8(text));
      host::Runtime().faults.Clear();
      host::FaultRule refusal = HostFault("IExtendedProperties", "put_Property");
      refusal.nth = refused;
      host::Runtime().faults.Add(refusal);
      const bool whole = refused > static_cast<int>(properties.size());
      EXPECT_EQ(drive_model::MovePortProperties(holder, from, to), whole);
      EXPECT_EQ(Working(), whole ? moved : start);
    }
  }
}

TEST_F(ModuleSaveTest, TheDatabasesVerdictOnAConfigObject) {
  CDriveInterface& model = SavedModuleLayoutModel();
  const LONG drive = model.GetPortSchemaInstance(0, kTreeWorking);
  CString object;
  ASSERT_EQ(model.GetConfigObjectFromDBMgr(drive, object), 1);
  struct Case {
    LONG status;
    int result;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}, {7, 1}};
  for (const Case& c : cases) {
    control().ScriptContainerVerdict(c.status);
    EXPECT_EQ(model.SetConfigObjectIntoDBMgr(drive, object), c.result) << c.status;
  }
  control().AddFault({.operation = "SetGenericData", .hr = E_FAIL});
  EXPECT_EQ(model.SetConfigObjectIntoDBMgr(drive, object), 0);
}

}  // namespace
