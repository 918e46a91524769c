// Module state: what belongs to one deliverable (its instance handle, its current resource handle, its
// application object, its lock count and run-time classes), and which deliverable's state is current on a
// thread.
//
// Every deliverable (and every executable that uses application objects) links the module stub kpl_module,
// which holds the deliverable's own state, answers AfxGetStaticModuleState() with it and exports the
// deliverable's DllMain: at DLL_PROCESS_ATTACH it records the instance handle and runs the application
// object's InitInstance (FALSE fails the load), at DLL_PROCESS_DETACH its ExitInstance. A deliverable that
// nobody loaded with LoadLibrary (one linked at build time) is attached at its first AFX_MANAGE_STATE.
//
// A thread that has not entered any module's state uses the host's: the executable's instance handle, no
// application object.
#pragma once
#include "kpl/base/errors.h"
#include "kpl/base/types.h"
#include "kpl/sys/interlocked.h"

class CWinApp;
struct CRuntimeClass;

struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle;  // null until the module is attached
  HINSTANCE m_hCurrentResourceHandle;  // where the module's resources are looked up
  LPCWSTR m_lpszCurrentAppName;        // the application object's name
  CWinApp* m_pCurrentWinApp;           // the module's application object, or null
  LONG m_nObjectCount;                 // the module's lock count (AfxOleLockApp)
  CRuntimeClass* m_pClassInit;         // the module's run-time classes (IMPLEMENT_DYNAMIC)
  BOOL (*m_pfnDllMain)(HINSTANCE, DWORD, LPVOID);  // the module stub's entry point
  LONG m_nAttachState;                 // kAfxNotAttached, kAfxAttached or kAfxDetached
};

inline constexpr LONG kAfxNotAttached = 0;  // attaches at its first AFX_MANAGE_STATE
inline constexpr LONG kAfxAttached = 1;
inline constexpr LONG kAfxDetached = 2;     // after DLL_PROCESS_DETACH: never attached again by use

// The calling deliverable's own state (defined, hidden, by the module stub it links).
AFX_MODULE_STATE* AfxGetStaticModuleState();

extern "C" {
// The thread's current state (the host's when none was entered).
KPL_API AFX_MODULE_STATE* AfxGetModuleState();
// Makes `state` current on this thread (attaching its module when nobody has yet) and returns the state
// that was current before, to be given back later. Null makes the host's current.
KPL_API AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);
KPL_API HINSTANCE AfxGetInstanceHandle();
KPL_API HINSTANCE AfxGetResourceHandle();
KPL_API void AfxSetResourceHandle(HINSTANCE resource);
KPL_API CWinApp* AfxGetApp();
KPL_API LPCWSTR AfxGetAppName();
}

// The current state for the scope of the object, the caller's again afterwards. Scopes nest, also across
// deliverables, and each thread has its own.
class KPL_API AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* m_pPrevModuleState;
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 kplManagedState_(state)

// The current module's lock count: objects and server locks that keep it loaded.
inline void AfxOleLockApp() { InterlockedIncrement(&AfxGetModuleState()->m_nObjectCount); }
inline void AfxOleUnlockApp() { InterlockedDecrement(&AfxGetModuleState()->m_nObjectCount); }
inline BOOL AfxOleCanExitApp() { return InterlockedExchangeAdd(&AfxGetModuleState()->m_nObjectCount, 0) == 0; }
// S_OK when the current module holds no locks, else S_FALSE.
inline HRESULT AfxDllCanUnloadNow() { return AfxOleCanExitApp() ? S_OK : S_FALSE; }
