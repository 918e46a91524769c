// A stand-in page deliverable: its application object selects the locale resources beside it, and its one page
// (CPVPanelEnum on template 101) has two controls that record what they are told and follow the controller
// mode: their windows are disabled while the mode blocks changes (4 and 8). The speed edit answers the host's
// events; the check box does not, so it receives only the life-cycle calls.
#include <string>
#include <vector>

#include "PVComponents/KplWinApp.h"
#include "PVComponents/PVPanelEnum.h"
#include "PVComponents/PropPageClassFactory.h"
#include "PVComponents/PropPageComExports.h"
#include "PVComponents/TraceLog.h"
#include "panel_probe.h"

// Builds a page whose two controls write down the calls they get, for a host test to read through
// exported C functions. Loading the module constructs the application object and then the
// registration, which ties the class id to a factory for the page. Each page adds its controls in
// its constructor, sets up focus and tool tips once its dialog exists, and counts as living until
// it is destroyed. A controller mode reaches a control as an event or by a query on activation,
// and both paths end in the same enabling step.
const WCHAR* const g_pszDumpFileName = u"Dump_PanelProbe.txt";
const WCHAR* const g_pszTimeLogFileName = nullptr;

namespace {

std::vector<std::string> g_calls;
// Holds the text handed out by ProbePageCalls, so that the returned pointer stays valid after the
// function ends.
std::string g_callText;
LONG g_livePages = 0;

class CProbeApp : public CKplWinApp {
 public:
  BOOL InitInstance() override { return InitInstanceResources(FALSE); }
};

CProbeApp theApp;

// A control of the page, owned by it (its reference count does not end it).
class CProbeCtrl : public IPVCtrl, public IPVEventHandler2 {
 public:
  CProbeCtrl(const char* name, int itemId, bool answersEvents)
      : m_name(name), m_itemId(itemId), m_answersEvents(answersEvents) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) *object = static_cast<IPVCtrl*>(this);
    if (iid == IID_IPVEventHandler2 && m_answersEvents) *object = static_cast<IPVEventHandler2*>(this);
    // No reference is added on success, because the control's lifetime is that of the page it is a
    // member of.
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP SetIPVPropPageEnum(IPVPropPageEnum* page) override {
    m_page = page;
    return Record("SetIPVPropPageEnum");
  }
  STDMETHODIMP SetIModule(IUnknown* module) override { return Record(module != nullptr ? "SetIModule" : "SetIModule(null)"); }
  STDMETHODIMP PreInitialActivate() override { return Record("PreInitialActivate"); }
  STDMETHODIMP OnActivate() override {
    LONG mode = 0;
    // The check box refuses the event interface and so misses TessarStateChanged; activation is
    // the only moment at which it picks up the mode.
    if (m_page != nullptr && SUCCEEDED(m_page->GetTessarMode(&mode))) FollowMode(mode);
    return Record("OnActivate");
  }
  STDMETHODIMP OnDeactivate() override { return Record("OnDeactivate"); }
  STDMETHODIMP Save() override { return Record("Save"); }
  STDMETHODIMP Refresh() override { return Record("Refresh"); }
  STDMETHODIMP ClearDirty() override { return Record("ClearDirty"); }
  STDMETHODIMP OnChangedCtrlData(LONG a, LONG b) override {
    return Record("OnChangedCtrlData(" + std::to_string(a) + ", " + std::to_string(b) + ")");
  }
  // E_FAIL means the error was not taken, so the page goes on to the next control and, with
  // neither taking it, fails itself.
  STDMETHODIMP HandleValidationError(LONG, LONG, LONG) override { return Record("HandleValidationError", E_FAIL); }
  // S_FALSE reports that nothing was changed here; with both controls saying so, the page answers
  // S_FALSE.
  STDMETHODIMP PostModDefChange() override { return Record("PostModDefChange", S_FALSE); }

