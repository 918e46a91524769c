#include "CompareAccount.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "CompareTransfers.h"
#include "ParameterDefaults.h"
#include "StoredConfiguration.h"
#include "drivedb/DriveDbCore.h"
#include "drivedb/DriveDbIds.h"
#include "drivedb/DriveDbPorts.h"
#include "kpl/base/utf.h"
#include "services/DriveModuleCodes.h"

namespace host::drivehost {

std::string AccountLine(const AccountDifference& difference) {
  return "port " + std::to_string(difference.port) + ": " + difference.what + ": project " + difference.project +
         ", drive " + difference.drive;
}

namespace {

std::string TextOf(const CComBSTR& text) {
  return text.m_str == nullptr ? std::string() : kpl::Utf8FromUtf16(std::u16string(text.m_str, text.Length()));
}

// The parameter values the module and its port modules carry, by the port each stands for.
void ReadCarriedParameters(const host::Module& module, ProjectSide& side) {
  for (const auto& [port, layer] : ProjectLayersByPort(module)) {
    const CarriedValues values = ReadStoredConfiguration(*layer, port);
    side.parameters[static_cast<size_t>(port)] = values.parameters;
    side.virtualParameters[static_cast<size_t>(port)] = values.virtualParameters;
    if (values.carried && side.commPort > 0 && port == side.commPort) side.commEnables = values.enables;
  }
}

// The numbers of a datalink list of the device of instance `instance`, in the list's order; none when it has no
// such list.
std::vector<int32_t> DatalinkListNumbers(IQXDrivePeerCommunication01* lists, int instance, int list) {
  std::vector<int32_t> numbers;
  LONG entries = 0, width = 0;
  CComBSTR text;
  if (lists == nullptr || FAILED(lists->GetDataLinksParameterList(instance, list, &entries, &width, &text)))
    return numbers;
  const std::string items = TextOf(text);
  for (size_t at = 0; at < items.size();) {
    const size_t comma = items.find(',', at);
    const std::string item = items.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    numbers.push_back(static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return numbers;
}

// Names, texts and defaults from the drive database, for the project's device at each port.
void ReadParameterDescriptions(IDriveModule* model, ProjectSide& side) {
  using namespace drive_module;
  CComPtr<IQXDriveParameter> parameters;
  if (FAILED(parameters.CoCreateInstance(CLSID_QXDriveParameter))) return;
  const CComPtr<IDriveModule> held(model);
  const auto instanceAt = [held](int port) {
    int instance = 0;
    return SUCCEEDED(held->GetModuleAttribute(kModuleWorking, kAttrPortSchemaInstance, port, &instance)) ? instance
                                                                                                        : 0;
  };
  const auto defaults = std::make_shared<ParameterDefaults>(model);
  side.defaultOf = [defaults](int port, int32_t number) { return defaults->Of(port, false, number); };
  side.nameOf = [parameters, instanceAt](int port, int32_t number) {
    CComBSTR name;
    const int instance = instanceAt(port);
    if (instance <= 0 || FAILED(parameters->GetParameterName(instance, number, &name))) return std::string();
    return TextOf(name);
  };
  side.valueText = [parameters, instanceAt](int port, int32_t number, int32_t value) {
    CComBSTR text;
    const int instance = instanceAt(port);
    if (instance <= 0 ||
        FAILED(parameters->ConvertIndirectOrReferenceInternalToText(instance, number, value, &text)))
      return std::string();
    return TextOf(text);
  };
  side.virtualDefaultOf = [defaults](int port, int32_t number) { return defaults->Of(port, true, number); };
  CComPtr<IQXDriveVirtualParameter> virtualParameters;
  if (SUCCEEDED(virtualParameters.CoCreateInstance(CLSID_QXDriveVirtualParameter)))
    side.virtualNameOf = [virtualParameters, instanceAt](int port, int32_t number) {
      CComBSTR name;
      const int instance = instanceAt(port);
      if (instance <= 0 || FAILED(virtualParameters->GetVirtualParameterName(instance, number, &name)))
        return std::string();
      return TextOf(name);
    };
  // A built-in adapter's datalinks are its virtual parameters of lists 51 (inputs) and 50 (outputs), which the I/O
  // configuration names by their group and place.
  CComPtr<IQXDrivePeerCommunication01> lists;
  if (SUCCEEDED(lists.CoCreateInstance(CLSID_QXDrivePeerCommunication01)))
    side.virtualDatalinkOf = [lists, instanceAt](int port, int32_t number) {
      const int instance = instanceAt(port);
      for (const auto& [list, group] : {std::pair<int, const char*>{51, "Input Datalinks "}, {50, "Output Datalinks "}}) {
        const std::vector<int32_t> numbers = DatalinkListNumbers(lists, instance, list);
        for (size_t index = 0; instance > 0 && index < numbers.size(); ++index)
          if (numbers[index] == number) return group + std::to_string(index + 1);
      }
      return std::string();
    };
}

// Whether the project's communication module at `port` has datalink enables of its own: an adapter the drive
// database gives no enables parameter (a built-in one) runs command and status always, whatever mask a side holds.
bool AdapterHasEnables(IDriveModule* model, int port) {
  int instance = 0;
  LONG parameter = 0;
  CComPtr<IQXDrivePeerCommunication01> peer;
  return SUCCEEDED(model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port,
                                             &instance)) &&
         instance > 0 && SUCCEEDED(peer.CoCreateInstance(CLSID_QXDrivePeerCommunication01)) &&
         SUCCEEDED(peer->GetEnableParameterNumber(instance, 0, &parameter));
}

}  // namespace

ProjectSide ReadProjectSide(IDriveModule* model, const host::Module& module) {
  using namespace drive_module;
  ProjectSide side;
  if (model == nullptr) return side;
  for (int port = 0; port < static_cast<int>(side.ports.size()); ++port) {
    ProjectPortDevice& device = side.ports[static_cast<size_t>(port)];
    int instance = 0;
    device.present =
        SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrPortSchemaInstance, port, &instance)) &&
        instance > 0 && SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrFamilyCode, port, &device.family)) &&
        SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrConfigCode, port, &device.config)) &&
        SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrMajorRevision, port, &device.major)) &&
        SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrMinorRevision, port, &device.minor));
  }
  if (FAILED(model->GetModuleAttribute(kModuleWorking, kAttrConnectedCommPort, 0, &side.commPort))) side.commPort = 0;
  if (FAILED(model->GetModuleAttribute(kModuleWorking, kAttrLanguageCode, 0, &side.language))) side.language = 0;
  if (FAILED(model->GetModuleAttribute(kModuleWorking, kAttrHostProductType, 0, &side.productType)))
    side.productType = 0;
  LONG ratingCoded = 0;
  int options = 0, instance = 0;
  side.ratingCoded =
      SUCCEEDED(model->GetModuleAttributeFlag(kModuleWorking, kFlagPortRatingCoded, 0, 0, &ratingCoded)) &&
      ratingCoded != 0 && SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrRatingCode, 0, &side.ratingCode));
  if (side.ratingCoded &&
      SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrDriveSchemaInstance, 0, &instance)) && instance > 0) {
    model->GetModuleAttribute(kModuleWorking, kAttrRatingOptions, 0, &options);
    side.ratingOptions = options;
    // The texts come from the project's drive's database, whose rating table the drive of the same type shares.
    CComPtr<IQXRatingTable> table;
    if (SUCCEEDED(table.CoCreateInstance(CLSID_QXRatingTable)))
      side.ratingText = [table, instance, options, language = side.language](int code) {
        CComBSTR text, catalog, description;
        if (FAILED(table->GetRatingTexts(instance, language, code, options, &text, &catalog, &description)))
          return std::string();
        return TextOf(text);
      };
  }
  side.tagRating = TagRating(side.productType, module.working.configTag);
  ReadCarriedParameters(module, side);
  if (side.commEnables && !AdapterHasEnables(model, side.commPort)) side.commEnables.reset();
  LONG classic = 0;
  side.classicDatalinks =
      SUCCEEDED(model->GetModuleAttributeFlag(kModuleWorking, kFlagClassicDatalinks, 0, 0, &classic)) && classic != 0;
  ReadParameterDescriptions(model, side);
  return side;
}

