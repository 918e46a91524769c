// KplLog: the logging call of the host's logging library, as the deliverables use it. Entries go to a
// process-wide recorder that tests read, and, when the environment variable KPL_LOG_FILE names a file, are
// appended to it as UTF-8 lines "level<TAB>source<TAB>function<TAB>line<TAB>message" (line breaks inside a
// text are written as \r and \n).
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"

KPL_API void KplLog(int level, const WCHAR* message, const WCHAR* sourceFile, const WCHAR* function, int line);
// Narrow texts (UTF-8), for callers that pass __FILE__ or __FUNCTION__.
KPL_API void KplLog(int level, const char* message, const char* sourceFile, const char* function, int line);

// Opens the file KPL_LOG_FILE names for appending, created when missing, without waiting on it: a descriptor,
// or -1 when no file is named (`problem` empty) or the file cannot be used (`problem` names it and says why).
// A regular file or a character device (such as /dev/null or a terminal) is taken; a named pipe, which would
// hold every write until something reads it, a socket or a folder is refused.
KPL_API int KplLogFileOpen(std::string& problem);
// Why an entry could not be appended to the file KPL_LOG_FILE names (the first such failure: the file full, gone,
// refused), or "" when every entry was.
KPL_API std::string KplLogFileWriteProblem();

namespace kpl::test {

struct KplLogEntry {
  int level;
  std::u16string message;
  std::u16string sourceFile;
  std::u16string function;
  int line;
  DWORD threadId;
};

// A copy of the recorded entries, oldest first (the newest 10,000).
KPL_API std::vector<KplLogEntry> kplLogEntries();
KPL_API void clearKplLog();

}  // namespace kpl::test
