// The folder of the template files.
#include <unistd.h>

#include <climits>
#include <optional>

#include "attributes/TemplateStore.h"
#include "cip/ConfigBlock.h"
#include "kpl/fs/files.h"
#include "kpl/fs/pathmap.h"
#include "kpl/text/codepage.h"

namespace {

std::mutex g_folderLock;
std::string g_directoryOverride;
std::string g_hostFolderOverride;

std::string WithTrailingBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// The executable's full path in Windows form, from the process's own link; empty outside the file root.
std::string HostExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  std::optional<std::u16string> windows = kpl::fs::WindowsPathFromPosix(std::string_view(buffer, length));
  return windows ? kpl::text::AnsiFromWide(*windows) : std::string();
}

}  // namespace

bool ap_TemplateFileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(kpl::text::WideFromAnsi(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void ap_SetTemplateDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_directoryOverride = WithTrailingBackslash(folder);
}

std::string ap_GetTemplateDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_directoryOverride.empty()) return g_directoryOverride;
  }
  char configured[1024 + 2] = {};
  if (as_GetAdfDirectory(configured, sizeof(configured)) != 0) return configured;
  return ap_DefaultTemplateDirectory();
}

std::string ap_DefaultTemplateDirectory() {
  const std::string host = ap_HostExecutableFolder();
  if (host.empty()) return {};
  const std::string folder = host + "comm\\";
  return ap_TemplateFileExists(folder + "CIP001R01V01.ADF") ? folder : std::string();
}

std::string ap_HostExecutableFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_hostFolderOverride.empty()) return g_hostFolderOverride;
  }
  const std::string path = HostExecutablePath();
  const size_t backslash = path.rfind('\\');
  if (backslash == std::string::npos || backslash < 2) return {};
  return path.substr(0, backslash + 1);
}

void ap_SetHostExecutableFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_hostFolderOverride = WithTrailingBackslash(folder);
}
