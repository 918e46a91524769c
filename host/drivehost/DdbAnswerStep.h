// The ui-script step `ddb-answer <kind> "<answer>"`: queues one answer of one of the drive database server's own
// dialogs or tools, without any interaction. Registered while it lives; it keeps the server loaded meanwhile, so
// that an answer queued before anything else loads the server is still there when a dialog asks.
#pragma once

#include <string>
#include <vector>

#include "drivedb/DriveDbTesting.h"

namespace host::drivehost {

class DdbAnswerStep {
 public:
  DdbAnswerStep();
  ~DdbAnswerStep();
  // The queued answers a dialog took and could not carry out since the last call, each a line naming why
  // ("ddb-answer properties move 5: port 5 holds ..."): the script asked for what a user could not do.
  std::vector<std::string> Refusals() const;
  DdbAnswerStep(const DdbAnswerStep&) = delete;
  DdbAnswerStep& operator=(const DdbAnswerStep&) = delete;

 private:
  drivedb::test::ControlHandle server_;
};

}  // namespace host::drivehost
