// Instances made from stored device-definition keys against the drive database server stand-in and its
// deliberately missing databases (family 20 in French, no family 20 at revision 9.9), the user text that a new
// module writes into its drive, and the port-validation question.
#include "drive_config_fixture.h"

namespace {

using model_test::DriveCodes;
using model_test::Utf8;

// Turns device-definition keys into instances and checks what is made, what is reported and which
// questions reach the server. The helpers close the circle: Key writes a key, KeyRecord reads one
// back from a finished instance, and LanguageAndRevision decodes it, so results are compared by
// identity. GetSchemaForDeviceDefinition is tested for single devices and
// UpdateTreeFromDeviceDefinitions for the ports of a tree; user text and port validation follow.
// Call lists are cleared after the setup, since making a host drive and setting texts go through
// the same server.
class DeviceDefinitionsTest : public model_test::DriveConfigFixture {
 protected:
  static CString Key(CDriveInterface& model, int language, int family, int config, int major, int minor) {
    return DriveConfigFixture::Key(model, {.brand = 1, .language = language, .family = family, .config = config,
                                           .major = major, .minor = minor});
  }
  // The identity record an instance's key gives.
  static DriveIdentityRecord KeyRecord(CDriveInterface& model, LONG si) {
    // The checks here are EXPECTs because gtest's fatal assertions cannot stand in a function that
    // returns a value.
    CComBSTR key;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceDefinition(si, &key), S_OK);
    DriveIdentityRecord record{};
    EXPECT_EQ(ParseDriveIdentity(CString(key.m_str), &record), 1);
    return record;
  }
  // The language and revision of an instance as its key names them.
  static std::tuple<int, int, int> LanguageAndRevision(CDriveInterface& model, LONG si) {
    // The language is a plain field of the record, but the revision has to be decoded by the
    // model, which is why a model is passed along.
    const DriveIdentityRecord record = KeyRecord(model, si);
    int major = 0;
    int minor = 0;
    model.DecodeRevision(record, &major, &minor);
    return {record.nLanguageCode, major, minor};
  }
};

