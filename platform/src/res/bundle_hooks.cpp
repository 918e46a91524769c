// The module loader (sys) recognises resource bundles and the resources embedded in libraries through the
// readers of the resource module, which sits above it. The readers are handed to the loader at start-up,
// before any module can be loaded.
#include "kpl/res/bundle.h"
#include "sys/modules.h"

namespace {
const bool g_bundleHooksInstalled = [] {
  kpl::dl::SetBundleHooks(&kpl::res::OpenBundleFile, &kpl::res::OpenBundleMemory);
  return true;
}();
}  // namespace
