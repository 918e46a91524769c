// The panel framework as the host offers it: the parent of a page (a properties session), the controller
// properties, the parent component of the module definition dialog, the dialog manager, and the page-side
// services interface IPVPropPageEnum (answered by the pages for their controls, and by the host for the
// diagnostics panel). All are IUnknown-based and declared in the host's slot order.
#pragma once
#include "PanelInterfaces.h"
#include "kpl/ui/msgbox.h"  // MessageBox is a macro of the Win32 names; IPVModDefParent's method follows it

class CWnd;
struct IPVTessarProperties;
struct IPVModDefParent;

KPL_DECLARE_UUID(IPVParent, "{24E5859D-026D-4FA0-BCB5-DA638BC3ED91}");
KPL_DECLARE_UUID(IPVTessarProperties, "{E026D199-95D6-4309-9AC2-6F0BD39413F1}");
KPL_DECLARE_UUID(IPVModDefParent, "{EE2C0134-D511-4B05-931A-5930E323CA62}");
KPL_DECLARE_UUID(IPVDlgManager, "{2C08C7F9-A184-47EA-827F-19E35D77F2FD}");
KPL_DECLARE_UUID(IPVPropPageEnum, "{E70F69B4-7994-45B5-B04F-416535D7FA5C}");

inline constexpr IID IID_IPVParent = KPL_UUIDOF(IPVParent);
inline constexpr IID IID_IPVTessarProperties = KPL_UUIDOF(IPVTessarProperties);
inline constexpr IID IID_IPVModDefParent = KPL_UUIDOF(IPVModDefParent);
inline constexpr IID IID_IPVDlgManager = KPL_UUIDOF(IPVDlgManager);
inline constexpr IID IID_IPVPropPageEnum = KPL_UUIDOF(IPVPropPageEnum);

// The parent of a page: the host's properties session.
struct IPVParent : IUnknown {
  STDMETHOD(GetHostWindow)(LONG* hwnd) PURE;
  STDMETHOD(GetLocale)(LONG* locale) PURE;
  STDMETHOD(GetProfileServices)(IUnknown** services) PURE;
  // #4: S_OK; the host then gives the page the focus with FocusPanel, after this call has returned.
  STDMETHOD(RequestInputFocus)(IPVChild* child) PURE;
  STDMETHOD(SetStatusText)(BSTR text) PURE;
  STDMETHOD(QueryCapability)(BOOL* supported, LONG capability) PURE;
  STDMETHOD(GetExtendedInfo)(BSTR* xml) PURE;
  // #8: the module's IModule, lent without a reference (valid while the session lives).
  STDMETHOD(GetIModule)(IUnknown** module) PURE;
  STDMETHOD(ActivatePanel)(IPVPanel* panel) PURE;
  STDMETHOD(ShowHelpTopic)(LONG helpId) PURE;
  STDMETHOD(Notify)(LONG code, LONG value) PURE;
  // #12: marks the session dirty; the session's pages then receive DirtyStateChanged.
  STDMETHOD(SetProfileDirty)(IPVPanel* panel) PURE;
};

// The controller's state, answered by the session object.
struct IPVTessarProperties : IUnknown {
  // 1 to 6 online; 4 read-only editing; 4 and 8 block property changes.
  STDMETHOD(GetTessarMode)(LONG* mode) PURE;
  // 0 not redundant, 1 redundant.
  STDMETHOD(GetRedundancyState)(LONG* state) PURE;
};

// The host's dialog manager: the modal count and the dialog windows that are open.
struct IPVDlgManager : IUnknown {
  STDMETHOD(ModalDialogStarted)() PURE;
  STDMETHOD(ModalDialogEnded)() PURE;
  STDMETHOD(RegisterDialog)(LONG hwnd) PURE;
  STDMETHOD(UnregisterDialog)(LONG hwnd) PURE;
};

// The parent component given to the module definition dialog (on the session object).
struct IPVModDefParent : IUnknown {
  // The host's dialog manager, with a reference for the caller.
  STDMETHOD(GetDialogManager)(IPVDlgManager** manager) PURE;
  // dirty: -1 when a page of the session called SetProfileDirty, else 0; hint: set by the host.
  STDMETHOD(GetProfileDirtyState)(LONG* dirty, LONG* hint) PURE;
  // A message box owned by the host; *button receives the button pressed (IDYES 6, ...).
  STDMETHOD(MessageBox)(LONG ownerHwnd, BSTR text, LONG style, LONG helpId, BSTR helpFile, LONG* button) PURE;
  // (-1, 2) locks the definition of a module that is not new.
  STDMETHOD(GetDefinitionLockState)(LONG* a, LONG* b) PURE;
};

// What a page offers its controls (and the host offers the diagnostics panel). Methods 1, 6, 7 and 9 to 12
// pass on to the parent's methods of the same names; 8 and 9 to the controller properties.
struct IPVPropPageEnum : IUnknown {
  STDMETHOD(GetHostWindow)(LONG* hwnd) PURE;
  // A control's data changed: with setDirty the session is marked dirty; every control hears of it.
  STDMETHOD(CtrlModified)(LONG a, LONG b, VARIANT_BOOL setDirty) PURE;
  STDMETHOD(SetDefaultFocusControl)(CWnd* control) PURE;
  STDMETHOD(RequestInputFocus)(CWnd* control) PURE;
  STDMETHOD(GetPropPageEnumCWnd)(CWnd** page) PURE;
  STDMETHOD(SetStatusText)(BSTR text) PURE;
  STDMETHOD(QueryCapability)(VARIANT_BOOL* supported, LONG capability) PURE;
  STDMETHOD(GetTessarMode)(LONG* mode) PURE;
  STDMETHOD(GetRedundancyState)(LONG* state) PURE;
  STDMETHOD(ActivatePanel)(IPVPanel* panel) PURE;
  STDMETHOD(ShowHelpTopic)(LONG helpId) PURE;
  STDMETHOD(Notify)(LONG code, LONG value) PURE;
};
