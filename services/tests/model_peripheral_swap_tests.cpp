// Swapping the devices of two ports against the drive database and host stand-ins: the refusals, a one-sided
// swap with everything that belongs to a port, the passwords of any tree, the host exchange of a multi-drive
// module, and the re-addressed child modules of a configuration-script project, also where the server moved the
// devices.
#include <map>

#include "change_test_support.h"

namespace {

using model_test::Utf8;

class PeripheralSwapTest : public model_test::ChangeTest {
 protected:
  // The host's calls on the child modules' upstream ports and on its composite module.
  static std::vector<std::string> ChildCalls() {
    std::vector<std::string> calls;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.method == "put_Address" || record.method == "RemoveChildModule" ||
          record.method == "CreateChildModule" || record.method == "AddChildModule")
        calls.push_back(record.method + "(" + record.args + ")");
    return calls;
  }
  // The addresses of the drive's children now.
  static std::vector<std::u16string> ChildAddresses(host::Module* drive) {
    std::vector<std::u16string> addresses;
    for (host::Module* child : drive->Children()) addresses.push_back(child->working.address);
    return addresses;
  }
};

TEST_F(PeripheralSwapTest, RefusedSwapsChangeNothing) {
  CDriveInterface& model = BoundModel();
  const LONG host = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, host);
  Attach(model, kTreeCache, 2, Drive(model, 0, 9, 2, 2));
  model.SetPortName(kTreeCache, 2, u"two");
  model.SetPortName(kTreeCache, 0, u"drive");
  model.m_lPortSafetyPassword[2] = 22;
  model.ClearModified(kTreeCache);
  struct Case {
    const char* what;
    int tree, port1, port2, productType;
    int result;
  };
  const Case cases[] = {
      {"a port with itself", kTreeCache, 2, 2, 110, 1},  {"port 0 of a single drive", kTreeCache, 0, 2, 110, 0},
      {"port 15", kTreeCache, 2, 15, 110, 0},            {"port -1", kTreeCache, -1, 2, 110, 0},
      {"the online tree", kTreeOnline, 2, 4, 110, 0},    {"the embedded-controller drive", kTreeCache, 2, 4, 125, 0},
  };
  for (const Case& c : cases) {
    model.m_nProductType = c.productType;
    control().ClearCalls();
    EXPECT_EQ(model.SwapPeripheral(c.tree, c.port1, c.port2), c.result) << c.what;
    EXPECT_TRUE(control().Calls().empty()) << c.what;
    EXPECT_EQ(Name(model, kTreeCache, 2), "two") << c.what;
    EXPECT_EQ(Name(model, kTreeCache, 0), "drive") << c.what;
    EXPECT_EQ(model.m_lPortSafetyPassword[2], 22u) << c.what;
    EXPECT_EQ(model.IsModified(kTreeCache), 0) << c.what;
  }
}

TEST_F(PeripheralSwapTest, AOneSidedSwapMovesTheDeviceWithEverythingOfItsPort) {
  CDriveInterface& model = BoundModel();
  const LONG host = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, host);
  const LONG adapter = Drive(model, 0, 9, 2, 2);
  Attach(model, kTreeCache, 2, adapter);
  model.m_nCacheConnectedCommModulePort = 2;
  model.SetPortName(kTreeCache, 2, u"adapter");
  model.SetPortDescription(kTreeCache, 2, u"the network");
  model.SetPortDefinition(kKindStoredCache, 6, u"kept key");
  model.SetPortConfigObject(kKindStoredCache, 6, u"kept object");
  model.m_lCachePortSafetyPassword[2] = 4242;
  model.m_lPortSafetyPassword[2] = 4242;
  control().ClearCalls();

  ASSERT_EQ(model.SwapPeripheral(kTreeCache, 2, 6), 1);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), adapter);
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), 0);
  EXPECT_EQ(PortInstance(model, host, 6), adapter);
  EXPECT_EQ(PortInstance(model, host, 2), 0);
  EXPECT_EQ(Inputs("RemoveAdapterPort"), std::vector<std::string>{std::to_string(host) + ",2"});
  EXPECT_EQ(control().Calls("SetGenericData").at(0).inputs.at(1), "1045");
  EXPECT_EQ(Name(model, kTreeCache, 6), "adapter");
  EXPECT_EQ(Name(model, kTreeCache, 2), "");
  CString text;
  model.GetPortDescription(kTreeCache, 6, text);
  EXPECT_EQ(Utf8(text), "the network");
  EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[2]), "kept key");
  EXPECT_EQ(Utf8(model.m_csCachePortConfigObject[2]), "kept object");
  EXPECT_TRUE(model.m_csCachePortDeviceDefinition[6].IsEmpty());
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), 6);
  EXPECT_EQ(model.m_lCachePortSafetyPassword[6], 4242u);
  EXPECT_EQ(model.m_lCachePortSafetyPassword[2], 0u);
  // The working tree's device keeps its password until the working tree takes the cache over.
  EXPECT_EQ(model.m_lPortSafetyPassword[2], 4242u);
  EXPECT_EQ(model.m_lPortSafetyPassword[6], 0u);
  EXPECT_EQ(model.IsModified(kTreeCache), 1);

  // A tree without names, kept texts or passwords of its own leaves the other trees' passwords as they are.
  model.m_lPortSafetyPassword[3] = 33;
  model.m_lCachePortSafetyPassword[3] = 33;
  ASSERT_EQ(model.SwapPeripheral(kTreeEnglishCache, 3, 6), 1);
  EXPECT_EQ(model.m_lPortSafetyPassword[3], 33u);
  EXPECT_EQ(model.m_lPortSafetyPassword[6], 0u);
  EXPECT_EQ(model.m_lCachePortSafetyPassword[3], 33u);
  EXPECT_EQ(model.m_lCachePortSafetyPassword[6], 4242u);
  EXPECT_EQ(model.IsModified(kTreeEnglishCache), 1);
}

