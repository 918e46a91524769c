// Which editions of the communication server a machine has: registry keys, running processes and the
// Enterprise library in the system folder, or, while the user's maintenance test mode is on, the override
// values instead of any probing.
#pragma once
#include "kpl/base/types.h"

struct EditionDetection {
  bool classicInstalled = false;
  bool enterpriseInstalled = false;
  bool classicRunning = false;
  bool enterpriseRunning = false;
  bool enterpriseSupported = true;  // the Enterprise library is in the system folder (or no such folder)
};

// `WhereProcessesDecide` lists the processes only where the running Classic server decides the edition (both
// editions installed, Enterprise supported): walking the system's processes is the costly part of a detection.
enum class EditionProbe { WithProcesses, WhereProcessesDecide, InstalledOnly };

// One decision's facts, probed now (or the overrides while the test mode is on); the running flags stay false
// with `InstalledOnly`, and with `WhereProcessesDecide` where they decide nothing.
EditionDetection MakeEditionDetection(EditionProbe probe = EditionProbe::WithProcesses);

// Sets the detected and the current edition (1, 2 or 3) and answers it. Runs once a process, at the layer's
// first splice (`DetectEditionOnce`); tests run it again.
DWORD DetectEdition();
// `DetectEdition` the first time it is called in the process; nothing after.
void DetectEditionOnce();
// Whether Classic is installed; `usableEnterprise` whether Enterprise is installed and supported.
bool GetInstalledEditions(bool* usableEnterprise);

// The maintenance overrides are read at each detection until the test mode is found on, then kept for the
// life of the process; this forgets them, as a new process would.
void ForgetMaintenanceOverrides();
