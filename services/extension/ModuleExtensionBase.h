// The base of a module extension object: what the host calls on the extension it attached to a module
// (IExtensionComponent2 to IExtensionComponent5), and the sinks through which the host's module events reach
// one virtual callback each. Everything runs on the host's user-interface thread.
#pragma once
#include "extension/ExtensionEventSink.h"
#include "host/ExtensionComponent.h"
#include "host/HostEvents.h"
#include "host/Module.h"
#include "kpl/atl.h"
#include "kpl/msxml.h"

class ATL_NO_VTABLE CModuleExtensionBase
    : public CComObjectRootEx<CComSingleThreadModel>,
      public IDispatchImpl<IExtensionComponent5, &IID_IExtensionComponent5, &LIBID_PSINTERFACESLib, 1, 0> {
 public:
  // Sink of the module events; calls the owner's callback of each event.
  class CModuleExtensionEventsSink
      : public CExtensionEventSink<CModuleExtensionEventsSink, CModuleExtensionBase,
                                   &DIID_DPSModuleExtensionEvents> {
   public:
    using CExtensionEventSink::CExtensionEventSink;
    BEGIN_SINK_MAP(CModuleExtensionEventsSink)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 1, OnPreInit)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 2, OnPostInit)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 3, OnModuleEvent3)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 4, OnAcquireTypeDefinition)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 5, OnModuleEvent5)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 6, OnPostTypeDefinitionChange)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 7, OnPreApply)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 8, OnPostApply)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 9, OnValidate)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 10, OnModuleEvent10)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 11, OnNewConnection)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 12, OnComponentChanged)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 13, OnModuleEvent13)
      SINK_ENTRY_EX(1, DIID_DPSModuleExtensionEvents, 14, OnModuleEvent14)
    END_SINK_MAP()

    // The arguments of events 1, 2 and 5 are not passed on.
    void OnPreInit();
    void OnPostInit();
    void OnModuleEvent3();
    void OnAcquireTypeDefinition();
    void OnModuleEvent5();
    void OnPostTypeDefinitionChange();
    void OnPreApply();
    void OnPostApply();
    void OnValidate();
    void OnModuleEvent10(LONG value);
    void OnNewConnection(LONG connectionIndex);
    void OnComponentChanged(LONG eventMask);
    void OnModuleEvent13();
    void OnModuleEvent14(LONG value);
  };

  // Sink of the composite-module events of a module that has children.
  class CCompositeModuleEventSink
      : public CExtensionEventSink<CCompositeModuleEventSink, CModuleExtensionBase, &DIID_DPSCompositeModuleEvents> {
   public:
    using CExtensionEventSink::CExtensionEventSink;
    BEGIN_SINK_MAP(CCompositeModuleEventSink)
      SINK_ENTRY_EX(1, DIID_DPSCompositeModuleEvents, 1, OnChildComponentChanged)
    END_SINK_MAP()

    void OnChildComponentChanged(LONG childId, LONG eventMask);
  };

  CModuleExtensionBase();
  ~CModuleExtensionBase() override;
  CModuleExtensionBase(const CModuleExtensionBase&) = delete;
  CModuleExtensionBase& operator=(const CModuleExtensionBase&) = delete;

  // Runs while the object is still whole (its overrides reachable): silences and unadvises every sink, then
  // lets go of them and of the XML.
  void FinalRelease();

  // IExtensionComponent2 to IExtensionComponent5.
  STDMETHOD(AttachModule)(IUnknown* module, IUnknown* moduleXml) override;
  STDMETHOD(AttachModuleWithDefinitions)(IUnknown* module, IUnknown* moduleXml, IUnknown* definitionsXml) override;
  STDMETHOD(GetExtensionOption)(VARIANT_BOOL* option) override;
  STDMETHOD(put_LocaleID)(LONG locale) override;

  // The host's events; each default does nothing.
  virtual void Callback_OnPreInit() {}
  virtual void Callback_OnPostInit() {}
  virtual void Callback_OnModuleEvent3() {}
  virtual void Callback_OnAcquireTypeDefinition() {}
  virtual void Callback_OnModuleEvent5() {}
  virtual void Callback_OnPostTypeDefinitionChange() {}
  virtual void Callback_OnPreApply() {}
  virtual void Callback_OnPostApply() {}
  virtual void Callback_OnValidate() {}
  virtual void Callback_OnModuleEvent10(LONG) {}
  virtual void Callback_OnNewConnection(LONG) {}
  virtual void Callback_OnComponentChanged(LONG) {}
  virtual void Callback_OnModuleEvent13() {}
  virtual void Callback_OnModuleEvent14(LONG) {}
  virtual void Callback_OnChildComponentChanged(LONG, LONG) {}

  // Makes this object the module sink's owner and advises the sink on the module; true when advised.
  virtual bool AdviseModuleEvents();
  // Unadvises the module sink from the module; true when unadvised.
  virtual bool UnadviseModuleEvents();
  // For a module with children: a new composite sink advised on the module. False only when that advise fails.
  bool AdviseCompositeEvents();

 protected:
  // Clears the owner of every sink, so that none calls into this object any more. A derived class with sinks
  // of its own extends it.
  virtual void ClearSinkOwners();
  // The document of the module's XML element the host attached it with, held only until the first call, and
  // let go of then (nothing else reads it; a project's modules would hold a document each until they close).
  // Null after the first call, or when the attach gave none.
  CComPtr<IXMLDOMDocument> TakeAttachedDocument();

  IHostModule* m_pModule = nullptr;   // borrowed: the module outlives its extension
  IUnknown* m_pUnkModule = nullptr;   // borrowed: the module as passed to the attach call
  CComPtr<IXMLDOMElement> m_spModuleXml;
  CComPtr<IXMLDOMElement> m_spDefinitionsXml;
  CComPtr<IXMLDOMNode> m_spCIPObjectDefines;
  CModuleExtensionEventsSink* m_pModuleEventsSink = nullptr;   // one reference
  CCompositeModuleEventSink* m_pCompositeEventsSink = nullptr;  // one reference, or null

 private:
  // Steps 1 to 3 of both attach calls: the module, its host interface and its XML element.
  HRESULT AttachModuleAndXml(IUnknown* module, IUnknown* moduleXml);
  // Step 4: the module sink and, for a module with children, the composite sink.
  void AdviseSinks();
  // Lets go of the composite sink: silenced, unadvised from the module it was advised on when that is still the
  // attached module (another one may be gone), released.
  void DropCompositeSink();

  IUnknown* m_pAdvisedModule = nullptr;  // borrowed: the module the sinks were last advised on
};
