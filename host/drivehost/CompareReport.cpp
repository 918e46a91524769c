#include "CompareReport.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include "drivedb/DriveDbTesting.h"
#include "kpl/base/utf.h"
#include "kpl/test/driver.h"
#include "kpl/test/grid_view.h"
#include "kpl/test/tree_view.h"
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

namespace {

// The lines of a report call: the server logs what it showed, then one output per difference,
// "project/drive<tab>name<tab>project's<tab>drive's"; `portOf` names the port of the drive's instance.
template <class PortOf>
std::vector<std::string> ReportedLines(const drivedb::test::CallRecord& call, PortOf portOf) {
  std::vector<std::string> lines;
  for (const std::string& output : call.outputs) {
    std::vector<std::string> fields;
    std::istringstream parts(output);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) continue;
    const size_t slash = fields[0].find('/');
    const std::string port = slash == std::string::npos ? std::string() : portOf(fields[0].substr(slash + 1));
    lines.push_back((port.empty() ? std::string("port ?") : "port " + port) + ": " + fields[1] + ": project " +
                    fields[2] + ", drive " + fields[3]);
  }
  return lines;
}

uint64_t LastReportServerCall() {
  const drivedb::test::ControlHandle server;
  if (!server) return 0;
  return server->LastCallSequence();
}

}  // namespace

std::vector<std::string> CompareReportLines(IDriveModule* model, const drivedb::test::CallRecord& call) {
  return ReportedLines(call, [model](const std::string& list) { return PortsOfOnlineInstances(model, list); });
}

std::string CompareReportColumns(const drivedb::test::CallRecord& call) {
  return call.inputs.size() >= 7 ? call.inputs[5] + " | " + call.inputs[6] : std::string();
}

std::vector<std::string> DetailedTransferDialogLines(HWND dialog, std::vector<std::string>* columns) {
  constexpr int kDriveTree = 7567, kComparePort = 7561;
  std::vector<std::string> lines;
  kpl::test::TreeView tree(GetDlgItem(dialog, kDriveTree));
  kpl::test::WindowView view(dialog);
  for (const kpl::test::TreeItemView& item : tree.items()) {
    // A port's item reads "<port> <device>".
    const std::string text = kpl::Utf8FromUtf16(item.text);
    const size_t digits = text.find_first_not_of("0123456789");
    if (item.depth != 1 || digits == 0 || digits == std::string::npos || text[digits] != ' ') continue;
    const std::string port = text.substr(0, digits);
    tree.click(item.item);
    if (!view.control(kComparePort).enabled()) continue;
    const uint64_t before = LastReportServerCall();
    view.press(kComparePort);
    const drivedb::test::ControlHandle server;
    if (!server) break;
    for (const drivedb::test::CallRecord& call : server->CallsAfter(before, "ShowCompareReport")) {
      if (const std::string titles = CompareReportColumns(call); !titles.empty()) columns->push_back(titles);
      const std::vector<std::string> shown = ReportedLines(call, [&port](const std::string&) { return port; });
      lines.insert(lines.end(), shown.begin(), shown.end());
    }
  }
  return lines;
}

std::string PortOfSchemaInstance(IDriveModule* model, int schemaInstance) {
  if (model == nullptr || schemaInstance <= 0) return std::string();
  for (int tree : {drive_module::kModuleCache, drive_module::kModuleOnline, drive_module::kModuleWorking})
    for (int port = 0; port <= 14; ++port) {
      int si = 0;
      if (SUCCEEDED(model->GetModuleAttribute(tree, drive_module::kAttrPortSchemaInstance, port, &si)) &&
          si == schemaInstance)
        return std::to_string(port);
    }
  return std::string();
}

namespace {

std::string Line(const std::string& port, const std::string& name, const std::string& project,
                 const std::string& drive) {
  return (port.empty() ? std::string("port ?") : "port " + port) + ": " + name + ": project " + project +
         ", drive " + drive;
}

std::string Cell(const kpl::test::GridView& grid, ROWCOL row, ROWCOL col) {
  return kpl::Utf8FromUtf16(grid.cell(row, col).value);
}

// The port of the device whose parameter the server last named `name` since call `after`.
std::string PortOfNamedParameter(IDriveModule* model, const std::string& name, uint64_t after) {
  const drivedb::test::ControlHandle server;
  if (!server) return std::string();
  std::string port;
  uint64_t last = after;
  // A dual-port adapter's datalinks are virtual parameters, named by the virtual parameter object.
  for (const char* operation : {"GetParameterName", "GetVirtualParameterName"})
    for (const drivedb::test::CallRecord& call : server->CallsAfter(after, operation)) {
      if (call.sequence <= last || call.outputs.empty() || call.outputs[0] != name || call.inputs.empty()) continue;
      const std::string found = PortOfSchemaInstance(model, std::atoi(call.inputs[0].c_str()));
      if (found.empty()) continue;
      port = found;
      last = call.sequence;
    }
  return port;
}

}  // namespace

