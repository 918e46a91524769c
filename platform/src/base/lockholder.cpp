/*
 * Describes the process that holds a flock lock on an open file, from the text the kernel
 * publishes under /proc. FlockHolder finds the pid and ProcessDescription words it; a failed
 * lookup gives a general phrase, not an error.
 */
#include "kpl/base/lockholder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kpl {

std::string FlockHolder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "another process";
  // Built the way /proc/locks writes it, hex major and minor, then decimal inode, as in
  // 08:01:1234, so that the fields compare as text.
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    // A waiter's line has "->" as its second field, so only a lock that is held gets through.
    if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(fields >> advisory >> mode >> pid >> file) || file != device) continue;
    return ProcessDescription(std::strtol(pid.c_str(), nullptr, 10));
  }
  return "another process";
}

std::string ProcessDescription(long pid) {
  const std::string number = std::to_string(pid);
  std::string name;
  std::getline(std::ifstream("/proc/" + number + "/comm"), name);
  std::string stat;
  std::getline(std::ifstream("/proc/" + number + "/stat"), stat);
  // The process name stands in parentheses and may itself contain ") "; only the last match is
  // sure to precede the state letter.
  const size_t close = stat.rfind(") ");
  const bool stopped =
      close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'T' || stat[close + 2] == 't');
  std::string text = "process " + number;
  if (!name.empty() || stopped) text += " (" + name + (stopped ? std::string(name.empty() ? "" : ", ") + "stopped" : "") + ")";
  return text;
}

}  // namespace kpl