std::optional<uint32_t> TagRating(int productType, const std::vector<uint8_t>& tagValue) {
  constexpr size_t kRatingAt = 12;
  if (productType != 140 && productType != 142 && productType != 143) return std::nullopt;
  if (tagValue.size() < kRatingAt + 4) return std::nullopt;
  uint32_t rating = 0;
  for (size_t byte = 0; byte < 4; ++byte) rating |= static_cast<uint32_t>(tagValue[kRatingAt + byte]) << (8 * byte);
  return rating;
}

namespace {

std::string RevisionText(int major, int minor) { return std::to_string(major) + "." + std::to_string(minor); }

std::string DeviceText(const ProjectPortDevice& device) {
  if (!device.present) return "no device";
  return "family " + std::to_string(device.family) + " configuration " + std::to_string(device.config) +
         " revision " + RevisionText(device.major, device.minor);
}

// The device the drive holds at a port (port 0: the drive itself), in the project's terms.
ProjectPortDevice DriveDeviceAt(const devicesim::Device& drive, int port) {
  const devicesim::Device* device = &drive;
  if (port != 0) {
    const auto found = drive.ports.find(port);
    if (found == drive.ports.end() || found->second == nullptr) return ProjectPortDevice{};
    device = found->second.get();
  }
  const devicesim::Identity& identity = device->identity;
  return {true, identity.family, identity.config, identity.majorRevision, identity.minorRevision};
}

// The drive's datalink words: its lists' parameters, which the I/O configuration names by their datalinks.
std::set<int32_t> DatalinkParameters(const devicesim::Device& device) {
  std::set<int32_t> numbers;
  for (const auto& [list, parameters] : device.datalinkLists) numbers.insert(parameters.begin(), parameters.end());
  return numbers;
}

// The values of one parameter table of the project's device at `port` against those of the same device online:
// how the table's values are known, named and shown.
struct ParameterTable {
  DifferenceKind kind;
  const std::map<int32_t, int32_t>& carried;  // the project's
  const std::map<int32_t, int32_t>& held;     // the drive's
  const std::function<std::optional<int32_t>(int port, int32_t number)>& defaultOf;
  const std::function<std::string(int port, int32_t number)>& nameOf;
  const std::function<std::string(int port, int32_t number, int32_t value)>* valueText;  // none: shown as numbers
  const std::function<std::string(int port, int32_t number)>* datalinkOf;  // none: it carries no datalinks
};

// The values that differ between the two sides of a table, of the numbers `judged` says to judge: each number
// either side holds, the side that holds none running with its default.
template <class Judged>
void AddTableDifferences(const ParameterTable& table, int port, Judged judged,
                         std::vector<AccountDifference>& account) {
  if (!table.defaultOf) return;
  std::set<int32_t> numbers;
  for (const auto& [number, value] : table.carried) numbers.insert(number);
  for (const auto& [number, value] : table.held) numbers.insert(number);
  const auto text = [&](int32_t number, int32_t value) {
    const std::string shown =
        table.valueText != nullptr && *table.valueText ? (*table.valueText)(port, number, value) : std::string();
    return shown.empty() ? std::to_string(value) : shown;
  };
  for (const int32_t number : numbers) {
    if (!judged(number)) continue;
    const auto ours = table.carried.find(number);
    const auto held = table.held.find(number);
    const std::optional<int32_t> projectValue =
        ours != table.carried.end() ? std::optional<int32_t>(ours->second) : table.defaultOf(port, number);
    const std::optional<int32_t> driveValue =
        held != table.held.end() ? std::optional<int32_t>(held->second) : table.defaultOf(port, number);
    if (!projectValue || !driveValue || *projectValue == *driveValue) continue;
    std::string name = table.nameOf ? table.nameOf(port, number) : std::string();
    if (name.empty())
      name = (table.kind == DifferenceKind::VirtualParameter ? "Virtual parameter " : "Parameter ") +
             std::to_string(number);
    std::string datalink =
        table.datalinkOf != nullptr && *table.datalinkOf ? (*table.datalinkOf)(port, number) : std::string();
    account.push_back({table.kind, port, name, text(number, *projectValue), text(number, *driveValue),
                       std::move(datalink)});
  }
}

// The first of the five parameters in which a multi-drive module's communication module holds the Modbus address
// of each drive position (0 to 4), by the module's product type; 0 for a module of another type.
int32_t FirstMappingParameter(int productType) {
  switch (productType) {
    case 127: return 24;
    case 136: return 14;
    default: return 0;
  }
}

// The parameters that differ between the project's device at `port` and the same device online, but for the
// drive's datalink words, which the I/O configuration names by their datalinks.
void AddParameterDifferences(const ProjectSide& project, int port, const devicesim::Device& device,
                             std::vector<AccountDifference>& account) {
  const std::set<int32_t> datalinks = DatalinkParameters(device);
  AddTableDifferences({DifferenceKind::Parameter, project.parameters[static_cast<size_t>(port)], device.parameters,
                       project.defaultOf, project.nameOf, &project.valueText, nullptr},
                      port, [&datalinks](int32_t number) { return datalinks.count(number) == 0; }, account);
}

// The parameters of the communication module that the project carries and the adapter holds (its configured
// addresses and address assignment, what an apply writes into the module): one the project leaves to its default is
// the adapter's own, set on the adapter (a node adapter's node), one it never carries is a value the adapter reports
// (the address in use), and the enables the project carries as parameters the adapter holds as its enables. Its datalink words and a multi-drive module's Modbus mapping are judged by their own kinds.
void AddCommModuleParameterDifferences(const ProjectSide& project, int port, const devicesim::Device& device,
                                       std::vector<AccountDifference>& account) {
  const std::set<int32_t> datalinks = DatalinkParameters(device);
  const std::map<int32_t, int32_t>& carried = project.parameters[static_cast<size_t>(port)];
  const int32_t mapping = FirstMappingParameter(project.productType);
  AddTableDifferences({DifferenceKind::CommModuleParameter, carried, device.parameters, project.defaultOf,
                       project.nameOf,
                       &project.valueText, nullptr},
                      port,
                      [&](int32_t number) {
                        return carried.count(number) != 0 && device.parameters.count(number) != 0 &&
                               datalinks.count(number) == 0 &&
                               (mapping == 0 || number < mapping || number >= mapping + 5);
                      },
                      account);
}

// The values of the virtual parameter table that differ, the built-in adapters' datalinks among them.
void AddVirtualParameterDifferences(const ProjectSide& project, int port, const devicesim::Device& device,
                                    std::vector<AccountDifference>& account) {
  AddTableDifferences({DifferenceKind::VirtualParameter, project.virtualParameters[static_cast<size_t>(port)],
                       device.virtualParameters, project.virtualDefaultOf, project.virtualNameOf, nullptr,
                       &project.virtualDatalinkOf},
                      port, [](int32_t) { return true; }, account);
}

// The Modbus mapping the communication module holds, position by position.
void AddMappingDifferences(const ProjectSide& project, const devicesim::Device& module,
                           std::vector<AccountDifference>& account) {
  const int32_t first = FirstMappingParameter(project.productType);
  if (first == 0) return;
  AddTableDifferences({DifferenceKind::Mapping, project.parameters[static_cast<size_t>(project.commPort)],
                       module.parameters, project.defaultOf, project.nameOf, &project.valueText, nullptr},
                      project.commPort, [first](int32_t number) { return number >= first && number < first + 5; },
                      account);
}

// The datalink enables of the communication module: those it is configured with against the project's, and, on a
// drive whose datalinks are the user's, those it runs with where they are neither (it takes its configured enables
// at its reset, which settles those alone).
void AddEnablesDifferences(const ProjectSide& project, const devicesim::Device& module,
                           std::vector<AccountDifference>& account) {
  if (!project.commEnables) return;
  // The datalinks' enables, A to D, as both comparisons compare them: command and reference follows the adapter's
  // own setting (a definition read from a drive that runs without them keeps the project's).
  constexpr uint32_t kDatalinks = 0x1E;
  const uint32_t ours = *project.commEnables, configured = module.enables.configured, active = module.enables.active;
  const auto differ = [](uint32_t one, uint32_t other) { return ((one ^ other) & kDatalinks) != 0; };
  if (differ(ours, configured))
    account.push_back({DifferenceKind::Enables, project.commPort, "DL Enables Config", HexValue(ours),
                       HexValue(configured), {}});
  if (!project.classicDatalinks && differ(active, configured) && differ(active, ours))
    account.push_back({DifferenceKind::ActiveEnables, project.commPort, "DL Enables Active", HexValue(ours),
                       HexValue(active) + " (configured " + HexValue(configured) +
                           ", which the adapter takes at its reset)",
                       {}});
}

// A rating code with its text where the database names it: "11 (400V ND 2.1A)".
std::string RatingText(const ProjectSide& project, int code) {
  const std::string text = project.ratingText ? project.ratingText(code) : std::string();
  return std::to_string(code) + (text.empty() ? std::string() : " (" + text + ")");
}

}  // namespace

