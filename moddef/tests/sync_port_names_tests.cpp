// The project's port names kept through a synchronisation that rebuilt the module's cache from the drive online:
// which port keeps the project's name and description and which the cache's, by the families and configurations
// of the devices on each side and whether the user typed the name; a device online at another port than the
// project's takes its texts there where it cannot be mistaken for another.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kpl/base/utf.h"
#include "panels/testing/RecordingDriveModule.h"
#include "sync/SyncPortNames.h"

namespace {

using host::panels::testing::RecordingDriveModule;

constexpr int kAsShown = -100;

// One port on both sides: the project's device and name, the device online and the name the rebuilt cache gave it
// (a family below 0: no device), the configurations of the two devices (below 0: one that cannot be read) and
// the descriptions (the rebuilt cache holds the project's), and the texts the dialog showed before the rebuild
// where the user edited them there (null: the project's). The project's device is the one the dialog shows; the
// saved project may hold another there (kAsShown: the same).
struct PortSides {
  int port;
  int projectFamily;
  const char16_t* projectName;
  int onlineFamily;
  const char16_t* cacheName;
  int projectConfig = 0;
  int onlineConfig = 0;
  const char16_t* projectDescription = u"";
  const char16_t* cacheDescription = u"";
  const char16_t* shownName = nullptr;
  const char16_t* shownDescription = nullptr;
  int savedFamily = kAsShown;
  int savedConfig = 0;
  int shownOrigin = -1;  // the project's port the shown device was moved from in the dialog, -1: none
};

struct Case {
  const char* what;
  std::vector<PortSides> ports;
  std::vector<std::string> written;  // the names written into the cache, in port order
};

std::string Written(int port, const std::string& name) {
  return "SetPortTextAttribute(3, " + std::to_string(port) + ", 101, \"" + name + "\")";
}

std::string Described(int port, const std::string& description) {
  return "SetPortTextAttribute(3, " + std::to_string(port) + ", 102, \"" + description + "\")";
}

std::vector<std::string> NamesWritten(const RecordingDriveModule& model) {
  std::vector<std::string> written;
  for (const std::string& call : model.Calls())
    if (call.rfind("SetPortTextAttribute(", 0) == 0) written.push_back(call.substr(0, call.find(" -> ")));
  return written;
}

// The texts KeepProjectPortNames writes into the cache for the ports `ports` (every other port empty on both
// sides), in the order written; empty with a failure where it fails. The devices it records as the project's
// (their child modules follow them) go into `recorded`, as "port <- project port".
std::vector<std::string> TextsWritten(const std::vector<PortSides>& ports, std::vector<std::string>* recorded = nullptr) {
  RecordingDriveModule model;
  model.Answer("GetModuleAttribute", S_OK, {0});
  model.Answer("GetPortTextAttribute", S_OK, {}, u"");
  model.Answer("SetPortTextAttribute", S_OK);
  model.Answer("DoCommand", S_OK, {0});
  std::map<int, int> families, configs;  // schema instance -> family, configuration
  sync_port_names::ShownPortTexts shown;
  for (const PortSides& side : ports) {
    const std::string port = std::to_string(side.port);
    shown.names[side.port] = side.shownName != nullptr ? side.shownName : side.projectName;
    shown.descriptions[side.port] = side.shownDescription != nullptr ? side.shownDescription : side.projectDescription;
    shown.devices[side.port] = side.projectFamily >= 0;
    shown.families[side.port] = side.projectFamily;
    shown.configs[side.port] = side.projectFamily >= 0 ? side.projectConfig : -1;
    if (side.shownOrigin >= 0) shown.origins[side.port] = side.shownOrigin;
    const int savedFamily = side.savedFamily == kAsShown ? side.projectFamily : side.savedFamily;
    if (savedFamily >= 0) {
      const int instance = 100 + side.port;
      families[instance] = savedFamily;
      configs[instance] = side.savedFamily == kAsShown ? side.projectConfig : side.savedConfig;
      model.Answer("GetModuleAttribute(1, 102, " + port + ")", S_OK, {instance});
    }
    if (side.onlineFamily >= 0) {
      const int instance = 200 + side.port;
      families[instance] = side.onlineFamily;
      configs[instance] = side.onlineConfig;
      model.Answer("GetModuleAttribute(3, 102, " + port + ")", S_OK, {instance});
    }
    model.Answer("GetPortTextAttribute(1, " + port + ", 101)", S_OK, {}, side.projectName);
    model.Answer("GetPortTextAttribute(3, " + port + ", 101)", S_OK, {}, side.cacheName);
    model.Answer("GetPortTextAttribute(1, " + port + ", 102)", S_OK, {}, side.projectDescription);
    model.Answer("GetPortTextAttribute(3, " + port + ", 102)", S_OK, {}, side.cacheDescription);
  }
  const auto read = [](const std::map<int, int>& values) {
    return [&values](int instance) {
      const auto found = values.find(instance);
      return found == values.end() ? -1 : found->second;
    };
  };
  EXPECT_TRUE(sync_port_names::KeepProjectPortNames(model, shown, read(families), read(configs), u"FullSync"));
  for (const std::string& call : model.Calls()) {
    int port = 0, origin = 0;
    if (recorded != nullptr && std::sscanf(call.c_str(), "DoCommand(3, 181, %d, %d)", &port, &origin) == 2)
      recorded->push_back(std::to_string(port) + " <- " + std::to_string(origin));
  }
  return NamesWritten(model);
}

// Peripherals: a human interface module (family 0, configuration 19), an Ethernet adapter (0, 32), a converter
// (255, 1). Slot drives: families 20 and 9.
constexpr int kPeripheral = 0, kHim = 19, kAdapter = 32, kConverter = 255;

TEST(SyncPortNamesTest, AProjectNameStaysWithItsDeviceOnlineOrWhereTheUserTypedItForTheSlot) {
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
      // Rows below: {port, project family, name, online family, cache name, project config, online config,
      //              project description, cache description}.
      {"a device online at another port takes its name and description there; its old port describes nothing",
       {{1, kPeripheral, u"Door", -1, u"", kHim, 0, u"panel door", u"panel door"},
        {2, -1, u"", kPeripheral, u"", 0, kHim}},
       {Described(1, ""), Written(2, "Door"), Described(2, "panel door")}},
      {"two devices of different kinds each take their texts to their new ports",
       {{1, kPeripheral, u"Door", -1, u"", kHim, 0, u"panel door", u"panel door"},
        {2, -1, u"", kPeripheral, u"", 0, kHim},
        {4, -1, u"", kPeripheral, u"", 0, kAdapter},
        {5, kPeripheral, u"Net", -1, u"", kAdapter, 0, u"plant network", u"plant network"}},
       {Described(1, ""), Written(2, "Door"), Described(2, "panel door"), Written(4, "Net"),
        Described(4, "plant network"), Described(5, "")}},
      {"a device of another kind online at another port takes nothing",
       {{1, kPeripheral, u"Door", -1, u"", kHim, 0, u"panel door", u"panel door"},
        {2, -1, u"", kPeripheral, u"", 0, kAdapter}},
       {Described(1, "")}},
      {"a device whose configuration cannot be read is taken for no other",
       {{1, kPeripheral, u"Door", -1, u"", -1, 0, u"panel door", u"panel door"},
        {2, -1, u"", kPeripheral, u"", 0, kHim}},
       {Described(1, "")}},
      {"a slot drive online at another slot takes its default name there, the slot the cache gave it moving aside",
       {{1, 20, u"VK4_C", -1, u"", 0, 0, u"supply fan", u"supply fan"},
        {2, -1, u"", 20, u"VK4_B"},
        {3, -1, u"", 20, u"VK4_C", 0, 1}},
       {Described(1, ""), Written(2, "VK4_C"), Described(2, "supply fan"), Written(3, "VK4_B")}},
      {"two devices of one kind online elsewhere: neither is told to be the project's",
       {{1, kPeripheral, u"Door", -1, u"", kHim, 0, u"panel door", u"panel door"},
        {2, -1, u"", kPeripheral, u"", 0, kHim},
        {3, -1, u"", kPeripheral, u"", 0, kHim}},
       {Described(1, "")}},
      {"two devices of one kind in the project, one online elsewhere: it takes neither's texts",
       {{1, kPeripheral, u"Door", -1, u"", kHim, 0, u"panel door", u"panel door"},
        {2, kPeripheral, u"Desk", -1, u"", kHim, 0, u"front desk", u"front desk"},
        {3, -1, u"", kPeripheral, u"", 0, kHim}},
       {Described(1, ""), Described(2, "")}},
      {"two devices of one kind, one online at its own port: it stays there, the other takes the one left",
       {{1, kPeripheral, u"Door", kPeripheral, u"", kHim, kHim, u"panel door", u"panel door"},
        {2, kPeripheral, u"Desk", -1, u"", kHim, 0, u"front desk", u"front desk"},
        {3, -1, u"", kPeripheral, u"", 0, kHim}},
       {Written(1, "Door"), Described(2, ""), Written(3, "Desk"), Described(3, "front desk")}},
      {"a device of another family online at the project's port takes none of its texts",
       {{1, kPeripheral, u"Door", kConverter, u"", kHim, 1, u"panel door", u"panel door"}}, {Described(1, "")}},
      {"a slot drive of another family keeps the description of a slot named by the user",
       {{1, 20, u"Fan_1", 9, u"VKM2_A", 0, 0, u"exhaust fan", u"exhaust fan"}}, {Written(1, "Fan_1")}},
      {"a slot drive of another family under a default name takes no description",
       {{1, 20, u"VK4_B", 9, u"VKM2_A", 0, 0, u"exhaust fan", u"exhaust fan"}}, {Described(1, "")}},
      {"a slot drive of the same family in another configuration keeps its typed name",
       {{1, 20, u"Fan_1", 20, u"VK4_B", 0, 1}}, {Written(1, "Fan_1")}},
      {"a peripheral of another configuration online at the project's port takes none of its texts",
       {{1, kPeripheral, u"Door", kPeripheral, u"", kHim, kAdapter, u"panel door", u"panel door"}},
       {Described(1, "")}},
      {"a peripheral whose configuration cannot be read is taken for the project's",
       {{1, kPeripheral, u"Door", kPeripheral, u"", kHim, -1, u"panel door", u"panel door"}}, {Written(1, "Door")}},
      {"a peripheral of another configuration at its port, its own kind online elsewhere: the texts go there",
       {{1, kPeripheral, u"Door", kPeripheral, u"", kHim, kAdapter, u"panel door", u"panel door"},
        {2, -1, u"", kPeripheral, u"", 0, kHim}},
       {Described(1, ""), Written(2, "Door"), Described(2, "panel door")}},
      // Rows below: the user edited the texts in the dialog before the synchronisation ({..., shown name,
      // shown description}); the rebuilt cache holds the project's saved description.
      {"a device staying at its port keeps the name and description edited in the dialog",
       {{1, kPeripheral, u"Door", kPeripheral, u"", kHim, kHim, u"panel door", u"panel door", u"Gate", u"yard gate"}},
       {Written(1, "Gate"), Described(1, "yard gate")}},
      {"a slot drive keeps the name edited in the dialog",
       {{1, 20, u"Fan_1", 20, u"VK4_B", 0, 0, u"", u"", u"Fan_2"}}, {Written(1, "Fan_2")}},
      {"a slot drive of another family keeps a name typed in the dialog over a saved default",
       {{1, 20, u"VK4_B", 9, u"VKM2_A", 0, 0, u"exhaust fan", u"exhaust fan", u"Pump", u"well pump"}},
       {Written(1, "Pump"), Described(1, "well pump")}},
      {"a slot drive of another family whose typed name was set back to the default in the dialog takes its own",
       {{1, 20, u"Fan_1", 9, u"VKM2_A", 0, 0, u"exhaust fan", u"exhaust fan", u"VK4_B", u"exhaust fan"}},
       {Described(1, "")}},
      {"a device online at another port takes the texts edited in the dialog there",
       {{1, kPeripheral, u"Door", -1, u"", kHim, 0, u"panel door", u"panel door", u"Gate", u"yard gate"},
        {2, -1, u"", kPeripheral, u"", 0, kHim}},
       {Described(1, ""), Written(2, "Gate"), Described(2, "yard gate")}},
      // Rows below: the user moved a device in the dialog before the synchronisation ({..., saved family, saved
      // configuration}: the device the saved project holds at the port).
      {"a device moved in the dialog takes the texts it was shown with to the port it is online at",
       {{1, -1, u"Door", kPeripheral, u"", 0, kHim, u"panel door", u"panel door", u"", u"", kPeripheral, kHim},
        {2, kPeripheral, u"", -1, u"", kHim, 0, u"", u"", u"Door", u"panel door", -1}},
       {Written(1, "Door")}},
      {"devices exchanged in the dialog, online as saved: each takes its texts back to its port",
       {{1, kPeripheral, u"Door", kPeripheral, u"", kAdapter, kHim, u"panel door", u"panel door", u"Net",
         u"plant network", kPeripheral, kHim},
        {2, kPeripheral, u"Net", kPeripheral, u"", kHim, kAdapter, u"plant network", u"plant network", u"Door",
         u"panel door", kPeripheral, kAdapter}},
       {Written(1, "Door"), Written(2, "Net")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextsWritten(c.ports), c.written);
  }
}

// Generated drives: ports 1 to 6 holding on either side nothing or a device of one of three kinds (two of them of
// one family), the project's devices named (slot drives from the default names too) and described, half of them
// edited in the dialog before the synchronisation, the rebuilt cache naming its slot drives with default names and
// holding the project's saved descriptions by port. Whatever the layout, no two ports end with one name; a text
// replaced in the dialog ends nowhere; a name the user typed or a description ends at one port at most, at a
// device online, and away from its own port only at one of its device's family and configuration; at its own port
// it stays only with a device of its kind or a slot name the user typed.
TEST(SyncPortNamesTest, GeneratedLayoutsShareNoNameAndGiveNoTextToAnotherKindOfDevice) {
  struct Kind {
    int family, config;
  };
  const Kind kinds[] = {{kPeripheral, kHim}, {kPeripheral, kAdapter}, {20, 0}};
  constexpr int kLastPort = 6;
  std::mt19937 random(20261217);
  auto draw = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::deque<std::u16string> texts;  // what the rows point at
    auto text = [&texts](const std::u16string& value) { return texts.emplace_back(value).c_str(); };
    // A default name of family 20 not yet given on one side.
    auto defaultName = [&draw](std::set<std::u16string>& given) {
      std::u16string name;
      do name = u"VK4_" + std::u16string(1, static_cast<char16_t>(u'A' + draw(5)));
      while (given.count(name) != 0 && given.size() < 5);
      return given.insert(name).second ? name : std::u16string();
    };
    std::set<std::u16string> projectDefaults, cacheDefaults;
    int projectKind[kLastPort + 1], onlineKind[kLastPort + 1];
    std::vector<PortSides> ports;
    for (int port = 1; port <= kLastPort; ++port) {
      projectKind[port] = draw(5) - 2;  // -2 or -1: no device
      onlineKind[port] = draw(5) - 2;
      PortSides side{port, -1, u"", -1, u""};
      const std::u16string digit(1, static_cast<char16_t>(u'0' + port));
      if (projectKind[port] >= 0) {
        const Kind kind = kinds[projectKind[port]];
        side.projectFamily = kind.family;
        side.projectConfig = kind.config;
        side.shownName = text(kind.family == 20 && draw(2) == 0 ? defaultName(projectDefaults) : u"N" + digit);
        side.shownDescription = text(draw(4) == 0 ? u"" : u"D" + digit);
        const bool edited = draw(2) == 0;  // the saved texts, which the rebuilt cache starts from, are older
        side.projectName = edited ? text(u"W" + digit) : side.shownName;
        side.projectDescription = side.cacheDescription = edited ? text(u"W" + digit) : side.shownDescription;
      }
      if (onlineKind[port] >= 0) {
        const Kind kind = kinds[onlineKind[port]];
        side.onlineFamily = kind.family;
        side.onlineConfig = kind.config;
        side.cacheName = text(kind.family == 20 ? defaultName(cacheDefaults) : u"");
      }
      ports.push_back(side);
    }
    std::map<int, std::string> names, descriptions;  // port -> text after the writes
    for (const PortSides& side : ports) {
      names[side.port] = kpl::Utf8FromUtf16(side.cacheName);
      descriptions[side.port] = kpl::Utf8FromUtf16(side.cacheDescription);
    }
    for (const std::string& call : TextsWritten(ports)) {
      std::istringstream fields(call.substr(call.find('(') + 1));
      int tree = 0, port = 0, kind = 0;
      char comma = 0;
      fields >> tree >> comma >> port >> comma >> kind >> comma;
      const size_t open = call.find('"');
      (kind == 101 ? names : descriptions)[port] = call.substr(open + 1, call.rfind('"') - open - 1);
    }
    std::set<std::string> seen;
    for (const auto& [port, name] : names) EXPECT_TRUE(name.empty() || seen.insert(name).second) << name;
    for (const auto* written : {&names, &descriptions})
      for (const auto& [port, text] : *written) EXPECT_NE(text.rfind('W', 0), 0u) << text << " at " << port;
    auto sameKind = [&](int from, int to) { return onlineKind[to] >= 0 && projectKind[from] == onlineKind[to]; };
    for (int port = 1; port <= kLastPort; ++port) {
      if (onlineKind[port] < 0) {
        EXPECT_EQ(descriptions[port], "") << port;
      }
      for (const auto& [written, prefix] : {std::pair{&names, 'N'}, std::pair{&descriptions, 'D'}}) {
        const std::string& own = (*written)[port];
        if (own.size() != 2 || own[0] != prefix) continue;
        const int from = own[1] - '0';
        if (from != port) {
          EXPECT_TRUE(sameKind(from, port)) << own << " at " << port;
        } else {
          const bool typedSlot = onlineKind[port] == 2 && names[port].size() == 2 && names[port][0] == 'N';
          EXPECT_TRUE(sameKind(port, port) || typedSlot) << own << " at " << port;
        }
      }
    }
    std::set<std::string> placed;
    for (const auto& [port, description] : descriptions)
      EXPECT_TRUE(description.empty() || placed.insert(description).second) << description;
  }
}

