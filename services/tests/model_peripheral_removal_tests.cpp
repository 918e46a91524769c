// Taking a device away from a port against the drive database server stand-in: deletion (refusals that keep
// the port's texts, an empty port, the host with its peripherals left at their ports, a tree without host)
// and the move to another port with what travels along and what stays with the port numbers, or refused.
#include "drive_config_fixture.h"
#include "host_bound_model_fixture.h"
#include "kpl/test/driver.h"

namespace {

using model_test::Utf8;

class PeripheralRemovalTest : public model_test::DriveConfigFixture {
 protected:
  LONG NewAdapter(CDriveInterface& model) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &si), S_OK);
    return si;
  }
  LONG Attach(CDriveInterface& model, LONG host, int port, LONG device, int tree) {
    LONG value = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, port, device, &value), S_OK);
    model.SetPortSchemaInstance(port, device, tree);
    return device;
  }
  bool IsValid(CDriveInterface& model, LONG si) {
    LONG valid = 0;
    model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid);
    return valid != 0;
  }
  static std::string Name(CDriveInterface& model, int tree, int port) {
    CString name;
    model.GetPortName(tree, port, name);
    return Utf8(name);
  }
  static std::string Description(CDriveInterface& model, int tree, int port) {
    CString text;
    model.GetPortDescription(tree, port, text);
    return Utf8(text);
  }
  // Generic-data writes of one type, as "si" texts.
  std::vector<std::string> GenericWrites(LONG type) {
    std::vector<std::string> written;
    for (const auto& call : control().Calls("SetGenericData"))
      if (call.inputs.at(1) == std::to_string(type)) written.push_back(call.inputs.at(0));
    return written;
  }
};

TEST_F(PeripheralRemovalTest, ARefusedDeletionKeepsThePortsTexts) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  model.SetPortSchemaInstance(3, NewAdapter(model), kTreeCache);  // the server has nothing at port 3
  model.SetPortName(kTreeCache, 3, u"name");
  model.SetPortDescription(kTreeCache, 3, u"description");
  control().ClearCalls();
  EXPECT_EQ(model.DeletePeripheral(kTreeOnline, 3, 0), 0);
  EXPECT_TRUE(control().Calls().empty());
  EXPECT_EQ(model.DeletePeripheral(kTreeCache, 3, 0), 0);
  EXPECT_EQ(Name(model, kTreeCache, 3), "name");
  EXPECT_EQ(Description(model, kTreeCache, 3), "description");
  EXPECT_NE(model.GetPortSchemaInstance(3, kTreeCache), 0);
  control().AddFault({.operation = "GetPortSchemaInstance"});
  model.SetPortName(kTreeCache, 4, u"kept");
  EXPECT_EQ(model.DeletePeripheral(kTreeCache, 4, 0), 0);
  EXPECT_EQ(Name(model, kTreeCache, 4), "kept");
}

TEST_F(PeripheralRemovalTest, AnEmptyPortIsDeletedByClearingItsTexts) {
  CDriveInterface& model = BoundModel();
  model.SetPortSchemaInstance(0, NewStandardDrive(model), kTreeCache);
  model.SetPortName(kTreeCache, 4, u"name");
  model.SetPortDescription(kTreeCache, 4, u"description");
  model.SetPortDefinition(kKindStoredCache, 4, u"key");
  model.SetPortConfigObject(kKindStoredCache, 4, u"object");
  EXPECT_EQ(model.DeletePeripheral(kTreeCache, 4, 0), 1);
  EXPECT_EQ(Name(model, kTreeCache, 4), "");
  EXPECT_EQ(Description(model, kTreeCache, 4), "");
  EXPECT_TRUE(model.m_csCachePortDeviceDefinition[4].IsEmpty());
  EXPECT_TRUE(model.m_csCachePortConfigObject[4].IsEmpty());
  EXPECT_EQ(model.IsModified(kTreeCache), 1);
}

TEST_F(PeripheralRemovalTest, APeripheralLeavesItsHostOrIsDeletedWithoutOne) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  const LONG attached = Attach(model, host, 2, NewAdapter(model), kTreeCache);
  const LONG alone = NewAdapter(model);
  model.SetPortSchemaInstance(6, alone, kTreeEnglish);
  control().ClearCalls();
  EXPECT_EQ(model.DeletePeripheral(kTreeCache, 2, 0), 1);
  EXPECT_EQ(control().Calls("DeleteAdapterPort").size(), 1u);
  EXPECT_FALSE(IsValid(model, attached));
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), 0);

  control().ClearCalls();
  EXPECT_EQ(model.DeletePeripheral(kTreeEnglish, 6, 0), 1);
  EXPECT_TRUE(control().Calls("DeleteAdapterPort").empty());
  EXPECT_EQ(GenericWrites(1051), (std::vector<std::string>{std::to_string(alone)}));
  EXPECT_FALSE(IsValid(model, alone));
  EXPECT_EQ(model.IsModified(kTreeEnglish), 1);
}

