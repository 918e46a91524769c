// Miskell, the safety information plug-in: its application object, the registration of the safety module
// diagnostics panel and the COM exports.
#include "PVComponents/KplWinApp.h"
#include "PVComponents/PropPageClassFactory.h"
#include "PVComponents/PropPageComExports.h"
#include "PVComponents/TraceLog.h"
#include "SafetyModuleDiagnosticsMgr.h"

const WCHAR* const g_pszDumpFileName = u"Dump_Miskell.txt";
const WCHAR* const g_pszTimeLogFileName = nullptr;

namespace {

constexpr WCHAR kPanelClassText[] = u"{6EAAD3B2-01EF-43FF-A02A-63A841731DC1}";

class CMiskellApp : public CKplWinApp {
 public:
  BOOL InitInstance() override { return InitInstanceResources(TRUE); }
  int ExitInstance() override { return CKplWinApp::ExitInstance(); }
};

CMiskellApp theApp;

BOOL MatchPanel(REFCLSID clsid) { return ClsidMatchesText(clsid, kPanelClassText); }

CPVPropPageRegistration g_panelRegistration(
    MatchPanel, CreatePVPropPageClassFactory<CPVSafetyModuleDiagnosticsPanelManager, IPVDiagnosticsPanel2>,
    u"PVSafetyModuleDiagnostics Panel", kPanelClassText);

}  // namespace

PV_IMPLEMENT_COM_EXPORTS();
