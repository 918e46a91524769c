/*
 * Wraps a COM string server so that callers read text as CString without handling COM errors.
 * CreateInstance has to succeed first; until then GetString gives empty text and
 * SetShowAccelerators returns E_POINTER. A shared wrapper is made on first request, and it too
 * starts without a server unless its constructor connects one.
 */
#include "ModDefCore/StringServerWrapper.h"

#include <new>

#include "PVComponents/ResourceDllManager.h"

namespace {
constexpr LCID kStringServerWrapperEnglish = 1033;

LCID CurrentResourceLocale() {
  const CResourceDllManager* manager = CResourceDllManager::GetInstance();
  return manager != nullptr && manager->m_lcid != 0 ? manager->m_lcid : kStringServerWrapperEnglish;
}
}  // namespace

HRESULT CStringServerWrapper::CreateInstance(REFCLSID clsid, const LCID* locale) {
  // Letting go of the old server first means that a failed creation leaves the wrapper empty, not
  // still answering from the previous server.
  m_spStringServer.Release();
  CComPtr<IUnknown> object;
  HRESULT hr = object.CoCreateInstance(clsid, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  hr = OleRun(object);
  if (FAILED(hr)) return hr;
  hr = object.QueryInterface(&m_spStringServer);
  if (FAILED(hr)) {
    m_spStringServer.Release();
    return hr;
  }
  // A server without a locale of its own answers in its default language; that is no failure.
  CComQIPtr<ILocaleSettings> localeSettings(object);
  if (localeSettings != nullptr)
    localeSettings->put_LocaleID(static_cast<LONG>(locale != nullptr ? *locale : CurrentResourceLocale()));
  return hr;
}

HRESULT CStringServerWrapper::SetShowAccelerators(BOOL show) {
  if (m_spStringServer == nullptr) return E_POINTER;
  return m_spStringServer->put_ShowAccelerators(show ? VARIANT_TRUE : VARIANT_FALSE);
}

CString CStringServerWrapper::GetString(LONG id) const {
  if (m_spStringServer == nullptr) return CString();
  CComBSTR text;
  if (FAILED(m_spStringServer->GetString(id, &text)) || text.m_str == nullptr) return CString();
  // Passing the length keeps characters that follow an embedded null, where a bare pointer would
  // stop.
  return CString(text.m_str, static_cast<int>(text.Length()));
}

std::shared_ptr<CSingletonStringServerWrapper> CSingletonStringServerWrapper::GetInstance() {
  static std::shared_ptr<CSingletonStringServerWrapper> instance;
  // A failed allocation leaves the pointer null, so callers must check it; the next call then
  // tries again.
  if (instance == nullptr) instance.reset(new (std::nothrow) CSingletonStringServerWrapper());
  return instance;
}
