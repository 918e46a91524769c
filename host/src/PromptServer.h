// The prompt server of the host stand-in: prompt texts by id in the client's locale, from the prompt table beside
// the host library.
#pragma once
#include "PromptTable.h"
#include "host/PromptServer.h"
#include "kpl/atl.h"

namespace host {

class ATL_NO_VTABLE CPromptServer
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CPromptServer, &CLSID_PromptServer>,
      public IDispatchImpl<IPromptServer, &IID_IPromptServer, &LIBID_PSINTERFACESLib, 1, 0>,
      public IDispatchImpl<ILocaleSettings, &IID_ILocaleSettings, &LIBID_PSINTERFACESLib, 1, 0>,
      public ISupportErrorInfo {
 public:
  DECLARE_REGISTRY_RESOURCEID(101)

  BEGIN_COM_MAP(CPromptServer)
    COM_INTERFACE_ENTRY(IPromptServer)
    COM_INTERFACE_ENTRY(ILocaleSettings)
    COM_INTERFACE_ENTRY2(IDispatch, IPromptServer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // Reads the prompt table; a missing or malformed file fails the creation.
  HRESULT FinalConstruct();

  STDMETHOD(GetPrompt)(LONG id, BSTR* helpFile, LONG* helpContext, BSTR* text) override;
  STDMETHOD(get_LocaleID)(LONG* locale) override;
  STDMETHOD(put_LocaleID)(LONG locale) override;
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override;

 private:
  PromptTable m_prompts;
  std::u16string m_folder;  // of the host library, where the help files are
  LCID m_locale = PromptTable::kFallbackLocale;
};

}  // namespace host
