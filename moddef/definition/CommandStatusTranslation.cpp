/*
 * Translates a command or status word into the tag's language using an XML word list whose folder
 * is read from the registry. The dialog's TranslateCommandStatusWord gets the language number from
 * the schema manager and passes it to TranslateWord. That locates the file, checks the registered
 * MSXML server and only then loads the document and searches it. A failure at any stage is traced
 * and returns 0 with the caller's word unchanged, so the English text can still be shown.
 */
#include "definition/CommandStatusTranslation.h"

#include <cstdio>
#include <string>

#include "PVComponents/FilePath.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "kpl/msxml.h"
#include "kpl/win32.h"
#include "definition/BaseDriveTrace.h"

namespace command_status {
namespace {

using basedrive_trace::Tag;

constexpr WCHAR kXmlServerKey[] = u"CLSID\\{88d969c0-f192-11d4-a65f-0040963251e5}\\InProcServer32";
constexpr int kTranslateLanguageAttribute = 2;
constexpr double kFirstSupportedXmlVersion = 4.0;

// A REG_SZ value of an open key, at most kMaxPathValue characters; false when there is none.
bool ReadTextValue(HKEY key, const WCHAR* name, CString& text) {
  // One character longer than the size offered to the query, since a registry string need not be
  // stored with a terminator. A value that does not fit makes the query fail, so a path is never
  // cut short.
  WCHAR buffer[kMaxPathValue + 1] = {};
  DWORD type = 0;
  DWORD size = kMaxPathValue * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  buffer[kMaxPathValue] = u'\0';
  text = buffer;
  return true;
}

// Only a regular file opens for reading: folders, devices and pipes are refused.
bool IsRegularFile(const CString& path) {
  // Opened without FILE_FLAG_BACKUP_SEMANTICS, which Windows requires for a folder, so a folder of
  // the same name fails here. The handle is only a probe and is closed at once.
  HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

CString AttributeText(IXMLDOMNode* node, const WCHAR* name) {
  CComQIPtr<IXMLDOMElement> element(node);
  CComVariant value;
  // getAttribute answers S_FALSE for a missing attribute, which SUCCEEDED would accept, hence the
  // comparison with S_OK. An empty result stands for a missing attribute as well as an empty one.
  if (element == nullptr || element->getAttribute(CComBSTR(name), &value) != S_OK || value.vt != VT_BSTR ||
      value.bstrVal == nullptr)
    return CString();
  return CString(value.bstrVal);
}

// The text of the first Translate element of `language` among the Word elements whose English attribute is
// the word, in document order; false when there is none. The word is compared here, never put into an
// expression, so any text is looked up as it is.
bool FindTranslation(IXMLDOMDocument* document, int language, const CString& word, CString& translation) {
  CComPtr<IXMLDOMNodeList> words;
  if (document->selectNodes(CComBSTR(u"//Words//Word"), &words) != S_OK || words == nullptr) return false;
  CString translatePath;
  // The leading dot keeps the search below the current Word; without it, // would start at the
  // document root and find another word's translation. Language 1031 gives
  // .//Translate[@Language='1031'].
  translatePath.Format(u".//Translate[@Language='%d']", language);
  const CComBSTR translateExpression(translatePath.GetString());
  LONG count = 0;
  if (FAILED(words->get_length(&count))) return false;
  for (LONG index = 0; index < count; ++index) {
    CComPtr<IXMLDOMNode> wordNode;
    if (words->get_item(index, &wordNode) != S_OK || wordNode == nullptr) continue;
    if (AttributeText(wordNode, u"English") != word) continue;
    CComPtr<IXMLDOMNode> translate;
    // A matching Word without this language does not end the search, so a later entry with the
    // same English text can still supply the translation.
    if (wordNode->selectSingleNode(translateExpression, &translate) != S_OK || translate == nullptr) continue;
    CComBSTR text;
    if (FAILED(translate->get_text(&text))) return false;
    translation = text.m_str != nullptr ? CString(text.m_str) : CString();
    return true;
  }
  return false;
}

}  // namespace

// Reads the folder from the registry, then accepts it only if it is absolute and the file in it
// opens for reading. The path is assigned after the last check, so it is untouched when 0 is
// returned.
BOOL FindTranslationFile(CString& path) {
  constexpr const WCHAR* kMethod = u"GetCommandAndStatusPath";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    TRACE_DUMP(1, Tag(kMethod, 1), "Registry Key could not be opened: %s", kDrivesKey);
    return 0;
  }
  TRACE_DUMP(3, Tag(kMethod, 2), "Registry Key Exists: %s", kDrivesKey);
  CString folder;
  const bool read = ReadTextValue(key, kFolderValue, folder);
  // Closed before the result is examined, so none of the returns below leaks the key.
  RegCloseKey(key);
  TRACE_DUMP(3, Tag(kMethod, 3), "DrivesKPL Path: %s", folder.GetString());
  if (!read) {
    TRACE_DUMP(1, Tag(kMethod, 4), "ERROR: Registry Key has no value: %s", kFolderValue);
    return 0;
  }
  // A relative folder would be resolved against the process's current directory, which can change
  // while the program runs.
  if (!CFilePath(folder).IsAbsolute()) {
    TRACE_DUMP(1, Tag(kMethod, 5), "ERROR: not an absolute folder: %s", folder.GetString());
    return 0;
  }
  CFilePath file(folder);
  if (!file.Append(kFileName) || !IsRegularFile(file.GetPath())) {
    TRACE_DUMP(1, Tag(kMethod, 6), "ERROR: no translation file in %s", folder.GetString());
    return 0;
  }
  path = file.GetPath();
  TRACE_DUMP(3, Tag(kMethod, 7), "CommandAndStatusXML Path: %s", path.GetString());
  return 1;
}

// Judges the version by the file name of the registered server, without creating an object. A key
// that is absent or unreadable counts as not installed.
BOOL IsXmlServerInstalled() {
  constexpr const WCHAR* kMethod = u"isMSXMLInstalled";
  HKEY key = nullptr;
  CString server;
  bool read = false;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kXmlServerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // A null name reads the key's default value, where COM registers the path of the server DLL.
    read = ReadTextValue(key, nullptr, server);
    RegCloseKey(key);
  }
  if (read) {
    const int slash = server.ReverseFind(u'\\');
    const CString name = slash >= 0 ? server.Mid(slash + 1) : server;
    const std::string narrow = kpl::Utf8FromUtf16(std::u16string_view(name.GetString(), static_cast<size_t>(name.GetLength())));
    double version = 0;
    // Reads the number that follows "msxml" and stops at the extension: msxml4.dll gives 4 and
    // passes, msxml3.dll gives 3 and is refused, and msxml.dll has no number, so nothing is
    // converted.
    if (std::sscanf(narrow.c_str(), "msxml%lf", &version) == 1 && version >= kFirstSupportedXmlVersion) return 1;
  }
  TRACE_DUMP(1, Tag(kMethod, 1), "Error: MSXML 4.0 is not installed.");
  return 0;
}

