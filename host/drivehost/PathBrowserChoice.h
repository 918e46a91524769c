// While it lives, the drive database server's path browser answers what the user picks in it when no
// `ddb-answer UI-1` line says otherwise: the drive of the module the command works on, by the module's own path,
// or no path at all (the browser closed) for a module that has none, so that a browse never lands on another
// drive of the network.
#pragma once

#include <string>

#include "drivedb/DriveDbTesting.h"

namespace host::drivehost {

class PathBrowserChoice {
 public:
  // `modulePath`: the module's spliced path, "" when it has none.
  explicit PathBrowserChoice(const std::string& modulePath);
  ~PathBrowserChoice();
  PathBrowserChoice(const PathBrowserChoice&) = delete;
  PathBrowserChoice& operator=(const PathBrowserChoice&) = delete;

 private:
  drivedb::test::ControlHandle server_;
};

}  // namespace host::drivehost
