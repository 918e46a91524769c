// Prompt records, the prompt server wrapper and the prompt loading functions.
#include "PVComponents/PromptTexts.h"

#include "PVComponents/ResourceDllManager.h"

namespace {

constexpr LCID kDefaultLocale = 1033;

// The deliverable's resource locale when the deliverable is attached, else 1033.
LCID DefaultLocale() {
  // Without an instance handle the deliverable is not attached, so the resource manager is not
  // asked at all.
  if (AfxGetStaticModuleState()->m_hCurrentInstanceHandle == nullptr) return kDefaultLocale;
  CResourceDllManager* manager = CResourceDllManager::GetInstance();
  return manager != nullptr && manager->m_lcid != 0 ? manager->m_lcid : kDefaultLocale;
}

// The length comes from the BSTR itself, so embedded null characters survive and a null BSTR gives
// an empty text.
CString FromBstr(BSTR text) { return CString(text, static_cast<int>(SysStringLen(text))); }

// Loads the prompt and replaces its text with the formatted one. If formatting fails, the
// unformatted text stays in the record and the result is still that of the load.
HRESULT LoadFormatted(int id, LPCWSTR insert1, LPCWSTR insert2, LPCWSTR insert3, CPromptInfo* info) {
  const HRESULT hr = LoadPromptInfo(id, info);
  if (FAILED(hr)) return hr;
  // Always three inserts, so that a "%2" or "%3" the caller gave no value for reads an empty text.
  const DWORD_PTR inserts[3] = {reinterpret_cast<DWORD_PTR>(insert1 != nullptr ? insert1 : u""),
                                reinterpret_cast<DWORD_PTR>(insert2 != nullptr ? insert2 : u""),
                                reinterpret_cast<DWORD_PTR>(insert3 != nullptr ? insert3 : u"")};
  LPWSTR formatted = nullptr;
  // FormatMessageW returns 0 both for a failure and for an empty message. Clearing the last error
  // first lets the code below tell them apart.
  SetLastError(ERROR_SUCCESS);
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     info->m_strText.GetString(), 0, 0, reinterpret_cast<LPWSTR>(&formatted), 0,
                     reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
  if (length > 0 && formatted != nullptr)
    info->m_strText = CString(formatted, static_cast<int>(length));
  else if (GetLastError() == ERROR_SUCCESS)
    info->m_strText.Empty();  // the message is empty
  LocalFree(formatted);
  return hr;
}

}  // namespace

CPromptInfo::CPromptInfo(LPCWSTR text, LPCWSTR helpFile, int helpContext)
    : m_strText(text), m_strHelpFile(helpFile), m_nHelpContext(helpContext) {}

bool CPromptInfo::operator==(const CPromptInfo& other) const {
  return m_strText == other.m_strText && m_strHelpFile == other.m_strHelpFile && m_nHelpContext == other.m_nHelpContext;
}

void CPromptInfo::Clear() {
  m_strText.Empty();
  m_strHelpFile.Empty();
  m_nHelpContext = 0;
}

HRESULT CPromptServerWrapper::CreateInstance(REFCLSID clsid, const LCID* locale) {
  // Letting go of the earlier server first allows a second call on the same wrapper. If this call
  // then fails to get a server, the wrapper holds none and GetPrompt answers E_UNEXPECTED.
  m_spPromptServer.Release();
  CComPtr<IUnknown> unknown;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) return hr;
  hr = OleRun(unknown);
  if (FAILED(hr)) return hr;
  hr = unknown->QueryInterface(IID_IPromptServer, reinterpret_cast<void**>(&m_spPromptServer));
  if (FAILED(hr)) {
    m_spPromptServer.Release();
    return hr;
  }
  unknown.Release();
  // A server without the locale interface keeps its own locale.
  CComQIPtr<ILocaleSettings> settings(m_spPromptServer.p);
  // A null locale means the default one. The result is ignored, so a server that refuses the
  // locale is still used.
  if (settings != nullptr) settings->put_LocaleID(static_cast<LONG>(locale != nullptr ? *locale : DefaultLocale()));
  return S_OK;
}

// The record is cleared before the server is asked, so a failed request leaves it empty and not
// with the previous prompt. Without a server the call returns earlier and the record is untouched.
HRESULT CPromptServerWrapper::GetPrompt(int id, CPromptInfo* info) {
  if (info == nullptr) return E_INVALIDARG;
  if (m_spPromptServer == nullptr) return E_UNEXPECTED;
  info->Clear();
  CComBSTR helpFile, text;
  LONG helpContext = 0;
  const HRESULT hr = m_spPromptServer->GetPrompt(id, &helpFile, &helpContext, &text);
  if (SUCCEEDED(hr)) {
    info->m_strText = FromBstr(text);
    info->m_strHelpFile = FromBstr(helpFile);
    info->m_nHelpContext = helpContext;
  }
  return hr;
}

// On failure the text and help file come back empty, while helpContext keeps the value the caller
// had in it.
CString CPromptServerWrapper::GetPromptText(int id, CString& helpFile, int& helpContext) {
  CPromptInfo info;
  if (FAILED(GetPrompt(id, &info))) {
    helpFile.Empty();
    return CString();
  }
  helpFile = info.m_strHelpFile;
  helpContext = info.m_nHelpContext;
  return info.m_strText;
}

// Each call creates its own server with the default locale and releases it when the wrapper goes
// out of scope.
HRESULT LoadPromptInfo(int id, CPromptInfo* info) {
  if (info == nullptr) return E_INVALIDARG;
  CPromptServerWrapper server;
  const HRESULT hr = server.CreateInstance(CLSID_PromptServer);
  if (FAILED(hr)) return hr;
  return server.GetPrompt(id, info);
}

HRESULT LoadFormattedPromptInfo(int id, LPCWSTR insert1, CPromptInfo* info) {
  return LoadFormatted(id, insert1, nullptr, nullptr, info);
}

HRESULT LoadFormattedPromptInfo(int id, LPCWSTR insert1, LPCWSTR insert2, CPromptInfo* info) {
  return LoadFormatted(id, insert1, insert2, nullptr, info);
}

HRESULT LoadFormattedPromptInfo(int id, LPCWSTR insert1, LPCWSTR insert2, LPCWSTR insert3, CPromptInfo* info) {
  return LoadFormatted(id, insert1, insert2, insert3, info);
}

// The prefix "Port" and the text "In use" give "Port:  In use". The result is built in a separate
// string, so the prefix may point into the record's own text.
void PrefixPromptText(CPromptInfo* info, LPCWSTR prefix) {
  if (info == nullptr || prefix == nullptr) return;
  CString text(prefix);
  text += u":  ";
  text += info->m_strText;
  info->m_strText = text;
}

// Failure codes are negative as HRESULT, so the range is compared unsigned. Both ends belong to
// it, 44 codes in all; 0x8004022C is already outside.
bool IsHostErrorCode(HRESULT hr) {
  const auto code = static_cast<uint32_t>(hr);
  return code >= 0x80040200u && code <= 0x8004022Bu;
}
