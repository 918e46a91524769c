// The host's extended information for the definition dialog: which revision controls it removes, and the
// warning to show in the plug-in's current language.
#include "ModDefCore/ModDefDlg.h"
#include "ModDefCore/ModDefDlgLog.h"
#include "PVComponents/DOMUtility.h"
#include "PVComponents/KplWinApp.h"

namespace {
// Used only when there is no CKplWinApp to ask for its locale.
constexpr LCID kEnglish = 1033;

// Whether the query selects at least one node; the first one in `first` when asked.
bool Selects(IXMLDOMDocument2* document, const CString& query, IXMLDOMNode** first = nullptr) {
  CComPtr<IXMLDOMNodeList> nodes;
  LONG length = 0;
  // A query without a match still succeeds and gives an empty list, so the length has to be tested
  // as well.
  if (FAILED(document->selectNodes(CComBSTR(query), &nodes)) || nodes == nullptr ||
      FAILED(nodes->get_length(&length)) || length <= 0)
    return false;
  // Items count from 0, and the caller receives a reference it must release.
  if (first != nullptr) nodes->get_item(0, first);
  return true;
}
}  // namespace

// Each entry is optional: text that loads but holds none of them still gives S_OK.
HRESULT CModDefDlg::SetExtendedInfo(LPCWSTR xml) {
  constexpr const WCHAR* kFunction = u"CModDefDlg::SetExtendedInfo";
  try {
    IXMLDOMDocument2Ptr document;
    const HRESULT hr = DOMUtility::LoadXmlText(document, xml);
    if (FAILED(hr)) {
      LogModDefDlgError(u"Failed to create DOM for module definition dialog", kFunction, __LINE__);
      return hr;
    }
    CComVariant namespaces(u"xmlns:pv='xsdPV'");
    // The queries can use the pv prefix only after it is declared here; a prefix declared in the
    // loaded text does not count for them.
    document->setProperty(CComBSTR(u"SelectionNamespaces"), namespaces);
    // The two flags are only raised here, so a later text without these entries does not bring a
    // removed control back.
    if (Selects(document, u"ExtendedInfo/pv:RemoveControls/pv:Control[@Name='Revision']"))
      m_bRevisionControlRemoved = 1;
    if (Selects(document, u"ExtendedInfo/pv:RemoveControls/pv:Control[@Name='MinorRevision']"))
      m_bMinorRevisionControlRemoved = 1;
    CKplWinApp* app = GetKplApp();
    const LCID locale = app != nullptr ? app->GetLocale() : kEnglish;
    CString warningQuery;
    // Locale 1033 gives pv:Text[@LCID='1033']. There is no second try in another language; without
    // a match the warning keeps its earlier value.
    warningQuery.Format(u"ExtendedInfo/pv:WarningMessage/pv:Text[@LCID='%u']", static_cast<unsigned>(locale));
    CComPtr<IXMLDOMNode> warning;
    if (Selects(document, warningQuery, &warning) && warning != nullptr) {
      CComBSTR text;
      if (SUCCEEDED(warning->get_text(&text)))
        m_csWarningMessage = CString(text.m_str, static_cast<int>(text.Length()));
    }
    return S_OK;
  } catch (const _com_error& error) {
    LogModDefDlgError(u"Failed to create DOM for module definition dialog", kFunction, __LINE__);
    // Turns an exception from the COM support classes into its HRESULT, so callers see it as a
    // returned failure.
    return error.Error();
  }
}
