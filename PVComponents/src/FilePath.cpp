#include "PVComponents/FilePath.h"

#include <string_view>

namespace {

// Upper case of ASCII and Latin-1 letters, for comparing path texts.
// Integrator: switch to the text module's case-insensitive comparison once it is merged.
char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

std::u16string_view View(const WCHAR* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Start of the last name: after the last "\".
size_t NameStart(std::u16string_view path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// The last "." of the last name. A dot in a folder name is not an extension: the name parts of
// "C:\Dir.d\Name" are the name "Name" and no extension.
size_t ExtensionDot(std::u16string_view path) {
  size_t dot = path.rfind(u'.');
  return (dot == std::u16string_view::npos || dot < NameStart(path)) ? std::u16string_view::npos : dot;
}

DWORD Attributes(std::u16string_view path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;  // answered without asking the file system
  return GetFileAttributesW(std::u16string(path).c_str());
}

bool IsFolder(std::u16string_view path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ValidPath(std::u16string_view path) {
  if (path.find_first_of(u"/*?\"<>|") != std::u16string_view::npos) return false;
  size_t colon = path.find(u':');
  if (colon == std::u16string_view::npos) return true;
  return colon == 1 && path.find(u':', colon + 1) == std::u16string_view::npos;
}

bool CreateTree(const std::u16string& path) {
  if (path.empty()) return false;
  // Each prefix that ends where a component begins, then the whole path; the first one is empty.
  for (const WCHAR* position = PathFindNextComponentW(path.c_str()); position != nullptr;
       position = PathFindNextComponentW(position)) {
    std::u16string prefix = path.substr(0, static_cast<size_t>(position - path.c_str()));
    if (*position == 0) prefix = path;
    if (IsFolder(prefix)) continue;
    // A folder that appeared meanwhile is as good as one made here.
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && !IsFolder(prefix)) return false;
    if (*position == 0) break;
  }
  return true;
}

}  // namespace

CFilePath::CFilePath(const WCHAR* path) : m_path(View(path)) {}
CFilePath::CFilePath(std::u16string path) : m_path(std::move(path)) {}

CFilePath& CFilePath::operator=(const WCHAR* path) {
  m_path.assign(View(path));
  return *this;
}

bool CFilePath::operator==(const CFilePath& other) const { return EqualIgnoringCase(m_path, other.m_path); }
bool CFilePath::operator==(const WCHAR* path) const { return EqualIgnoringCase(m_path, View(path)); }

std::u16string CFilePath::GetDirectory() const {
  size_t slash = m_path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : m_path.substr(0, slash);
}

std::u16string CFilePath::GetExtension() const {
  size_t dot = ExtensionDot(m_path);
  return dot == std::u16string::npos ? std::u16string() : m_path.substr(dot + 1);
}

std::u16string CFilePath::GetFileName(bool withExtension) const {
  size_t start = NameStart(m_path);
  size_t dot = ExtensionDot(m_path);
  std::u16string name = m_path.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start);
  std::u16string extension = GetExtension();
  if (withExtension && !extension.empty()) name += u"." + extension;
  return name;
}

bool CFilePath::Append(const WCHAR* component) {
  if (component == nullptr || m_path.size() > MAX_PATH) return false;
  WCHAR buffer[MAX_PATH + 1] = {};
  m_path.copy(buffer, m_path.size());
  if (!PathAppendW(buffer, component)) return false;
  m_path = buffer;
  return true;
}

bool CFilePath::Exists() const { return Attributes(m_path) != INVALID_FILE_ATTRIBUTES; }
bool CFilePath::IsDirectory() const { return IsFolder(m_path); }

bool CFilePath::IsFile() const {
  DWORD attributes = Attributes(m_path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CFilePath::IsValid() const { return ValidPath(m_path); }
bool CFilePath::CreateDirectoryTree() const { return CreateTree(m_path); }

bool CFilePath::Delete() const {
  std::u16string list = m_path;
  list.push_back(u'\0');  // the shell's list form: each text ends with a terminator, the list with another
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = FOF_NOERRORUI | FOF_NOCONFIRMATION | FOF_SILENT;
  return SHFileOperationW(&operation) == 0;
}

bool FilePathExists(const WCHAR* path) { return Attributes(View(path)) != INVALID_FILE_ATTRIBUTES; }
bool IsValidFilePath(const WCHAR* path) { return ValidPath(View(path)); }
bool CreateDirectoryTree(const WCHAR* path) { return CreateTree(std::u16string(View(path))); }
