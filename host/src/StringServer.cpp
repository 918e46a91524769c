/*
 * Serves texts by id from the string file beside the host library, and resolves relative names to
 * existing files in a subfolder of the same place. LoadTable runs first: it sets the table number
 * and fills the prompt table. GetString then joins table and id into one key and looks it up in
 * the object's current locale, so a changed locale or accelerator switch shows in the next call.
 */
#include "StringServer.h"

#include "kpl/base/utf.h"

namespace host {

namespace {

constexpr char16_t kStringFile[] = u"HostStrings.txt";

// The result keeps its trailing backslash, so callers append a name directly. GetModuleFileNameW
// returns the buffer size for a path it had to cut, so that length counts as failure and gives an
// empty string.
std::u16string FolderOfHost() {
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(_AtlModule.GetModuleInstance(), path, MAX_PATH);
  const std::u16string text(path, length < MAX_PATH ? length : 0);
  const size_t slash = text.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

}  // namespace

// FinalConstruct returns this result, so an unreadable string file makes the creation of the
// object fail.
HRESULT StringServerBase::LoadTable(int table) {
  m_table = table;
  std::string error;
  const DWORD status = m_texts.Load(FolderOfHost() + kStringFile, &error);
  if (status == ERROR_SUCCESS) return S_OK;
  kpl::Journal("host", "StringServer", kpl::Utf16FromUtf8(error));
  return HRESULT_FROM_WIN32(status);
}

std::u16string StringServerBase::WithoutAccelerators(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
      continue;
    }
    // "&&A&B" becomes "&AB": the pair gives one mark and skips its second half, the lone one goes.
    if (i + 1 < text.size() && text[i + 1] == u'&') {
      out += u'&';
      ++i;
    }
  }
  return out;
}

STDMETHODIMP StringServerBase::GetString(LONG id, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = nullptr;
  // Table 2 and id 5 give key 2005; the limit of 999 keeps an id out of the next table's block.
  const Prompt* found = id > 0 && id < 1000 ? m_texts.Find(m_locale, m_table * 1000 + id) : nullptr;
  if (found == nullptr) return E_INVALIDARG;
  const std::u16string value = m_showAccelerators ? found->text : WithoutAccelerators(found->text);
  *text = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP StringServerBase::put_ShowAccelerators(VARIANT_BOOL show) {
  m_showAccelerators = show != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP StringServerBase::get_LocaleID(LONG* locale) {
  if (locale == nullptr) return E_POINTER;
  *locale = static_cast<LONG>(m_locale);
  return S_OK;
}

STDMETHODIMP StringServerBase::put_LocaleID(LONG locale) {
  if (locale <= 0) return E_INVALIDARG;
  m_locale = static_cast<LCID>(locale);
  return S_OK;
}

STDMETHODIMP StringServerBase::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IStringServer ? S_OK : S_FALSE;
}

std::u16string CModuleSpecificFileFind::Folder() { return FolderOfHost() + u"Module Files\\"; }

STDMETHODIMP CModuleSpecificFileFind::FindFile(BSTR file, BSTR* resolved) {
  if (resolved == nullptr) return E_POINTER;
  *resolved = nullptr;
  std::u16string name(file != nullptr ? kpl::com::BstrView(file) : std::u16string_view());
  // A name relative to the folder: no drive, no way up, no empty part.
  while (!name.empty() && name.front() == u'\\') name.erase(0, 1);
  if (name.empty() || name.find(u':') != std::u16string::npos || name.find(u'/') != std::u16string::npos)
    return E_INVALIDARG;
  // The bound includes name.size() so that "a\" is refused: after "a", start is 2, the size, and
  // the part there is empty.
  for (size_t start = 0; start <= name.size();) {
    const size_t end = name.find(u'\\', start);
    const std::u16string part = name.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (part.empty() || part == u"." || part == u"..") return E_INVALIDARG;
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  const std::u16string path = Folder() + name;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *resolved = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
  return *resolved != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace host
