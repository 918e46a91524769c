// The names and descriptions the user gave a module's ports across a new cache tree (a new revision,
// configuration code or rating of the module's own device, built beside the working tree and taken over when
// the user accepts it): every port keeps both texts, in the model, in the saved project and in the project
// opened again.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port_texts_fixture.h"

namespace {

using model_test::PortTextsChangeTest;

constexpr int kCacheCreated = 200;

TEST_F(PortTextsChangeTest, ANewCacheTreeLeavesEveryPortsNameAndDescriptionAsTheUserSetThem) {
  constexpr LONG kDriveType = 123;
  constexpr LONG kMultiDriveType = 136;
  constexpr int kAdapterPort = 5;
  constexpr int kPeripheralPort = 3;
  struct Case {
    const char* what;
    bool multiDrive;
    std::function<int(CDriveInterface&, int*, int*)> build;
  };
  const Case cases[] = {
      {"the drive's revision", false,
       [](CDriveInterface& model, int* si, int* result) { return model.CreateNewCache(2, 3, 0, si, result); }},
      {"the drive's configuration code", false,
       [](CDriveInterface& model, int* si, int* result) { return model.CreateNewCache(3, 1, 1, si, result); }},
      {"the drive's rating", false,
       [](CDriveInterface& model, int* si, int* result) {
         return model.CreateNewCacheRating(3, 1, 1, 0, si, result);
       }},
      {"the communication module of a multi-drive module, built again at its own revision", true,
       [](CDriveInterface& model, int* si, int* result) {
         const int port = model.GetConnectedCommModulePort(kTreeWorking);
         return model.CreateNewCache(model.GetMajorRevision(kTreeWorking, port),
                                     model.GetMinorRevision(kTreeWorking, port),
                                     model.m_nConnectedCommModuleConfigCode, si, result);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = NewModuleInProject(c.multiDrive ? kMultiDriveType : kDriveType);
    // The cache is made for the module's own device: the drive at port 0 with its Ethernet adapter, or the
    // multi-drive module's communication module (its drives come from the devices online).
    std::vector<int> ports = {kAdapterPort};
    if (!c.multiDrive) {
      ports.push_back(0);
      ASSERT_EQ(model.AddPeripheral(kTreeWorking, kPeripheralPort, NewAdapter(model), 1, CString(), CcvInfo()), 1);
      ports.push_back(kPeripheralPort);
    }
    const PortTexts texts = NameThePorts(model, ports);

    int cacheHost = 0;
    int result = 0;
    ASSERT_EQ(c.build(model, &cacheHost, &result), 1);
    ASSERT_EQ(result, kCacheCreated);
    EXPECT_GT(cacheHost, 0);
    // The new cache holds the module's own device alone; the peripherals come into it as the devices online
    // show them.
    if (!c.multiDrive) {
      EXPECT_EQ(model.GetPortSchemaInstance(kPeripheralPort, kTreeCache), 0);
      ASSERT_EQ(model.AddPeripheral(kTreeCache, kPeripheralPort, NewAdapter(model), 1, CString(), CcvInfo()), 1);
    }
    model.SetAllowCompositeModuleCommit(1);
    ASSERT_EQ(model.UpdateWorkingFromCache(1), 1);
    for (int port : ports) {
      EXPECT_GT(model.GetPortSchemaInstance(port, kTreeWorking), 0) << "port " << port;
      EXPECT_EQ(Texts(model, port), texts.at(port)) << "port " << port;
    }
    ExpectTheTextsAfterReopenAndStartAfresh(model, texts);
  }
}

}  // namespace
