// The module stub's state: one per deliverable, so that its instance handle, resource handle, application
// object, lock count and classes are its own.
#include "kpl/ui/module_state.h"

#include "module/module_stub.h"

namespace {
// Constant-initialised, so that classes can register with it during static initialisation in any order,
// and never destroyed, so that static destructors can still enter it.
constinit AFX_MODULE_STATE g_moduleState = {nullptr, nullptr, nullptr, nullptr, 0, nullptr, &kpl::module::Entry,
                                           kAfxNotAttached};
}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_moduleState; }