TEST_F(PeripheralRemovalTest, DeletingTheHostLeavesItsPeripheralsAtTheirPorts) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  const LONG first = Attach(model, host, 2, NewAdapter(model), kTreeCache);
  const LONG second = Attach(model, host, 9, NewAdapter(model), kTreeCache);
  control().ClearCalls();
  EXPECT_EQ(model.DeletePeripheral(kTreeCache, 0, 0), 1);
  EXPECT_EQ(control().Calls("RemoveAdapterPort").size(), 2u);
  EXPECT_EQ(GenericWrites(1045), (std::vector<std::string>{std::to_string(first), std::to_string(second)}));
  EXPECT_EQ(GenericWrites(1051), (std::vector<std::string>{std::to_string(host)}));
  EXPECT_FALSE(IsValid(model, host));
  EXPECT_TRUE(IsValid(model, first));
  EXPECT_TRUE(IsValid(model, second));
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), first);
  EXPECT_EQ(model.GetPortSchemaInstance(9, kTreeCache), second);

  // A detachment refused by the server ends the deletion with the host in place.
  const LONG other = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, other, kTreeEnglishCache);
  Attach(model, other, 3, NewAdapter(model), kTreeEnglishCache);
  control().AddFault({.operation = "RemoveAdapterPort"});
  EXPECT_EQ(model.DeletePeripheral(kTreeEnglishCache, 0, 0), 0);
  EXPECT_TRUE(IsValid(model, other));
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeEnglishCache), other);
}

TEST_F(PeripheralRemovalTest, AMoveOutsideThePeripheralPortsChangesNothing) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  const LONG adapter = Attach(model, host, 2, NewAdapter(model), kTreeCache);
  struct Case {
    const char* what;
    int tree;
    LONG instance;
    int oldPort, newPort;
  };
  const Case cases[] = {
      {"to port 0", kTreeCache, adapter, 2, 0},          {"to port 15", kTreeCache, adapter, 2, 15},
      {"from port 0", kTreeCache, host, 0, 4},           {"the online tree", kTreeOnline, adapter, 2, 4},
      {"another instance", kTreeCache, adapter + 1, 2, 4}, {"no instance", kTreeCache, 0, 5, 4},
  };
  for (const Case& c : cases) {
    control().ClearCalls();
    EXPECT_EQ(model.ChangePeripheralPort(c.tree, c.instance, c.oldPort, c.newPort), 0) << c.what;
    for (const auto& call : control().Calls())
      EXPECT_EQ(call.operation, "GetPortSchemaInstance") << c.what;  // only the check was made
    EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), adapter) << c.what;
    EXPECT_EQ(PortInstance(model, host, 2), adapter) << c.what;
  }
  // Without a host there is nothing to move on.
  EXPECT_EQ(model.ChangePeripheralPort(kTreeEnglish, adapter, 2, 4), 0);
}

// A moved device takes its records and the name and description the user gave it; the kept definition texts stay
// with the port numbers.
TEST_F(PeripheralRemovalTest, AMovedPeripheralTakesItsRecordsAndItsName) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  const LONG adapter = Attach(model, host, 2, NewAdapter(model), kTreeCache);
  model.m_nCacheConnectedCommModulePort = 2;
  model.m_lCachePortSafetyPassword[2] = 4242;
  model.m_lCachePortSafetyPassword[6] = 7;
  model.m_lPortSafetyPassword[2] = 4242;
  model.SetPortName(kTreeCache, 2, u"two");
  model.SetPortName(kTreeCache, 6, u"six");
  model.SetPortDescription(kTreeCache, 2, u"second line");
  model.SetPortDefinition(kKindStoredCache, 2, u"key two");
  CcvInfo record;
  ASSERT_EQ(record.Parse(u"1,1,1,0,-4,1,0,1,8,"), 1);
  ASSERT_EQ(model.SetPortCcvInfo(2, record, kTreeCache), 1);

  ASSERT_EQ(model.ChangePeripheralPort(kTreeCache, adapter, 2, 6), 1);
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), adapter);
  EXPECT_EQ(PortInstance(model, host, 2), 0);
  EXPECT_EQ(PortInstance(model, host, 6), adapter);
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), 6);
  EXPECT_EQ(model.m_lCachePortSafetyPassword[6], 4242u);
  EXPECT_EQ(model.m_lCachePortSafetyPassword[2], 0u);
  // The working tree's device keeps its password until the working tree takes the cache over.
  EXPECT_EQ(model.m_lPortSafetyPassword[2], 4242u);
  EXPECT_EQ(model.m_lPortSafetyPassword[6], 0u);
  CcvInfo moved;
  ASSERT_EQ(model.GetPortCcvInfo(6, moved, kTreeCache), 1);
  EXPECT_EQ(Utf8(moved.ToText()), "1,1,1,0,-4,1,0,1,8,");
  EXPECT_EQ(Name(model, kTreeCache, 2), "");
  EXPECT_EQ(Name(model, kTreeCache, 6), "two");
  EXPECT_EQ(Description(model, kTreeCache, 2), "");
  EXPECT_EQ(Description(model, kTreeCache, 6), "second line");
  EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[2]), "key two");
  EXPECT_EQ(model.IsModified(kTreeCache), 1);

  // The server refusing the new port (it holds another device) ends the move.
  const LONG other = Attach(model, host, 8, NewAdapter(model), kTreeCache);
  EXPECT_EQ(model.ChangePeripheralPort(kTreeCache, adapter, 6, 8), 0);
  EXPECT_EQ(PortInstance(model, host, 8), other);
}

