#include "extension/ModuleExtensionBase.h"

#include "PVComponents/KplWinApp.h"
#include "kpl/kpllog.h"

CModuleExtensionBase::CModuleExtensionBase() {
  m_pModuleEventsSink = new CModuleExtensionEventsSink(this);
  m_pModuleEventsSink->AddRef();
}

CModuleExtensionBase::~CModuleExtensionBase() {
  // Normally FinalRelease has let go of everything; an object that never got that far still must not leave a
  // sink that calls into it.
  if (m_pModuleEventsSink != nullptr) {
    m_pModuleEventsSink->m_pOwner = nullptr;
    m_pModuleEventsSink->Release();
  }
  if (m_pCompositeEventsSink != nullptr) {
    m_pCompositeEventsSink->m_pOwner = nullptr;
    m_pCompositeEventsSink->Release();
  }
}

void CModuleExtensionBase::FinalRelease() {
  // Every sink is silenced before the first unadvise, so that nothing reaches an object on its way out.
  ClearSinkOwners();
  UnadviseModuleEvents();
  DropCompositeSink();
  if (m_pModuleEventsSink != nullptr) {
    m_pModuleEventsSink->Release();
    m_pModuleEventsSink = nullptr;
  }
  m_spModuleXml.Release();
  m_spDefinitionsXml.Release();
  m_spCIPObjectDefines.Release();
}

void CModuleExtensionBase::ClearSinkOwners() {
  if (m_pModuleEventsSink != nullptr) m_pModuleEventsSink->m_pOwner = nullptr;
  if (m_pCompositeEventsSink != nullptr) m_pCompositeEventsSink->m_pOwner = nullptr;
}

HRESULT CModuleExtensionBase::AttachModuleAndXml(IUnknown* module, IUnknown* moduleXml) {
  m_pUnkModule = module;
  if (module == nullptr) return E_POINTER;
  IHostModule* hostModule = nullptr;
  HRESULT hr = module->QueryInterface(IID_IHostModule, reinterpret_cast<void**>(&hostModule));
  if (FAILED(hr)) return hr;
  m_pModule = hostModule;
  hostModule->Release();  // kept without a reference of its own
  m_spModuleXml.Release();
  if (moduleXml == nullptr) return E_POINTER;
  return moduleXml->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&m_spModuleXml));
}

CComPtr<IXMLDOMDocument> CModuleExtensionBase::TakeAttachedDocument() {
  CComPtr<IXMLDOMElement> element;
  element.Attach(m_spModuleXml.Detach());
  CComPtr<IXMLDOMDocument> document;
  if (element != nullptr && FAILED(element->get_ownerDocument(&document))) document.Release();
  return document;
}

void CModuleExtensionBase::AdviseSinks() {
  // Attached again to the same module: the first advise is undone, so that no event arrives twice.
  if (m_pModuleEventsSink->IsAdvised() && m_pAdvisedModule == m_pUnkModule) UnadviseModuleEvents();
  AdviseModuleEvents();
  AdviseCompositeEvents();
  m_pAdvisedModule = m_pUnkModule;
}

STDMETHODIMP CModuleExtensionBase::AttachModule(IUnknown* module, IUnknown* moduleXml) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  HRESULT hr = AttachModuleAndXml(module, moduleXml);
  if (FAILED(hr)) return hr;
  AdviseSinks();
  return S_OK;
}

STDMETHODIMP CModuleExtensionBase::AttachModuleWithDefinitions(IUnknown* module, IUnknown* moduleXml,
                                                               IUnknown* definitionsXml) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  HRESULT hr = AttachModuleAndXml(module, moduleXml);
  if (FAILED(hr)) return hr;
  m_spDefinitionsXml.Release();
  m_spCIPObjectDefines.Release();
  if (definitionsXml == nullptr) return E_POINTER;
  hr = definitionsXml->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&m_spDefinitionsXml));
  if (FAILED(hr)) return hr;
  // The object definitions are the root of the document that holds the element; a document without them is
  // no error.
  CComPtr<IXMLDOMDocument> document;
  if (SUCCEEDED(m_spDefinitionsXml->get_ownerDocument(&document)) && document != nullptr) {
    CComBSTR path(u"CIPObjectDefines");
    document->selectSingleNode(path, &m_spCIPObjectDefines);
  }
  AdviseSinks();
  return S_OK;
}

STDMETHODIMP CModuleExtensionBase::GetExtensionOption(VARIANT_BOOL* option) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (option == nullptr) return E_INVALIDARG;
  *option = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CModuleExtensionBase::put_LocaleID(LONG locale) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CKplWinApp* app = GetKplApp();
  if (app == nullptr) return S_OK;
  if (app->SetLocale(static_cast<LCID>(locale))) return S_OK;
  if (app->SetLocale(1033)) return S_OK;
  KplLog(0, u"Failed to set the locale\n", u"ModuleExtensionBase", u"CModuleExtensionBase::put_LocaleID", __LINE__);
  return E_FAIL;
}

bool CModuleExtensionBase::AdviseModuleEvents() {
  m_pModuleEventsSink->m_pOwner = this;
  return m_pUnkModule != nullptr && SUCCEEDED(m_pModuleEventsSink->Advise(m_pUnkModule));
}

bool CModuleExtensionBase::UnadviseModuleEvents() {
  if (m_pModuleEventsSink == nullptr || m_pUnkModule == nullptr || !m_pModuleEventsSink->IsAdvised()) return false;
  return SUCCEEDED(m_pModuleEventsSink->Unadvise(m_pUnkModule));
}

void CModuleExtensionBase::DropCompositeSink() {
  CCompositeModuleEventSink* sink = m_pCompositeEventsSink;
  if (sink == nullptr) return;
  m_pCompositeEventsSink = nullptr;
  sink->m_pOwner = nullptr;
  if (sink->IsAdvised() && m_pAdvisedModule != nullptr && m_pAdvisedModule == m_pUnkModule)
    sink->Unadvise(m_pAdvisedModule);
  sink->Release();
}

bool CModuleExtensionBase::AdviseCompositeEvents() {
  // A sink of an earlier attach is let go of, not left behind with a reference nobody releases.
  DropCompositeSink();
  if (m_pModule == nullptr) return true;
  CComPtr<ICompositeModule> composite;
  if (FAILED(m_pModule->QueryInterface(IID_ICompositeModule, reinterpret_cast<void**>(&composite)))) return true;
  m_pCompositeEventsSink = new CCompositeModuleEventSink(this);
  m_pCompositeEventsSink->AddRef();
  return SUCCEEDED(m_pCompositeEventsSink->Advise(m_pUnkModule));
}
