// The project's port names kept through a synchronisation that rebuilt the module's cache from the drive online:
// which port keeps the project's name and which the cache's, by the families of the devices on each side and
// whether the user typed the name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panels/testing/RecordingDriveModule.h"
#include "sync/SyncPortNames.h"

namespace {

using host::panels::testing::RecordingDriveModule;

// One port on both sides: the project's device and name, the device online and the name the rebuilt cache gave it
// (a family below 0: no device).
struct PortSides {
  int port;
  int projectFamily;
  const char16_t* projectName;
  int onlineFamily;
  const char16_t* cacheName;
};

struct Case {
  const char* what;
  std::vector<PortSides> ports;
  std::vector<std::string> written;  // the names written into the cache, in port order
};

std::string Written(int port, const std::string& name) {
  return "SetPortTextAttribute(3, " + std::to_string(port) + ", 101, \"" + name + "\")";
}

std::vector<std::string> NamesWritten(const RecordingDriveModule& model) {
  std::vector<std::string> written;
  for (const std::string& call : model.Calls())
    if (call.rfind("SetPortTextAttribute(", 0) == 0) written.push_back(call.substr(0, call.find(" -> ")));
  return written;
}

TEST(SyncPortNamesTest, AProjectNameStaysWhereTheFamilyOnlineIsTheSameOrTheUserTypedItForTheSlot) {
  const Case cases[] = {
      {"a slot drive of the same family keeps its typed name", {{1, 20, u"Fan_1", 20, u"VK4_B"}}, {Written(1, "Fan_1")}},
      {"a slot drive of the same family keeps its default name", {{1, 20, u"VK4_C", 20, u"VK4_B"}},
       {Written(1, "VK4_C")}},
      {"a slot drive of another family keeps the name the user typed", {{1, 20, u"Fan_1", 9, u"VKM2_A"}},
       {Written(1, "Fan_1")}},
      {"a slot drive of another family takes its family's default for the old family's",
       {{1, 20, u"VK4_B", 9, u"VKM2_A"}}, {}},
      {"another drive's device of another family, unnamed by the cache, keeps the cache's",
       {{3, 20, u"Panel", 9, u""}}, {}},
      {"a port without a device online keeps the cache's", {{1, 20, u"Fan_1", -1, u""}}, {}},
      {"a kept typed name leaves the other slots their names from the cache",
       {{1, 20, u"Fan_1", 9, u"VKM2_A"}, {2, -1, u"", 9, u"VKM2_B"}}, {Written(1, "Fan_1")}},
      {"a kept default name moves the port the cache gave it onto the one it freed",
       {{1, 20, u"VK4_C", 20, u"VK4_A"}, {2, -1, u"", 20, u"VK4_C"}}, {Written(1, "VK4_C"), Written(2, "VK4_A")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDriveModule model;
    model.Answer("GetModuleAttribute", S_OK, {0});
    model.Answer("GetPortTextAttribute", S_OK, {}, u"");
    model.Answer("SetPortTextAttribute", S_OK);
    std::map<int, int> families;  // schema instance -> family
    for (const PortSides& side : c.ports) {
      const std::string port = std::to_string(side.port);
      if (side.projectFamily >= 0) {
        const int instance = 100 + side.port;
        families[instance] = side.projectFamily;
        model.Answer("GetModuleAttribute(1, 102, " + port + ")", S_OK, {instance});
      }
      if (side.onlineFamily >= 0) {
        const int instance = 200 + side.port;
        families[instance] = side.onlineFamily;
        model.Answer("GetModuleAttribute(3, 102, " + port + ")", S_OK, {instance});
      }
      model.Answer("GetPortTextAttribute(1, " + port + ", 101)", S_OK, {}, side.projectName);
      model.Answer("GetPortTextAttribute(3, " + port + ", 101)", S_OK, {}, side.cacheName);
    }
    const auto familyOf = [&families](int instance) {
      const auto found = families.find(instance);
      return found == families.end() ? -1 : found->second;
    };
    ASSERT_TRUE(sync_port_names::KeepProjectPortNames(model, familyOf, u"FullSync"));
    EXPECT_EQ(NamesWritten(model), c.written);
  }
}

TEST(SyncPortNamesTest, APortThatCannotBeReadWritesNothingAndFails) {
  RecordingDriveModule model;
  model.Answer("GetModuleAttribute", S_OK, {0});
  model.Answer("GetModuleAttribute(1, 102, 1)", S_OK, {101});
  model.Answer("GetModuleAttribute(3, 102, 1)", S_OK, {201});
  model.Answer("GetPortTextAttribute", S_OK, {}, u"");
  model.Answer("GetPortTextAttribute(1, 1, 101)", S_OK, {}, u"Fan_1");
  model.Answer("GetPortTextAttribute(3, 4, 101)", E_FAIL);
  model.Answer("SetPortTextAttribute", S_OK);
  EXPECT_FALSE(sync_port_names::KeepProjectPortNames(model, [](int) { return 20; }, u"FullSync"));
  EXPECT_TRUE(NamesWritten(model).empty());
}

}  // namespace
