// The safety option card's key passed to the host module, the controller's safety lock and the host module's
// internal state, in a version-20 project of the host stand-in.
#include "stored_module_fixture.h"

namespace {

using model_test::StoredModuleTest;

class SafetyInterfaceTest : public StoredModuleTest {
 protected:
  static constexpr int kCardPort = 4;
  // The standard drive with the safety card (family 160, config 66, revision 1.1) at port 4 of tree 1.
  LONG PutSafetyCard(CDriveInterface& model) {
    // The host instance comes first because the card is created with its number. AddAdapterPort
    // then attaches the card in the schema manager, and SetPortSchemaInstance records the same
    // number in the model's working tree, so both name one card at the port.
    const LONG host = PutStandardDrive(model);
    LONG card = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(1, 0, 160, 66, 0, 1, 1, host, &card),
              S_OK);
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, kCardPort, card, nullptr), S_OK);
    model.SetPortSchemaInstance(kCardPort, card, kTreeWorking);
    return card;
  }
  // The card's key as the host's child module at its port holds it.
  std::vector<LONG> ExpectedKey(CDriveInterface& model) {
    CComPtr<IModule> child;
    EXPECT_EQ(model.GetModulePort(&child, kCardPort, 0), 1);
    CComPtr<IConfigurableCIPKey2> key;
    EXPECT_EQ(child->QueryInterface(IID_IConfigurableCIPKey2, reinterpret_cast<void**>(&key)), S_OK);
    LONG vendor = 0, major = 0, minor = 0;
    VARIANT_BOOL compatible = VARIANT_FALSE;
    key->get_VendorID(&vendor);
    key->get_MajorRevision(&major);
    key->get_MinorRevision(&minor);
    key->get_CompatibleModule(&compatible);
    // The order must match the host's stored key, which is compared element by element. The major
    // revision takes the low seven bits and the compatible flag the top bit: major revision 1
    // gives 0x01, or 0x81 when the module is marked compatible.
    return {vendor, 46, 1, (major & 0x7F) | (compatible ? 0x80 : 0), minor, 31, kCardPort};
  }
  // Filters the host's call log down to one interface and keeps the order of the calls, so a case
  // fails on a wrong order as well as on a missing or extra call.
  static std::vector<std::string> SafetyCalls() {
    std::vector<std::string> calls;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.iface == "ISafetyDrivesKPLOnly") calls.push_back(record.method);
    return calls;
  }
};

TEST_F(SafetyInterfaceTest, TheCardsKeyReachesTheHostByConfigurationId) {
  struct Case {
    const char* what;
    LONG configId;
    bool card;
    LONG controllerMode;
    HRESULT result;
    std::vector<std::string> calls;
    bool keySet;
  } cases[] = {
      {"another configuration", 0x1000001, true, 0, S_OK, {"SetSafetyKey"}, true},
      {"the safety configuration", 0x1000074, true, 0, S_OK, {"ClearSafetyKey", "SetSafetyKey"}, true},
      {"configuration 115 only clears", 115, true, 0, S_OK, {"ClearSafetyKey"}, false},
      {"no card", 0x1000074, false, 0, E_FAIL, {"ClearSafetyKey"}, false},
      {"the controller online", 0x1000074, true, 3, S_OK, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = ModelInProject(20);
    if (c.card) {
      PutSafetyCard(model);
    } else {
      PutStandardDrive(model);
    }
    drive_->working.typeDefinition.configId = c.configId;
    project_->controller.mode = c.controllerMode;
    drive_->working.safetyKey.set = true;  // what an earlier key left
    // Emptied after the setup, so that calls made while placing the drive and card are not
    // counted.
    host::Runtime().log.Clear();
    EXPECT_EQ(model.UpdateSafetyInterface(), c.result);
    EXPECT_EQ(SafetyCalls(), c.calls);
    if (c.keySet) {
      EXPECT_TRUE(drive_->working.safetyKey.set);
      const auto& values = drive_->working.safetyKey.values;
      EXPECT_EQ(std::vector<LONG>(values.begin(), values.end()), ExpectedKey(model));
    } else if (!c.calls.empty()) {
      // The flag was seeded true, so false here shows that the clear took effect. The online row
      // enters neither branch; its check is the empty call list.
      EXPECT_FALSE(drive_->working.safetyKey.set);
    }
    // The next pass calls ModelInProject again, so this pass's model, modules and drive reference
    // are let go first. The model reference must not be used after this.
    model_.reset();
    project_->modules.clear();
    drive_.Release();
  }
}

// Either the lock or the signature is enough, but only with 0x1000074 or 0x1000075: 115 with both
// set still gives 0.
TEST_F(SafetyInterfaceTest, TheSafetyLockCountsOnlyForTheTwoSafetyConfigurations) {
  struct Case {
    LONG configId;
    bool locked, signedConfiguration;
    int result;
  } cases[] = {{0x1000074, false, false, 0}, {0x1000074, true, false, 1}, {0x1000075, false, true, 1},
               {0x1000075, true, true, 1},   {115, true, true, 0},         {0, true, false, 0}};
  CDriveInterface& model = ModelInProject(20);
  for (const Case& c : cases) {
    drive_->working.typeDefinition.configId = c.configId;
    project_->controller.locked = c.locked;
    project_->controller.signedConfiguration = c.signedConfiguration;
    EXPECT_EQ(model.IsSafetyLocked(), c.result) << std::hex << c.configId << c.locked << c.signedConfiguration;
  }
  // Added after the table so its rows read normally. The inputs repeat the second row, which gave
  // 1, so the 0 comes from the failed read.
  host::Runtime().faults.Add(HostFault("ISafety", "get_ControllerIsSafetyLocked"));
  drive_->working.typeDefinition.configId = 0x1000074;
  project_->controller.locked = true;
  project_->controller.signedConfiguration = false;
  EXPECT_EQ(model.IsSafetyLocked(), 0);  // a failed read leaves the value unlocked
}

TEST_F(SafetyInterfaceTest, TheInternalStateIsTheControllerOnline) {
  CDriveInterface& model = ModelInProject(20);
  // The modes sit on both edges of the online range: 1 and 6 count, 0 and 7 do not. The first
  // entry spells out std::pair to fix the element type for the rest.
  for (const auto& [mode, state] : {std::pair{0, 0}, {1, 1}, {6, 1}, {7, 0}, {8, 0}}) {
    project_->controller.mode = mode;
    EXPECT_EQ(model.HasModuleInternalState(), state) << mode;
  }
  // Mode 3 lies inside the online range, so the 0 below is due to the fault and not to the mode.
  project_->controller.mode = 3;
  host::Runtime().faults.Add(HostFault("IModuleInternal", "GetTessarMode"));
  EXPECT_EQ(model.HasModuleInternalState(), 0);
}

}  // namespace