// Steps 5 to 7 continue the numbering begun in the dialog's method and TranslateWord, which trace
// under the same method name, so one translation reads as a single sequence.
BOOL TranslateFromFile(const CString& file, int language, CString& word) {
  constexpr const WCHAR* kMethod = u"TranslateCommandStatusWord";
  // The thread's apartment is held for the whole use of the document and left as it was found.
  const HRESULT comInit = CoInitialize(nullptr);
  BOOL translated = 0;
  {
    // This inner block releases the document before CoUninitialize runs; releasing a COM object
    // after its apartment is closed can crash.
    CComPtr<IXMLDOMDocument> document;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                  reinterpret_cast<void**>(&document));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (SUCCEEDED(hr) && document != nullptr) hr = document->load(CComVariant(file.GetString()), &loaded);
    // A file that is missing or not well-formed can give S_FALSE, which FAILED does not catch, so
    // the loaded flag is tested too.
    if (FAILED(hr) || document == nullptr || loaded != VARIANT_TRUE) {
      TRACE_DUMP(1, Tag(kMethod, 5), "ERROR: could not load file %s", file.GetString());
    } else {
      CString translation;
      if (FindTranslation(document, language, word, translation)) {
        word = translation;
        TRACE_DUMP(3, Tag(kMethod, 7), "Translated Text: %s", word.GetString());
        translated = 1;
      } else {
        TRACE_DUMP(1, Tag(kMethod, 6), "ERROR: could not find node %s (language %d)", word.GetString(), language);
      }
    }
  }
  // S_FALSE, meaning COM was already initialized on this thread, also needs its matching call. A
  // failure such as RPC_E_CHANGED_MODE must not be balanced, or the call would undo someone else's
  // initialization.
  if (SUCCEEDED(comInit)) CoUninitialize();
  return translated;
}

BOOL TranslateWord(int language, CString& word) {
  constexpr const WCHAR* kMethod = u"TranslateCommandStatusWord";
  CString file;
  if (!FindTranslationFile(file)) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: calling GetCommandAndStatusFile");
    return 0;
  }
  TRACE_DUMP(3, Tag(kMethod, 3), "Translation file found: %s", file.GetString());
  if (!IsXmlServerInstalled()) {
    TRACE_DUMP(1, Tag(kMethod, 4), "Could not find MSXML");
    return 0;
  }
  return TranslateFromFile(file, language, word);
}

}  // namespace command_status

BOOL CBaseDriveModDefDlg::GetCommandAndStatusPath(CString& path) { return command_status::FindTranslationFile(path); }

BOOL CBaseDriveModDefDlg::isMSXMLInstalled() { return command_status::IsXmlServerInstalled(); }

BOOL CBaseDriveModDefDlg::TranslateCommandStatusWord(CString& word) {
  // With English tags shown the word is already right, so this counts as success and neither the
  // registry nor the file is touched.
  if (m_bEnglishTagsShown == 1) return 1;
  TRACE_DUMP(3, command_status::Tag(u"TranslateCommandStatusWord", 1), "Translating %s", word.GetString());
  // Without a tag instance the query still goes out with instance 0, and its result decides
  // whether translation goes on.
  const LONG instance = m_pnTagSchemaInstance != nullptr ? *m_pnTagSchemaInstance : 0;
  LONG language = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                         ? m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, command_status::kTranslateLanguageAttribute, &language)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, command_status::Tag(u"TranslateCommandStatusWord", 2), "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d",
               command_status::kTranslateLanguageAttribute, static_cast<unsigned>(hr), static_cast<int>(instance));
    return 0;
  }
  return command_status::TranslateWord(static_cast<int>(language), word);
}
