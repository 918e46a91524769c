// drivehost register: installs the built deliverables and the host library under the file root and registers
// their classes in the registry store.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Catalogue.h"
#include "commserver/CommServerControl.h"
#include "commserver/InstallEdition.h"
#include "DefaultNetwork.h"
#include "drivedb/DriveDbTesting.h"
#include "DriveHost.h"
#include "FileText.h"
#include "InstalledDigests.h"
#include "kpl/fs/pathmap.h"
#include "kpl/reg/batch.h"
#include "kpl/sys/dl.h"
#include "kpl/test/com.h"
#include "kpl/test/faults.h"
#include "kpl/test/registry.h"
#include "kpl/win32.h"

namespace host::drivehost {

namespace {

// Where the built libraries are: beside the drivehost executable.
std::filesystem::path BuildFolder() { return ProgramFolder(); }

// A file of the deliverable `title`: "<title>.*", a resource bundle "<title><ABBR>.dll" or a help file
// "<title><ABBR>.chm" (the three-letter language abbreviation in capitals). Nothing else that begins with the
// title: the build folder also holds test programs named after what they test ("host_tests").
bool BelongsTo(const std::string& name, const std::string& title) {
  if (name.rfind(title, 0) != 0 || name.size() <= title.size()) return false;
  const std::string rest = name.substr(title.size());
  if (rest[0] == '.') return true;
  return rest.size() == 7 && (rest.compare(3, 4, ".dll") == 0 || rest.compare(3, 4, ".chm") == 0) &&
         std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether two files of the same size hold the same bytes, compared a large piece at a time through plain
// reads into buffers kept for the process: every register compares tens of megabytes of libraries with what
// is installed.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  constexpr size_t kPiece = size_t{1} << 20;
  static const std::unique_ptr<char[]> one(new char[kPiece]), other(new char[kPiece]);
  const int first = open(a.c_str(), O_RDONLY | O_CLOEXEC), second = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  // Reads up to a piece, less only at the end of the file; -1 when the file cannot be read.
  const auto piece = [](int fd, char* buffer) -> ssize_t {
    size_t got = 0;
    while (got < kPiece) {
      const ssize_t n = read(fd, buffer + got, kPiece - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
  };
  bool same = first >= 0 && second >= 0;
  while (same) {
    const ssize_t got = piece(first, one.get());
    same = got >= 0 && piece(second, other.get()) == got &&
           std::memcmp(one.get(), other.get(), static_cast<size_t>(got)) == 0;
    if (got == 0) break;
  }
  if (first >= 0) close(first);
  if (second >= 0) close(second);
  return same;
}

// Installs one file: copied when the installed file differs in size or content (a copy cut short by a kill
// is repaired, whatever its time), through a temporary file renamed into place so that a library in use is
// never rewritten under its mapping.
bool InstallFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  // A killed install's temporary files go, looked for once per folder: most folders get many files.
  static std::set<std::filesystem::path> cleaned;
  if (cleaned.insert(to.parent_path()).second) RemoveTemporariesOfEndedWritersIn(to.parent_path().string());
  std::error_code code;
  // A named pipe, socket or device in an installed file's place is no file of ours: it goes, so that the copy
  // takes its place (the loader would wait on a pipe for ever, for this command and every later one). So does a
  // symbolic link: the copy replaces the link, never what it leads to (a file outside the install, or nothing).
  if (const auto kind = std::filesystem::symlink_status(to, code).type();
      kind == std::filesystem::file_type::symlink ||
      kind == std::filesystem::file_type::fifo || kind == std::filesystem::file_type::socket ||
      kind == std::filesystem::file_type::character || kind == std::filesystem::file_type::block)
    std::filesystem::remove(to, code);
  const auto size = std::filesystem::file_size(to, code);
  std::error_code builtCode;
  const auto builtSize = std::filesystem::file_size(from, builtCode);
  if ((!code && !builtCode && size == builtSize && SameBytes(from, to)) ||
      ReplaceFileWithCopy(to.string(), from.string(), &error)) {
    NoteInstalled(to);  // recognised again before a later command maps it
    return true;
  }
  return false;
}

enum class InstallResult { Installed, NotBuilt, Failed };

// Installs the files of `title` (the library and its resource bundles) in `folder`.
InstallResult Install(const std::string& title, const std::filesystem::path& folder, std::string& error) {
  const std::filesystem::path from = BuildFolder();
  std::error_code code;
  if (!std::filesystem::exists(from / (title + ".dll"), code)) return InstallResult::NotBuilt;
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "cannot create " + folder.string() + ": " + code.message();
    return InstallResult::Failed;
  }
  std::filesystem::directory_iterator entries(from, code);
  for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
    const std::string name = entries->path().filename().string();
    if (BelongsTo(name, title) && !InstallFile(entries->path(), folder / name, error)) return InstallResult::Failed;
  }
  if (code) {
    error = "cannot list " + from.string() + ": " + code.message();
    return InstallResult::Failed;
  }
  return InstallResult::Installed;
}

// Installs every file below `from` in the same place below `to`. A failure names the installed copy when it is
// the installed copy that stands in the way (a file or a link where one of its folders belongs), with the repair.
bool InstallTree(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  std::error_code code;
  for (auto entries = std::filesystem::recursive_directory_iterator(from, code);
       !code && entries != std::filesystem::recursive_directory_iterator(); entries.increment(code)) {
    // The iterator's paths begin with `from`: what follows it is the same below `to`.
    const std::filesystem::path target = to / entries->path().lexically_relative(from);
    if (entries->is_directory(code)) {
      std::error_code made;
      std::filesystem::create_directories(target, made);
      if (made) {
        // What stands in the way: the folder itself, or the nearest of its parents that is there.
        std::filesystem::path blocking = target;
        std::error_code kindCode;
        auto kind = std::filesystem::symlink_status(blocking, kindCode).type();
        while (kind == std::filesystem::file_type::not_found && blocking.has_parent_path() &&
               blocking.parent_path() != blocking) {
          blocking = blocking.parent_path();
          kind = std::filesystem::symlink_status(blocking, kindCode).type();
        }
        const std::string there = kind == std::filesystem::file_type::symlink ? "a symbolic link"
                                  : kind == std::filesystem::file_type::regular ? "a file"
                                                                                : "something other than a folder";
        error = blocking.string() + ": the installed copy holds " + there + " where a folder belongs (" +
                made.message() + "): remove it and run drivehost register again";
        return false;
      }
    } else if (!code && !InstallFile(entries->path(), target, error)) {
      return false;
    }
    if (code) break;
  }
  if (code) {
    error = from.string() + ": " + code.message();
    return false;
  }
  return true;
}

HRESULT CallExport(const std::u16string& library, const char* name) {
  return kpl::test::callLibraryExport(library.c_str(), name);
}

// Why the registry refused the last change because another process holds its lock (naming that process), or "".
std::string RegistryLockRefusal() {
  std::string text;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    if (entry.category == "registry" && entry.api == "lock") text = Utf8(entry.text);
  return text;
}

// Why the registry store refused its write (the store's own words since `journalled`, with the file), else its
// file and the error `error`.
std::string RegistryWriteFailure(size_t journalled, LONG error) {
  std::string reason;
  const std::vector<kpl::test::JournalEntry> journal = kpl::test::journal();
  for (size_t at = journalled; at < journal.size(); ++at)
    if (journal[at].category == "registry" && journal[at].api == "write") reason = Utf8(journal[at].text);
  if (!reason.empty()) return reason;
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0, text,
                 sizeof text, nullptr);
  return kpl::test::registryStoreFile() + ": " + (text[0] != 0 ? std::string(text) : "error " + std::to_string(error));
}

}  // namespace

