#include "CompareReport.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include "services/DriveModuleCodes.h"

namespace host::drivehost {

std::string PortsOfOnlineInstances(IDriveModule* model, const std::string& list) {
  std::set<int> wanted;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ';');) {
    char* end = nullptr;
    const long parsed = std::strtol(item.c_str(), &end, 10);
    if (!item.empty() && end != nullptr && *end == 0 && parsed > 0 && parsed <= INT32_MAX)
      wanted.insert(static_cast<int>(parsed));
  }
  std::string text;
  for (int port = 0; model != nullptr && port <= 14; ++port) {
    int si = 0;
    if (SUCCEEDED(model->GetModuleAttribute(drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance, port,
                                            &si)) &&
        wanted.count(si) != 0)
      text += (text.empty() ? "" : ", ") + std::to_string(port);
  }
  return text;
}

std::vector<std::string> CompareReportLines(IDriveModule* model, const drivedb::test::CallRecord& call) {
  // The server logs the values it showed first, then "project/drive<tab>name<tab>project's<tab>drive's".
  std::vector<std::string> lines;
  for (size_t index = 1; index < call.outputs.size(); ++index) {
    std::vector<std::string> fields;
    std::istringstream parts(call.outputs[index]);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) continue;
    const size_t slash = fields[0].find('/');
    const std::string port =
        slash == std::string::npos ? std::string() : PortsOfOnlineInstances(model, fields[0].substr(slash + 1));
    lines.push_back((port.empty() ? std::string("port ?") : "port " + port) + ": " + fields[1] + ": project " +
                    fields[2] + ", drive " + fields[3]);
  }
  return lines;
}

std::string DriveIdentityDifference(IDriveModule* model, const devicesim::Identity& drive) {
  struct Item {
    int attribute;
    const char* what;
    int drive;
  };
  const Item items[] = {{drive_module::kAttrFamilyCode, "family", drive.family},
                        {drive_module::kAttrConfigCode, "configuration", drive.config},
                        {drive_module::kAttrMajorRevision, "major revision", drive.majorRevision},
                        {drive_module::kAttrMinorRevision, "minor revision", drive.minorRevision}};
  std::string text;
  for (const Item& item : items) {
    int project = 0;
    if (model == nullptr ||
        FAILED(model->GetModuleAttribute(drive_module::kModuleWorking, item.attribute, 0, &project)) ||
        project == item.drive)
      continue;
    text += (text.empty() ? "" : "; ") + std::string(item.what) + " " + std::to_string(project) +
            " in the project, " + std::to_string(item.drive) + " in the drive";
  }
  return text;
}

}  // namespace host::drivehost
