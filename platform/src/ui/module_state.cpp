// The thread's current module state, the host's state, and the handles read through the current state.
#include "kpl/sys/dl.h"
#include "kpl/ui/app.h"
#include "kpl/ui/module_state.h"
#include "sys/modules.h"

namespace {

thread_local AFX_MODULE_STATE* t_currentState = nullptr;

// The state of a thread that entered no module: the executable's instance handle, no application object.
AFX_MODULE_STATE* HostState() {
  static AFX_MODULE_STATE* state = [] {
    auto* host = new AFX_MODULE_STATE{};  // never destroyed: threads may still read it at exit
    host->m_hCurrentInstanceHandle = GetModuleHandleW(nullptr);
    host->m_hCurrentResourceHandle = host->m_hCurrentInstanceHandle;
    host->m_nAttachState = kAfxAttached;
    return host;
  }();
  return state;
}

// A module that nobody loaded with LoadLibrary is attached when its state is first entered.
void AttachOnFirstUse(AFX_MODULE_STATE* state) {
  if (__atomic_load_n(&state->m_nAttachState, __ATOMIC_ACQUIRE) == kAfxNotAttached &&
      state->m_pfnDllMain != nullptr)
    kpl::dl::AttachModuleAt(state, state->m_pfnDllMain);
}

}  // namespace

extern "C" AFX_MODULE_STATE* AfxGetModuleState() {
  return t_currentState != nullptr ? t_currentState : HostState();
}

extern "C" AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
  AFX_MODULE_STATE* previous = AfxGetModuleState();
  if (state != nullptr) AttachOnFirstUse(state);
  t_currentState = state;
  return previous;
}

extern "C" HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
extern "C" HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
extern "C" void AfxSetResourceHandle(HINSTANCE resource) { AfxGetModuleState()->m_hCurrentResourceHandle = resource; }
extern "C" CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }
extern "C" LPCWSTR AfxGetAppName() { return AfxGetModuleState()->m_lpszCurrentAppName; }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_pPrevModuleState(AfxSetModuleState(state)) {}
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_currentState = m_pPrevModuleState; }

void AfxClassInit(CRuntimeClass* cls, AFX_MODULE_STATE* state) {
  if (cls == nullptr || state == nullptr) return;
  cls->m_pNextClass = state->m_pClassInit;
  state->m_pClassInit = cls;
}