constexpr char16_t kHostFolder[] = u"C:\\Program Files\\Host";
constexpr char16_t kDriveFolder[] = u"C:\\Program Files\\Drives";
constexpr char16_t kDriveDatabaseFolder[] = u"C:\\Program Files\\DriveDB";

bool DriveHost::Register() {
  // The stand-ins this process holds for its network are installed again: let them go first (a library
  // written while it is loaded breaks the process), and give them the network again once installed.
  ReleaseNetworkStandIns();
  // Every registration below reaches the registry store in one write, at the end.
  kpl::reg::ChangeBatch batch;
  const std::filesystem::path root = kpl::fs::FileRoot();
  if (root.empty()) {
    m_report.Failed("register", "the file root cannot be used");
    return false;
  }
  const std::filesystem::path hostFolder = root / "C" / "Program Files" / "Host";
  const std::filesystem::path driveFolder = root / "C" / "Program Files" / "Drives";
  std::string error;
  switch (Install("host", hostFolder, error)) {
    case InstallResult::Installed:
      break;
    case InstallResult::NotBuilt:
      m_report.Failed("register", "the host library is not built");
      return false;
    case InstallResult::Failed:
      m_report.Failed("register", "host: " + error);
      return false;
  }
  for (const char* file : {"HostPrompts.txt", "HostStrings.txt"})
    if (!InstallFile(BuildFolder() / file, hostFolder / file, error)) {
      m_report.Failed("register", "host texts: " + error);
      return false;
    }
  std::error_code code;
  std::filesystem::create_directories(hostFolder / "Module Files", code);
  if (code) {
    m_report.Failed("register", "cannot create " + (hostFolder / "Module Files").string() + ": " + code.message());
    return false;
  }
  // A registration the registry refused because another process holds its lock is told once, naming that
  // process, and nothing more is tried: every other change would be refused the same way.
  const auto lockedOut = [this](const std::string& what, HRESULT hr) {
    m_registryRefusalShown = RegistryLockRefusal();
    if (m_registryRefusalShown.empty()) return false;
    m_report.Failed("register", what + ": " + m_registryRefusalShown, hr);
    return true;
  };
  HRESULT hr = CallExport(std::u16string(kHostFolder) + u"\\host.dll", "DllRegisterServer");
  if (FAILED(hr)) {
    if (!lockedOut("host classes", hr)) m_report.Failed("register", "host classes", hr);
    return false;
  }
  m_report.Step("register", "host classes (prompt and string servers, module file finder)");
  // The communication layer detects the server's edition once, as it loads: the server is installed before any
  // deliverable can load the layer, with the attribute templates the layer reads beside the host.
  const std::string serverError =
      commserver::InstallEdition(commserver::Edition::Classic, (BuildFolder() / "ostrand32.dll").string());
  if (!serverError.empty()) {
    m_report.Failed("register", "communication server: " + serverError);
    return false;
  }
  std::filesystem::create_directories(hostFolder / "comm", code);
  if (code || !InstallTree(BuildFolder() / "comm", hostFolder / "comm", error)) {
    if (code) error = "cannot create " + (hostFolder / "comm").string() + ": " + code.message();
    m_report.Failed("register", "attribute templates: " + error);
    return false;
  }
  m_report.Step("register", "communication server (Classic edition) and the communication layer's attribute templates");
  kpl::dl::SetInstallFolder(kDriveFolder);
  // The communication layer is loaded by the plug-ins, not registered; it is installed beside them.
  bool ok = true;
  if (Install("Brenlow", driveFolder, error) != InstallResult::Installed) {
    m_report.Failed("register", "Brenlow (communication layer): " + (error.empty() ? "not built" : error));
    ok = false;
  }
  for (const Deliverable& deliverable : kDeliverables) {
    error.clear();
    const InstallResult installed = Install(deliverable.title, driveFolder, error);
    if (installed == InstallResult::NotBuilt && !deliverable.built) {
      m_report.NotAvailable("register", std::string(deliverable.title) + " (" + deliverable.role + ") not available: not built");
      continue;
    }
    if (installed != InstallResult::Installed) {
      m_report.Failed("register", std::string(deliverable.title) + " (" + deliverable.role + "): " +
                                      (error.empty() ? "built, but its library is missing" : error));
      ok = false;
      continue;
    }
    const std::u16string library = std::u16string(kDriveFolder) + u"\\" + Utf16(deliverable.title) + u".dll";
    hr = CallExport(library, "DllRegisterServer");
    if (FAILED(hr)) {
      if (lockedOut(deliverable.title, hr)) return false;
      m_report.Failed("register", std::string(deliverable.title) + ": " + Utf8(library) + " could not be registered", hr);
      ok = false;
    } else {
      m_report.Step("register", deliverable.title);
    }
  }
  if (IsBuilt("Tarnwick") && !InstallDevicePictures(driveFolder)) ok = false;
  if (IsBuilt("Olbrecht") && !InstallModuleTypeFiles(driveFolder)) ok = false;
  if (IsBuilt("Tarnwick") && !InstallWizardRuntime()) ok = false;
  if (!InstallDriveDatabase(root / "C" / "Program Files" / "DriveDB")) ok = false;
  if (std::string recordError; !WriteInstalledDigests(recordError)) {
    m_report.Failed("register", "the record of what was installed: " + recordError);
    ok = false;
  }
  const size_t journalled = kpl::test::journal().size();
  if (const LONG written = batch.End(); written != ERROR_SUCCESS) {
    m_report.Failed("register", "the registry could not be written: " + RegistryWriteFailure(journalled, written) +
                                    "; nothing was registered: once the registry's file in KPL_REGISTRY_DIR can be written, "
                                    "run drivehost register again");
    ok = false;
  }
  return ok;
}

