// The test deliverable QuenmoorProbe: Quenmoor with the probe family dialog on every row of the family dialog
// choice, opened from the probe's template in its bundle. The hooks are in place as soon as the library is
// loaded, before the host can ask for a module definition.
#include "testing/ProbeDriveModDefDlg.h"

namespace {

struct ProbeHooksAtLoad {
  ProbeHooksAtLoad() { quenmoor_testing::InstallProbeFamilyHooks(quenmoor_testing::kProbeTemplateId); }
};

const ProbeHooksAtLoad g_probeHooksAtLoad;

}  // namespace
