// A port's save and load from end to end: the model finds the host object that holds the port's scripts (the
// module itself for its own network port, the child module at any other port), writes its device data there,
// reads it back into the drive database server and then finds nothing to write.
#include "config_script_fixture.h"

namespace {

using config_script_test::Bytes;

class ConfigScriptSaveLoadTest : public config_script_test::ConfigScriptFixture {
 protected:
  // A child of the drive at `port`, made and added the way the host's own project loading leaves one.
  CComPtr<host::Module> AddChildAt(int port) {
    CComPtr<IUnknown> child;
    EXPECT_EQ(drive_->CreateChildModule(1, 0, 0, &child), S_OK);
    CComPtr<ITopology> topology;
    EXPECT_EQ(child->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology)), S_OK);
    CComPtr<IPort> upstream;
    EXPECT_EQ(topology->get_Port(&upstream), S_OK);
    CComBSTR address(kpl::Utf16FromUtf8(std::to_string(port)).c_str());
    EXPECT_EQ(upstream->put_Address(address), S_OK);
    EXPECT_EQ(drive_->AddChildModule(child), S_OK);
    CComPtr<IModule> module;
    EXPECT_EQ(child->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    return CComPtr<host::Module>(static_cast<host::Module*>(module.p));
  }

  // The host object the model finds for the scripts of `port` (the child module added there).
  static CComPtr<IModule5> PortModule(CDriveInterface& model, int port) {
    CComPtr<IModule5> holder;
    EXPECT_TRUE(model.GetModule5Port(&holder, port, 0)) << "no host object holds the scripts of port " << port;
    return holder;
  }
};

TEST_F(ConfigScriptSaveLoadTest, APortsScriptsGoToItsHostObjectAndComeBack) {
  CreateDrive();
  CComPtr<host::Module> child = AddChildAt(2);
  ASSERT_NE(child, nullptr);
  CDriveInterface& model = BindModel();
  ASSERT_NE(PortModule(model, 2), nullptr);
  const LONG drive = DeviceAt(0, 20, 0, 3, 1);
  const LONG adapter = DeviceAt(2, 0, 9, 2, 2);
  const Bytes configObject(132, 0x3C);
  const Bytes stream = {1, 2, 0, 3, 2, 0x41, 0x42, 0};
  SetGenericBytes(drive, 3019, configObject);
  SetGenericBytes(adapter, 3043, stream);

  int written = 0;
  ASSERT_EQ(model.SaveDeviceDataToConfigScript(&written, 0, 0), 1);
  EXPECT_EQ(written, 1);
  ASSERT_EQ(model.SaveDeviceDataToConfigScript(&written, 2, 0), 1);
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(HasScript(10));
  EXPECT_FALSE(HasScript(20));
  EXPECT_EQ(child->working.script.scripts.count(20), 1u);
  EXPECT_EQ(child->working.script.scripts.count(10), 0u);
  EXPECT_EQ(child->working.script.signatures.count(100), 1u);

  CString signature;
  ASSERT_EQ(model.LoadADCSignatureFromConfigScript(2, signature), 1);
  EXPECT_EQ(signature.Remove(u','), 16);

  SetGenericBytes(drive, 3019, Bytes(132, 0));
  SetGenericBytes(adapter, 3043, {});
  ASSERT_EQ(model.LoadDeviceDataFromConfigScript(0), 1);
  ASSERT_EQ(model.LoadDeviceDataFromConfigScript(2), 1);
  EXPECT_EQ(GenericBytes(drive, 3017), configObject);
  EXPECT_EQ(GenericBytes(adapter, 3041), stream);

  host::Runtime().log.Clear();
  for (int port : {0, 2}) {
    EXPECT_EQ(model.SaveDeviceDataToConfigScript(&written, port, 1), 1) << port;
    EXPECT_EQ(written, 0) << port;
  }
  for (const char* method : {"DeleteScript", "CreateScript", "CreateSignature"})
    EXPECT_EQ(HostCalls(method), 0u) << method;
}

TEST_F(ConfigScriptSaveLoadTest, SavesThatMustNotWriteDoNot) {
  CreateDrive();
  AddChildAt(2);
  CDriveInterface& model = BindModel();
  ASSERT_NE(PortModule(model, 2), nullptr);
  DeviceAt(2, 0, 9, 2, 2);
  int written = 1;

  // While a load runs, a save leaves everything as it is.
  model.m_bLoadingConfigScript = 1;
  EXPECT_EQ(model.SaveDeviceDataToConfigScript(&written, 2, 0), 1);
  EXPECT_EQ(written, 0);
  model.m_bLoadingConfigScript = 0;

  // A module whose type definition has no drive model keeps no device data in its scripts.
  CComPtr<ITypeDefinition> definition;
  ASSERT_EQ(drive_->get_TypeDefinitionInterface(&definition), S_OK);
  ASSERT_EQ(definition->put_ConfigID(0x1000075), S_OK);
  EXPECT_EQ(model.SaveDeviceDataToConfigScript(&written, 2, 0), 1);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(HostCalls("CreateScript"), 0u);

  // Projects before version 20 keep everything on the module: no scripts at all.
  ASSERT_EQ(definition->put_ConfigID(1), S_OK);
  model.m_nHostProjectVersion = 19;
  EXPECT_EQ(model.SaveDeviceDataToConfigScript(&written, 2, 0), 0);
  EXPECT_EQ(model.LoadDeviceDataFromConfigScript(2), 0);
  EXPECT_EQ(HostCalls("CreateScript"), 0u);
}

}  // namespace