bool DriveHost::RegisterTestLibrary(const std::string& title) {
  // Only a plain file title: the name becomes part of a path.
  const bool plain = !title.empty() && title.size() <= 64 &&
                     std::all_of(title.begin(), title.end(), [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                     });
  if (!plain) {
    m_report.Failed("register", "--with takes the file title of a built test library: " + title, E_INVALIDARG);
    return false;
  }
  const std::filesystem::path root = kpl::fs::FileRoot();
  std::string error;
  switch (Install(title, root / "C" / "Program Files" / "Drives", error)) {
    case InstallResult::Installed:
      break;
    case InstallResult::NotBuilt:
      m_report.Failed("register", title + ": not built");
      return false;
    case InstallResult::Failed:
      m_report.Failed("register", title + ": " + error);
      return false;
  }
  const HRESULT hr = CallExport(std::u16string(kDriveFolder) + u"\\" + Utf16(title) + u".dll", "DllRegisterServer");
  if (FAILED(hr)) {
    m_report.Failed("register", title, hr);
    return false;
  }
  if (!WriteInstalledDigests(error)) {
    m_report.Failed("register", "the record of what was installed: " + error);
    return false;
  }
  m_report.Step("register", title);
  return true;
}

bool DriveHost::InstallDriveDatabase(const std::filesystem::path& folder) {
  // The plug-ins create the drive database server's objects by class id; without it every drive model
  // reports that it cannot find its server. The server reads its device data from the folder beside it.
  std::string error;
  switch (Install("DriveDB", folder, error)) {
    case InstallResult::Installed:
      break;
    case InstallResult::NotBuilt:
      m_report.Failed("register", "drive database server: not built");
      return false;
    case InstallResult::Failed:
      m_report.Failed("register", "drive database server: " + error);
      return false;
  }
  if (!InstallTree(BuildFolder() / "DriveDBData", folder / "DriveDBData", error)) {
    m_report.Failed("register", "drive database server's data: " + error);
    return false;
  }
  // A network file an older drivehost placed beside the server's data would replace the built-in network.
  std::error_code code;
  std::filesystem::remove(folder / "DriveDBData" / "Network" / "Network.xml", code);
  const HRESULT hr = CallExport(std::u16string(kDriveDatabaseFolder) + u"\\DriveDB.dll", "DllRegisterServer");
  if (FAILED(hr)) {
    m_report.Failed("register", "drive database server", hr);
    return false;
  }
  if (!PlaceServerNetwork()) return false;
  m_report.Step("register", "drive database server in " + Utf8(kDriveDatabaseFolder));
  return true;
}

