// The whole save read back by a second open: every value it stores is given a value of its own (module-level
// numbers and texts; at each port its device, a parameter of that device, name, description, configuration-change
// record, type and help data), the module is saved, its project written and read again, a new model opens it, and
// each value is checked against the fixture, both as the project stores it and as the reopened model holds it.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "stored_module_fixture.h"

namespace {

using model_test::StoredModuleTest;
using model_test::Utf8;

// One device of the fixture and what the module stores for it.
struct PortDevice {
  int port;
  LONG family, config, major, minor;
  const char* type;  // the database's type text of that device
  LONG parameter, value;
  const char16_t* name;
  const char16_t* description;
  int channel1, channel2;  // the configuration-change values of its two channels
  int helpBytes;           // help data given to the device (the embedded-controller drive keeps it), 0 for none
};

// A module's stored values. The module-level numbers differ from each other within a case wherever the drive
// lets them, and every pair that one case must give the same (two flags, a revision's two halves) differs in
// the other, so that a value written under another's name shows.
struct ModuleCase {
  const char* what;
  LONG productType;
  const char16_t* pluginVersion;
  int promptImport, usingNat;
  int configCode, ratingCode, ratingOptions;
  int commPort, commMajor, commMinor;
  std::vector<PortDevice> devices;  // the first at port 0, made by the new-module road; the others added
};

// The devices: port; family, config and revision; type text; a parameter and its value; name; description; the
// two channels' configuration-change values; help bytes.
const ModuleCase kCases[] = {
    {.what = "the rating-coded drive with peripherals up to the top port",
     .productType = 128,
     .pluginVersion = u"40110300",
     .promptImport = 1,
     .usingNat = 0,
     .configCode = 4,
     .ratingCode = 23,
     .ratingOptions = 1,  // rating 23 carries option 1
     .commPort = 2,
     .commMajor = 2,  // the adapter at the module's port 2 gives its revision, 2.2
     .commMinor = 2,
     .devices = {{0, 144, 4, 3, 1, "Drive 144", 7, 4321, u"Main drive", u"Line 3 conveyor", 101, 201, 0},
                 {2, 0, 9, 2, 2, "Ethernet Adapter 9", 5, 192, u"Network", u"Plant floor", 102, 202, 0},
                 {7, 0, 26, 1, 1, "Node Adapter", 3, 17, u"Node", u"Cabinet 7", 107, 207, 0},
                 {14, 0, 19, 1, 1, "Human Interface Module", 4, 4114, u"Keypad", u"Door of cabinet 7", 114, 214, 0}}},
    {.what = "the embedded-controller drive with help data",
     .productType = 125,
     .pluginVersion = u"40090200",
     .promptImport = 1,
     .usingNat = 1,
     .configCode = 0,
     .ratingCode = 0,
     .ratingOptions = 0,
     .commPort = 0,
     .commMajor = 3,  // no communication module: the revision the project keeps for one stays as it is
     .commMinor = 7,
     .devices = {{0, 60, 0, 2, 1, "Drive 60", 3, 6060, u"Controller drive", u"Press 2", 160, 260, 1800}}},
};

class ModuleSaveReadBackTest : public StoredModuleTest {
 protected:
  // The help data given to a device: `bytes` bytes, two to a character, the port in each one's high byte.
  static CComBSTR HelpData(int bytes, int port) {
    CComBSTR data(bytes / 2);
    for (int i = 0; i < bytes / 2; ++i) data.m_str[i] = static_cast<char16_t>(0x2000 + port * 0x100 + i % 0xFF);
    return data;
  }
  static std::u16string Text(const BSTR text) {
    return text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
  }
  static CcvInfo Ccv(const PortDevice& device) {
    CcvInfo ccv;
    ccv.m_bChannel1Read = ccv.m_bChannel1Supported = 1;
    ccv.m_nChannel1Value = device.channel1;
    ccv.m_bChannel2Read = ccv.m_bChannel2Supported = ccv.m_bChannel2Enabled = 1;
    ccv.m_nChannel2Value = device.channel2;
    return ccv;
  }
  static std::string CcvText(const PortDevice& device) {
    return "1,1,1,0," + std::to_string(device.channel1) + ",1,1,1," + std::to_string(device.channel2) + ",";
  }

  // Every stored text of the drive and its child modules, by name; a name stored twice is a failure.
  std::map<std::string, std::string> StoredTexts() {
    std::map<std::string, std::string> texts;
    for (host::Module* module : project_->AllModules()) {
      if (module != drive_.p && module->parent() != drive_.p) continue;
      for (const auto& [name, text] : Texts(module->working.publicProperties))
        EXPECT_TRUE(texts.emplace(name, text).second) << name << " is stored twice";
    }
    return texts;
  }

