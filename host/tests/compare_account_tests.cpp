// The comparison's account of what differs, in the process: the project's drive as data (with what its drive
// database tells of parameters) against a simulated drive, one row per kind of difference and rows of several at
// once, each difference with its port, what and both values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CompareAccount.h"

namespace compare_account_tests {

using host::drivehost::AccountDifference;
using host::drivehost::AccountLine;
using host::drivehost::AccountOfDifferences;
using host::drivehost::DifferenceKind;
using host::drivehost::IdentityDifferenceText;
using host::drivehost::ProjectSide;

// A rating-coded drive of family 144 (configuration 4, revision 3.1, rating 11) with its adapter 0/9 at port 2 and
// a safety card 160/66 1.1 at port 1, as the project holds it.
ProjectSide Project() {
  ProjectSide side;
  side.ports[0] = {true, 144, 4, 3, 1};
  side.ports[1] = {true, 160, 66, 1, 1};
  side.ports[2] = {true, 0, 9, 2, 2};
  side.commPort = 2;
  side.ratingCoded = true;
  side.ratingCode = 11;
  side.ratingText = [](int code) { return code == 11 ? std::string("400V 2.1A ND") : std::string(); };
  // Every parameter defaults to 0; parameter 1 of the drive is named and shown in Hz by its database.
  side.parameters[0] = {{1, 0}, {7, 3}};
  side.defaultOf = [](int, int32_t) { return std::optional<int32_t>(0); };
  side.nameOf = [](int port, int32_t number) {
    return port == 0 && number == 1 ? std::string("Output Frequency") : std::string();
  };
  side.valueText = [](int port, int32_t number, int32_t value) {
    return port == 0 && number == 1 ? std::to_string(value / 10) + "." + std::to_string(value % 10) + " Hz"
                                    : std::string();
  };
  return side;
}

std::unique_ptr<devicesim::Device> PortDevice(int family, int config, int major, int minor) {
  auto device = std::make_unique<devicesim::Device>();
  device->kind = devicesim::DeviceKind::Peripheral;
  device->identity.family = family;
  device->identity.config = config;
  device->identity.majorRevision = static_cast<uint8_t>(major);
  device->identity.minorRevision = static_cast<uint8_t>(minor);
  return device;
}

// The same drive online.
devicesim::Device Drive() {
  devicesim::Device drive;
  drive.identity.family = 144;
  drive.identity.config = 4;
  drive.identity.majorRevision = 3;
  drive.identity.minorRevision = 1;
  drive.identity.rating = 11;
  drive.attributes[202] = 2;
  drive.parameters = {{1, 0}, {7, 3}};
  drive.datalinkLists[10] = {300, 301};
  drive.ports[1] = PortDevice(160, 66, 1, 1);
  drive.ports[2] = PortDevice(0, 9, 2, 2);
  return drive;
}

std::vector<std::string> Lines(const std::vector<AccountDifference>& account) {
  std::vector<std::string> lines;
  for (const AccountDifference& difference : account) lines.push_back(AccountLine(difference));
  return lines;
}

TEST(CompareAccount, EachKindOfDifferenceIsOneEntryWithItsPortAndBothValues) {
  struct Row {
    const char* what;
    std::function<void(ProjectSide&, devicesim::Device&)> change;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"as projected", [](ProjectSide&, devicesim::Device&) {}, {}},
      {"a port device at another minor revision",
       [](ProjectSide&, devicesim::Device& drive) { drive.ports[1]->identity.minorRevision = 2; },
       {"port 1: Revision: project 1.1, drive 1.2"}},
      {"a port device at another major revision",
       [](ProjectSide&, devicesim::Device& drive) { drive.ports[1]->identity.majorRevision = 2; },
       {"port 1: Revision: project 1.1, drive 2.1"}},
      {"the drive at another minor revision",
       [](ProjectSide&, devicesim::Device& drive) { drive.identity.minorRevision = 3; },
       {"port 0: Revision: project 3.1, drive 3.3"}},
      {"a peripheral the project lacks",
       [](ProjectSide&, devicesim::Device& drive) { drive.ports[3] = PortDevice(0, 19, 1, 1); },
       {"port 3: Device: project no device, drive family 0 configuration 19 revision 1.1"}},
      {"a port device the drive lacks", [](ProjectSide&, devicesim::Device& drive) { drive.ports.erase(1); },
       {"port 1: Device: project family 160 configuration 66 revision 1.1, drive no device"}},
      {"another device at a port",
       [](ProjectSide&, devicesim::Device& drive) { drive.ports[1] = PortDevice(0, 19, 1, 1); },
       {"port 1: Device: project family 160 configuration 66 revision 1.1, drive family 0 configuration 19 "
        "revision 1.1"}},
      {"the adapter at another port",
       [](ProjectSide&, devicesim::Device& drive) {
         drive.ports[4] = std::move(drive.ports[2]);
         drive.ports.erase(2);
         drive.attributes[202] = 4;
       },
       {"port 0: Communication module port: project 2, drive 4",
        "port 2: Device: project family 0 configuration 9 revision 2.2, drive no device",
        "port 4: Device: project no device, drive family 0 configuration 9 revision 2.2"}},
      // A drive without a communication module (the embedded controller): its own parameters are still judged.
      {"a parameter of a drive without a communication module",
       [](ProjectSide& project, devicesim::Device& drive) {
         project.ports[2] = {};
         project.commPort = 0;
         drive.ports.erase(2);
         drive.attributes.erase(202);
         drive.parameters[1] = 500;
       },
       {"port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"}},
      {"the rating code, told by its text where the database names it",
       [](ProjectSide&, devicesim::Device& drive) { drive.identity.rating = 12; },
       {"port 0: Rating code: project 11 (400V 2.1A ND), drive 12"}},
      // A drive of another type: its rating code is part of that type, which the device line tells.
      {"another configuration with another rating code",
       [](ProjectSide&, devicesim::Device& drive) {
         drive.identity.config = 8;
         drive.identity.rating = 12;
       },
       {"port 0: Device: project family 144 configuration 4 revision 3.1, drive family 144 configuration 8 "
        "revision 3.1"}},
      {"the rating code of a drive that is not rating-coded",
       [](ProjectSide& project, devicesim::Device& drive) {
         project.ratingCoded = false;
         drive.identity.rating = 12;
       },
       {}},
      {"the language", [](ProjectSide&, devicesim::Device& drive) { drive.identity.language = 4; },
       {"port 0: Language: project 0, drive 4"}},
      {"a parameter, named and shown as the database gives them",
       [](ProjectSide&, devicesim::Device& drive) { drive.parameters[1] = 500; },
       {"port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"}},
      {"a parameter one side holds none of runs with its default",
       [](ProjectSide& project, devicesim::Device& drive) {
         project.parameters[0].erase(7);
         drive.parameters[9] = 0;
         drive.ports[1]->parameters[4] = 2;
       },
       {"port 0: Parameter 7: project 0, drive 3", "port 1: Parameter 4: project 0, drive 2"}},
      // The datalink words are named by the I/O configuration, the adapter's parameters as its addresses.
      {"a datalink word and the communication module's parameter",
       [](ProjectSide&, devicesim::Device& drive) {
         drive.parameters[300] = 5;
         drive.ports[2]->parameters[4] = 192;
       },
       {}},
      {"a parameter of a device that differs",
       [](ProjectSide&, devicesim::Device& drive) {
         drive.ports[1] = PortDevice(0, 19, 1, 1);
         drive.ports[1]->parameters[4] = 2;
       },
       {"port 1: Device: project family 160 configuration 66 revision 1.1, drive family 0 configuration 19 "
        "revision 1.1"}},
      {"parameters without a known default are not judged",
       [](ProjectSide& project, devicesim::Device& drive) {
         project.defaultOf = [](int, int32_t) { return std::optional<int32_t>(); };
         drive.parameters[9] = 4;
       },
       {}},
      {"several at once: every one named",
       [](ProjectSide&, devicesim::Device& drive) {
         drive.identity.language = 4;
         drive.identity.rating = 12;
         drive.ports[1]->identity.minorRevision = 2;
         drive.ports[3] = PortDevice(0, 19, 1, 1);
         drive.parameters[1] = 500;
       },
       {"port 1: Revision: project 1.1, drive 1.2",
        "port 3: Device: project no device, drive family 0 configuration 19 revision 1.1",
        "port 0: Rating code: project 11 (400V 2.1A ND), drive 12", "port 0: Language: project 0, drive 4",
        "port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProjectSide project = Project();
    devicesim::Device drive = Drive();
    row.change(project, drive);
    EXPECT_EQ(Lines(AccountOfDifferences(project, drive)), row.lines);
  }
}

// The virtual parameter tables of the built-in adapters (the communication module's among them, whose plain
// parameters are its addresses) and the Modbus mapping a multi-drive module's communication module holds.
TEST(CompareAccount, VirtualParametersAndTheMultiDriveMappingAreJudged) {
  // The embedded adapter 160/225 at port 5 carries its datalinks in virtual parameters 1-16 (outputs) and 17-32
  // (inputs); the project holds none of them, each running with its default 0.
  const auto embedded = [] {
    ProjectSide side;
    side.ports[0] = {true, 144, 8, 3, 1};
    side.ports[5] = {true, 160, 225, 1, 1};
    side.commPort = 5;
    side.productType = 142;
    side.defaultOf = [](int, int32_t) { return std::optional<int32_t>(0); };
    side.virtualDefaultOf = [](int port, int32_t number) {
      return port == 5 && number >= 1 && number <= 32 ? std::optional<int32_t>(0) : std::optional<int32_t>();
    };
    side.virtualNameOf = [](int, int32_t number) { return "Host Parameter " + std::to_string(number); };
    side.virtualDatalinkOf = [](int, int32_t number) {
      return number <= 16 ? "Output Datalinks " + std::to_string(number)
                          : "Input Datalinks " + std::to_string(number - 16);
    };
    return side;
  };
  const auto embeddedDrive = [] {
    devicesim::Device drive;
    drive.identity.family = 144;
    drive.identity.config = 8;
    drive.identity.majorRevision = 3;
    drive.identity.minorRevision = 1;
    drive.attributes[202] = 5;
    drive.ports[5] = PortDevice(160, 225, 1, 1);
    drive.ports[5]->parameters[7] = 192;  // its address, no difference of the account
    return drive;
  };
  {
    SCOPED_TRACE("a virtual parameter of the communication module");
    devicesim::Device drive = embeddedDrive();
    drive.ports[5]->virtualParameters[1] = 65535;
    drive.ports[5]->virtualParameters[17] = 5;
    EXPECT_EQ(AccountOfDifferences(embedded(), drive),
              (std::vector<AccountDifference>{
                  {DifferenceKind::VirtualParameter, 5, "Host Parameter 1", "0", "65535", "Output Datalinks 1"},
                  {DifferenceKind::VirtualParameter, 5, "Host Parameter 17", "0", "5", "Input Datalinks 1"}}));
  }
  {
    SCOPED_TRACE("taken into the project, and the drive back at its default");
    ProjectSide project = embedded();
    project.virtualParameters[5][1] = 65535;
    EXPECT_EQ(Lines(AccountOfDifferences(project, embeddedDrive())),
              std::vector<std::string>{"port 5: Host Parameter 1: project 65535, drive 0"});
    project.virtualParameters[5][1] = 0;
    EXPECT_EQ(Lines(AccountOfDifferences(project, embeddedDrive())), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("a virtual parameter the database does not know, or of a device that differs, is not judged");
    devicesim::Device drive = embeddedDrive();
    drive.ports[5]->virtualParameters[40] = 3;
    EXPECT_EQ(Lines(AccountOfDifferences(embedded(), drive)), std::vector<std::string>{});
    drive.ports[5] = PortDevice(160, 228, 1, 1);
    drive.ports[5]->virtualParameters[1] = 3;
    EXPECT_EQ(Lines(AccountOfDifferences(embedded(), drive)),
              std::vector<std::string>{"port 5: Device: project family 160 configuration 225 revision 1.1, drive "
                                       "family 160 configuration 228 revision 1.1"});
  }
  // A multi-drive module (product type 136; 127 the same from parameter 24) reached through its node adapter
  // 0/140 at port 5, which holds the Modbus address of drive position N in parameter 14 + N.
  for (const auto& [productType, first] : {std::pair<int, int32_t>{136, 14}, {127, 24}}) {
    SCOPED_TRACE("the mapping of product type " + std::to_string(productType));
    ProjectSide project;
    project.ports[0] = {true, 20, 0, 3, 1};
    project.ports[5] = {true, 0, 140, 2, 2};
    project.commPort = 5;
    project.productType = productType;
    project.parameters[5] = {{2, 5}, {first + 1, 2}};
    project.defaultOf = [](int, int32_t) { return std::optional<int32_t>(0); };
    project.nameOf = [](int port, int32_t number) {
      return port == 5 ? "Modbus Drive " + std::to_string(number) : std::string();
    };
    devicesim::Device drive;
    drive.identity.family = 20;
    drive.identity.majorRevision = 3;
    drive.identity.minorRevision = 1;
    drive.attributes[202] = 5;
    drive.ports[5] = PortDevice(0, 140, 2, 2);
    drive.ports[5]->parameters = {{2, 5}, {first, 247}, {first + 1, 2}, {first + 5, 9}};
    EXPECT_EQ(AccountOfDifferences(project, drive),
              (std::vector<AccountDifference>{{DifferenceKind::Mapping, 5, "Modbus Drive " + std::to_string(first),
                                               "0", "247", {}}}));
    // A module of another type holds no mapping: its communication module's parameters are its addresses.
    project.productType = 123;
    EXPECT_EQ(Lines(AccountOfDifferences(project, drive)), std::vector<std::string>{});
  }
}

// The communication module's own parameters the project carries (its configured address and address assignment)
// are judged as any device's: a transfer of another port leaves them, and the run must not call that in sync. One
// the project carries none of (the address in use the adapter reports, a node adapter's node set on the adapter)
// is not judged, nor are its datalink words (named by their datalinks) and a multi-drive module's mapping twice.
TEST(CompareAccount, TheCommunicationModulesCarriedParametersAreJudged) {
  struct Row {
    const char* what;
    std::map<int32_t, int32_t> carried, held;
    int productType;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"a configured address byte", {{3, 1}, {10, 22}}, {{3, 1}, {10, 99}}, 123,
       {"port 4: Adapter Parameter 10: project 22, drive 99"}},
      {"the address assignment", {{3, 1}}, {{3, 0}}, 123, {"port 4: Adapter Parameter 3: project 1, drive 0"}},
      {"an enable parameter the adapter holds as its enables", {{41, 1}}, {}, 123, {}},
      {"alike", {{3, 1}, {10, 22}}, {{3, 1}, {10, 22}}, 123, {}},
      {"an address in use the project carries none of", {{10, 22}}, {{10, 22}, {14, 98}}, 123, {}},
      {"a datalink word of the adapter", {{30, 1}}, {{30, 5}}, 123, {}},
      {"a multi-drive module's mapping, named once as such", {{14, 3}}, {{14, 247}}, 136,
       {"port 4: Adapter Parameter 14: project 3, drive 247"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProjectSide project;
    project.ports[0] = {true, 20, 0, 3, 1};
    project.ports[4] = {true, 0, 32, 2, 2};
    project.commPort = 4;
    project.productType = row.productType;
    project.parameters[4] = row.carried;
    project.defaultOf = [](int, int32_t) { return std::optional<int32_t>(0); };
    project.nameOf = [](int port, int32_t number) {
      return port == 4 ? "Adapter Parameter " + std::to_string(number) : std::string();
    };
    devicesim::Device drive;
    drive.identity.family = 20;
    drive.identity.majorRevision = 3;
    drive.identity.minorRevision = 1;
    drive.attributes[202] = 4;
    drive.ports[4] = PortDevice(0, 32, 2, 2);
    drive.ports[4]->parameters = row.held;
    drive.ports[4]->datalinkLists[51] = {30};
    EXPECT_EQ(Lines(AccountOfDifferences(project, drive)), row.lines);
  }
}

// The adapter's datalink enables (their datalinks' bits, as both comparisons compare them): those it is configured
// with against the project's, and, on a drive whose datalinks are the user's, those it runs with where they are
// neither (it takes its configured ones at its reset); none judged where the project carries none for it (its side
// then has no enables, as a built-in adapter's).
TEST(CompareAccount, TheAdaptersDatalinkEnablesAreJudgedConfiguredAndActive) {
  struct Row {
    const char* what;
    std::optional<uint32_t> project;
    uint8_t configured, active;
    std::vector<std::string> lines;
  };
  const std::string active = "port 2: DL Enables Active: project 0x01, drive 0x03 (configured ";
  const Row rows[] = {
      {"alike", 0x01, 0x01, 0x01, {}},
      {"configured and running other enables", 0x01, 0x03, 0x03,
       {"port 2: DL Enables Config: project 0x01, drive 0x03"}},
      {"configured as the project, running the old ones", 0x01, 0x01, 0x03,
       {active + "0x01, which the adapter takes at its reset)"}},
      {"configured otherwise, running the project's", 0x01, 0x03, 0x01,
       {"port 2: DL Enables Config: project 0x01, drive 0x03"}},
      {"configured otherwise, running a third mask", 0x01, 0x07, 0x03,
       {"port 2: DL Enables Config: project 0x01, drive 0x07",
        active + "0x07, which the adapter takes at its reset)"}},
      {"no enables on the project's side", std::nullopt, 0x01, 0x03, {}},
      // Command and reference alone: the adapter's own setting, which both comparisons leave.
      {"command and reference alone", 0x03, 0x02, 0x02, {}},
      {"command and reference alone, running otherwise", 0x03, 0x03, 0x02, {}},
  };
  // A drive of classic datalinks: those its adapter runs with are not judged, those it is configured with are.
  {
    ProjectSide project = Project();
    project.commEnables = 0x01;
    project.classicDatalinks = true;
    devicesim::Device drive = Drive();
    drive.ports[2]->enables = {0x03, 0x07};
    EXPECT_EQ(Lines(AccountOfDifferences(project, drive)),
              std::vector<std::string>{"port 2: DL Enables Config: project 0x01, drive 0x03"});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProjectSide project = Project();
    project.commEnables = row.project;
    devicesim::Device drive = Drive();
    drive.ports[2]->enables = {row.configured, row.active};
    const std::vector<AccountDifference> account = AccountOfDifferences(project, drive);
    EXPECT_EQ(Lines(account), row.lines);
    for (const AccountDifference& difference : account)
      EXPECT_TRUE(difference.kind == DifferenceKind::Enables || difference.kind == DifferenceKind::ActiveEnables);
  }
}

// Generated cases: a drive of one of three families (a rating-coded drive with an Ethernet adapter and a safety
// card, a drive with a built-in EtherNet adapter, a multi-drive module behind its node adapter) with one to four
// differences planted by a seed, each of a kind the family has; the account names exactly the planted ones, each
// with both values, whatever else the two sides hold alike.
TEST(CompareAccount, GeneratedDifferencesAreEachNamedOnceWithBothValues) {
  enum class Plant { CardRevision, Peripheral, Language, Rating, Parameter, VirtualParameter, Mapping };
  struct Family {
    const char* what;
    int productType, family, config, adapterFamily, adapterConfig, commPort;
    std::vector<Plant> plants;
  };
  const Family families[] = {
      {"rating-coded", 128, 144, 4, 0, 9, 2,
       {Plant::CardRevision, Plant::Peripheral, Plant::Language, Plant::Rating, Plant::Parameter}},
      {"built-in adapter", 142, 144, 8, 160, 225, 5,
       {Plant::Peripheral, Plant::Language, Plant::Parameter, Plant::VirtualParameter}},
      {"multi-drive", 136, 20, 0, 0, 140, 5, {Plant::Language, Plant::Parameter, Plant::Mapping}},
  };
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const Family& family = families[random() % std::size(families)];
    ProjectSide project;
    project.ports[0] = {true, family.family, family.config, 3, 1};
    project.ports[static_cast<size_t>(family.commPort)] = {true, family.adapterFamily, family.adapterConfig, 2, 2};
    project.commPort = family.commPort;
    project.productType = family.productType;
    project.ratingCoded = family.productType == 128;
    project.ratingCode = project.ratingCoded ? 11 : 0;
    project.defaultOf = [](int, int32_t) { return std::optional<int32_t>(0); };
    project.virtualDefaultOf = [&family](int port, int32_t) {
      return port == family.commPort && family.adapterFamily == 160 ? std::optional<int32_t>(0)
                                                                    : std::optional<int32_t>();
    };
    devicesim::Device drive;
    drive.identity.family = family.family;
    drive.identity.config = family.config;
    drive.identity.majorRevision = 3;
    drive.identity.minorRevision = 1;
    drive.identity.rating = project.ratingCode;
    drive.attributes[202] = family.commPort;
    drive.ports[family.commPort] = PortDevice(family.adapterFamily, family.adapterConfig, 2, 2);
    if (family.productType == 128) {
      project.ports[1] = {true, 160, 66, 1, 1};
      drive.ports[1] = PortDevice(160, 66, 1, 1);
    }
    // What both sides hold alike: a parameter of the drive, the adapter's address.
    const int32_t alike = 2 + static_cast<int32_t>(random() % 50);
    project.parameters[0][alike] = drive.parameters[alike] = 7;
    drive.ports[family.commPort]->parameters[3] = 192;
    std::vector<Plant> open = family.plants;
    const size_t count = 1 + random() % std::min<size_t>(4, open.size());
    std::set<std::string> expected;
    std::string planted;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = random() % open.size();
      const Plant plant = open[at];
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
      planted += std::to_string(static_cast<int>(plant)) + " ";
      const int32_t value = 1 + static_cast<int32_t>(random() % 1000);
      switch (plant) {
        case Plant::CardRevision:
          drive.ports[1]->identity.minorRevision = 2;
          expected.insert("port 1: Revision: project 1.1, drive 1.2");
          break;
        case Plant::Peripheral:
          drive.ports[3] = PortDevice(0, 19, 1, 1);
          expected.insert("port 3: Device: project no device, drive family 0 configuration 19 revision 1.1");
          break;
        case Plant::Language:
          drive.identity.language = 4;
          expected.insert("port 0: Language: project 0, drive 4");
          break;
        case Plant::Rating:
          drive.identity.rating = 12;
          expected.insert("port 0: Rating code: project 11, drive 12");
          break;
        case Plant::Parameter:
          drive.parameters[1] = value;
          expected.insert("port 0: Parameter 1: project 0, drive " + std::to_string(value));
          break;
        case Plant::VirtualParameter:
          drive.ports[family.commPort]->virtualParameters[1 + value % 32] = value;
          expected.insert("port 5: Virtual parameter " + std::to_string(1 + value % 32) + ": project 0, drive " +
                          std::to_string(value));
          break;
        case Plant::Mapping:
          project.parameters[5][14 + value % 5] = value;
          expected.insert("port 5: Parameter " + std::to_string(14 + value % 5) + ": project " +
                          std::to_string(value) + ", drive 0");
          break;
      }
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + family.what + ", plants " + planted);
    const std::vector<std::string> lines = Lines(AccountOfDifferences(project, drive));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    EXPECT_EQ(lines.size(), expected.size()) << "a difference named twice";
  }
}

TEST(CompareAccount, TheDifferencesAreKeptAsDataUntilWritten) {
  devicesim::Device drive = Drive();
  drive.identity.rating = 12;
  drive.identity.language = 4;
  const std::vector<AccountDifference> account = AccountOfDifferences(Project(), drive);
  ASSERT_EQ(account.size(), 2u);
  EXPECT_EQ(account[0], (AccountDifference{DifferenceKind::RatingCode, 0, "Rating code", "11 (400V 2.1A ND)", "12", {}}));
  EXPECT_EQ(account[1], (AccountDifference{DifferenceKind::Language, 0, "Language", "0", "4", {}}));
}

// The identity a run stopped at names each code that differs, the rating code and the rating options the
// network gives a drive of the same type among them.
TEST(CompareAccount, TheIdentityTellsEachCodeThatDiffers) {
  devicesim::Device drive = Drive();
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity), "");
  drive.identity.rating = 12;
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity), "rating code 11 in the project, 12 in the drive");
  drive.identity.minorRevision = 2;
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity),
            "minor revision 1 in the project, 2 in the drive; rating code 11 in the project, 12 in the drive");
  drive.identity.ratingOptions = 1;
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity),
            "minor revision 1 in the project, 2 in the drive; rating code 11 in the project, 12 in the drive; rating "
            "options 0 in the project, 1 in the drive");
  drive.identity.rating = 11;
  drive.identity.minorRevision = 1;
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity), "rating options 0 in the project, 1 in the drive");
  drive.identity.ratingOptions = 0;
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity), "");
  drive.identity.ratingOptions = 1;
  drive.identity.config = 8;
  EXPECT_EQ(IdentityDifferenceText(Project(), drive.identity),
            "configuration 4 in the project, 8 in the drive");
}

}  // namespace compare_account_tests