TEST_F(PeripheralSwapTest, TheHostExchangeOfAMultiDriveModuleMakesTheOtherDriveTheHost) {
  CDriveInterface& model = BoundModel();
  model.m_bUsesConnectedCommModule = 1;
  const LONG first = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, first);
  const LONG second = Drive(model, 20, 0, 2, 3);
  const LONG adapter = Drive(model, 0, 133, 2, 2);
  Attach(model, kTreeCache, 3, second);
  Attach(model, kTreeCache, 5, adapter);
  control().ClearCalls();

  ASSERT_EQ(model.SwapPeripheral(kTreeCache, 3, 0), 1);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), second);
  EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeCache), first);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeCache), adapter);
  EXPECT_EQ(PortInstance(model, second, 3), first);
  EXPECT_EQ(PortInstance(model, second, 5), adapter);
  EXPECT_EQ(PortInstance(model, first, 5), 0);
  EXPECT_EQ(model.m_nCacheDeviceConfigCode, 0);
  EXPECT_EQ(model.m_nCacheDeviceFWMajorRev, 2);
  EXPECT_EQ(model.m_nCacheDeviceFWMinorRev, 3);
  const auto paths = Inputs("SetPath");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].substr(0, paths[0].find(',', 5) + 1), std::to_string(second) + ",2,");
  EXPECT_EQ(model.IsModified(kTreeCache), 1);
}

TEST_F(PeripheralSwapTest, AConfigScriptProjectReaddressesItsChildModulesOrChangesNothing) {
  CDriveInterface& model = HostBoundModel();
  ASSERT_EQ(model.IsConfigScriptSupported(), 1);
  model.m_bNewModule = 1;  // the save of all data of a module of the project waits for the model's saving
  const LONG host = Drive(model, 20, 1, 3, 1);
  model.m_nPortSchemaInstance[0] = host;
  const LONG first = Drive(model, 0, 9, 2, 2);
  const LONG second = Drive(model, 0, 32, 2, 2);
  Attach(model, kTreeWorking, 2, first);
  Attach(model, kTreeWorking, 4, second);
  // The working tree's instances came with their child modules in the host.
  ASSERT_EQ(ChildAddresses(drive_), (std::vector<std::u16string>{u"2", u"4"}));
  host::Runtime().log.Clear();
  model.SetPortName(kTreeWorking, 2, u"two");
  model.m_lPortSafetyPassword[2] = 22;

  // No child module at port 6: refused before anything was exchanged.
  control().ClearCalls();
  EXPECT_EQ(model.SwapPeripheral(kTreeWorking, 2, 6), 0);
  EXPECT_EQ(Name(model, kTreeWorking, 2), "two");
  EXPECT_EQ(model.m_lPortSafetyPassword[2], 22u);
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeWorking), first);
  EXPECT_EQ(PortInstance(model, host, 2), first);
  EXPECT_TRUE(ChildCalls().empty());
  EXPECT_TRUE(control().Calls("RemoveAdapterPort").empty());

  const std::vector<host::Module*> children = drive_->Children();
  std::vector<std::u16string> swapped;
  for (const std::u16string& address : ChildAddresses(drive_)) swapped.push_back(address == u"2" ? u"4" : u"2");
  ASSERT_EQ(model.SwapPeripheral(kTreeWorking, 2, 4), 1);
  EXPECT_EQ(drive_->Children(), children);  // the same children, none made or removed
  EXPECT_EQ(ChildAddresses(drive_), swapped);
  EXPECT_EQ(ChildCalls(), (std::vector<std::string>{"put_Address(\"4\")", "put_Address(\"2\")"}));
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeWorking), second);
  EXPECT_EQ(model.GetPortSchemaInstance(4, kTreeWorking), first);
  EXPECT_EQ(PortInstance(model, host, 4), first);
  EXPECT_EQ(Name(model, kTreeWorking, 4), "two");
  EXPECT_EQ(model.m_lPortSafetyPassword[4], 22u);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
}