bool DriveHost::InstallDevicePictures(const std::filesystem::path& driveFolder) {
  // The drive page finds its device pictures in the folder the machine's drive settings name.
  std::error_code code;
  std::filesystem::create_directories(driveFolder / "Images", code);
  for (auto entries = std::filesystem::directory_iterator(BuildFolder() / "TarnwickImages", code);
       !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
    std::string error;
    if (!InstallFile(entries->path(), driveFolder / "Images" / entries->path().filename(), error)) {
      m_report.Failed("register", "device pictures: " + error);
      return false;
    }
  }
  if (code) {
    m_report.Failed("register", "device pictures: " + code.message());
    return false;
  }
  HKEY key = nullptr;
  const std::u16string folder = std::u16string(kDriveFolder) + u"\\Images";
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\DrivesKPL", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, u"ImagesPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    m_report.Failed("register", "device pictures: the images folder cannot be named", HRESULT_FROM_WIN32(status));
    return false;
  }
  m_report.Step("register", "device pictures in " + Utf8(folder));
  return true;
}

bool DriveHost::InstallModuleTypeFiles(const std::filesystem::path& driveFolder) {
  // The drive model reads the module types of the drives a multi-drive adapter takes from the folder that the
  // machine's drive settings name ("VeskPath").
  std::error_code code;
  std::filesystem::create_directories(driveFolder / "Vesk", code);
  for (auto entries = std::filesystem::directory_iterator(BuildFolder() / "ModuleTypeFiles", code);
       !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
    std::string error;
    if (!InstallFile(entries->path(), driveFolder / "Vesk" / entries->path().filename(), error)) {
      m_report.Failed("register", "module-type files: " + error);
      return false;
    }
  }
  if (code) {
    m_report.Failed("register", "module-type files: " + code.message());
    return false;
  }
  HKEY key = nullptr;
  const std::u16string folder = std::u16string(kDriveFolder) + u"\\Vesk";
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\DrivesKPL", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, u"VeskPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    m_report.Failed("register", "module-type files: the folder cannot be named", HRESULT_FROM_WIN32(status));
    return false;
  }
  m_report.Step("register", "module-type files in " + Utf8(folder));
  return true;
}