  // The module made and saved: a new module of the case's drive, the peripherals added (each addition saves
  // the whole module), every value given, and the whole save with its commit; the project's file.
  std::string SavedModule(const ModuleCase& c, LONG version) {
    CDriveInterface& model = ModelInProject(version, c.productType);
    drive_->newInProject = true;
    EXPECT_EQ(model.CreateNewModule(), 1);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    drive_->Commit();
    drive_->newInProject = false;
    model.m_bNewModule = 0;
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    for (const PortDevice& device : c.devices) {
      LONG instance = model.GetPortSchemaInstance(device.port, kTreeWorking);
      if (instance == 0) {
        EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, device.family, device.config, 0, device.major,
                                                       device.minor, &instance),
                  S_OK);
        EXPECT_EQ(model.AddPeripheral(kTreeWorking, device.port, instance, 1, CString(), CcvInfo()), 1)
            << device.port;
      }
      EXPECT_EQ(model.m_pIQXDriveParameter->SetParameterValue(instance, device.parameter, device.value), S_OK);
      if (device.helpBytes > 0)
        EXPECT_EQ(server->SetDeviceFNKHLPData(instance, device.helpBytes, HelpData(device.helpBytes, device.port)),
                  S_OK);
      model.m_csPortName[device.port] = device.name;
      model.m_csPortDescription[device.port] = device.description;
      EXPECT_EQ(model.SetPortCcvInfo(device.port, Ccv(device), kTreeWorking), 1);
    }
    if (c.ratingCode != 0) {
      EXPECT_EQ(server->SetActiveRatingOffline(model.GetHostSchemaInstance(kTreeWorking), c.ratingCode, 255,
                                               c.ratingOptions),
                S_OK);
      model.SetDeviceRatingCode(c.ratingCode, kTreeWorking);
      model.SetDeviceRatingOptions(c.ratingOptions, kTreeWorking);
    }
    model.m_csStoredKPLVersion = c.pluginVersion;
    model.SetPromptImport(c.promptImport);
    model.SetUsingNAT(c.usingNat);
    if (c.productType == 125) model.SetCommModuleRevision(c.commMajor, c.commMinor, kTreeWorking);
    // The definition key the drive database gives each device.
    definitions_.clear();
    for (const PortDevice& device : c.devices) {
      CComBSTR key;
      EXPECT_EQ(server->GetDeviceDefinition(model.GetPortSchemaInstance(device.port, kTreeWorking), &key), S_OK);
      definitions_[device.port] = Utf8(CString(Text(key).c_str()));
    }
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(1), 1);
    drive_->Commit();  // the host's save of the project
    return host::WriteProjectXml(*project_);
  }

  std::map<int, std::string> definitions_;  // by port
};

