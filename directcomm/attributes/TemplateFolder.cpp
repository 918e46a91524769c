// The folder of the template files.
#include "attributes/TemplateStore.h"
#include "cip/ConfigBlock.h"
#include "kpl/fs/files.h"
#include "kpl/sys/dl.h"
#include "kpl/text/codepage.h"

namespace {

std::mutex g_folderLock;
std::string g_directoryOverride;

std::string WithTrailingBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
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

namespace {

// Plain thread-locals only: a thread-local with a destructor would run it at thread exit, possibly after this
// library was unloaded.
thread_local unsigned t_pinDepth = 0;
thread_local std::string* t_pinnedDirectory = nullptr;

std::string WorkOutTemplateDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_directoryOverride.empty()) return g_directoryOverride;
  }
  char configured[1024 + 2] = {};
  if (as_GetAdfDirectory(configured, sizeof(configured)) != 0) return configured;
  return ap_DefaultTemplateDirectory();
}

}  // namespace

std::string ap_GetTemplateDirectory() {
  return t_pinnedDirectory != nullptr ? *t_pinnedDirectory : WorkOutTemplateDirectory();
}

ApTemplateDirectoryPin::ApTemplateDirectoryPin() {
  if (t_pinDepth++ == 0) t_pinnedDirectory = new std::string(WorkOutTemplateDirectory());
}

ApTemplateDirectoryPin::~ApTemplateDirectoryPin() {
  if (--t_pinDepth != 0) return;
  delete t_pinnedDirectory;
  t_pinnedDirectory = nullptr;
}

std::string ap_DefaultTemplateDirectory() {
  const std::string host = ap_HostExecutableFolder();
  if (host.empty()) return {};
  const std::string folder = host + "comm\\";
  return ap_TemplateFileExists(folder + "CIP001R01V01.ADF") ? folder : std::string();
}

// The executable's path up to its last backslash; no folder when that comes before position 2.
std::string ap_HostExecutableFolder() {
  WCHAR buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  const std::string path = kpl::text::AnsiFromWide(std::u16string_view(buffer, length));
  const size_t backslash = path.rfind('\\');
  if (backslash == std::string::npos || backslash < 2) return {};
  return path.substr(0, backslash + 1);
}