bool DriveHost::InstallWizardRuntime() {
  // The simulated machine has the runtime the drive tools' wizards need: the drive page looks for its setup key.
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", 0,
                                   nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    const DWORD installed = 1;
    status = RegSetValueExW(key, u"Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&installed), sizeof installed);
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    m_report.Failed("register", "the wizards' runtime cannot be recorded", HRESULT_FROM_WIN32(status));
    return false;
  }
  m_report.Step("register", "the wizards' runtime recorded as installed");
  return true;
}

}  // namespace host::drivehost

namespace host::drivehost {

void DriveHost::ReleaseNetworkStandIns() {
  m_networkServer.reset();
  if (m_networkCommServer != nullptr) FreeLibrary(m_networkCommServer);
  m_networkCommServer = nullptr;
}

bool DriveHost::PlaceServerNetwork() {
  if (m_networkFile.empty()) return true;
  std::u16string text;
  std::string error;
  if (!HostNetworkText(m_networkFile, text, &error)) {
    m_report.Failed("network", error);
    return false;
  }
  // The drive database server, once registered.
  if (!m_networkServer) {
    auto server = std::make_unique<drivedb::test::ControlHandle>();
    if (*server) m_networkServer = std::move(server);
  }
  if (m_networkServer && !(*m_networkServer)->LoadNetworkText(text, &error)) {
    m_report.Failed("network", m_networkFile + " refused by the drive database server: " + error);
    return false;
  }
  // The communication server's Classic edition, once installed (the layer loads it by the same file).
  const std::u16string library = std::u16string(u"C:\\Windows\\System32\\") +
                                 commserver::EditionFileName(commserver::Edition::Classic);
  if (m_networkCommServer == nullptr && GetFileAttributesW(library.c_str()) != INVALID_FILE_ATTRIBUTES)
    m_networkCommServer = LoadLibraryW(library.c_str());
  if (m_networkCommServer != nullptr) {
    const auto load = reinterpret_cast<CsCtl_LoadNetworkText_Fn>(GetProcAddress(m_networkCommServer,
                                                                                "CsCtl_LoadNetworkText"));
    char why[512] = {};
    if (load == nullptr || load(text.c_str(), why, sizeof why) != 0) {
      m_report.Failed("network", m_networkFile + " refused by the communication server: " +
                                     (load == nullptr ? std::string("it has no network control") : std::string(why)));
      return false;
    }
  }
  return true;
}

}  // namespace host::drivehost
