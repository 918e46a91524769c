/*
 * Wraps one path string and answers questions about its text and about the file system. Name,
 * extension and validity come from the text alone, while the existence, folder and file tests ask
 * for the attributes anew at each call. The class and the free functions share the same helpers,
 * which work on string views so that a null pointer can count as an empty path. Two further
 * functions look up a shell folder and the language abbreviation of a locale.
 */
#include "PVComponents/FilePath.h"

#include <string_view>

namespace {

// The view borrows the text, so the string behind it must stay alive and unchanged while the view
// is used.
std::u16string_view View(const WCHAR* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Start of the last name: after the last "\".
size_t NameStart(std::u16string_view path) {
  // Only the backslash separates names here; a forward slash counts as part of a name.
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
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so it is ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Checks characters only, not length or existence, and an empty path passes. A colon may stand
// once, after a single leading character, as in "C:\Dir".
bool ValidPath(std::u16string_view path) {
  if (path.find_first_of(u"/*?\"<>|") != std::u16string_view::npos) return false;
  size_t colon = path.find(u':');
  if (colon == std::u16string_view::npos) return true;
  return colon == 1 && path.find(u':', colon + 1) == std::u16string_view::npos;
}

// Makes the missing folders from the outside in, because CreateDirectoryW creates only the last
// folder of a path. For "C:\a\b" the prefixes are "C:\", "C:\a\" and "C:\a\b". Folders made before
// a failure stay.
bool CreateTree(const std::u16string& path) {
  if (path.empty()) return false;
  // Each prefix that ends where a component begins, then the whole path; the first one is empty.
  for (const WCHAR* position = PathFindNextComponentW(path.c_str()); position != nullptr;
       position = PathFindNextComponentW(position)) {
    std::u16string prefix = path.substr(0, static_cast<size_t>(position - path.c_str()));
    if (*position == 0) prefix = path;
    // At the end of the path this still stops the loop: the next component of an empty text is
    // null.
    if (IsFolder(prefix)) continue;
    // A folder that appeared meanwhile is as good as one made here.
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && !IsFolder(prefix)) return false;
    if (*position == 0) break;
  }
  return true;
}

}  // namespace

IMPLEMENT_DYNAMIC(CFilePath, CObject)

CFilePath::CFilePath(const WCHAR* path) : m_path(path) {}

// Takes the long form of the module's file name; a null module means the program's executable. The
// path stays empty if either call fails or the name does not fit.
CFilePath::CFilePath(HMODULE module) {
  WCHAR name[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(module, name, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return;  // a name cut to the buffer is no name
  WCHAR longName[MAX_PATH + 1] = {};
  const DWORD longLength = GetLongPathNameW(name, longName, MAX_PATH + 1);
  // When the buffer is too small, GetLongPathNameW returns the size it needs, so a result above
  // MAX_PATH means nothing usable was written.
  if (longLength == 0 || longLength > MAX_PATH) return;
  m_path = longName;
}
CFilePath::CFilePath(const CString& path) : m_path(path) {}

CFilePath& CFilePath::operator=(const WCHAR* path) {
  m_path = path;
  return *this;
}

// Compares the text without regard to case; two spellings of one file, such as a relative and a
// full path, are not equal.
bool CFilePath::operator==(const CFilePath& other) const { return m_path.CompareNoCase(other.m_path) == 0; }
bool CFilePath::operator==(const WCHAR* path) const { return m_path.CompareNoCase(path != nullptr ? path : u"") == 0; }

// The result has no trailing backslash: "C:\Dir\Name" gives "C:\Dir", and "C:\Name" gives "C:".
CString CFilePath::GetDirectory() const {
  int slash = m_path.ReverseFind(u'\\');
  return slash < 0 ? CString() : m_path.Left(slash);
}

CString CFilePath::GetExtension() const {
  size_t dot = ExtensionDot(View(m_path));
  return dot == std::u16string_view::npos ? CString() : m_path.Mid(static_cast<int>(dot) + 1);
}

// For "C:\Dir\a.b.txt" the name starts at 7 and the last dot is at 10, so the result is "a.b", or
// "a.b.txt" with the extension. A lone dot at the end is dropped in both cases.
CString CFilePath::GetFileName(bool withExtension) const {
  std::u16string_view path = View(m_path);
  size_t start = NameStart(path);
  size_t dot = ExtensionDot(path);
  CString name = m_path.Mid(static_cast<int>(start),
                            static_cast<int>((dot == std::u16string_view::npos ? path.size() : dot) - start));
  CString extension = GetExtension();
  if (withExtension && !extension.IsEmpty()) name += u"." + extension;
  return name;
}

bool CFilePath::Append(const WCHAR* component) {
  // PathAppendW works in place on a buffer of MAX_PATH places, so a longer path is refused before
  // it is copied.
  if (component == nullptr || m_path.GetLength() > MAX_PATH) return false;
  WCHAR buffer[MAX_PATH + 1] = {};
  std::u16string_view path = View(m_path);
  path.copy(buffer, path.size());
  if (!PathAppendW(buffer, component)) return false;
  // Stored only after success, so a failed append leaves the path as it was.
  m_path = buffer;
  return true;
}

bool CFilePath::Exists() const { return Attributes(View(m_path)) != INVALID_FILE_ATTRIBUTES; }
bool CFilePath::IsDirectory() const { return IsFolder(View(m_path)); }

// Not the opposite of IsDirectory: both are false for a path that does not exist.
bool CFilePath::IsFile() const {
  DWORD attributes = Attributes(View(m_path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CFilePath::IsValid() const { return ValidPath(View(m_path)); }

// The separator after the colon is required, since "C:Dir" depends on the current folder of the
// drive. A network path such as "\\server\share" gives false.
bool CFilePath::IsAbsolute() const {
  if (m_path.GetLength() < 3) return false;
  const WCHAR letter = m_path[0];
  const bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
  return isLetter && m_path[1] == u':' && (m_path[2] == u'\\' || m_path[2] == u'/');
}

bool CFilePath::CreateDirectoryTree() const { return CreateTree(std::u16string(View(m_path))); }

bool CFilePath::Delete() const {
  std::u16string list(View(m_path));
  list.push_back(u'\0');  // the shell's list form: each text ends with a terminator, the list with another
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  // Runs without dialogs. FOF_ALLOWUNDO is not set, so the shell is not asked to keep undo
  // information.
  operation.fFlags = FOF_NOERRORUI | FOF_NOCONFIRMATION | FOF_SILENT;
  return SHFileOperationW(&operation) == 0;
}

bool FilePathExists(const WCHAR* path) { return Attributes(View(path)) != INVALID_FILE_ATTRIBUTES; }
bool IsValidFilePath(const WCHAR* path) { return ValidPath(View(path)); }
bool CreateDirectoryTree(const WCHAR* path) { return CreateTree(std::u16string(View(path))); }

// Returns the shell's own result, or E_FAIL if the library or its function cannot be found. The
// path is written only on success.
HRESULT GetShellFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, CString* path) {
  if (path == nullptr) return E_INVALIDARG;
  HMODULE library = LoadLibraryW(u"shfolder.dll");
  if (library == nullptr) return E_FAIL;
  using GetFolderPathFunction = HRESULT (*)(HWND, int, HANDLE, DWORD, LPWSTR);
  auto getFolderPath = reinterpret_cast<GetFolderPathFunction>(GetProcAddress(library, "SHGetFolderPathW"));
  HRESULT result = E_FAIL;
  if (getFolderPath != nullptr) {
    WCHAR buffer[MAX_PATH + 1] = {};
    result = getFolderPath(owner, folder, token, flags, buffer);
    if (SUCCEEDED(result)) *path = buffer;
  }
  // The function pointer is valid only while the library is loaded, so this comes after the call.
  FreeLibrary(library);
  return result;
}

CString GetLocaleLanguageAbbreviation(LCID locale) {
  // Room for a three-letter abbreviation, such as "ENU", and its terminator.
  WCHAR buffer[4] = {};
  if (GetLocaleInfoW(locale, LOCALE_SABBREVLANGNAME | LOCALE_NOUSEROVERRIDE, buffer, 4) == 0) return CString();
  return CString(buffer);
}