// The port selects the error: port 0 gives kErrorCreatingHostDevice, the connected module's port
// kErrorCreatingCommModule and another port kErrorDatabaseFileMissing. Falling back to English
// takes three existence questions instead of one. A key that is already English has nothing to
// fall back to, so the adapter at 9.9 is asked about once even with English allowed.
TEST_F(DeviceDefinitionsTest, AKeyFindsItsInstanceOrSaysWhichDeviceHasNoDatabase) {
  struct Case {
    const char* name;
    int language, family, config, major, minor;
    int port;
    int commModulePort;
    int allowEnglish;
    int result;
    bool instance;
    int changed;
    int lastError;
    // After the fallback to English this is 0 although the call succeeded and the last error is
    // kModelOK, so a failed port alone does not mean that the device is missing.
    int failedPort;
    size_t existenceQuestions;
  } cases[] = {
      {"the drive", 0, 20, 0, 3, 1, 0, -1, 0, 1, true, 0, kModelOK, -1, 1},
      {"the drive in French", 1, 20, 0, 3, 1, 0, -1, 0, 0, false, 0, kErrorCreatingHostDevice, 0, 1},
      {"the drive in French, English allowed", 1, 20, 0, 3, 1, 0, -1, 1, 1, true, 1, kModelOK, 0, 3},
      {"a drive revision nobody has, English allowed", 1, 20, 0, 9, 9, 0, -1, 1, 0, false, 0,
       kErrorCreatingHostDevice, 0, 3},
      {"an adapter", 0, 0, 9, 2, 2, 5, -1, 0, 1, true, 0, kModelOK, -1, 1},
      {"an English adapter revision nobody has", 0, 0, 9, 9, 9, 5, -1, 1, 0, false, 0, kErrorDatabaseFileMissing,
       5, 1},
      {"the same at the comm module's port", 0, 0, 9, 9, 9, 5, 5, 1, 0, false, 0, kErrorCreatingCommModule, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = BoundModel();
    model.m_nConnectedCommModulePort = c.commModulePort;
    const CString key = Key(model, c.language, c.family, c.config, c.major, c.minor);
    // A peripheral is made for a host, so ports other than 0 need a drive first; the drive itself
    // is made with host 0.
    const LONG host = c.port != 0 ? NewStandardDrive(model) : 0;
    control().ClearCalls();

    int instance = -1;
    int changed = -1;
    EXPECT_EQ(model.GetSchemaForDeviceDefinition(kTreeWorking, key, host, c.port, c.allowEnglish, 0, &instance,
                                                 &changed),
              c.result);
    EXPECT_EQ(instance != 0, c.instance);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(model.GetLastErrorCode(), c.lastError);
    EXPECT_EQ(model.m_nFailedPort, c.failedPort);
    EXPECT_EQ(control().Calls("DoesDBExistV2").size(), c.existenceQuestions);
    // A depth of at least 1 means that the question was asked while a bracket was open on the
    // server.
    for (const auto& call : control().Calls("DoesDBExistV2")) EXPECT_GE(call.bracketDepth, 1);
    if (instance > 0) {
      const auto [language, major, minor] = LanguageAndRevision(model, instance);
      // A reported change here is the switch of language, so the instance is then English (0);
      // otherwise it has the language of the key. The revision stays the key's in both cases.
      EXPECT_EQ(language, c.changed ? 0 : c.language);
      EXPECT_EQ(major, c.major);
      EXPECT_EQ(minor, c.minor);
      if (host != 0) {
        // The created peripheral must be tied to the host passed in, not made on its own.
        EXPECT_EQ(control().Calls("CreateSchemaInstanceV2").at(0).inputs.at(4), std::to_string(host));
      }
    }
    model_.reset();
  }
}

// With a revision change allowed, a key whose database is missing makes the instance of the device's default
// revision: the drive's from its own revision list, a peripheral's from the list for its host, the connected
// communication module's from its record; a configuration code the new revision does not know becomes its first.
TEST_F(DeviceDefinitionsTest, AMissingRevisionGivesTheDefaultRevisionsInstanceWhenAChangeIsAllowed) {
  struct Case {
    const char* name;
    int family, config, major, minor;
    int port;
    int commModulePort;
    // Names the server call that will fail. The peripheral list is the one refused for the
    // module's port as well, so a connected module depends on it too.
    const char* refusedList;  // the revision list the server refuses, if any
    int result;
    int changed;
    // Set beside the requested codes, these show the replacement: drive 20 with code 5 at 9.9
    // becomes code 0 at 3.1, and the adapter at 9.9 keeps code 9 and becomes 2.2. Rows that fail
    // hold zeros here, which are not compared.
    int config2, major2, minor2;  // the instance made, when one is
    int lastError;
  } cases[] = {
      {"the drive at a revision nobody has", 20, 0, 9, 9, 0, -1, nullptr, 1, 1, 0, 3, 1, kModelOK},
      {"the drive with a code the default revision lacks", 20, 5, 9, 9, 0, -1, nullptr, 1, 1, 0, 3, 1, kModelOK},
      {"an adapter revision nobody has", 0, 9, 9, 9, 5, -1, nullptr, 1, 1, 9, 2, 2, kModelOK},
      {"the same at the comm module's port", 0, 9, 9, 9, 5, 5, nullptr, 1, 1, 9, 2, 2, kModelOK},
      {"the drive's revisions refused", 20, 0, 9, 9, 0, -1, "GetRevisionList", 0, 0, 0, 0, 0,
       kErrorCreatingHostDevice},
      {"the adapter's revisions refused", 0, 9, 9, 9, 5, -1, "GetPeripheralRevisionListForHost", 0, 0, 0, 0, 0,
       kErrorDatabaseFileMissing},
      {"the comm module's revisions refused", 0, 9, 9, 9, 5, 5, "GetPeripheralRevisionListForHost", 0, 0, 0, 0, 0,
       kErrorCreatingCommModule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = BoundModel();
    // The working tree's drive is the standard drive; the communication module is the adapter of the key.
    SetDrive(model, kTreeWorking, {.brand = 1, .language = 0, .family = 20, .config = 0, .major = 3, .minor = 1});
    model.m_nConnectedCommModulePort = c.commModulePort;
    model.m_nConnectedCommModuleFamilyCode = c.family;
    model.m_nConnectedCommModuleConfigCode = c.config;
    const CString key = Key(model, 0, c.family, c.config, c.major, c.minor);
    const LONG host = c.port != 0 ? NewStandardDrive(model) : 0;
    // Added after the host drive is made, so the fault meets the key under test and not the setup.
    if (c.refusedList != nullptr) control().AddFault({.operation = c.refusedList, .hr = E_FAIL});
    control().ClearCalls();

    int instance = -1;
    int changed = -1;
    // The last two switches are the reverse of the first test's: no fallback to English, but a
    // change of revision allowed.
    EXPECT_EQ(model.GetSchemaForDeviceDefinition(kTreeWorking, key, host, c.port, 0, 1, &instance, &changed),
              c.result);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(model.GetLastErrorCode(), c.lastError);
    // The port is recorded even when the default revision's instance was made and the last error
    // is kModelOK.
    EXPECT_EQ(model.m_nFailedPort, c.port);
    for (const auto& call : control().Calls("DoesDBExistV2")) EXPECT_GE(call.bracketDepth, 1);
    if (c.result == 0) {
      EXPECT_EQ(instance, 0);
      // When the revision list cannot be read, the call gives up before any creation is tried.
      EXPECT_TRUE(control().Calls("CreateSchemaInstanceV2").empty());
    } else {
      ASSERT_GT(instance, 0);
      const DriveIdentityRecord made = KeyRecord(model, instance);
      EXPECT_EQ(made.nFamilyCode, c.family);
      EXPECT_EQ(made.nConfigCode, c.config2);
      const auto [language, major, minor] = LanguageAndRevision(model, instance);
      EXPECT_EQ(language, 0);
      EXPECT_EQ(major, c.major2);
      EXPECT_EQ(minor, c.minor2);
    }
    model_.reset();
  }
}

TEST_F(DeviceDefinitionsTest, NothingToMakeForAnEmptyKeyAndAClearFailureForABadOne) {
  CDriveInterface& model = BoundModel();
  int instance = -1;
  int changed = -1;
  // An empty key is a port without a device: success, instance 0 and no change, even with both
  // fallbacks allowed.
  EXPECT_EQ(model.GetSchemaForDeviceDefinition(kTreeWorking, CString(), 0, 3, 1, 1, &instance, &changed), 1);
  EXPECT_EQ(instance, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(control().Calls("DoesDBExistV2").empty());

  for (const char16_t* bad : {u"ZZ", u"0002000000140000", u"not a key at all, but long enough to be read as one"}) {
    // Clears the code left by the key before, so each bad key has to set its own error.
    model.ResetLastError();
    EXPECT_EQ(model.GetSchemaForDeviceDefinition(kTreeWorking, CString(bad), 0, 3, 1, 0, &instance, &changed), 0)
        << Utf8(CString(bad));
    EXPECT_EQ(instance, 0);
    EXPECT_EQ(model.GetLastErrorCode(), kErrorDatabaseFileMissing);
    EXPECT_EQ(model.m_nFailedPort, 3);
  }

  // The key of the host the device is meant for could not be read: nothing is asked of the databases.
  const LONG host = NewStandardDrive(model);
  control().ClearCalls();
  control().AddFault({.operation = "GetDeviceDefinition", .hr = E_FAIL});
  // The adapter at 2.2 has a database, as the first test shows, so the 0 comes from the host's
  // unreadable key.
  EXPECT_EQ(model.GetSchemaForDeviceDefinition(kTreeWorking, Key(model, 0, 0, 9, 2, 2), host, 5, 0, 0, &instance,
                                               &changed),
            0);
  EXPECT_TRUE(control().Calls("DoesDBExistV2").empty());
}

// Three ports show three outcomes: port 0 has a key without a database, port 5 a key that works,
// and port 7 a key beside an instance that is already there. The update returns 1 in spite of port
// 0, so a caller has to read the last error and the failed port to learn that the drive is
// missing.
TEST_F(DeviceDefinitionsTest, ATreeFromDefinitionsGoesOnAfterAMissingDatabaseInsideTheSilencedServer) {
  CDriveInterface& model = BoundModel();
  CComBSTR empty(u"");
  LONG status = 0;
  // Seven is a recognisable setting: finding it again at the end shows that the update put back
  // what it had replaced.
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(0, 1043, empty, 7, &status), S_OK);
  model.SetPortDefinition(kKindStoredWorking, 0, Key(model, 0, 20, 0, 9, 9));  // no database anywhere
  model.SetPortDefinition(kKindStoredWorking, 5, Key(model, 0, 0, 9, 2, 2));
  const LONG present = NewStandardDrive(model);
  model.SetPortSchemaInstance(7, present, kTreeWorking);
  model.SetPortDefinition(kKindStoredWorking, 7, Key(model, 0, 0, 9, 2, 2));
  control().ClearCalls();

  int changed = -1;
  EXPECT_EQ(model.UpdateTreeFromDeviceDefinitions(kTreeWorking, &changed, 0), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(model.m_bTreeFromDefinitions, 1);
  // Port 5's device is made after port 0's failure; a port that holds an instance gives up its key.
  const auto made = control().Calls("CreateSchemaInstanceV2");
  // One creation for three keys: port 0's failed before that step and port 7 needed none.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_GE(made[0].bracketDepth, 1);
  EXPECT_EQ(made[0].suppressErrors, 1);
  EXPECT_EQ(made[0].assumeDefault, 1);
  EXPECT_TRUE(model.m_csPortDeviceDefinition[7].IsEmpty());
  EXPECT_EQ(model.GetPortSchemaInstance(7, kTreeWorking), present);
  // The network port stayed empty: that is what the caller reads.
  EXPECT_EQ(model.GetLastErrorCode(), kErrorNoHostDevice);
  EXPECT_EQ(model.m_nFailedPort, 0);
  // The server's dialogs are as they were before.
  LONG assumeDefault = 0;
  CComBSTR text;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetGenericData(0, 1043, &text, &assumeDefault, &status), S_OK);
  EXPECT_EQ(assumeDefault, 7);

  // Trees 2, 4 and 6 are refused with 0.
  for (int tree : {2, 4, 6}) EXPECT_EQ(model.UpdateTreeFromDeviceDefinitions(tree, &changed, 0), 0) << tree;
  // The server's old setting has to be read before it can be put back; if that read fails, the
  // update returns 0 and creates nothing.
  control().AddFault({.operation = "GetGenericData", .hr = E_FAIL});
  control().ClearCalls();
  EXPECT_EQ(model.UpdateTreeFromDeviceDefinitions(kTreeWorking, &changed, 0), 0);
  EXPECT_TRUE(control().Calls("CreateSchemaInstanceV2").empty());
}

// The name is written when the drive's text is empty or still equals the name the module had
// before; another text belongs to the user and stays. The first row cuts Conveyor_Main_Drive_07
// after 16 characters, to Conveyor_Main_Dr. In the third row the trailing spaces of the stored
// text do not count.
TEST_F(DeviceDefinitionsTest, ANewModuleWritesItsNameIntoTheDrivesUserTextOnce) {
  struct Case {
    const char* name;
    bool newModule;
    bool online;
    bool userTextDevice;  // the drive (flag 1007 set) or an adapter (none)
    const char16_t* current;
    const char16_t* moduleName;
    const char* expected;  // the user text afterwards
    size_t writes;
  } cases[] = {
      {"an empty text takes the name cut to 16", true, false, true, u"", u"Conveyor_Main_Drive_07", "Conveyor_Main_Dr", 1},
      {"a text of its own stays", true, false, true, u"Pump 7", u"Drive_A", "Pump 7", 0},
      {"the module's own name is rewritten", true, false, true, u"Drive_A  ", u"Drive_B", "Drive_B", 1},
      {"not a new module", false, false, true, u"", u"Drive_A", "", 0},
      {"online", true, true, true, u"", u"Drive_A", "", 0},
      {"no user text on the device", true, false, false, u"", u"Drive_A", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    // The model is bound while the module is called Drive_A, and the name changes afterwards. The
    // third row needs both: its text matches the earlier name and is replaced by the later one.
    module.userName = u"Drive_A";
    CDriveInterface& model = BoundModel();
    module.userName = c.moduleName;
    LONG host = 0;
    if (c.userTextDevice)
      host = NewStandardDrive(model);
    else
      ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &host), S_OK);
    CComBSTR current(c.current);
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetDeviceTextAttribute(host, 14, current), S_OK);
    model.SetPortSchemaInstance(0, host, kTreeWorking);
    model.m_bNewModule = c.newModule ? 1 : 0;
    model.m_bIsOnline = c.online ? 1 : 0;
    // The current text was set through the same operation that is counted below, so that call has
    // to be forgotten first.
    control().ClearCalls();

    EXPECT_EQ(model.UpdateUserTextFromName(), 1);
    // Both calls succeed, whether or not there was anything to write, and the write count below
    // covers the two together.
    EXPECT_EQ(model.UpdateUserTextFromName(), 1);  // at most once
    EXPECT_EQ(control().Calls("SetDeviceTextAttribute").size(), c.writes);
    CComBSTR text;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceTextAttribute(host, 14, &text), S_OK);
    EXPECT_EQ(Utf8(CString(text.m_str)), c.expected);
    model_.reset();
  }
}

