// The ui-script step `ddb-answer <kind> "<answer>"`: queues one answer of one of the drive database server's own
// dialogs or tools, without any interaction. Registered while it lives; it keeps the server loaded meanwhile, so
// that an answer queued before anything else loads the server is still there when a dialog asks.
#pragma once

#include "drivedb/DriveDbTesting.h"

namespace host::drivehost {

class DdbAnswerStep {
 public:
  DdbAnswerStep();
  ~DdbAnswerStep();
  DdbAnswerStep(const DdbAnswerStep&) = delete;
  DdbAnswerStep& operator=(const DdbAnswerStep&) = delete;

 private:
  drivedb::test::ControlHandle server_;
};

}  // namespace host::drivehost
