// A port-layout save of a module that still holds what a module-layout save left on it, when a port's
// configuration script cannot be written: the old properties are what the project still has of that port's
// configuration, so they stay and the save reports the failure; a port whose script was written drops them.
#include <string>

#include "stored_module_fixture.h"

namespace {

using model_test::StoredModuleTest;

class ScriptSaveFailureTest : public StoredModuleTest {
 protected:
  // A configuration object of that many code units for the device's first channel (33 make one script piece).
  static void SetConfigObject(CDriveInterface& model, LONG instance, int units) {
    Write(model, instance, kConfigObjectWrite, std::u16string(static_cast<size_t>(units), u'A'));
  }
  // The device's first channel as a stream of single messages (what a peripheral's script is written from).
  static std::u16string Stream(CDriveInterface& model, LONG instance) {
    CComBSTR text;
    LONG number = 0;
    LONG status = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetGenericData(instance, kStreamRead, &text, &number, &status), S_OK);
    return text.m_str != nullptr ? std::u16string(text.m_str, text.Length()) : std::u16string();
  }
  static void SetStream(CDriveInterface& model, LONG instance, const std::u16string& text) {
    Write(model, instance, kStreamWrite, text);
  }

 private:
  static constexpr LONG kConfigObjectWrite = 3019;
  static constexpr LONG kStreamRead = 3041;
  static constexpr LONG kStreamWrite = 3043;
  static void Write(CDriveInterface& model, LONG instance, LONG type, const std::u16string& text) {
    LONG status = 0;
    CComBSTR value(static_cast<int>(text.size()), text.data());
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(instance, type, value, 0, &status), S_OK);
  }
};

TEST_F(ScriptSaveFailureTest, TheOldLayoutsPropertiesGoOnlyOnceTheScriptHoldsTheConfiguration) {
  CDriveInterface& model = ModelInProject(21);
  ASSERT_EQ(model.IsConfigScriptSupported(), 1);
  ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
  const LONG drive = PutStandardDrive(model);
  model.m_csPortName[0] = u"Main";
  Store(u"Port0ConfigObject", u"OLD");
  Store(u"Port3Name", u"old port 3");

  // 34 code units are 68 bytes: no whole number of script pieces.
  SetConfigObject(model, drive, 34);
  int changed = 0;
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 0);
  auto stored = Working();
  EXPECT_EQ(stored["Port0ConfigObject"], "OLD");
  EXPECT_EQ(stored["Port3Name"], "old port 3");
  EXPECT_EQ(stored["Port0Name"], "Main");  // the port's other data is saved all the same
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 0);
  EXPECT_EQ(Working()["Port0ConfigObject"], "OLD");

  SetConfigObject(model, drive, 66);
  EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
  stored = Working();
  EXPECT_EQ(stored.count("Port0ConfigObject"), 0u);
  EXPECT_EQ(stored.count("Port3Name"), 0u);
  EXPECT_FALSE(drive_->working.script.scripts.empty());
  EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
}

// The first port's save cleans up the leftovers of every port without a device; a peripheral's own stay until
// its own script was written. The peripheral at port 5, and at the top port.
TEST_F(ScriptSaveFailureTest, APeripheralKeepsItsLeftoversUntilItsOwnScriptIsWritten) {
  for (int port : {5, 14}) {
    SCOPED_TRACE("the peripheral at port " + std::to_string(port));
    const std::string name = "Port" + std::to_string(port);
    const std::u16string name16 = kpl::Utf16FromUtf8(name);
    CDriveInterface& model = ModelInProject(21);
    ASSERT_EQ(model.GetModuleLevelDataFromExtendedProperties(), 1);
    const LONG drive = PutStandardDrive(model);
    AddChildAt(port);
    LONG adapter = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &adapter), S_OK);
    LONG value = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(drive, port, adapter, &value), S_OK);
    model.SetPortSchemaInstance(port, adapter, kTreeWorking);
    Store(u"Port0ConfigObject", u"OLD 0");
    Store(name16 + u"ConfigObject", u"OLD peripheral");
    Store(name16 + u"Name", u"old peripheral");
    Store(u"Port3Name", u"old port 3");

    int changed = 0;
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, 0, 0), 1);
    auto stored = Working();
    EXPECT_EQ(stored.count("Port0ConfigObject"), 0u);
    EXPECT_EQ(stored.count("Port3Name"), 0u);
    EXPECT_EQ(stored[name + "ConfigObject"], "OLD peripheral");
    EXPECT_EQ(stored[name + "Name"], "old peripheral");

    // A stream whose message runs past its end.
    const std::u16string stream = Stream(model, adapter);
    SetStream(model, adapter, u"A");
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, port, 0), 0);
    EXPECT_EQ(Working()[name + "ConfigObject"], "OLD peripheral");
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 0);
    EXPECT_EQ(Working()[name + "ConfigObject"], "OLD peripheral");

    SetStream(model, adapter, stream);
    EXPECT_EQ(model.SaveDeviceDataToExtendedProperties(&changed, port, 0), 1);
    stored = Working();
    EXPECT_EQ(stored.count(name + "ConfigObject"), 0u);
    EXPECT_EQ(stored.count(name + "Name"), 0u);
    EXPECT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
    model_.reset();
    project_->modules.clear();
    drive_.Release();
  }
}

}  // namespace
