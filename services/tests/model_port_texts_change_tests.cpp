// The names and descriptions the user gave a module's ports across the changes that re-create a port's device
// in the working tree (its language, its configuration code, its revision): the host drive's port, a
// peripheral's and a multi-drive module's slot drive keep both texts, in the model, in the saved project and
// in the project opened again.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port_texts_fixture.h"

namespace {

using model_test::PortTextsChangeTest;

TEST_F(PortTextsChangeTest, AReCreatedDeviceLeavesItsPortsNameAndDescriptionAsTheUserSetThem) {
  constexpr LONG kDriveType = 123;
  constexpr LONG kMultiDriveType = 136;
  constexpr int kAdapterPort = 5;
  constexpr int kSlotPort = 1;
  struct Case {
    const char* what;
    bool multiDrive;  // a multi-drive module, its second drive at the slot port
    int port;         // the port whose device the change re-creates, -1 for every port
    std::function<int(CDriveInterface&, int*)> change;
  };
  const Case cases[] = {
      {"the language of every device", false, -1,
       [](CDriveInterface& model, int* si) { return model.ChangeLanguageDrive(4, si, kTreeWorking); }},
      {"the drive's configuration code", false, 0,
       [](CDriveInterface& model, int* si) {
         return model.ChangeFirmwareRevisionConfigCodeLanguage(0, 3, 1, 0, -1, si, kTreeWorking);
       }},
      {"the drive's revision", false, 0,
       [](CDriveInterface& model, int* si) {
         return model.ChangeFirmwareRevisionSameLanguage(0, 2, 3, si, kTreeWorking);
       }},
      {"the adapter's revision", false, kAdapterPort,
       [](CDriveInterface& model, int* si) {
         return model.ChangeFirmwareRevisionSameLanguage(kAdapterPort, 1, 1, si, kTreeWorking);
       }},
      {"the language of every drive of a multi-drive module", true, -1,
       [](CDriveInterface& model, int* si) { return model.ChangeLanguageDrive(4, si, kTreeWorking); }},
      {"the slot drive's configuration code", true, kSlotPort,
       [](CDriveInterface& model, int* si) {
         return model.ChangeFirmwareRevisionConfigCodeLanguage(kSlotPort, 3, 1, 0, -1, si, kTreeWorking);
       }},
      {"the slot drive's revision", true, kSlotPort,
       [](CDriveInterface& model, int* si) {
         return model.ChangeFirmwareRevisionSameLanguage(kSlotPort, 2, 3, si, kTreeWorking);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = NewModuleInProject(c.multiDrive ? kMultiDriveType : kDriveType);
    std::vector<int> ports = {0, kAdapterPort};
    if (c.multiDrive) {
      // Its drives as the multi-drive settings put them: the first at port 0, the second at the slot port.
      ASSERT_EQ(model.m_bUsesConnectedCommModule, 1);
      for (int port : {0, kSlotPort}) {
        LONG drive = 0;
        ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive), S_OK);
        ASSERT_EQ(model.AddPeripheral(kTreeWorking, port, drive, 1, CString(), CcvInfo()), 1);
      }
      ports.push_back(kSlotPort);
    }
    const PortTexts texts = NameThePorts(model, ports);
    std::map<int, LONG> before;
    for (int port : ports) before[port] = model.GetPortSchemaInstance(port, kTreeWorking);

    int made = 0;
    ASSERT_EQ(c.change(model, &made), 1);
    EXPECT_GT(made, 0);
    for (int port : ports) {
      // The changed device is a new one, not the old one with a new value.
      if (c.port < 0 || c.port == port) EXPECT_NE(model.GetPortSchemaInstance(port, kTreeWorking), before[port]);
      EXPECT_EQ(Texts(model, port), texts.at(port)) << "port " << port;
    }
    ExpectTheTextsAfterReopenAndStartAfresh(model, texts);
  }
}

}  // namespace