// The devices that stay, at their port or another, are recorded as the project's, as the dialog showed them (a
// device moved there in the dialog is the project's of the port it left), so that their child modules follow
// them; a device that stays where the project holds it records nothing, and another kind of device, or one that
// cannot be told from another of its kind, is none of the project's.
TEST(SyncPortNamesTest, TheDevicesThatStayAreRecordedAsTheProjectsOwn) {
  struct RecordCase {
    const char* what;
    std::vector<PortSides> ports;
    std::vector<std::string> recorded;
  };
  const RecordCase cases[] = {
      {"every device at its port", {{1, kPeripheral, u"", kPeripheral, u"", kHim, kHim}, {5, 0, u"", 0, u"", 32, 32}}, {}},
      {"the module online at port 3",
       {{1, kPeripheral, u"", -1, u"", kHim}, {3, -1, u"", kPeripheral, u"", 0, kHim}}, {"3 <- 1"}},
      {"moved to port 4 in the dialog and held there online", {{4, kPeripheral, u"", kPeripheral, u"", kHim, kHim, u"",
                                                                  u"", nullptr, nullptr, kAsShown, 0, 1}},
       {"4 <- 1"}},
      {"moved to port 4 in the dialog and online at port 1",
       {{1, -1, u"", kPeripheral, u"", 0, kHim},
        {4, kPeripheral, u"", -1, u"", kHim, 0, u"", u"", nullptr, nullptr, kAsShown, 0, 1}},
       {}},
      {"moved to port 4 in the dialog and online at port 2",
       {{2, -1, u"", kPeripheral, u"", 0, kHim},
        {4, kPeripheral, u"", -1, u"", kHim, 0, u"", u"", nullptr, nullptr, kAsShown, 0, 1}},
       {"2 <- 1"}},
      {"a converter online at its port", {{1, kPeripheral, u"", kConverter, u"", kHim, 1}}, {}},
      {"two modules online, neither at its port",
       {{1, kPeripheral, u"", -1, u"", kHim}, {2, -1, u"", kPeripheral, u"", 0, kHim},
        {3, -1, u"", kPeripheral, u"", 0, kHim}},
       {}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> recorded;
    TextsWritten(c.ports, &recorded);
    EXPECT_EQ(recorded, c.recorded);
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
  sync_port_names::ShownPortTexts shown;
  shown.names[1] = u"Fan_1";
  EXPECT_FALSE(sync_port_names::KeepProjectPortNames(model, shown, [](int) { return 20; }, [](int) { return 0; },
                                                     u"FullSync"));
  EXPECT_TRUE(NamesWritten(model).empty());
}

TEST(SyncPortNamesTest, TheShownTextsAreTheDialogCachesAndUnreadableOnesFail) {
  RecordingDriveModule model;
  model.Answer("GetPortTextAttribute", S_OK, {}, u"");
  model.Answer("GetPortTextAttribute(1, 2, 101)", S_OK, {}, u"Door");
  model.Answer("GetPortTextAttribute(3, 2, 101)", S_OK, {}, u"Gate");
  model.Answer("GetPortTextAttribute(3, 2, 102)", S_OK, {}, u"yard gate");
  model.Answer("GetModuleAttribute", S_OK, {0});
  model.Answer("GetModuleAttribute(1, 102, 2)", S_OK, {102});
  model.Answer("GetModuleAttribute(3, 102, 2)", S_OK, {202});
  const auto familyOf = [](int instance) { return instance == 202 ? 0 : 20; };
  const auto configOf = [](int instance) { return instance == 202 ? kHim : 1; };
  sync_port_names::ShownPortTexts shown;
  ASSERT_TRUE(sync_port_names::ReadShownPortTexts(model, familyOf, configOf, &shown));
  EXPECT_EQ(shown.names[2], u"Gate");
  EXPECT_EQ(shown.descriptions[2], u"yard gate");
  // The device is the dialog's, not the saved project's.
  EXPECT_TRUE(shown.devices[2]);
  EXPECT_EQ(shown.families[2], 0);
  EXPECT_EQ(shown.configs[2], kHim);
  EXPECT_FALSE(shown.devices[3]);
  // A device moved in this opening is the project's of the port it left; a device that did not move, its own.
  EXPECT_EQ(shown.origins[2], 2);
  model.Answer("GetModuleAttribute(3, 138, 2)", S_OK, {5});
  ASSERT_TRUE(sync_port_names::ReadShownPortTexts(model, familyOf, configOf, &shown));
  EXPECT_EQ(shown.origins[2], 5);
  EXPECT_EQ(shown.origins[3], 3);
  model.Answer("GetModuleAttribute(3, 138, 2)", E_FAIL);
  EXPECT_FALSE(sync_port_names::ReadShownPortTexts(model, familyOf, configOf, &shown));
  model.Answer("GetModuleAttribute(3, 138, 2)", S_OK, {5});
  model.Answer("GetPortTextAttribute(3, 14, 102)", E_FAIL);
  EXPECT_FALSE(sync_port_names::ReadShownPortTexts(model, familyOf, configOf, &shown));
  model.Answer("GetPortTextAttribute(3, 14, 102)", S_OK, {}, u"");
  model.Answer("GetModuleAttribute(3, 102, 7)", E_FAIL);
  EXPECT_FALSE(sync_port_names::ReadShownPortTexts(model, familyOf, configOf, &shown));
}

}  // namespace