std::vector<AccountDifference> AccountOfDifferences(const ProjectSide& project, const devicesim::Device& drive) {
  std::vector<AccountDifference> account;
  const auto driveCommPort = drive.attributes.find(202);
  if (driveCommPort != drive.attributes.end() && project.commPort > 0 && project.commPort != driveCommPort->second)
    account.push_back({DifferenceKind::CommPort, 0, "Communication module port", std::to_string(project.commPort),
                       std::to_string(driveCommPort->second), {}});
  for (int port = 0; port < static_cast<int>(project.ports.size()); ++port) {
    const ProjectPortDevice& ours = project.ports[static_cast<size_t>(port)];
    const ProjectPortDevice online = DriveDeviceAt(drive, port);
    if (!ours.present && !online.present) continue;
    if (ours.present && online.present && ours.family == online.family && ours.config == online.config) {
      if (ours.major != online.major || ours.minor != online.minor)
        account.push_back({DifferenceKind::Revision, port, "Revision", RevisionText(ours.major, ours.minor),
                           RevisionText(online.major, online.minor), {}});
      continue;
    }
    account.push_back({DifferenceKind::Device, port, "Device", DeviceText(ours), DeviceText(online), {}});
  }
  // The rating code of a drive of another type is part of that other type, told by its device line above.
  const ProjectPortDevice& ours = project.ports[0];
  const bool sameType =
      ours.present && ours.family == drive.identity.family && ours.config == drive.identity.config;
  if (project.ratingCoded && sameType && project.ratingCode != drive.identity.rating)
    account.push_back({DifferenceKind::RatingCode, 0, "Rating code", RatingText(project, project.ratingCode),
                       RatingText(project, drive.identity.rating), {}});
  // The project's language is the workstation's; the drive's is the one it speaks.
  if (ours.present && project.language != drive.identity.language)
    account.push_back({DifferenceKind::Language, 0, "Language", std::to_string(project.language),
                       std::to_string(drive.identity.language), {}});
  // The parameters of each device that both sides hold alike (of the communication module, those the project
  // carries) and its virtual parameters.
  for (int port = 0; port < static_cast<int>(project.ports.size()); ++port) {
    const ProjectPortDevice& device = project.ports[static_cast<size_t>(port)];
    const ProjectPortDevice online = DriveDeviceAt(drive, port);
    if (!device.present || !online.present || device.family != online.family || device.config != online.config)
      continue;
    const devicesim::Device& held = port == 0 ? drive : *drive.ports.at(port);
    if (project.commPort < 1 || port != project.commPort) AddParameterDifferences(project, port, held, account);
    else AddCommModuleParameterDifferences(project, port, held, account);
    AddVirtualParameterDifferences(project, port, held, account);
  }
  // The communication module's mapping, where the module is the same on both sides.
  if (project.commPort > 0 && project.commPort < static_cast<int>(project.ports.size())) {
    const ProjectPortDevice& module = project.ports[static_cast<size_t>(project.commPort)];
    const ProjectPortDevice online = DriveDeviceAt(drive, project.commPort);
    if (module.present && online.present && module.family == online.family && module.config == online.config) {
      AddMappingDifferences(project, *drive.ports.at(project.commPort), account);
      AddEnablesDifferences(project, *drive.ports.at(project.commPort), account);
    }
  }
  return account;
}

std::string IdentityDifferenceText(const ProjectSide& project, const devicesim::Identity& drive) {
  const ProjectPortDevice& ours = project.ports[0];
  if (!ours.present) return std::string();
  struct Item {
    const char* what;
    int project, drive;
  };
  const bool sameType = ours.family == drive.family && ours.config == drive.config;
  const Item items[] = {{"family", ours.family, drive.family},
                        {"configuration", ours.config, drive.config},
                        {"major revision", ours.major, drive.majorRevision},
                        {"minor revision", ours.minor, drive.minorRevision},
                        {"rating code", project.ratingCode, project.ratingCoded && sameType ? drive.rating
                                                                                            : project.ratingCode},
                        // Options the network gives the drive; without them, those of its rating, as the project's.
                        {"rating options", project.ratingOptions,
                         project.ratingCoded && sameType && drive.ratingOptions ? *drive.ratingOptions
                                                                                : project.ratingOptions}};
  std::string text;
  for (const Item& item : items)
    if (item.project != item.drive)
      text += (text.empty() ? "" : "; ") + std::string(item.what) + " " + std::to_string(item.project) +
              " in the project, " + std::to_string(item.drive) + " in the drive";
  return text;
}

}  // namespace host::drivehost
