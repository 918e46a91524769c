/*
 * Decides which ports of a drive file can be imported and how clicks change the tick states of the
 * tree. A click first changes port states, then FileImportRootState works the root out from them,
 * because the state ClickFileImportRoot returns takes no account of ports the click left alone.
 */
#include "FileImport/FileImportTicks.h"

namespace {

constexpr int kDifferBrandLanguageFamily = 0x01 | 0x02 | 0x04;
constexpr int kDifferConfigCode = 0x08;
constexpr int kDifferRevision = 0x10 | 0x20;

}  // namespace

// A config difference is accepted at port 0 alone: bit 8 passes there and fails at port 3.
bool IsFileImportPortImportable(bool projectHasDevice, bool fileHasDevice, int differences, int port) {
  if (!projectHasDevice || !fileHasDevice) return false;
  if ((differences & kDifferBrandLanguageFamily) != 0) return false;
  return port == 0 || (differences & kDifferConfigCode) == 0;
}

bool IsFileImportRevisionDifference(int differences) { return (differences & kDifferRevision) != 0; }

int ClickFileImportRoot(int rootState, std::vector<int>& portStates) {
  if (rootState == kImportStateNotTicked || rootState == kImportStatePartlyTicked) {
    for (int& state : portStates)
      if (state == kImportStateNotTicked) state = kImportStateTicked;
    return kImportStateTicked;
  }
  if (rootState == kImportStateTicked) {
    for (int& state : portStates)
      if (state == kImportStateTicked) state = kImportStateNotTicked;
    return kImportStateNotTicked;
  }
  return rootState;
}

int ClickFileImportPort(int portState) {
  if (portState == kImportStateTicked) return kImportStateNotTicked;
  if (portState == kImportStateNotTicked) return kImportStateTicked;
  return portState;
}

// When no port is taken or unticked, as with an empty list, the root keeps the state passed in.
int FileImportRootState(int rootState, const std::vector<int>& portStates) {
  bool taken = false, left = false;
  for (int state : portStates) {
    if (IsFileImportTaken(state)) taken = true;
    else if (state == kImportStateNotTicked) left = true;
  }
  if (taken && left) return kImportStatePartlyTicked;
  if (taken) return kImportStateTicked;
  if (left) return kImportStateNotTicked;
  return rootState;
}