TEST_F(PeripheralSwapTest, TheReaddressedChildrenAreCommittedWhileCommitsAreAllowed) {
  for (int allowed : {1, 0}) {
    CDriveInterface& model = HostBoundModel();
    model.m_bViewOpen = 1;
    const LONG host = Drive(model, 20, 1, 3, 1);
    model.m_nPortSchemaInstance[0] = host;
    Attach(model, kTreeWorking, 3, Drive(model, 0, 9, 2, 2));
    Attach(model, kTreeWorking, 7, Drive(model, 0, 32, 2, 2));
    host::Runtime().log.Clear();
    model.m_bAllowCompositeModuleCommit = allowed;
    // The save of all data follows: each child holds the stored properties of its new port.
    EXPECT_EQ(model.SwapPeripheral(kTreeWorking, 3, 7), 1);
    EXPECT_EQ(ChildAddresses(drive_), (std::vector<std::u16string>{u"7", u"3"})) << allowed;
    for (const auto& child : drive_->Children())
      EXPECT_EQ(child->working.publicProperties.count(u"Port" + child->working.address + u"DeviceDefinition"), 1u)
          << allowed;
    EXPECT_EQ(host::Runtime().log.Find("ICompositeModuleCommit.ImmediateCommit") != nullptr, allowed == 1)
        << allowed;
    project_->modules.clear();
    drive_.Release();
  }
}

// The server moves a device into a port whose device the same change deleted, or moved on first: the port refresh
// after it gives each moved device the child module it had (its UId and keying the user chose), and the deleted
// device's child goes; it never re-keys the child of the port's old device, nor makes one anew.
TEST_F(PeripheralSwapTest, DevicesTheServerMovedIntoTakenPortsKeepTheirChildModules) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> moves;  // the server's moves, in order; from port 0: port 3's device deleted
    std::map<std::u16string, int> children;  // address -> the port whose child it is
  };
  const Case cases[] = {
      {"port 3 deleted, 2 moved into it", {{0, 3}, {2, 3}}, {{u"3", 2}}},
      {"3 moved to 4, then 2 to 3", {{3, 4}, {2, 3}}, {{u"3", 2}, {u"4", 3}}},
      {"3 moved to 1, then 2 to 3", {{3, 1}, {2, 3}}, {{u"1", 3}, {u"3", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = HostBoundModel();
    model.m_bNewModule = 1;  // the save of all data of a module of the project waits for the model's saving
    const LONG host = Drive(model, 20, 1, 3, 1);
    model.m_nPortSchemaInstance[0] = host;
    std::map<int, LONG> instance = {{2, Drive(model, 0, 9, 2, 2)}, {3, Drive(model, 0, 32, 2, 2)}};
    for (const auto& [port, si] : instance) Attach(model, kTreeWorking, port, si);
    std::map<int, host::Module*> before;
    for (host::Module* child : drive_->Children()) before[std::stoi(kpl::Utf8FromUtf16(child->working.address))] = child;
    ASSERT_EQ(before.size(), 2u);
    for (const auto& [from, to] : c.moves) {
      if (from == 0)
        ASSERT_EQ(model.m_pIQXDriveSchemaManager->RemoveAdapterPort(host, to), S_OK);
      else
        ASSERT_TRUE(control().MovePortDevice(host, from, to));
    }
    host::Runtime().log.Clear();

    EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeWorking), 0);  // "changed"

    std::map<std::u16string, host::Module*> expected, children;
    for (const auto& [address, port] : c.children) expected[address] = before[port];
    for (host::Module* child : drive_->Children()) children[child->working.address] = child;
    EXPECT_EQ(children, expected);
    for (const std::string& call : ChildCalls()) EXPECT_EQ(call.find("CreateChildModule"), std::string::npos) << call;
    for (const auto& [address, port] : c.children)
      EXPECT_EQ(model.GetPortSchemaInstance(std::stoi(kpl::Utf8FromUtf16(address)), kTreeWorking), instance[port]);
    project_->modules.clear();
    drive_.Release();
  }
}

