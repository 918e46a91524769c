#include "server/DatabaseFiles.h"

#include <set>

#include "core/Text.h"
#include "kpl/win32.h"
#include "server/Files.h"

namespace drivedb {
namespace {

constexpr char16_t kPathsKey[] = u"SOFTWARE\\Corvane Zovuvorire\\QXDrvDBMgr\\Paths";
constexpr char kMarker[] = "drive database of template ";

// Creates every folder of `folder` that is missing. `made` holds the folders already there, so that the many
// database files of one folder look each of its parents up once; `created` those this pass created.
bool CreateFolders(const std::u16string& folder, std::set<std::u16string>& made,
                   std::set<std::u16string>* created = nullptr) {
  for (size_t at = folder.find(u'\\', 3); ; at = folder.find(u'\\', at + 1)) {
    const std::u16string part = folder.substr(0, at);
    if (made.count(part) == 0) {
      if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(part.c_str(), nullptr)) return false;
        if (created != nullptr) created->insert(part);
      }
      made.insert(part);
    }
    if (at == std::u16string::npos) return true;
  }
}

std::u16string FolderOf(const std::u16string& path) { return path.substr(0, path.find_last_of(u'\\')); }

std::string Escaped(const std::u16string& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

void MaterialiseDatabases(const Catalogue& catalogue) {
  const std::u16string root = catalogue.dbRoot;
  std::set<std::u16string> made, created;
  for (const DatabaseEntry& entry : catalogue.databases) {
    const std::u16string file = root + u"\\" + DatabaseFileName(entry);
    const std::string content = kMarker + entry.templ->id;
    const std::u16string folder = FolderOf(file);
    if (!CreateFolders(folder, made, &created)) {
      kpl::Journal("drivedb", "database files", u"cannot write " + file);
      return;
    }
    // A reset materialises every database again: a file already holding its content is left as it is.
    std::string existing;
    if (created.count(folder) == 0 && ReadWholeFile(file, existing, content.size() + 1) && existing == content)
      continue;
    if (!WriteWholeFile(file, content)) {
      kpl::Journal("drivedb", "database files", u"cannot write " + file);
      return;
    }
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPathsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    kpl::Journal("drivedb", "database files", u"cannot write the database path value");
    return;
  }
  RegSetValueExW(key, u"PrimaryDBPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(root.c_str()),
                 static_cast<DWORD>((root.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

HRESULT DeviceInfoFile(const Catalogue& catalogue, const std::u16string& databaseFile, std::u16string* infoPath) {
  std::string content;
  if (databaseFile.empty() || !ReadWholeFile(databaseFile, content)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (content.rfind(kMarker, 0) != 0) return E_INVALIDARG;
  const Template* templ = catalogue.FindTemplate(content.substr(sizeof(kMarker) - 1));
  if (templ == nullptr) return E_INVALIDARG;
  const std::u16string folder = catalogue.dbRoot + u"\\DeviceInfo";
  const std::u16string path = folder + u"\\" + Utf16(templ->id) + u".xml";
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceInformation><FamilyText>" +
                          Escaped(templ->name) + "</FamilyText></DeviceInformation>\n";
  std::set<std::u16string> made;
  if (!CreateFolders(folder, made) || !WriteWholeFile(path, xml)) return E_FAIL;
  *infoPath = path;
  return S_OK;
}

}  // namespace drivedb
