// A value the project file stores that a drive's model refused where it read it, found as the project opens: the
// open fails naming the module, where the value stands and what the model says of it, rather than go on with a
// model that was not opened (or one built from another reading of the value), which later commands would save.
#include <map>

#include "DriveHost.h"
#include "Objects.h"
#include "services/DriveModuleCodes.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

namespace {

std::string Who(const host::Module& module) {
  const std::string uid = " (UId " + std::to_string(module.uid()) + ")";
  if (module.kind() == host::ModuleKind::Child)
    return "child module " + Utf8(module.committed.name) + uid + " of " + Utf8(module.parent()->committed.name);
  return "module " + Utf8(module.committed.name) + uid;
}

// "line N: " of the line the reader found an element on, as the reader's own refusals begin, or "" for one
// not read from the file.
std::string LinePrefix(size_t line) { return line == 0 ? std::string() : "line " + std::to_string(line) + ": "; }

// The line of property `name` in `lines`, 0 when the file did not give it.
size_t LineOfProperty(const std::map<std::u16string, size_t>& lines, const std::u16string& name) {
  const auto found = lines.find(name);
  return found != lines.end() ? found->second : 0;
}

// Where the project file holds `name` for `drive`, with its line: its type definition's configuration id, or the
// extended property of that name of the drive or of one of its child modules (the port layout keeps a port's
// values on the port's child).
std::string PlaceOf(host::Project& project, const host::Module& drive, const std::u16string& name) {
  if (name == u"ConfigID")
    return LinePrefix(drive.linesRead.typeDefinition) + Who(drive) + ": TypeDefinition ConfigID=\"" +
           std::to_string(drive.committed.typeDefinition.configId) + "\"";
  std::vector<const host::Module*> holders{&drive};
  for (const host::Module* module : project.AllModules())
    if (module->parent() == &drive && module->kind() == host::ModuleKind::Child) holders.push_back(module);
  for (const host::Module* holder : holders) {
    if (holder->committed.publicProperties.count(name) != 0)
      return LinePrefix(LineOfProperty(holder->linesRead.publicProperties, name)) + Who(*holder) +
             ": ExtendedProperties/public " + Utf8(name);
    if (holder->committed.privateProperties.count(name) != 0)
      return LinePrefix(LineOfProperty(holder->linesRead.privateProperties, name)) + Who(*holder) +
             ": ExtendedProperties/private " + Utf8(name);
  }
  return Who(drive) + ": " + Utf8(name);
}

}  // namespace

std::string StoredValueRefusal(host::Project& project) {
  for (host::Module* module : project.AllModules()) {
    if (!module->IsDrive()) continue;
    CComPtr<IDriveModule> model = DriveModelOf(*module);
    int code = 0;
    if (model == nullptr ||
        FAILED(model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, 0, &code)) ||
        code != drive_module::kErrorStoredValueRefused)
      continue;
    CComBSTR name;
    CComBSTR text;
    model->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextRefusedStoredName, 0, &name);
    model->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextErrorText, code, &text);
    return PlaceOf(project, *module, Text(name)) + ": " + Utf8(Text(text)) +
           " The file is left as it was: give the value as the drive model reads it.";
  }
  return {};
}

}  // namespace host::drivehost
