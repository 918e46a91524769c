// Linked into the test programs of the host's objects: their tests read the call log, so it records from the
// start of the program.
#include "CallLog.h"

namespace {

[[maybe_unused]] const bool kRecording = [] {
  host::Runtime().log.SetRecording(true);
  return true;
}();

}  // namespace
