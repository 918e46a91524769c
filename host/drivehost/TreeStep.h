// The ui-script step `tree <id> { select|rclick|dblclick|state-click "<label>" }`: works the tree view with that
// control id in the step's window (at the top level, the window that holds it, such as the drive page; in a dialog
// step, the dialog), its items found by their labels; state-click clicks the item's state image (its tick).
// Registered while it lives.
#pragma once

namespace host::drivehost {

class TreeStep {
 public:
  TreeStep();
  ~TreeStep();
  TreeStep(const TreeStep&) = delete;
  TreeStep& operator=(const TreeStep&) = delete;
};

}  // namespace host::drivehost
