/*
 * Answers prompt requests over COM from a table that is read once, when the object is created.
 * FinalConstruct finds the library's folder and loads the table from it, so a failed load means no
 * object. GetPrompt then looks up the id under the current locale, which put_LocaleID changes for
 * later calls.
 */
#include "PromptServer.h"

#include <string>

#include "kpl/base/utf.h"

namespace host {
namespace {

constexpr char16_t kPromptFile[] = u"HostPrompts.txt";

std::u16string FolderOfModule(HINSTANCE module) {
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut off, so it is dropped like a failed call.
  const std::u16string text(path, length < MAX_PATH ? length : 0);
  const size_t slash = text.rfind(u'\\');
  // The backslash is kept, so file names can be appended directly.
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

}  // namespace

HRESULT CPromptServer::FinalConstruct() {
  m_folder = FolderOfModule(_AtlModule.GetModuleInstance());
  std::string error;
  const DWORD status = m_prompts.Load(m_folder + kPromptFile, &error);
  if (status == ERROR_SUCCESS) return S_OK;
  kpl::Journal("host", "PromptServer", kpl::Utf16FromUtf8(error));
  return HRESULT_FROM_WIN32(status);
}

STDMETHODIMP CPromptServer::GetPrompt(LONG id, BSTR* helpFile, LONG* helpContext, BSTR* text) {
  if (helpFile == nullptr || helpContext == nullptr || text == nullptr) return E_POINTER;
  const Prompt* prompt = m_prompts.Find(m_locale, id);
  // The failure also sets error information, which InterfaceSupportsErrorInfo announces for
  // IPromptServer.
  if (prompt == nullptr) {
    CString description;
    description.Format("The host has no prompt %d.", static_cast<int>(id));
    return Error(description.GetString(), IID_IPromptServer, E_INVALIDARG);
  }
  // No help file stays an empty string instead of becoming the bare folder.
  const std::u16string file = prompt->helpFile.empty() ? std::u16string() : m_folder + prompt->helpFile;
  BSTR fileText = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
  BSTR promptText = SysAllocStringLen(prompt->text.data(), static_cast<UINT>(prompt->text.size()));
  // SysFreeString accepts null, so both can be freed whichever failed; the caller's variables are
  // still untouched.
  if (fileText == nullptr || promptText == nullptr) {
    SysFreeString(fileText);
    SysFreeString(promptText);
    return E_OUTOFMEMORY;
  }
  *helpFile = fileText;
  *helpContext = prompt->helpContext;
  *text = promptText;
  return S_OK;
}

STDMETHODIMP CPromptServer::get_LocaleID(LONG* locale) {
  if (locale == nullptr) return E_POINTER;
  *locale = static_cast<LONG>(m_locale);
  return S_OK;
}

// Any locale is taken; one without prompts of its own reads the English ones.
STDMETHODIMP CPromptServer::put_LocaleID(LONG locale) {
  if (locale <= 0) return E_INVALIDARG;
  m_locale = static_cast<LCID>(locale);
  return S_OK;
}

STDMETHODIMP CPromptServer::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IPromptServer ? S_OK : S_FALSE; }

}  // namespace host
