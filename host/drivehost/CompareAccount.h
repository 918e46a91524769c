// The account of what differs between the project's drive and the drive online, computed from the two sides
// themselves rather than from what either comparison engine showed: the project's drive as its model's working
// tree holds it, port by port, and the drive as the simulated network holds it. Each difference is kept as data
// (its port, what differs, both values) until the report writes it as "port P: WHAT: project X, drive Y".
//
// Judged so far: the devices at ports 0 (the drive itself) to 14, by family, configuration and revision (major and
// minor); the communication module's port; the drive's rating code (of a rating-coded drive of the same type on
// both sides); the drive's language; the parameters of the same device on both sides at any port, but for the
// drive's datalink words, and at the communication module's port only those the project carries (its configured
// address and address assignment); the virtual parameters of the same device on both sides at any port (the
// built-in adapters' table, their datalinks among them); the Modbus mapping a multi-drive module's communication
// module holds, one parameter per drive position; the datalink enables the communication module is configured with,
// where the project carries them, and those it runs with where they are other than configured (an adapter takes
// new enables at its reset, so a drive whose configured enables are the project's may still run others; judged for
// a drive whose datalinks are the user's, as both comparisons judge them, not for one of classic datalinks). Not
// judged yet: the datalinks, the static assembly and its links, the communication module's parameters the project
// carries none of (the engines' own lines name those).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Module.h"
#include "devicesim/Device.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

// The kinds of difference the account judges.
enum class DifferenceKind {
  Device,        // another device, or a device on one side only
  Revision,      // the same device at another revision
  CommPort,      // the communication module at another port
  RatingCode,    // the drive's rating code
  Language,      // the drive's language
  Parameter,     // a parameter's value
  CommModuleParameter,  // a parameter of the communication module (its configured address or its assignment)
  VirtualParameter,  // a value of the device's virtual parameter table
  Mapping,       // the drive position's Modbus address in a multi-drive module's communication module
  Enables,       // the datalink enables the communication module is configured with
  ActiveEnables,  // the datalink enables it runs with, other than those it is configured with (until its reset)
};

struct AccountDifference {
  DifferenceKind kind = DifferenceKind::Device;
  int port = 0;
  std::string what;     // "Revision", "Language", ...
  std::string project;  // the project's value, as the line shows it
  std::string drive;    // the drive's value
  // What else names the same difference where a comparison shows it by its place rather than by its parameter:
  // the datalink a virtual parameter carries, "Input Datalinks 1"; empty when nothing does.
  std::string alsoNamed;
  bool operator==(const AccountDifference&) const = default;
};

// The line the report writes for a difference: "port 1: Revision: project 1.1, drive 1.2".
std::string AccountLine(const AccountDifference& difference);

// The project's side, as data.
struct ProjectPortDevice {
  bool present = false;
  int family = 0, config = 0, major = 0, minor = 0;
};
struct ProjectSide {
  std::array<ProjectPortDevice, 15> ports;
  int commPort = 0;  // the communication module's port; below 1 when there is none
  int language = 0;  // of the drive (port 0)
  bool ratingCoded = false;
  int ratingCode = 0;
  int ratingOptions = 0;
  // The rating code the module's configuration tag keeps, for the types that keep one there (the drives with a
  // built-in network adapter); none otherwise.
  std::optional<uint32_t> tagRating;
  // The text of a rating code as the drive's database gives it ("400V ND 2.1A"); empty when it is not known.
  std::function<std::string(int code)> ratingText;
  // The parameter values the project carries for the device at each port.
  std::array<std::map<int32_t, int32_t>, 15> parameters;
  // What the drive's database tells of a parameter of the project's device at a port: the value it runs with where
  // a side holds none (none when not known, and then it is not judged), its name, and a value's text. Without
  // them a parameter is not judged, named "Parameter N", shown as its number.
  std::function<std::optional<int32_t>(int port, int32_t number)> defaultOf;
  std::function<std::string(int port, int32_t number)> nameOf;
  std::function<std::string(int port, int32_t number, int32_t value)> valueText;
  // The same for the virtual parameter table of the device at each port, and the datalink (by the name the I/O
  // configuration gives it, "Output Datalinks 2") a virtual parameter carries; empty when it carries none.
  std::array<std::map<int32_t, int32_t>, 15> virtualParameters;
  std::function<std::optional<int32_t>(int port, int32_t number)> virtualDefaultOf;
  std::function<std::string(int port, int32_t number)> virtualNameOf;
  std::function<std::string(int port, int32_t number)> virtualDatalinkOf;
  // The host module's product type: a multi-drive module's (127, 136) communication module holds the Modbus
  // mapping of its drive positions.
  int productType = 0;
  // The datalink enables the project carries for its communication module; none where it carries no values there.
  std::optional<uint32_t> commEnables;
  // A drive of classic datalinks, which the drive fixes: no comparison looks at the enables its adapter runs with.
  bool classicDatalinks = false;
};

// The project's drive as the model's working tree holds it, with the values `module` and its port modules carry;
// a null model gives an empty side.
ProjectSide ReadProjectSide(IDriveModule* model, const host::Module& module);

// Every difference between the two sides, by port, in the order: communication module port, each port's device,
// the drive's rating code, its language, then each port's parameters and virtual parameters, then the Modbus
// mapping and the communication module's datalink enables, configured and active.
std::vector<AccountDifference> AccountOfDifferences(const ProjectSide& project, const devicesim::Device& drive);

// The rating code the configuration tag of a module of `productType` keeps (bytes 12 to 15 of its value, lowest
// first, for the drives with a built-in network adapter); none for any other type or a value too short.
std::optional<uint32_t> TagRating(int productType, const std::vector<uint8_t>& tagValue);

// How the drive online differs from the project's drive in its identity (family, configuration, major and minor
// revision, and the rating code of a rating-coded drive of the same type): "family 20 in the project, 21 in the
// drive; ..."; empty when they agree.
std::string IdentityDifferenceText(const ProjectSide& project, const devicesim::Identity& drive);

}  // namespace host::drivehost
