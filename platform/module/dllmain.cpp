// The module stub's entry point, exported as the deliverable's DllMain.
#include <exception>
#include <string>

#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/sys/dl.h"
#include "kpl/ui/app.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/module_state.h"
#include "module/module_stub.h"

namespace {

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
  AFX_MODULE_STATE* state = AfxGetStaticModuleState();
  state->m_hCurrentInstanceHandle = instance;
  state->m_hCurrentResourceHandle = instance;
  __atomic_store_n(&state->m_nAttachState, kAfxAttached, __ATOMIC_RELEASE);
  AFX_MANAGE_STATE(state);
  CWinApp* app = state->m_pCurrentWinApp;
  if (app == nullptr) return TRUE;
  kpl::ui::PrepareApp(app, instance);
  return Guarded([app] { return app->InitInstance() != FALSE; }) ? TRUE : FALSE;
}

BOOL Detach() {
  AFX_MODULE_STATE* state = AfxGetStaticModuleState();
  if (__atomic_load_n(&state->m_nAttachState, __ATOMIC_ACQUIRE) != kAfxAttached) return TRUE;
  {
    AFX_MANAGE_STATE(state);
    if (CWinApp* app = state->m_pCurrentWinApp)
      Guarded([app] {
        app->ExitInstance();
        return true;
      });
  }
  // Threads of the module must have ended by now: their code goes away with it.
  for (DWORD id : kpl::ui::RunningThreadsOf(state)) {
    const std::string text = "CWinThread of thread " + std::to_string(id) + " still runs while its module unloads";
    kpl::Journal("error", "DllMain", kpl::Utf16FromUtf8(text));
  }
  __atomic_store_n(&state->m_nAttachState, kAfxDetached, __ATOMIC_RELEASE);
  return TRUE;
}

}  // namespace

BOOL kpl::module::Entry(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return Attach(instance);
    case DLL_PROCESS_DETACH:
      return Detach();
    default:
      return TRUE;
  }
}

extern "C" KPL_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return kpl::module::Entry(instance, reason, reserved);
}