TEST_F(ModuleSaveReadBackTest, EveryValueTheWholeSaveStoresComesBackFromASecondOpen) {
  for (LONG version : {19, 21}) {
    for (const ModuleCase& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + ", project version " + std::to_string(version));
      const std::string file = SavedModule(c, version);
      CDriveInterface& model = Reopen(file);
      ASSERT_EQ(model.IsConfigScriptSupported() ? model.OpenModuleModelV20() : model.OpenModuleModel(), 1);

      // As the project stores them.
      const std::map<std::string, std::string> stored = StoredTexts();
      auto expectStored = [&](const std::string& name, const std::string& text) {
        const auto it = stored.find(name);
        EXPECT_EQ(it != stored.end() ? it->second : "<not stored>", text) << name;
      };
      expectStored("KPLVersion", Utf8(c.pluginVersion));
      expectStored("TxqVersion", std::to_string(version));
      expectStored("PromptImport", std::to_string(c.promptImport));
      expectStored("UsingNAT", std::to_string(c.usingNat));
      expectStored("DriveConfigCode", std::to_string(c.configCode));
      expectStored("DriveRatingCode", std::to_string(c.ratingCode));
      expectStored("DriveRatingOptions", std::to_string(c.ratingOptions));
      expectStored("CommModulePort", std::to_string(c.commPort));
      expectStored("CommModuleMajorRev", std::to_string(c.commMajor));
      expectStored("CommModuleMinorRev", std::to_string(c.commMinor));
      for (const PortDevice& device : c.devices) {
        const std::string port = "Port" + std::to_string(device.port);
        expectStored(port + "DeviceDefinition", definitions_[device.port]);
        expectStored(port + "Name", Utf8(device.name));
        expectStored(port + "Description", Utf8(device.description));
        expectStored(port + "CCV", std::to_string(device.channel1));
        expectStored(port + "CCVInfo", CcvText(device));
        expectStored(port + "Type", device.type);
        expectStored(port + "HLP_Size", std::to_string(device.helpBytes));
        EXPECT_EQ(stored.count(port + "HLP_DataBlock1"), device.helpBytes > 0 ? 1u : 0u) << port;
      }
      // Nothing stored for a port the fixture leaves empty.
      for (const auto& [name, text] : stored) {
        if (name.rfind("Port", 0) != 0) continue;
        const int port = std::atoi(name.c_str() + 4);
        EXPECT_TRUE(std::any_of(c.devices.begin(), c.devices.end(),
                                [&](const PortDevice& device) { return device.port == port; }))
            << name << " = " << text;
      }

      // As the reopened model holds them.
      int txqVersion = 0;
      EXPECT_EQ(model.GetStoredTxqVersion(&txqVersion), 1);
      EXPECT_EQ(txqVersion, version);
      EXPECT_EQ(Utf8(model.m_csStoredKPLVersion), Utf8(c.pluginVersion));
      EXPECT_EQ(model.GetPromptImport(), c.promptImport);
      EXPECT_EQ(model.GetUsingNAT(), c.usingNat);
      EXPECT_EQ(model.m_nDeviceConfigCode, c.configCode);
      EXPECT_EQ(model.m_nDeviceRatingCode, c.ratingCode);
      EXPECT_EQ(model.m_nDeviceRatingOptions, c.ratingOptions);
      EXPECT_EQ(model.m_nConnectedCommModulePort, c.commPort);
      EXPECT_EQ(model.m_nConnectedCommModuleMajorRev, c.commMajor);
      EXPECT_EQ(model.m_nConnectedCommModuleMinorRev, c.commMinor);
      std::vector<int> occupied;
      for (int port = 0; port < kModelPortCount; ++port)
        if (model.GetPortSchemaInstance(port, kTreeWorking) != 0) occupied.push_back(port);
      std::vector<int> fixturePorts;
      for (const PortDevice& device : c.devices) fixturePorts.push_back(device.port);
      EXPECT_EQ(occupied, fixturePorts);
      for (const PortDevice& device : c.devices) {
        SCOPED_TRACE("port " + std::to_string(device.port));
        const int port = device.port;
        const LONG instance = model.GetPortSchemaInstance(port, kTreeWorking);
        if (instance == 0) continue;  // reported above
        EXPECT_EQ(model.m_bPortStoredDataNotLoaded[port], 0);
        EXPECT_EQ((std::vector<int>{model.GetDeviceFamilyCode(kTreeWorking, port),
                                    model.GetDeviceConfigCode(kTreeWorking, port),
                                    model.GetMajorRevision(kTreeWorking, port),
                                    model.GetMinorRevision(kTreeWorking, port)}),
                  (std::vector<int>{static_cast<int>(device.family), static_cast<int>(device.config),
                                    static_cast<int>(device.major), static_cast<int>(device.minor)}));
        LONG value = -1;
        EXPECT_EQ(model.m_pIQXDriveParameter->GetParameterValue(instance, device.parameter, 0, &value), S_OK);
        EXPECT_EQ(value, device.value) << "parameter " << device.parameter;
        EXPECT_EQ(Utf8(model.m_csPortName[port]), Utf8(device.name));
        EXPECT_EQ(Utf8(model.m_csPortDescription[port]), Utf8(device.description));
        EXPECT_EQ(Utf8(model.m_csPortDeviceName[port]), device.type);
        CcvInfo ccv;
        model.GetPortCcvInfo(port, ccv, kTreeWorking);
        EXPECT_EQ(Utf8(ccv.ToText()), CcvText(device));
        EXPECT_EQ(model.m_nPortHLPSize[port], device.helpBytes);
        LONG helpSize = -1;
        CComBSTR help;
        EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(instance, 0, &helpSize, &help), S_OK);
        if (device.helpBytes > 0) {
          EXPECT_EQ(helpSize, device.helpBytes);
          EXPECT_TRUE(Text(help) == Text(HelpData(device.helpBytes, port)));
        }
      }
      model_.reset();
      project_->Close();
      project_ = std::make_unique<host::Project>();
      drive_.Release();
    }
  }
}

}  // namespace
