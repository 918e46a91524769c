// A stand-in deliverable for the module tests: an application object that reads and writes back its
// profile and may refuse to start, a run-time class, and exports that act under the module's own state.
// Two copies (ModProbeA.dll, ModProbeB.dll) are loaded into one process.
#include "kpl/afx.h"

namespace {

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    ++m_initCount;
    kpl::Journal("probe", "InitInstance", m_pszAppName != nullptr ? m_pszAppName : u"");
    SetRegistryKey(u"Kpl Tests");
    // Every value is written back with what was read, so that it appears with its default at first load.
    m_level = static_cast<int>(GetProfileInt(u"Settings", u"Level", 1));
    WriteProfileInt(u"Settings", u"Level", m_level);
    m_label = GetProfileString(u"Settings", u"Label", u"plain");
    WriteProfileString(u"Settings", u"Label", m_label);
    return GetProfileInt(u"Settings", u"RefuseInit", 0) == 0;
  }
  int ExitInstance() override {
    kpl::Journal("probe", "ExitInstance", m_pszAppName != nullptr ? m_pszAppName : u"");
    return CWinApp::ExitInstance();
  }

  int m_initCount = 0;
  int m_level = 0;
  CString m_label;
};

CProbeApp theApp;

}  // namespace

class CProbeThing : public CObject {
  DECLARE_DYNCREATE(CProbeThing)
};
IMPLEMENT_DYNCREATE(CProbeThing, CObject)

extern "C" {

KPL_EXPORT CWinApp* ProbeApp() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetApp();
}

KPL_EXPORT const WCHAR* ProbeAppName() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetAppName();
}

KPL_EXPORT int ProbeLevel() { return theApp.m_level; }

KPL_EXPORT HINSTANCE ProbeInstance() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetInstanceHandle();
}

KPL_EXPORT HINSTANCE ProbeResourceHandle() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetResourceHandle();
}

// Makes `resource` this module's resource handle and calls `inner` under this module's state; answers
// what the resource handle was inside the call and after it.
KPL_EXPORT void ProbeNest(HINSTANCE resource, HINSTANCE (*inner)(), HINSTANCE* inside, HINSTANCE* after) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  HINSTANCE own = AfxGetResourceHandle();
  AfxSetResourceHandle(resource);
  *inside = inner();
  *after = AfxGetResourceHandle();
  AfxSetResourceHandle(own);
}

KPL_EXPORT void ProbeLock() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  AfxOleLockApp();
}

KPL_EXPORT void ProbeUnlock() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  AfxOleUnlockApp();
}

KPL_EXPORT HRESULT ProbeCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllCanUnloadNow();
}

// Creates an object by class name under this module's state; null when no class of that name is known.
KPL_EXPORT CObject* ProbeCreateByName(const char* className) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CRuntimeClass* cls = CRuntimeClass::FromName(className);
  return cls != nullptr ? cls->CreateObject() : nullptr;
}

KPL_EXPORT CRuntimeClass* ProbeThingClass() { return RUNTIME_CLASS(CProbeThing); }

KPL_EXPORT AFX_MODULE_STATE* ProbeModuleState() { return AfxGetStaticModuleState(); }

// Starts a thread of this module that runs `proc` (the caller's code, which outlives this module); its id.
KPL_EXPORT DWORD ProbeStartThread(AFX_THREADPROC proc, LPVOID parameter) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CWinThread* thread = AfxBeginThread(proc, parameter, 0, 0, CREATE_SUSPENDED);
  if (thread == nullptr) return 0;
  const DWORD id = thread->m_nThreadID;
  thread->ResumeThread();
  return id;
}

}  // extern "C"