// A device whose stored data was not loaded, whose child cannot follow it to the port it moved to: the host
// refuses the child's new address. What the project stores of it is on that child alone, so neither the port
// refresh after the server's move (whether or not the server takes the device back) nor the working tree taking
// over a cache that moved it removes the child: it stays at its old port with every property and its mark, and
// no child is made anew.
TEST_F(PeripheralSwapTest, ADeviceNotLoadedWhoseChildCannotFollowItKeepsItsChildWithAllItStores) {
  enum class By { kServerMoveTakenBack, kServerMoveNotTakenBack, kCacheTakeover };
  struct Case {
    const char* what;
    By by;
  };
  const Case cases[] = {
      {"the server's move, the device taken back", By::kServerMoveTakenBack},
      {"the server's move, the server refusing to take it back", By::kServerMoveNotTakenBack},
      {"the cache's move, taken over", By::kCacheTakeover},
  };
  const std::vector<const char16_t*> names = {u"Port2DeviceDefinition", u"Port2CCV", u"Port2Name", u"Port2Type"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = HostBoundModel();
    model.m_bNewModule = 1;  // the save of all data of a module of the project waits for the model's saving
    const LONG host = Drive(model, 20, 1, 3, 1);
    model.m_nPortSchemaInstance[0] = host;
    const LONG device = Drive(model, 0, 9, 2, 2);
    Attach(model, kTreeWorking, 2, device);
    ASSERT_EQ(drive_->Children().size(), 1u);
    host::Module* child = drive_->Children().front();
    host::PropertyStore& stored = child->working.publicProperties;
    for (const char16_t* name : names) stored[name].value = CComVariant(name);
    const size_t storedCount = stored.size();
    model.m_bPortStoredDataNotLoaded[2] = 1;
    int result = -1;
    if (c.by == By::kCacheTakeover) {
      PutHost(model, kTreeCache, Drive(model, 20, 1, 3, 1));
      model.m_nDeviceBrandCode = model.m_nCacheDeviceBrandCode;
      model.m_nDeviceFamilyCode = model.m_nCacheDeviceFamilyCode;
      const LONG cached = Drive(model, 0, 9, 2, 2);
      Attach(model, kTreeCache, 2, cached);
      model.m_nCacheCopyOfNotLoadedPort[2] = static_cast<int>(cached);
      ASSERT_EQ(model.ChangePeripheralPort(kTreeCache, static_cast<int>(cached), 2, 5), 1);
    } else {
      ASSERT_TRUE(control().MovePortDevice(host, 2, 5));
      if (c.by == By::kServerMoveNotTakenBack) control().AddFault({.operation = "RemoveAdapterPort"});
    }
    host::FaultRule refusal;
    refusal.iface = "IPort";
    refusal.method = "put_Address";
    host::Runtime().faults.Add(refusal);
    host::Runtime().log.Clear();

    if (c.by == By::kCacheTakeover) {
      result = model.UpdateWorkingFromCache(0);
      EXPECT_EQ(result, 0);
    } else {
      model.RefreshPortSchemaInstances(kTreeWorking);
    }
    host::Runtime().faults.Clear();
    control().ClearFaults();

    ASSERT_EQ(drive_->Children().size(), 1u);
    EXPECT_EQ(drive_->Children().front(), child) << "a child made anew";
    EXPECT_EQ(kpl::Utf8FromUtf16(child->working.address), "2");
    EXPECT_EQ(stored.size(), storedCount);
    for (const char16_t* name : names)
      EXPECT_TRUE(stored.count(name) == 1 && stored[name].value == CComVariant(name)) << kpl::Utf8FromUtf16(name);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[2], 1);
    if (c.by != By::kCacheTakeover) {
      EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeWorking), device);
      EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), 0);
    }
    for (const std::string& call : ChildCalls()) EXPECT_EQ(call.find("CreateChildModule"), std::string::npos) << call;
    project_->modules.clear();
    drive_.Release();
  }
}

}  // namespace