// The three operations are the steps of the update: the flag, the current text and the write.
// Whichever fails, m_bUserTextUpdated stays 0, and that is what lets the next call try again.
TEST_F(DeviceDefinitionsTest, AFailedUserTextStepLeavesTheTextToBeWrittenLater) {
  for (const char* operation : {"GetDeviceAttributeFlag", "GetDeviceTextAttribute", "SetDeviceTextAttribute"}) {
    SCOPED_TRACE(operation);
    control().Reset();
    CDriveInterface& model = BoundModel();
    model.SetPortSchemaInstance(0, NewStandardDrive(model), kTreeWorking);
    model.m_bNewModule = 1;
    control().AddFault({.operation = operation, .hr = E_FAIL});
    EXPECT_EQ(model.UpdateUserTextFromName(), 0);
    EXPECT_EQ(model.m_bUserTextUpdated, 0);
    // Passes without clearing the fault, which was spent on the first attempt.
    EXPECT_EQ(model.UpdateUserTextFromName(), 1);
    EXPECT_EQ(model.m_bUserTextUpdated, 1);
    model_.reset();
  }
}

TEST_F(DeviceDefinitionsTest, PortValidationAsksTheServerInsideALongOperation) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  // The drive is put at port 0 of the tree that is asked about; its instance is the first input of
  // the question.
  model.SetPortSchemaInstance(0, host, kTreeCache);
  control().ClearCalls();
  // A drive with free ports may take a device; the server's refusal and a failed question are no verdict.
  EXPECT_EQ(model.CheckPortValidation(kTreeCache), 1);
  control().ScriptPortValidation({.canAdd = 0});
  EXPECT_EQ(model.CheckPortValidation(kTreeCache), 0);
  control().AddFault({.operation = "CanAddNewDevice", .hr = E_FAIL});
  EXPECT_EQ(model.CheckPortValidation(kTreeCache), 0);
  const auto calls = control().Calls("CanAddNewDevice");
  // Three checks make three questions, the failed one included, so an earlier answer is not
  // reused.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].inputs.at(0), std::to_string(host));
  EXPECT_EQ(calls[0].inputs.at(2), "-1");
  EXPECT_EQ(calls[0].inputs.at(4), "1");
  EXPECT_GE(calls[0].bracketDepth, 1);
}

}  // namespace
