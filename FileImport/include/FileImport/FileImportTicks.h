// The tick rules of the file tree of the drive file import: the state images of its items, what a click on a
// state image changes, and the root's state after it. A port that is locked or identical never changes.
#pragma once
#include <vector>

enum FileImportItemState : int {
  kImportStateNone = 0,
  kImportStateTicked = 1,
  kImportStateNotTicked = 2,
  kImportStatePartlyTicked = 3,  // the root only
  kImportStateLocked = 4,
  kImportStateIdentical = 5,
};

// Whether a port can be taken from the file: both trees have a device there, and the devices differ in neither
// brand, language nor family, nor (but at port 0) in configuration code. `differences` holds the difference bits.
bool IsFileImportPortImportable(bool projectHasDevice, bool fileHasDevice, int differences, int port);

// Whether the devices of a port differ in their firmware revision (major or minor).
bool IsFileImportRevisionDifference(int differences);

// Whether the port item's state takes the port over.
inline bool IsFileImportTaken(int state) { return state == kImportStateTicked || state == kImportStateIdentical; }

// A click on the root's state image: ticks the root and every unticked port (root unticked or partly ticked), or
// unticks the root and every ticked port (root ticked). Answers the root's new state.
int ClickFileImportRoot(int rootState, std::vector<int>& portStates);
// A click on a port's state image: its new state.
int ClickFileImportPort(int portState);
// The root's state that the ports' states give; `rootState` when they give none.
int FileImportRootState(int rootState, const std::vector<int>& portStates);
