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

// The drive at port 0 and peripherals at port 2 and at the top port, each with bytes of its own.
TEST_F(ConfigScriptSaveLoadTest, APortsScriptsGoToItsHostObjectAndComeBack) {
  CreateDrive();
  const int peripheralPorts[] = {2, 14};
  std::vector<CComPtr<host::Module>> children;
  for (int port : peripheralPorts) {
    children.push_back(AddChildAt(port));
    ASSERT_NE(children.back(), nullptr);
  }
  CDriveInterface& model = BindModel();
  const LONG drive = DeviceAt(0, 20, 0, 3, 1);
  const Bytes configObject(132, 0x3C);
  SetGenericBytes(drive, 3019, configObject);
  std::vector<LONG> adapters;
  std::vector<Bytes> streams;
  for (int port : peripheralPorts) {
    ASSERT_NE(PortModule(model, port), nullptr);
    adapters.push_back(DeviceAt(port, 0, 9, 2, 2));
    streams.push_back({1, 2, 0, 3, 2, 0x41, static_cast<BYTE>(port), 0});
    SetGenericBytes(adapters.back(), 3043, streams.back());
  }

  int written = 0;
  ASSERT_EQ(model.SaveDeviceDataToConfigScript(&written, 0, 0), 1);
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(HasScript(10));
  EXPECT_FALSE(HasScript(20));
  for (size_t i = 0; i < std::size(peripheralPorts); ++i) {
    const int port = peripheralPorts[i];
    SCOPED_TRACE("port " + std::to_string(port));
    ASSERT_EQ(model.SaveDeviceDataToConfigScript(&written, port, 0), 1);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(children[i]->working.script.scripts.count(20), 1u);
    EXPECT_EQ(children[i]->working.script.scripts.count(10), 0u);
    EXPECT_EQ(children[i]->working.script.signatures.count(100), 1u);
    CString signature;
    ASSERT_EQ(model.LoadADCSignatureFromConfigScript(port, signature), 1);
    EXPECT_EQ(signature.Remove(u','), 16);
  }
  EXPECT_FALSE(HasScript(20));

  SetGenericBytes(drive, 3019, Bytes(132, 0));
  for (LONG adapter : adapters) SetGenericBytes(adapter, 3043, {});
  ASSERT_EQ(model.LoadDeviceDataFromConfigScript(0), 1);
  EXPECT_EQ(GenericBytes(drive, 3017), configObject);
  for (size_t i = 0; i < std::size(peripheralPorts); ++i) {
    ASSERT_EQ(model.LoadDeviceDataFromConfigScript(peripheralPorts[i]), 1) << peripheralPorts[i];
    EXPECT_EQ(GenericBytes(adapters[i], 3041), streams[i]) << peripheralPorts[i];
  }

  host::Runtime().log.Clear();
  for (int port : {0, 2, 14}) {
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
