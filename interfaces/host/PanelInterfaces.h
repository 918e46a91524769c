// The panel interfaces that pages and panels implement and the host calls (the host is the client), and the
// control interface through which a page reaches its child controls. All are IUnknown-based; the methods are
// declared in the host's slot order, so every caller and every implementation uses this header and nobody
// counts a slot by hand.
//
// The host's IPVChild begins with a virtual destructor. Here IUnknown already declares its destructor
// virtual, so that slot is the one every interface inherits; IPVChild only restates it.
#pragma once
#include "kpl/com.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/messages.h"

struct IPVChild;
struct IPVPanel;
struct IPVPanel2;
struct IPVPanel3;
struct IPVExtendedInfoXml;
struct IPVExtendedInfoXml2;
struct IPVProvideHelp;
struct IPVEventHandler2;
struct IPVDocumentation;
struct IPVWndMsg;
struct IPVDiagnosticsPanel;
struct IPVDiagnosticsPanel2;
struct IPVCtrl;
// Host side (PanelFramework.h).
struct IPVParent;
struct IPVDlgManager;
struct IPVPropPageEnum;

KPL_DECLARE_UUID(IPVChild, "{2733499C-0495-4B5D-9DBE-2ABEFBAA5DE3}");
KPL_DECLARE_UUID(IPVPanel, "{CB9E5961-F623-4649-8C7A-D55910EE9334}");
KPL_DECLARE_UUID(IPVPanel2, "{F4F64024-69F6-401A-A0E6-D59C26B9580D}");
KPL_DECLARE_UUID(IPVPanel3, "{ABB3EA3F-64B8-46EE-8A74-438A8FEDCF68}");
KPL_DECLARE_UUID(IPVExtendedInfoXml, "{A1A3720D-0188-4A76-B400-E84417B8E56F}");
KPL_DECLARE_UUID(IPVExtendedInfoXml2, "{27F5B8B8-1F23-42F1-BA93-60147DBE8CBE}");
KPL_DECLARE_UUID(IPVProvideHelp, "{8CE753BF-004B-4BBD-8E9B-02E58B88FED8}");
KPL_DECLARE_UUID(IPVEventHandler2, "{B648ADBF-948B-447D-9279-BE5AEBABD628}");
KPL_DECLARE_UUID(IPVDocumentation, "{2D55B3E2-5935-468E-A760-740D50EE74A4}");
KPL_DECLARE_UUID(IPVWndMsg, "{BFBD02DC-2913-4900-BDA1-6768F7568F86}");
KPL_DECLARE_UUID(IPVDiagnosticsPanel, "{94D6188F-7D5B-49FA-B7EE-3C7CCEA5E88E}");
KPL_DECLARE_UUID(IPVDiagnosticsPanel2, "{FBEE89AE-77DB-4000-BC9E-7DC9049524CC}");

inline constexpr IID IID_IPVChild = KPL_UUIDOF(IPVChild);
inline constexpr IID IID_IPVPanel = KPL_UUIDOF(IPVPanel);
inline constexpr IID IID_IPVPanel2 = KPL_UUIDOF(IPVPanel2);
inline constexpr IID IID_IPVPanel3 = KPL_UUIDOF(IPVPanel3);
inline constexpr IID IID_IPVExtendedInfoXml = KPL_UUIDOF(IPVExtendedInfoXml);
inline constexpr IID IID_IPVExtendedInfoXml2 = KPL_UUIDOF(IPVExtendedInfoXml2);
inline constexpr IID IID_IPVProvideHelp = KPL_UUIDOF(IPVProvideHelp);
inline constexpr IID IID_IPVEventHandler2 = KPL_UUIDOF(IPVEventHandler2);
inline constexpr IID IID_IPVDocumentation = KPL_UUIDOF(IPVDocumentation);
inline constexpr IID IID_IPVWndMsg = KPL_UUIDOF(IPVWndMsg);
inline constexpr IID IID_IPVDiagnosticsPanel = KPL_UUIDOF(IPVDiagnosticsPanel);
inline constexpr IID IID_IPVDiagnosticsPanel2 = KPL_UUIDOF(IPVDiagnosticsPanel2);

// The life cycle of a page, as the host drives it.
struct IPVChild : IUnknown {
  // #1 is the destructor slot (see above). The host never calls it.
  ~IPVChild() override = default;
  // #2: the page keeps the parent without a reference of its own.
  STDMETHOD(Init)(IPVParent* parent) PURE;
  STDMETHOD(Save)() PURE;
  STDMETHOD(Refresh)() PURE;
  STDMETHOD(ClearDirty)() PURE;
  // The three values belong to the host; a page passes them on unchanged.
  STDMETHOD(HandleValidationError)(LONG a, LONG b, LONG c) PURE;
  STDMETHOD(CanApply)() PURE;
  STDMETHOD(PostModDefChange)() PURE;
  STDMETHOD(SetLocale)(LCID locale) PURE;
  // The page calls it itself when its window is initialised; the host does not.
  STDMETHOD(PreInitialActivate)() PURE;
  STDMETHOD(OnActivate)() PURE;
  STDMETHOD(OnDeactivate)() PURE;
  // #13: the host passes TRUE when the controller mode allows no editing.
  STDMETHOD(SetReadOnly)(LONG readOnly) PURE;
  STDMETHOD(FocusPanel)() PURE;
};

