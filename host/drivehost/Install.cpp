// drivehost register: installs the built deliverables and the host library under the file root and registers
// their classes in the registry store.
#include <algorithm>
#include <filesystem>

#include "Catalogue.h"
#include "DriveHost.h"
#include "kpl/fs/pathmap.h"
#include "kpl/sys/dl.h"
#include "kpl/test/com.h"
#include "kpl/win32.h"

namespace host::drivehost {

namespace {

// Where the built libraries are: beside the drivehost executable.
std::filesystem::path BuildFolder() { return ProgramFolder(); }

// A file of the deliverable `title`: "<title>.*", "<title>_*" or a resource bundle "<title><ABBR>.dll" (the
// three-letter language abbreviation in capitals).
bool BelongsTo(const std::string& name, const std::string& title) {
  if (name.rfind(title, 0) != 0 || name.size() <= title.size()) return false;
  const std::string rest = name.substr(title.size());
  if (rest[0] == '.' || rest[0] == '_') return true;
  return rest.size() == 7 && rest.compare(3, 4, ".dll") == 0 &&
         std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Copies the files of `title` (the library and its resource bundles) to `folder`; false when the library is
// not built.
bool Install(const std::string& title, const std::filesystem::path& folder) {
  const std::filesystem::path from = BuildFolder();
  if (!std::filesystem::exists(from / (title + ".dll"))) return false;
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (!BelongsTo(name, title)) continue;
    std::filesystem::copy_file(entry.path(), folder / name, std::filesystem::copy_options::update_existing);
  }
  return true;
}

HRESULT CallExport(const std::u16string& library, const char* name) {
  return kpl::test::callLibraryExport(library.c_str(), name);
}

}  // namespace

constexpr char16_t kHostFolder[] = u"C:\\Program Files\\Host";
constexpr char16_t kDriveFolder[] = u"C:\\Program Files\\Drives";

bool DriveHost::Register() {
  const std::filesystem::path root = kpl::fs::FileRoot();
  if (root.empty()) {
    m_report.Failed("register", "the file root cannot be used");
    return false;
  }
  const std::filesystem::path hostFolder = root / "C" / "Program Files" / "Host";
  const std::filesystem::path driveFolder = root / "C" / "Program Files" / "Drives";
  if (!Install("host", hostFolder)) {
    m_report.Failed("register", "the host library is not built");
    return false;
  }
  for (const char* file : {"HostPrompts.txt", "HostStrings.txt"})
    std::filesystem::copy_file(BuildFolder() / file, hostFolder / file, std::filesystem::copy_options::update_existing);
  std::filesystem::create_directories(hostFolder / "Module Files");
  HRESULT hr = CallExport(std::u16string(kHostFolder) + u"\\host.dll", "DllRegisterServer");
  if (FAILED(hr)) {
    m_report.Failed("register", "host classes", hr);
    return false;
  }
  m_report.Step("register", "host classes (prompt and string servers, module file finder)");
  kpl::dl::SetInstallFolder(kDriveFolder);
  Install("Brenlow", driveFolder);
  bool ok = true;
  for (const Deliverable& deliverable : kDeliverables) {
    if (!Install(deliverable.title, driveFolder)) {
      m_report.NotAvailable("register", std::string(deliverable.title) + " (" + deliverable.role + ") not available: not built");
      continue;
    }
    hr = CallExport(std::u16string(kDriveFolder) + u"\\" + Utf16(deliverable.title) + u".dll", "DllRegisterServer");
    if (FAILED(hr)) {
      m_report.Failed("register", deliverable.title, hr);
      ok = false;
    } else {
      m_report.Step("register", deliverable.title);
    }
  }
  return ok;
}

}  // namespace host::drivehost