// Devices exchanged or moved down over a deleted one in the cache (as a multi-drive module's slot settings do) keep
// their child modules when the working tree takes the cache over: each child follows its device, the deleted
// device's child goes, and none is re-keyed for another device or made anew.
TEST_F(PeripheralSwapTest, DevicesTheCacheExchangedOrMovedDownKeepTheirChildModulesAtTheTakeOver) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> swaps;  // the cache's swaps, in order; from port 0: that port's device deleted
    std::map<std::u16string, int> children;  // address -> the port whose child it is
  };
  const Case cases[] = {
      {"2 and 4 exchanged", {{2, 4}}, {{u"2", 4}, {u"3", 3}, {u"4", 2}}},
      {"2 deleted, 3 and 4 moved down", {{0, 2}, {2, 3}, {3, 4}}, {{u"2", 3}, {u"3", 4}}},
      {"4 moved to 2, the others up", {{4, 3}, {3, 2}}, {{u"2", 4}, {u"3", 2}, {u"4", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = HostBoundModel();
    model.m_bNewModule = 1;  // the save of all data of a module of the project waits for the model's saving
    model.m_nPortSchemaInstance[0] = Drive(model, 20, 1, 3, 1);
    PutHost(model, kTreeCache, Drive(model, 20, 1, 3, 1));
    model.m_nDeviceBrandCode = model.m_nCacheDeviceBrandCode;
    model.m_nDeviceFamilyCode = model.m_nCacheDeviceFamilyCode;
    for (int port : {2, 3, 4}) {
      Attach(model, kTreeWorking, port, Drive(model, 0, 9, 2, 2));
      Attach(model, kTreeCache, port, Drive(model, 0, 9, 2, 2));
    }
    std::map<host::Module*, int> portOf;
    for (host::Module* child : drive_->Children())
      portOf[child] = std::stoi(kpl::Utf8FromUtf16(child->working.address));
    ASSERT_EQ(portOf.size(), 3u);
    for (const auto& [from, to] : c.swaps) {
      if (from == 0)
        ASSERT_EQ(model.DeletePeripheral(kTreeCache, to, 1), 1);
      else
        ASSERT_EQ(model.SwapPeripheral(kTreeCache, from, to), 1);
    }
    host::Runtime().log.Clear();

    ASSERT_EQ(model.LoadWorkingFromCache(1), 1);
    std::map<std::u16string, int> children;
    for (host::Module* child : drive_->Children()) {
      ASSERT_EQ(portOf.count(child), 1u) << "a child made anew at " << kpl::Utf8FromUtf16(child->working.address);
      children[child->working.address] = portOf[child];
    }
    EXPECT_EQ(children, c.children);
    project_->modules.clear();
    drive_.Release();
  }
}

// A device the cache moved and whose revision then changed in the same opening (a new instance at its new port) is
// still the moved device: at the take-over its child module follows it, with what the user set in it, and none is
// made anew.
TEST_F(PeripheralSwapTest, ADeviceTheCacheMovedKeepsItsChildModuleThroughARevisionChange) {
  CDriveInterface& model = HostBoundModel();
  model.m_bNewModule = 1;  // the save of all data of a module of the project waits for the model's saving
  model.m_nPortSchemaInstance[0] = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, Drive(model, 20, 1, 3, 1));
  model.m_nDeviceBrandCode = model.m_nCacheDeviceBrandCode;
  model.m_nDeviceFamilyCode = model.m_nCacheDeviceFamilyCode;
  Attach(model, kTreeWorking, 2, Drive(model, 0, 9, 2, 2));
  const LONG cached = Drive(model, 0, 9, 2, 2);
  Attach(model, kTreeCache, 2, cached);
  ASSERT_EQ(drive_->Children().size(), 1u);
  host::Module* child = drive_->Children().front();

  ASSERT_EQ(model.ChangePeripheralPort(kTreeCache, static_cast<int>(cached), 2, 5), 1);
  int revised = 0;
  ASSERT_EQ(model.ChangeFirmwareRevisionSameLanguage(5, 1, 1, &revised, kTreeCache), 1);
  ASSERT_NE(revised, static_cast<int>(cached));
  host::Runtime().log.Clear();

  ASSERT_EQ(model.LoadWorkingFromCache(1), 1);
  ASSERT_EQ(drive_->Children().size(), 1u);
  EXPECT_EQ(drive_->Children().front(), child) << "a child made anew";
  EXPECT_EQ(kpl::Utf8FromUtf16(child->working.address), "5");
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), revised);
  project_->modules.clear();
  drive_.Release();
}