// The page's window. The three versions are answered by one pointer.
struct IPVPanel : IUnknown {
  // Creates the page window as a child of `parent`.
  STDMETHOD(Create)(HWND parent) PURE;
  STDMETHOD(Destroy)() PURE;
  STDMETHOD(Show)(int showCommand) PURE;
  // Left, top, right and bottom in the parent's client coordinates.
  STDMETHOD(Move)(LPCRECT rect) PURE;
  STDMETHOD(GetTitle)(BSTR* title) PURE;
  // Width and height in pixels.
  STDMETHOD(GetSize)(SIZE* size) PURE;
};

struct IPVPanel2 : IPVPanel {
  STDMETHOD(GetBannerTitle)(BSTR* title) PURE;
};

struct IPVPanel3 : IPVPanel2 {
  STDMETHOD(GetPanelDefaultExpandedState)(VARIANT_BOOL* expanded) PURE;
};

// Titles, expanded state and help topic given by the host as XML.
struct IPVExtendedInfoXml : IUnknown {
  STDMETHOD(SetExtendedInfo)(BSTR xml) PURE;
};

struct IPVExtendedInfoXml2 : IPVExtendedInfoXml {
  STDMETHOD(SetExtendedInfo2)(BSTR xml, LONG reserved) PURE;
};

struct IPVProvideHelp : IUnknown {
  STDMETHOD(DisplayHelp)() PURE;
};

// The host's events to a page (and to every control of it that answers this interface).
struct IPVEventHandler2 : IUnknown {
  // The argument is the controller mode.
  STDMETHOD(TessarStateChanged)(LONG mode) PURE;
  STDMETHOD(ModuleStatusChanged)() PURE;
  STDMETHOD(Flush)() PURE;
  STDMETHOD(DataChanged)() PURE;
  STDMETHOD(ModuleDefinitionChanged)() PURE;
  STDMETHOD(Reverted)() PURE;
  STDMETHOD(DirtyStateChanged)() PURE;
  STDMETHOD(ModuleDeleted)() PURE;
};

struct IPVDocumentation : IUnknown {
  STDMETHOD(HasDocumentation)(VARIANT_BOOL* hasDocumentation) PURE;
};

// Keyboard messages offered to the page before they are dispatched: S_OK when the page translated the
// message, S_FALSE when not.
struct IPVWndMsg : IUnknown {
  STDMETHOD(PreTranslateMessage)(MSG* msg) PURE;
};

// The safety diagnostics panel, shown modally by the host.
struct IPVDiagnosticsPanel : IUnknown {
  STDMETHOD(ShowDiagnosticsPanel)(IPVDlgManager* dialogManager, IUnknown* module, IPVPropPageEnum* pageEnum,
                                  LCID locale, BSTR text) PURE;
};

struct IPVDiagnosticsPanel2 : IPVDiagnosticsPanel {
  // The two values are not read.
  STDMETHOD(IsPanelAvailable)(LONG a, LONG b, VARIANT_BOOL* available) PURE;
};

// A child control of a page: it gets the page's IPVPropPageEnum and the module, and every life-cycle call the
// page gets. A control may also answer IPVEventHandler2 to receive the host's events. Pages reach their
// controls through pointers they are given, never by asking for this interface, so it has no identifier.
struct IPVCtrl : IUnknown {
  STDMETHOD(SetIPVPropPageEnum)(IPVPropPageEnum* page) PURE;
  // The module is lent: valid while the page's properties session lives.
  STDMETHOD(SetIModule)(IUnknown* module) PURE;
  STDMETHOD(PreInitialActivate)() PURE;
  STDMETHOD(OnActivate)() PURE;
  STDMETHOD(OnDeactivate)() PURE;
  STDMETHOD(Save)() PURE;
  STDMETHOD(Refresh)() PURE;
  STDMETHOD(ClearDirty)() PURE;
  // The two values of IPVPropPageEnum::CtrlModified, unchanged.
  STDMETHOD(OnChangedCtrlData)(LONG a, LONG b) PURE;
  STDMETHOD(HandleValidationError)(LONG a, LONG b, LONG c) PURE;
  STDMETHOD(PostModDefChange)() PURE;
};
