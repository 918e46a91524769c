// The module stub: this module's own state and its entry point. Each deliverable has its copy, so that its
// instance handle, resource handle, application object, lock count and classes are its own.
#include <exception>

#include "kpl/sys/dl.h"
#include "kpl/ui/app.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/module_state.h"

namespace {

BOOL ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Constant-initialised, so that classes can register with it during static initialisation in any order,
// and never destroyed, so that static destructors can still enter it.
constinit AFX_MODULE_STATE g_moduleState = {nullptr, nullptr, nullptr, nullptr, 0, nullptr, &ModuleEntry,
                                           kAfxNotAttached};

// Runs one of the application object's operations; an exception counts as failure and stays here.
template <class Operation>
bool Guarded(Operation operation) {
  try {
    return operation();
  } catch (CException* e) {
    e->Delete();
  } catch (const std::exception&) {
  }
  return false;
}

BOOL Attach(HINSTANCE instance) {
  g_moduleState.m_hCurrentInstanceHandle = instance;
  g_moduleState.m_hCurrentResourceHandle = instance;
  __atomic_store_n(&g_moduleState.m_nAttachState, kAfxAttached, __ATOMIC_RELEASE);
  AFX_MANAGE_STATE(&g_moduleState);
  CWinApp* app = g_moduleState.m_pCurrentWinApp;
  if (app == nullptr) return TRUE;
  kpl::ui::PrepareApp(app, instance);
  return Guarded([app] { return app->InitInstance() != FALSE; }) ? TRUE : FALSE;
}

BOOL Detach() {
  if (__atomic_load_n(&g_moduleState.m_nAttachState, __ATOMIC_ACQUIRE) != kAfxAttached) return TRUE;
  {
    AFX_MANAGE_STATE(&g_moduleState);
    if (CWinApp* app = g_moduleState.m_pCurrentWinApp)
      Guarded([app] {
        app->ExitInstance();
        return true;
      });
  }
  __atomic_store_n(&g_moduleState.m_nAttachState, kAfxDetached, __ATOMIC_RELEASE);
  return TRUE;
}

BOOL ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return Attach(instance);
    case DLL_PROCESS_DETACH:
      return Detach();
    default:
      return TRUE;
  }
}

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_moduleState; }

extern "C" KPL_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return ModuleEntry(instance, reason, reserved);
}
