// The host's string servers: texts by id for the definition dialog, the message-box buttons and the keying
// choices, read from the string table beside the host library, with or without accelerator marks.
#pragma once
#include "PromptTable.h"
#include "host/StringServer.h"
#include "kpl/atl.h"

namespace host {

// The common part: one table (1 definition, 2 buttons, 3 keying) of HostStrings.txt.
class StringServerBase : public IDispatchImpl<IStringServer, &IID_IStringServer, &LIBID_PSINTERFACESLib, 1, 0>,
                         public IDispatchImpl<ILocaleSettings, &IID_ILocaleSettings, &LIBID_PSINTERFACESLib, 1, 0>,
                         public ISupportErrorInfo {
 public:
  STDMETHOD(GetString)(LONG id, BSTR* text) override;
  STDMETHOD(put_ShowAccelerators)(VARIANT_BOOL show) override;
  STDMETHOD(get_LocaleID)(LONG* locale) override;
  STDMETHOD(put_LocaleID)(LONG locale) override;
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override;

  // Without accelerator marks: every single '&' goes, "&&" becomes '&'.
  static std::u16string WithoutAccelerators(const std::u16string& text);

 protected:
  HRESULT LoadTable(int table);

 private:
  PromptTable m_texts;
  int m_table = 0;
  bool m_showAccelerators = true;
  LCID m_locale = PromptTable::kFallbackLocale;
};

template <const CLSID* pclsid, int Table, UINT RegistryId>
class ATL_NO_VTABLE CStringServer : public CComObjectRootEx<CComSingleThreadModel>,
                                    public CComCoClass<CStringServer<pclsid, Table, RegistryId>, pclsid>,
                                    public StringServerBase {
 public:
  DECLARE_REGISTRY_RESOURCEID(RegistryId)
  BEGIN_COM_MAP(CStringServer)
    COM_INTERFACE_ENTRY(IStringServer)
    COM_INTERFACE_ENTRY(ILocaleSettings)
    COM_INTERFACE_ENTRY2(IDispatch, IStringServer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  HRESULT FinalConstruct() { return LoadTable(Table); }
};

using CDefinitionStrings = CStringServer<&CLSID_ModuleDefinitionStrings, 1, 102>;
using CMessageBoxStrings = CStringServer<&CLSID_MessageBoxStrings, 2, 103>;
using CKeyingStrings = CStringServer<&CLSID_KeyingStrings, 3, 104>;

// Finds the help files of module types below the host's module-files folder.
class ATL_NO_VTABLE CModuleSpecificFileFind : public CComObjectRootEx<CComSingleThreadModel>,
                                              public CComCoClass<CModuleSpecificFileFind, &CLSID_ModuleSpecificFileFind>,
                                              public IModuleSpecificFileFind {
 public:
  DECLARE_REGISTRY_RESOURCEID(105)
  BEGIN_COM_MAP(CModuleSpecificFileFind)
    COM_INTERFACE_ENTRY(IModuleSpecificFileFind)
  END_COM_MAP()
  // The folder of module files: "Module Files" beside the host library.
  static std::u16string Folder();
  STDMETHOD(FindFile)(BSTR file, BSTR* resolved) override;
};

}  // namespace host
