// drivehost run: the main road on the built-in default network, as far as the plug-ins exist.
#include <cstdlib>
#include <filesystem>

#include "DriveHost.h"
#include "ProjectFile.h"
#include "kpl/fs/pathmap.h"

namespace host::drivehost {

bool DriveHost::Run() {
  if (!Register()) return false;
  const std::filesystem::path projects = std::filesystem::path(kpl::fs::FileRoot()) / "C" / "Projects";
  std::filesystem::create_directories(projects);
  const std::string file = (projects / "Default.xml").string();
  if (!New(file, 21, "Plant1")) return false;
  AddOptions drive;
  drive.productType = 142;
  drive.name = u"Drive1";
  drive.address = u"192.168.1.20";
  if (!Add(drive)) return false;
  m_report.NotAvailable("page", "drive page (Tarnwick and the panel framework) not available");
  if (!Save(file, false)) return false;
  const std::string saved = WriteProjectXml(*m_project);
  CloseProject();
  if (!Open(file, false)) return false;
  const std::string reopened = WriteProjectXml(*m_project);
  if (reopened != saved) {
    m_report.Failed("reopen", "the committed layer read back differs from the one saved");
    return false;
  }
  m_report.Step("reopen", "the committed layer reads back unchanged");
  Show("", {"--props", "--scripts", "--tags"});
  m_report.NotAvailable("path", "the spliced direct communication path needs the drive model (Olbrecht)");
  m_report.NotAvailable("compare", "the online comparison needs the drive page, the drive database and devicesim");
  for (const CComPtr<host::Module>& module : m_project->modules) ApplyModule(*m_project, *module);
  m_report.Step("apply", "every module");
  if (!Save(file, false)) return false;
  CloseProject();
  return m_report.Ok();
}

}  // namespace host::drivehost