namespace {

// The active static assemblies a page or dialog shows side by side (the project's, the drive's), when they differ:
// "port 0: Static assembly: project Speed Control, drive Position Control".
void AddStaticAssemblyLine(HWND window, int projectId, int driveId, std::vector<std::string>& lines) {
  const kpl::test::WindowView view(window);
  if (!view.control(projectId).exists() || !view.control(driveId).exists()) return;
  const std::string project = kpl::Utf8FromUtf16(view.control(projectId).text());
  const std::string drive = kpl::Utf8FromUtf16(view.control(driveId).text());
  if (project != drive) lines.push_back(Line("0", "Static assembly", project, drive));
}

}  // namespace

std::vector<std::string> IoDifferencesPageLines(IDriveModule* model, HWND page, uint64_t after) {
  constexpr int kGrid = 221;
  // The worker's page shows the two assemblies above its grid.
  constexpr int kProjectAssembly = 7616, kDriveAssembly = 7617;
  std::vector<std::string> lines;
  AddStaticAssemblyLine(page, kProjectAssembly, kDriveAssembly, lines);
  const kpl::test::GridView grid(page, kGrid);
  if (!grid.exists() || grid.cols() < 3) return lines;
  for (ROWCOL row = 1; row <= grid.rows(); ++row) {
    const std::string name = Cell(grid, row, 1);
    if (name.empty()) break;
    // The multi-drive rows name their port and device: "3 - Drive 9".
    const size_t dash = name.find(" - ");
    const bool portNamed = dash != std::string::npos && dash > 0 &&
                           name.find_first_not_of("0123456789") == dash;
    lines.push_back(Line(portNamed ? name.substr(0, dash) : PortOfNamedParameter(model, name, after), name,
                         Cell(grid, row, 2), Cell(grid, row, 3)));
  }
  return lines;
}

namespace {

const char* const kNetworkAddressNames[] = {"IP address", "Subnet mask", "Gateway", "Address assignment"};
const char* const kNodeAddressName = "Node address";

// An address of the project against the drive's configured one and the one it uses, as a line when any differs.
void AddAddressLine(const std::string& port, const std::string& name, const std::string& project,
                    const std::string& configured, const std::string& inUse, std::vector<std::string>& lines) {
  if (project == configured && configured == inUse) return;
  lines.push_back(Line(port, name, project, configured) +
                  (inUse != configured ? " (in use " + inUse + ")" : std::string()));
}

}  // namespace

std::vector<std::string> NodeAddressPageLines(HWND page, const std::string& port) {
  constexpr int kProject = 7633, kConfigured = 7634, kInUse = 7635;
  const kpl::test::WindowView view(page);
  const auto text = [&](int id) { return kpl::Utf8FromUtf16(view.control(id).text()); };
  std::vector<std::string> lines;
  AddAddressLine(port, kNodeAddressName, text(kProject), text(kConfigured), text(kInUse), lines);
  return lines;
}

bool NamesAnAddress(const std::string& line, int port) {
  const std::string at = "port " + std::to_string(port) + ": ";
  for (const char* name : kNetworkAddressNames)
    if (line.rfind(at + name + ":", 0) == 0) return true;
  return line.rfind(at + kNodeAddressName + ":", 0) == 0;
}

std::vector<std::string> NetworkAddressPageLines(HWND page, const std::string& port) {
  // The project's, the drive's configured and the drive's in-use address, mask, gateway and assignment.
  constexpr int kProject = 7620, kConfigured = 7624, kInUse = 7628;
  const kpl::test::WindowView view(page);
  const auto text = [&](int id) { return kpl::Utf8FromUtf16(view.control(id).text()); };
  std::vector<std::string> lines;
  for (int item = 0; item < 4; ++item) {
    const std::string configured = text(kConfigured + item);
    AddAddressLine(port, kNetworkAddressNames[item], text(kProject + item), configured, item < 3 ? text(kInUse + item) : configured,
                   lines);
  }
  return lines;
}

