// CPVPanel::SetExtendedInfo: the titles, expanded state and help topic that the host gives a panel as XML, read
// for the locale of the deliverable's resources.
#include "PVComponents/DOMUtility.h"
#include "PVComponents/FilePath.h"
#include "PVComponents/KplWinApp.h"
#include "PVComponents/PVPanel.h"

namespace {

constexpr WCHAR kPVPanelExtendedInfoSource[] = u"PVPanel";
constexpr WCHAR kFunction[] = u"CPVPanel::SetExtendedInfo";
// The locale whose help file stands in for a missing localized one, and whose texts are read without an
// application base.
constexpr LCID kEnglish = 1033;

void Log(const WCHAR* message, int line) { LogPanelFailure(kPVPanelExtendedInfoSource, message, kFunction, line); }

// The node the expression selects, or null (also when the selection fails).
IXMLDOMNodePtr Select(IXMLDOMDocument2* document, const CString& xpath) {
  IXMLDOMNode* node = nullptr;
  if (FAILED(document->selectSingleNode(_bstr_t(xpath.GetString()), &node)) || node == nullptr) return nullptr;
  IXMLDOMNodePtr result;
  result.Attach(node);
  return result;
}

// The text of the node the expression selects, into `text`; unchanged when nothing is selected.
void ReadText(IXMLDOMDocument2* document, const CString& xpath, CString& text) {
  IXMLDOMNodePtr node = Select(document, xpath);
  if (node == nullptr) return;
  BSTR value = nullptr;
  if (SUCCEEDED(node->get_text(&value))) text = value != nullptr ? CString(value) : CString();
  SysFreeString(value);
}

}  // namespace

STDMETHODIMP CPVPanel::SetExtendedInfo(BSTR xml) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  IUnknown* unknown = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&unknown));
  IXMLDOMDocument2Ptr document;
  if (SUCCEEDED(hr)) {
    hr = OleRun(unknown);
    IXMLDOMDocument2* queried = nullptr;
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&queried));
    if (SUCCEEDED(hr)) document.Attach(queried);
    unknown->Release();
  }
  if (FAILED(hr)) {
    Log(u"Failed to create DOM", __LINE__);
    return hr;
  }
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(document->loadXML(xml, &loaded)) || loaded != VARIANT_TRUE) {
    Log(u"Failed to create XML DOM for PV extended info xml", __LINE__);
    return S_OK;
  }
  document->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(u"xmlns:pv='xsdPV'"));

  // Without an application base the texts are read for English.
  CKplWinApp* app = GetKplApp();
  const LCID locale = app != nullptr ? app->GetLocale() : kEnglish;

  CString xpath;
  xpath.Format("ExtendedInfo/pv:PVPanelTitle/pv:Text[@LCID='%u']", static_cast<unsigned>(locale));
  ReadText(document, xpath, m_strPanelTitle);
  xpath.Format("ExtendedInfo/pv:PVBannerTitle/pv:Text[@LCID='%u']", static_cast<unsigned>(locale));
  ReadText(document, xpath, m_strBannerTitle);

  if (IXMLDOMNodePtr state = Select(document, u"ExtendedInfo/pv:PVPanelState")) {
    CString expand;
    if (DOMUtility::GetStringAttribute(IXMLDOMElementPtr(state), u"Expand", expand))
      m_nExpanded = expand == u"True" || expand == u"true" ? 1 : 0;
  }
  if (IXMLDOMNodePtr help = Select(document, u"ExtendedInfo/pv:Help")) ReadHelpElement(help, locale);
  return S_OK;
}

void CPVPanel::ReadHelpElement(IXMLDOMNode* help, LCID locale) {
  IXMLDOMElementPtr element(help);
  LONG helpId = 0;
  bool haveId = false;
  try {
    haveId = DOMUtility::GetLongAttribute(element, u"HelpID", helpId);
  } catch (const _com_error&) {
    haveId = false;  // an attribute that cannot be read is no help id
  }
  if (haveId) m_pHelpID = std::make_unique<LONG>(helpId);

  CString helpFile;
  if (DOMUtility::GetStringAttribute(element, u"HelpFile", helpFile)) {
    CString path = PanelHelpFilePath(helpFile, locale);
    if (!FilePathExists(path)) path = PanelHelpFilePath(helpFile, kEnglish);
    if (FilePathExists(path))
      m_pHelpFile = std::make_unique<CString>(path);
    else
      m_pHelpFile.reset();
  }
  m_bHasHelpInfo = true;
}
