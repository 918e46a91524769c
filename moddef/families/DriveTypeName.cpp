/*
 * Looks up the name of a drive type in the files of a drive database. ReadPrimaryDbPath takes the
 * database folder from the user's registry and accepts it only if it exists. ReadDriveTypeName
 * takes the first file that fits a mask made from the path and type numbers, asks the file
 * interface for a location to load, and reads the first FamilyText element from the XML there.
 */
#include "families/DriveTypeName.h"

#include <string>

#include "PVComponents/DOMUtility.h"
#include "families/MultiDriveSlotText.h"

namespace multi_drive {
namespace {

constexpr DWORD kPrimaryDbPathBytes = 520;

// The folder part of a path text (up to its last backslash).
CString FolderOf(const CString& path) {
  const int slash = path.ReverseFind(u'\\');
  return slash < 0 ? CString() : path.Left(slash + 1);
}

}  // namespace

HRESULT ReadPrimaryDbPath(CString* path) {
  path->Empty();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvane Zovuvorire\\QXDrvDBMgr\\Paths", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return E_FAIL;
  // The limit is in bytes: 520 bytes are 260 characters, and the buffer has one more for the
  // terminator. A value that fills all 520 bytes is ended at index 260, one of 10 bytes at index
  // 5.
  char16_t buffer[kPrimaryDbPathBytes / sizeof(char16_t) + 1] = {};
  DWORD type = 0, size = kPrimaryDbPathBytes;
  const LSTATUS status = RegQueryValueExW(key, u"PrimaryDBPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the status is examined, so that no return below leaves the key open.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return E_FAIL;
  // The value need not carry its terminator: the buffer's last unit stays zero whatever was read.
  buffer[size / sizeof(char16_t) < kPrimaryDbPathBytes / sizeof(char16_t) ? size / sizeof(char16_t)
                                                                           : kPrimaryDbPathBytes / sizeof(char16_t)] = 0;
  CString folder(buffer);
  while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'\\') folder = folder.Left(folder.GetLength() - 1);
  // A path with wildcards names no single folder, so it is refused along with an empty one.
  if (folder.IsEmpty() || folder.FindOneOf(u"*?") >= 0) return E_FAIL;
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return E_FAIL;
  *path = folder;
  return S_OK;
}

int ReadDriveTypeName(IQXOfflineFileInterface* files, const CString& databasePath, int brand, int language,
                      int family, int configCode, CString* typeName, CString* error) {
  typeName->Empty();
  error->Empty();
  const std::u16string mask = DriveTypeFileMask(databasePath.GetString(), brand, language, family, configCode);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(mask.c_str(), &found);
  // No matching file is not an error: the result is 1 with both the name and the error text empty,
  // while 0 comes with an error text.
  if (search == INVALID_HANDLE_VALUE) return 1;
  FindClose(search);
  // The search returns a bare file name, so the folder of the mask is put back in front.
  const CString file = FolderOf(CString(mask.c_str())) + found.cFileName;

  IXMLDOMDocument2Ptr document;
  try {
    DOMUtility::CreateDocument(document);
  } catch (const _com_error& failure) {
    error->Format(u"ERROR: Call to CreateInstance: %08X", static_cast<unsigned>(failure.Error()));
    return 0;
  }
  if (files == nullptr) {
    error->Format(u"ERROR: Call to pDomDocument->GetDeviceInfo_New(%s): %08X", file.GetString(),
                  static_cast<unsigned>(E_POINTER));
    return 0;
  }
  CComBSTR location;
  HRESULT hr = files->GetDeviceInfo_New(CComBSTR(file.GetString()), &location);
  // Anything but S_OK is a failure here, including other success codes.
  if (hr != S_OK) {
    error->Format(u"ERROR: Call to pDomDocument->GetDeviceInfo_New(%s): %08X", file.GetString(), static_cast<unsigned>(hr));
    return 0;
  }
  const CString where(location.m_str != nullptr ? location.m_str : u"");
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = document->load(CComVariant(where.GetString()), &loaded);
  // A document that does not load can come back with a success code, so the flag is tested too and
  // S_FALSE is reported in that case.
  if (FAILED(hr) || loaded != VARIANT_TRUE) {
    error->Format(u"ERROR: Call to pDomDocument->load(%s): %08X", where.GetString(),
                  static_cast<unsigned>(FAILED(hr) ? hr : S_FALSE));
    return 0;
  }
  IXMLDOMElementPtr root;
  hr = document->get_documentElement(&root);
  if (FAILED(hr) || root == nullptr) {
    error->Format(u"ERROR: Call to pDomDocument->get_documentElement(): %08X", static_cast<unsigned>(hr));
    return 0;
  }
  IXMLDOMNodePtr node;
  hr = root->selectSingleNode(CComBSTR(u"descendant::FamilyText"), &node);
  // When no element matches, the call does not fail but leaves the node null, hence both tests.
  if (FAILED(hr) || node == nullptr) {
    error->Format(u"ERROR: Call to pDomDocument->selectSingleNode(): %08X", static_cast<unsigned>(FAILED(hr) ? hr : S_FALSE));
    return 0;
  }
  CComBSTR text;
  node->get_text(&text);
  *typeName = text.m_str != nullptr ? CString(text.m_str) : CString();
  return 1;
}

}  // namespace multi_drive