namespace {

// Where a differing link of an I/O configuration differences dialog is and what it is called: its port and name.
struct LinkPlace {
  std::string port;
  std::string name;
};

// The standard drive's groups: the adapter's enables, one per datalink A to D beside its first word, then the
// input and output datalink words A1 to D2 of the drive.
LinkPlace StandardDriveLink(const std::string& group, ROWCOL groupIndex, ROWCOL link, const std::string& commPort) {
  const std::string datalink(1, static_cast<char>('A' + link / 2));
  if (groupIndex == 0) return {commPort, group + " " + datalink};
  return {"0", group + " " + datalink + std::to_string(link % 2 + 1)};
}

// The embedded-EtherNet drive's sixteen input and output datalinks are parameters of its adapter.
LinkPlace EmbeddedEthernetLink(const std::string& group, ROWCOL, ROWCOL link, const std::string& commPort) {
  return {commPort, group + " " + std::to_string(link + 1)};
}

// The embedded controller's static assembly links carry parameters of the drive itself.
LinkPlace EmbeddedControllerLink(const std::string& group, ROWCOL, ROWCOL link, const std::string&) {
  return {"0", group + " " + std::to_string(link + 1)};
}

// The multi-drive module's rows are its ports 0 to 4, each showing the name of the device there.
LinkPlace MultiDrivePort(const std::string&, ROWCOL, ROWCOL link, const std::string&) {
  return {std::to_string(link), "Device"};
}

// How a row tells that it differs: its two cells' texts, or (where two devices of one kind may carry other
// names and a device's kind is not shown) the bold style the dialog gives a differing row.
enum class RowDiffers { ByText, ByBoldStyle };

// The families of the comparison thread's I/O configuration differences dialog, told apart by their template
// and their grid's columns (groups of a project's and a drive's column from column 1 on); their link rows start
// at `firstLinkRow`; an empty cell reads `emptyCell`.
struct IoDialogFamily {
  UINT templateId;
  ROWCOL columns;
  ROWCOL firstLinkRow;
  LinkPlace (*place)(const std::string& group, ROWCOL groupIndex, ROWCOL link, const std::string& commPort);
  RowDiffers differs;
  const char* emptyCell;
};
constexpr IoDialogFamily kIoDialogFamilies[] = {
    {9026, 6, 4, StandardDriveLink, RowDiffers::ByText, ""},
    {9026, 4, 4, EmbeddedEthernetLink, RowDiffers::ByText, ""},
    {9026, 2, 1, MultiDrivePort, RowDiffers::ByBoldStyle, "no device"},
    {9027, 4, 2, EmbeddedControllerLink, RowDiffers::ByText, ""},
};

}  // namespace

std::vector<std::string> IoDifferencesDialogLines(HWND dialog, UINT templateId, const std::string& commPort) {
  constexpr int kGrid = 221;
  // The thread's static assembly differences dialog names the project's assembly above the drive's.
  constexpr UINT kStaticAssemblyDialog = 9028;
  constexpr int kProjectAssembly = 7580, kDriveAssembly = 7581;
  // Its network address mismatch dialog names each differing address on a line of its own.
  constexpr UINT kAddressDialog = 9042;
  constexpr int kAddressLines[] = {7580, 7581, 7582};
  std::vector<std::string> lines;
  if (templateId == kStaticAssemblyDialog) AddStaticAssemblyLine(dialog, kProjectAssembly, kDriveAssembly, lines);
  if (templateId == kAddressDialog) {
    const kpl::test::WindowView view(dialog);
    for (int id : kAddressLines) {
      const std::string text = kpl::Utf8FromUtf16(view.control(id).text());
      if (!text.empty()) lines.push_back("port " + commPort + ": " + text);
    }
    return lines;
  }
  const kpl::test::GridView grid(dialog, kGrid);
  if (!grid.exists()) return lines;
  const IoDialogFamily* family = nullptr;
  for (const IoDialogFamily& candidate : kIoDialogFamilies)
    if (candidate.templateId == templateId && candidate.columns == grid.cols()) family = &candidate;
  if (family == nullptr) return lines;
  for (ROWCOL col = 1; col + 1 <= grid.cols(); col += 2) {
    const std::string group = Cell(grid, 0, col);
    for (ROWCOL row = family->firstLinkRow; row <= grid.rows(); ++row) {
      const kpl::test::CellView cell = grid.cell(row, col);
      if (cell.covered && cell.coveredRange[0] != row) continue;  // the rest of a block that shows one value
      const std::string project = Cell(grid, row, col), drive = Cell(grid, row, col + 1);
      if (family->differs == RowDiffers::ByText ? project == drive : !cell.bold) continue;
      const LinkPlace place = family->place(group, (col - 1) / 2, row - family->firstLinkRow, commPort);
      lines.push_back(Line(place.port, place.name, project.empty() ? family->emptyCell : project,
                           drive.empty() ? family->emptyCell : drive));
    }
  }
  return lines;
}

}  // namespace host::drivehost