// In a configuration-script project the working tree's child module of the old port is re-addressed and
// committed while commits are allowed.
class ConfigScriptMoveTest : public model_test::HostBoundModelTest {
 protected:
  // A standard drive with an adapter at port 3 and its child module: the adapter's instance.
  LONG AdapterWithChildAtPort3(CDriveInterface& model, int commitsAllowed) {
    const LONG host = NewStandardDrive(model);
    model.m_nPortSchemaInstance[0] = host;
    const LONG adapter = NewAdapter(model);
    LONG value = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, 3, adapter, &value), S_OK);
    model.m_nPortSchemaInstance[3] = adapter;
    AddChildAt(3);
    model.m_bAllowCompositeModuleCommit = commitsAllowed;
    return adapter;
  }
  // The same adapter, its stored data not loaded: its child stores four properties under port 3, each its own name.
  host::PropertyStore& NotLoadedAdapterAtPort3(CDriveInterface& model, LONG* adapter) {
    *adapter = AdapterWithChildAtPort3(model, 1);
    model.m_bPortStoredDataNotLoaded[3] = 1;
    host::PropertyStore& stored = drive_->Children()[0]->working.publicProperties;
    for (const char16_t* name : {u"Port3DeviceDefinition", u"Port3CCV", u"Port3Name", u"Port3Type"})
      stored[name].value = CComVariant(name);
    return stored;
  }
};

TEST_F(ConfigScriptMoveTest, TheChildModuleFollowsAndIsCommittedWhileCommitsAreAllowed) {
  for (int allowed : {1, 0}) {
    CDriveInterface& model = HostBoundModel();
    ASSERT_EQ(model.IsConfigScriptSupported(), 1);
    model.m_bViewOpen = 1;
    const LONG adapter = AdapterWithChildAtPort3(model, allowed);

    // The save of all data follows: the child at its new port holds the port's stored properties.
    EXPECT_EQ(model.ChangePeripheralPort(kTreeWorking, adapter, 3, 7), 1);
    ASSERT_EQ(drive_->Children().size(), 1u);
    EXPECT_EQ(drive_->Children()[0]->working.address, u"7") << allowed;
    EXPECT_EQ(drive_->Children()[0]->working.publicProperties.count(u"Port7DeviceDefinition"), 1u) << allowed;
    EXPECT_EQ(model.GetPortSchemaInstance(7, kTreeWorking), adapter);
    EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeWorking), 0);
    EXPECT_EQ(host::Runtime().log.Find("ICompositeModuleCommit.ImmediateCommit") != nullptr, allowed == 1)
        << allowed;
    project_->modules.clear();
    drive_.Release();
  }
}

// A device whose stored data was not loaded, moved while the host refuses the second write of what its child
// stores under the new port: the move is refused with a box naming both ports, and the device stays at its old
// port in the model and in the server, its child there with every property as it was and its mark.
TEST_F(ConfigScriptMoveTest, ADeviceNotLoadedWhoseStoredDataCannotAllMoveStaysAtItsPort) {
  CDriveInterface& model = HostBoundModel();
  LONG adapter = 0;
  host::PropertyStore& stored = NotLoadedAdapterAtPort3(model, &adapter);
  const size_t storedCount = stored.size();
  host::FaultRule refusal;
  refusal.iface = "IExtendedProperties";
  refusal.method = "put_Property";
  refusal.nth = 2;
  host::Runtime().faults.Add(refusal);
  kpl::test::driver().expect(
      [](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::MessageBox; },
      [](kpl::test::Session& s) {
        EXPECT_EQ(s.info().text, u"The device at port 3 could not be moved to port 7 with what the project stores of "
                                 u"it: that could not be stored under port 7.");
        s.answer(IDOK);
      },
      "the move refused");

  EXPECT_EQ(model.ChangePeripheralPort(kTreeWorking, adapter, 3, 7), 0);
  EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
  kpl::test::driver().clear();
  EXPECT_EQ(drive_->Children()[0]->working.address, u"3");
  EXPECT_EQ(stored.size(), storedCount);
  for (const char16_t* name : {u"Port3DeviceDefinition", u"Port3CCV", u"Port3Name", u"Port3Type"})
    EXPECT_TRUE(stored.count(name) == 1 && stored[name].value == CComVariant(name)) << Utf8(name);
  EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeWorking), adapter);
  EXPECT_EQ(model.GetPortSchemaInstance(7, kTreeWorking), 0);
  EXPECT_EQ(model.m_bPortStoredDataNotLoaded[3], 1);
  LONG atOld = 0, atNew = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetPortSchemaInstance(model.m_nPortSchemaInstance[0], 3, &atOld), S_OK);
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetPortSchemaInstance(model.m_nPortSchemaInstance[0], 7, &atNew), S_OK);
  EXPECT_EQ(atOld, adapter);
  EXPECT_EQ(atNew, 0);
}

