// What a test reads back of what the host stand-in and the platform recorded: the host calls made and the trace
// messages written. The host fixtures derive from it.
#pragma once
#include <string>
#include <vector>

#include "CallLog.h"
#include "kpl/kpllog.h"

namespace moddef_test {

struct HostLogReaders {
  // The names of the host calls made so far that begin with `prefix`.
  static std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::string& name : host::Runtime().log.Names())
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
  }
  // The trace messages written so far, oldest first.
  static std::vector<std::u16string> TraceMessages() {
    std::vector<std::u16string> messages;
    for (const kpl::test::KplLogEntry& entry : kpl::test::kplLogEntries()) messages.push_back(entry.message);
    return messages;
  }
};

}  // namespace moddef_test
