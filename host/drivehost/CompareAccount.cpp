#include "CompareAccount.h"

#include "drivedb/DriveDbIds.h"
#include "drivedb/DriveDbPorts.h"
#include "kpl/base/utf.h"
#include "services/DriveModuleCodes.h"

namespace host::drivehost {

std::string AccountLine(const AccountDifference& difference) {
  return "port " + std::to_string(difference.port) + ": " + difference.what + ": project " + difference.project +
         ", drive " + difference.drive;
}

ProjectSide ReadProjectSide(IDriveModule* model) {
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
  LONG ratingCoded = 0;
  int options = 0, instance = 0;
  side.ratingCoded =
      SUCCEEDED(model->GetModuleAttributeFlag(kModuleWorking, kFlagPortRatingCoded, 0, 0, &ratingCoded)) &&
      ratingCoded != 0 && SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrRatingCode, 0, &side.ratingCode));
  if (side.ratingCoded &&
      SUCCEEDED(model->GetModuleAttribute(kModuleWorking, kAttrDriveSchemaInstance, 0, &instance)) && instance > 0) {
    model->GetModuleAttribute(kModuleWorking, kAttrRatingOptions, 0, &options);
    // The texts come from the project's drive's database, whose rating table the drive of the same type shares.
    CComPtr<IQXRatingTable> table;
    if (SUCCEEDED(table.CoCreateInstance(CLSID_QXRatingTable)))
      side.ratingText = [table, instance, options, language = side.language](int code) {
        CComBSTR text, catalog, description;
        if (FAILED(table->GetRatingTexts(instance, language, code, options, &text, &catalog, &description)) ||
            text.m_str == nullptr)
          return std::string();
        return kpl::Utf8FromUtf16(std::u16string(text.m_str, text.Length()));
      };
  }
  return side;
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
                       std::to_string(driveCommPort->second)});
  for (int port = 0; port < static_cast<int>(project.ports.size()); ++port) {
    const ProjectPortDevice& ours = project.ports[static_cast<size_t>(port)];
    const ProjectPortDevice online = DriveDeviceAt(drive, port);
    if (!ours.present && !online.present) continue;
    if (ours.present && online.present && ours.family == online.family && ours.config == online.config) {
      if (ours.major != online.major || ours.minor != online.minor)
        account.push_back({DifferenceKind::Revision, port, "Revision", RevisionText(ours.major, ours.minor),
                           RevisionText(online.major, online.minor)});
      continue;
    }
    account.push_back({DifferenceKind::Device, port, "Device", DeviceText(ours), DeviceText(online)});
  }
  // The rating code of a drive of another type is part of that other type, told by its device line above.
  const ProjectPortDevice& ours = project.ports[0];
  const bool sameType =
      ours.present && ours.family == drive.identity.family && ours.config == drive.identity.config;
  if (project.ratingCoded && sameType && project.ratingCode != drive.identity.rating)
    account.push_back({DifferenceKind::RatingCode, 0, "Rating code", RatingText(project, project.ratingCode),
                       RatingText(project, drive.identity.rating)});
  // The project's language is the workstation's; the drive's is the one it speaks.
  if (ours.present && project.language != drive.identity.language)
    account.push_back({DifferenceKind::Language, 0, "Language", std::to_string(project.language),
                       std::to_string(drive.identity.language)});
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
                                                                                            : project.ratingCode}};
  std::string text;
  for (const Item& item : items)
    if (item.project != item.drive)
      text += (text.empty() ? "" : "; ") + std::string(item.what) + " " + std::to_string(item.project) +
              " in the project, " + std::to_string(item.drive) + " in the drive";
  return text;
}

}  // namespace host::drivehost