// A safety card whose addition displaces a device whose stored data was not loaded from port 3 to port 7, while
// the host refuses a write its child's move needs (the second of what it stores under port 7, or the child's new
// address): the card is refused, and the device stays at port 3 in the model and in the server, its child there
// with every property as it was and its mark; the card is gone from the server. A refused stored write says so in
// a box naming both ports.
TEST_F(ConfigScriptMoveTest, ASafetyCardThatWouldDisplaceADeviceNotLoadedWhoseChildCannotFollowIsRefused) {
  const std::u16string oldPortOffered =
      u"<AvailablePorts><DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>3</Port>"
      u"</ReplacementPort></PrimaryAction></DisplacedPort></AvailablePorts>";
  struct Case {
    const char* what;
    const char* iface;
    const char* method;
    int nth;
    bool cardAtOldPort;
  };
  const Case cases[] = {
      {"a stored write refused, the card at a free port", "IExtendedProperties", "put_Property", 2, false},
      {"a stored write refused, the card at the port the device left", "IExtendedProperties", "put_Property", 2,
       true},
      {"the child's address refused, the card at a free port", "IPort", "put_Address", 1, false},
      {"the child's address refused, the card at the port the device left", "IPort", "put_Address", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = HostBoundModel();
    LONG adapter = 0;
    host::PropertyStore& stored = NotLoadedAdapterAtPort3(model, &adapter);
    model.ClearModified(kTreeWorking);
    const size_t storedCount = stored.size();
    drivedb::test::PortValidationScript script{.movedFrom = 3, .movedTo = 7};
    if (c.cardAtOldPort) {
      script.availablePorts = oldPortOffered;
      script.canAdd = 1;
    }
    control().ScriptPortValidation(script);
    host::FaultRule refusal;
    refusal.iface = c.iface;
    refusal.method = c.method;
    refusal.nth = c.nth;
    host::Runtime().faults.Add(refusal);
    const bool boxed = std::string(c.method) == "put_Property";
    if (boxed)
      kpl::test::driver().expect(
          [](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::MessageBox; },
          [](kpl::test::Session& s) {
            EXPECT_EQ(s.info().text,
                      u"The device at port 3 could not be moved to port 7 with what the project stores of it: that "
                      u"could not be stored under port 7.");
            s.answer(IDOK);
          },
          "the move refused");

    EXPECT_EQ(model.AddSafetyCard(kTreeWorking, 3), -1);
    EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
    kpl::test::driver().clear();
    host::Runtime().faults.Clear();
    ASSERT_EQ(drive_->Children().size(), 1u);
    EXPECT_EQ(drive_->Children()[0]->working.address, u"3");
    EXPECT_EQ(stored.size(), storedCount);
    for (const char16_t* name : {u"Port3DeviceDefinition", u"Port3CCV", u"Port3Name", u"Port3Type"})
      EXPECT_TRUE(stored.count(name) == 1 && stored[name].value == CComVariant(name)) << Utf8(name);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[3], 1);
    EXPECT_EQ(model.IsModified(kTreeWorking), 0);
    for (int port = 1; port < kModelPortCount; ++port) {
      LONG atPort = 0;
      ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetPortSchemaInstance(model.m_nPortSchemaInstance[0], port, &atPort),
                S_OK);
      EXPECT_EQ(atPort, port == 3 ? adapter : 0) << "the server's port " << port;
      EXPECT_EQ(model.GetPortSchemaInstance(port, kTreeWorking), port == 3 ? adapter : 0) << "port " << port;
    }
    for (int port = 0; port < kModelPortCount; ++port) model.m_nPortSchemaInstance[port] = 0;
    project_->modules.clear();
    drive_.Release();
  }
}

}  // namespace
