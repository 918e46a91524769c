#include "transport/EditionFile.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "cip/Output.h"
#include "kpl/base/utf.h"
#include "kpl/fs/pathmap.h"
#include "kpl/fs/wholefile.h"
#include "kpl/win32.h"
#include "transport/OpenSecurity.h"

namespace edition {
namespace {

constexpr const char* kRootTag = "NetwickEdition";
constexpr const char kHeader[] = "\xEF\xBB\xBF<?xml version=\"1.0\"?>";  // 24 bytes with the byte order mark
// The file is opened as itself: a link planted in its place is refused, never followed.
constexpr DWORD kNoLinkFollowed = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
// More than any edition file holds; a larger file is read only this far.
constexpr DWORD kMostRead = 65536;

std::u16string Environment(const char16_t* name) {
  WCHAR value[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::u16string(value, length);
}

bool IsFolder(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::u16string EditionFolder() {
  std::u16string programData = Environment(u"PROGRAMDATA");
  if (programData.empty()) programData = u"C:\\ProgramData";
  if (IsFolder(programData)) {
    const std::u16string vendor = programData + u"\\Corvane";
    return IsFolder(vendor) ? vendor : programData;
  }
  std::u16string temporary = Environment(u"TEMP");
  if (temporary.empty()) temporary = Environment(u"TMP");
  return temporary.empty() ? u"C:" : temporary;
}

// The logon name as domain\user (else the plain user name), every backslash made a dot.
std::u16string UserPart() {
  WCHAR name[256];
  ULONG size = 256;
  std::u16string user;
  if (GetUserNameExW(NameSamCompatible, name, &size)) {
    user.assign(name, size);
  } else {
    DWORD plainSize = 256;
    if (GetUserNameW(name, &plainSize)) user = name;
  }
  for (char16_t& c : user)
    if (c == u'\\') c = u'.';
  return user;
}

// The whole content of the file at `path`, read through a mapping; false when it cannot be opened.
bool ReadContent(const std::u16string& path, std::string& content) {
  content.clear();
  OpenSecurity security;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, security.get(), OPEN_EXISTING, kNoLinkFollowed, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HANDLE mapping = CreateFileMappingW(file, security.get(), PAGE_READONLY, 0, 0, nullptr);
  if (mapping != nullptr) {
    const DWORD size = GetFileSize(file, nullptr);
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (view != nullptr) {
      content.assign(view, size < kMostRead ? size : kMostRead);
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return true;
}

DWORD EditionOfContent(const std::string& content) {
  if (content.find("Classic") != std::string::npos) return 1;
  if (content.find("Enterprise") != std::string::npos) return 2;
  return 0;
}

}  // namespace

std::u16string EditionFilePath() {
  const std::u16string folder = EditionFolder();
  const std::u16string older = folder + u"\\NetwickEdition.xml";
  if (GetFileAttributesW(older.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(older.c_str());
  return folder + u"\\NetwickEdition." + UserPart() + u".xml";
}

std::string EditionFileContent(const std::string& editionName) {
  std::string content = kHeader;
  content += "\r\n<";
  content += kRootTag;
  content += ">\r\n" + editionName + "\r\n</";
  content += kRootTag;
  content += ">\r\n";
  return content;
}

}  // namespace edition

using namespace edition;

DWORD PrintLastError(const char* callerText) {
  const DWORD error = GetLastError();
  if (error == 0) return 0;
  if (callerText != nullptr) {
    as_ConsolePrintf("\nCalled From %s - ", callerText);
    switch (error) {
      case ERROR_INVALID_HANDLE: as_ConsolePrintf("ERROR_INVALID_HANDLE"); break;
      case ERROR_BAD_NETPATH: as_ConsolePrintf("ERROR_BAD_NETPATH"); break;
      case ERROR_INVALID_NAME: as_ConsolePrintf("ERROR_INVALID_NAME"); break;
      case ERROR_ALREADY_EXISTS: as_ConsolePrintf("ERROR_ALREADY_EXISTS"); break;
      case ERROR_PIPE_BUSY: as_ConsolePrintf("ERROR_PIPE_BUSY"); break;
      default: as_ConsolePrintf("Last Error 0x%08x  (%u)", static_cast<unsigned>(error), static_cast<unsigned>(error));
    }
  } else {
    WCHAR message[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message, 512, nullptr);
    char detail[64];
    std::snprintf(detail, sizeof detail, "0x%08x (%u) - ", static_cast<unsigned>(error), static_cast<unsigned>(error));
    as_ConsolePrintf("Last Error = %s%s", detail, kpl::Utf8FromUtf16(message).c_str());
  }
  SetLastError(error);
  return error;
}

DWORD ReadEditionFile() {
  const std::u16string path = EditionFilePath();
  std::string content;
  if (!ReadContent(path, content)) {
    WriteEditionFile("Classic");
    if (!ReadContent(path, content)) {
      PrintLastError("ReadEditionFile()");
      return 0;
    }
  }
  return EditionOfContent(content);
}

DWORD WriteEditionFile(const char* editionName) {
  if (editionName == nullptr) editionName = "";
  const std::u16string path = EditionFilePath();
  std::string content;
  if (ReadContent(path, content)) {
    const DWORD current = EditionOfContent(content);
    const char* currentName = current == 1 ? "Classic" : current == 2 ? "Enterprise" : "unknown";
    if (strcasecmp(currentName, editionName) == 0) return 0;
  }
  const std::string text = EditionFileContent(editionName);
  // Never through a link: a link planted in its place is refused, as the file's reader refuses one.
  const kpl::fs::MappedPath place = kpl::fs::MapPath(path, kpl::fs::MapIntent::LinkItself);
  struct stat there {};
  if (place && lstat(place.posix.c_str(), &there) == 0 && S_ISLNK(there.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    as_ConsolePrintf("%s: not written: a symbolic link stands in its place", kpl::Utf8FromUtf16(path).c_str());
    PrintLastError("WriteEditionFile()");
    return 5;
  }
  // Replaced whole (a temporary file renamed into place): a kill or a full disk leaves the old file, never an
  // empty one. The file is the user's alone.
  std::string why;
  if (kpl::fs::ReplaceWholeFile(path, text, 0600, &why) != 0) {
    const DWORD error = GetLastError();
    as_ConsolePrintf("%s", why.c_str());
    SetLastError(error);
    PrintLastError("WriteEditionFile()");
    return 5;
  }
  return 0;
}