  STDMETHODIMP TessarStateChanged(LONG mode) override {
    FollowMode(mode);
    return Record("TessarStateChanged(" + std::to_string(mode) + ")");
  }
  STDMETHODIMP ModuleStatusChanged() override { return Record("ModuleStatusChanged"); }
  STDMETHODIMP Flush() override { return Record("Flush"); }
  STDMETHODIMP DataChanged() override { return Record("DataChanged"); }
  STDMETHODIMP ModuleDefinitionChanged() override { return Record("ModuleDefinitionChanged"); }
  STDMETHODIMP Reverted() override { return Record("Reverted"); }
  STDMETHODIMP DirtyStateChanged() override { return Record("DirtyStateChanged"); }
  STDMETHODIMP ModuleDeleted() override { return Record("ModuleDeleted"); }

 private:
  HRESULT Record(const std::string& call, HRESULT hr = S_OK) {
    g_calls.push_back(m_name + "." + call);
    return hr;
  }
  // Modes 4 and 8 block changes: the control's window is disabled.
  void FollowMode(LONG mode) {
    CWnd* page = nullptr;
    // Without a page, or without a window from it, there is nothing to enable and the mode is
    // dropped; OnActivate asks for it again.
    if (m_page == nullptr || FAILED(m_page->GetPropPageEnumCWnd(&page)) || page == nullptr) return;
    // Mode 8 gives FALSE and disables the item, while mode 2 gives TRUE and enables it again. An
    // item missing from the dialog is passed over.
    if (CWnd* item = page->GetDlgItem(m_itemId)) item->EnableWindow(mode != 4 && mode != 8);
  }

  std::string m_name;
  int m_itemId;
  bool m_answersEvents;
  IPVPropPageEnum* m_page = nullptr;
};

class CProbePage final : public CPVPanelEnum {
 public:
  CProbePage() : CPVPanelEnum(panelprobe::kPageTemplate) {
    InterlockedIncrement(&g_livePages);
    EnableProvideHelp();
    // The control members are already constructed when the constructor body runs. The order of
    // these two calls is the order in which a walk reaches them: speed first, then enabled.
    AddControlToList(&m_speed);
    AddControlToList(&m_enabled);
  }
  ~CProbePage() override { InterlockedDecrement(&g_livePages); }

  BOOL OnInitDialog() override {
    // The base goes first, and the dialog's controls must exist before GetDlgItem can find the
    // edit.
    const BOOL result = CPVPanelEnum::OnInitDialog();
    CPVPanel::SetDefaultFocusControl(GetDlgItem(panelprobe::kSpeedEdit));
    // Makes the tool-tip window and through it calls FillToolTips below, which needs the edit
    // control as well.
    ShowToolTips(TRUE);
    return result;
  }
  void FillToolTips() override { AddToolTip(GetDlgItem(panelprobe::kSpeedEdit), u"Motor speed", 1); }

 private:
  CProbeCtrl m_speed{"speed", panelprobe::kSpeedEdit, true};
  CProbeCtrl m_enabled{"enabled", panelprobe::kEnabledCheck, false};
};

BOOL MatchPage(REFCLSID clsid) { return ClsidMatchesText(clsid, panelprobe::kPageClassText); }

// Its constructor runs when the module is loaded, after that of theApp, since globals of one
// source file are built in the order they are declared.
CPVPropPageRegistration g_pageRegistration(MatchPage, CreatePVPropPageClassFactory<CProbePage, IPVChild>,
                                           u"Probe Page", panelprobe::kPageClassText);

}  // namespace

PV_IMPLEMENT_COM_EXPORTS();

extern "C" {

KPL_EXPORT const char* ProbePageCalls() {
  // The text is rebuilt on each call, so a pointer from an earlier call must not be used any
  // longer. One call of each control gives, for example, "speed.Save" and "enabled.Save", each
  // ending in a newline.
  g_callText.clear();
  for (const std::string& call : g_calls) g_callText += call + "\n";
  return g_callText.c_str();
}

KPL_EXPORT void ProbeClearPageCalls() { g_calls.clear(); }

// Adding zero reads the counter atomically, to match the interlocked changes in the page's
// constructor and destructor.
KPL_EXPORT LONG ProbeLivePages() { return InterlockedExchangeAdd(&g_livePages, 0); }

}  // extern "C"
