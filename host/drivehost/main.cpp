// drivehost: the host application stand-in. See DriveHost.h.
#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "DriveHost.h"
#include "kpl/kpllog.h"

namespace {

// The command after the global options ("run" when none is given). Every global option but
// --plain-extension, --help and --version takes a value.
std::string CommandOf(const std::vector<std::string>& args) {
  size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) {
    if (args[at] == "--help" || args[at] == "--version") return args[at];
    at += args[at] == "--plain-extension" ? 1 : 2;
  }
  return at < args.size() ? args[at] : "run";
}

// The file descriptors a command holds at most at once are about ten: the project's lock, a library read before
// it is mapped, the watch of the communication layer's template folder, the comparison's threads, the output
// files, and the pipes a sanitized build makes for its own checks. A command that ran out of them midway would
// fail wherever that happened, as a library or a server that cannot be found, or be killed by such a check; one
// with fewer than this free is refused before anything runs.
constexpr int kDescriptorsACommandNeeds = 32;

// Why the process cannot open the descriptors a command needs (a `ulimit -n` below them, or too many inherited),
// naming the file the command `args` name first, or "" when it can. Each is taken (an eventfd, which needs no
// file) and given back.
std::string DescriptorShortage(const std::vector<std::string>& args, const std::string& command) {
  std::vector<int> taken;
  int error = 0;
  while (static_cast<int>(taken.size()) < kDescriptorsACommandNeeds) {
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0) {
      error = errno;
      break;
    }
    taken.push_back(fd);
  }
  for (int fd : taken) close(fd);
  if (error == 0) return {};
  // The file the command is about: the first argument after the command that is no option.
  const auto at = std::find(args.begin(), args.end(), command);
  std::string file;
  if (at != args.end() && at + 1 != args.end() && (at + 1)->rfind("-", 0) != 0) file = *(at + 1);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const std::string limitText =
      limit.rlim_cur == RLIM_INFINITY ? std::string("no limit") : "ulimit -n " + std::to_string(limit.rlim_cur);
  return (file.empty() ? "the files of " + command : file) + " cannot be opened: " + std::strerror(error) +
         " (this process has " + std::to_string(taken.size()) + " file descriptor(s) left, " + limitText +
         ", where a command needs " + std::to_string(kDescriptorsACommandNeeds) +
         "); nothing was run, every file is as it was: raise the limit (ulimit -n 1024) or close the descriptors "
         "the process inherits";
}

// The stack a command needs: the plug-ins are built for the 1 MiB stack a Windows thread gets, and their dialogs,
// parsers and the drive model nest deep enough to use much of it.
constexpr rlim_t kStackACommandNeeds = rlim_t{1} << 20;

// Why the process's stack is too small for a command (a `ulimit -s` below what it needs), or "": a command that
// ran out of it would be killed wherever that happened, with no word.
std::string StackShortage() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kStackACommandNeeds)
    return {};
  return "the stack limit (ulimit -s " + std::to_string(limit.rlim_cur / 1024) + ") is below the " +
         std::to_string(kStackACommandNeeds / 1024) +
         " KiB a command needs; nothing was run, every file is as it was: raise the limit (ulimit -s 8192)";
}

// The registry folder of the main road's own, removed however the process leaves main.
class OwnRegistry {
 public:
  OwnRegistry() {
    const char* temp = std::getenv("TMPDIR");
    std::string folder = std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/drivehost-registry-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return;
    m_folder = folder;
    setenv("KPL_REGISTRY_DIR", folder.c_str(), 1);
  }
  ~OwnRegistry() {
    if (m_folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  OwnRegistry(const OwnRegistry&) = delete;
  OwnRegistry& operator=(const OwnRegistry&) = delete;

 private:
  std::string m_folder;
};

// The host it stands in for has no console: what the loaded libraries write to the process's standard output
// (the communication layer's trace echo among it) goes to standard error, or to the file KPL_LOG_FILE names,
// while std::cout keeps the standard output the command was given, for the report alone.
class ReportOnStandardOutput {
 public:
  ReportOnStandardOutput() {
    std::fflush(stdout);
    const int report = dup(STDOUT_FILENO);
    if (report < 0) {
      // No standard output (closed): the report has nowhere to go. Its place is held by /dev/null, so that no
      // file the command opens takes it and receives what is written to standard output.
      m_writeError = errno;
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0 && null != STDOUT_FILENO) {
        dup2(null, STDOUT_FILENO);
        close(null);
      }
      return;
    }
    const int logFile = KplLogFileOpen(m_logProblem);
    const int aside = logFile >= 0 ? logFile : m_logProblem.empty() ? dup(STDERR_FILENO) : -1;
    if (aside < 0 || dup2(aside, STDOUT_FILENO) < 0) {
      if (aside >= 0) close(aside);
      close(report);
      return;
    }
    close(aside);
    fcntl(report, F_SETFD, FD_CLOEXEC);
    m_buffer.emplace(report);
    m_previous = std::cout.rdbuf(&*m_buffer);
  }
  ~ReportOnStandardOutput() {
    if (m_previous != nullptr) std::cout.rdbuf(m_previous);
  }
  // Why the file KPL_LOG_FILE names cannot take what the libraries write, or "".
  const std::string& LogProblem() const { return m_logProblem; }
  // The error of the first write of the report that failed (or of a standard output that was closed), or 0.
  int WriteError() const { return m_writeError != 0 ? m_writeError : m_buffer ? m_buffer->WriteError() : 0; }
  ReportOnStandardOutput(const ReportOnStandardOutput&) = delete;
  ReportOnStandardOutput& operator=(const ReportOnStandardOutput&) = delete;

 private:
  // Writes straight through to a file descriptor, closed with the buffer.
  class DescriptorBuffer : public std::streambuf {
   public:
    explicit DescriptorBuffer(int fd) : m_fd(fd) {}
    ~DescriptorBuffer() override { close(m_fd); }
    int WriteError() const { return m_error; }

   protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      // A report into a pipe whose reader has gone would kill the process with no word, its changes saved: the
      // write fails with EPIPE instead (SIGPIPE held back for the report's writes only, and taken if it came),
      // and the command says what it kept.
      sigset_t pipe, previous;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      sigset_t pending;
      const bool alreadyPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
      pthread_sigmask(SIG_BLOCK, &pipe, &previous);
      std::streamsize done = 0;
      while (done < count) {
        const ssize_t written = write(m_fd, text + done, static_cast<size_t>(count - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
          if (m_error == 0) m_error = written < 0 ? errno : EIO;
          break;
        }
        done += written;
      }
      if (m_error == EPIPE && !alreadyPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      return done;
    }
    int_type overflow(int_type character) override {
      if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
      const char one = traits_type::to_char_type(character);
      return xsputn(&one, 1) == 1 ? character : traits_type::eof();
    }

   private:
    int m_fd;
    int m_error = 0;
  };

  std::optional<DescriptorBuffer> m_buffer;
  std::streambuf* m_previous = nullptr;
  std::string m_logProblem;
  int m_writeError = 0;
};

// The exit code of a command whose report went to `output`: a report that could not be written is a failed
// step, told on standard error with what the command did keep (`kept`: the projects it saved, what it installed),
// since its changes stay made.
int ExitCodeOnceWritten(const ReportOnStandardOutput& output, int code, const std::string& kept = {}) {
  if (output.WriteError() == 0) return code;
  std::cerr << "drivehost: the report could not be written to standard output: " << std::strerror(output.WriteError())
            << "; " << (kept.empty() ? std::string("nothing was saved") : kept) << " (exit 2)\n";
  return host::drivehost::kStepFailed;
}

// What a command kept that its lost report would have told: the projects it saved, and what `register` installed.
std::string WhatWasKept(const host::drivehost::DriveHost& host, const std::string& command) {
  std::string kept;
  for (const std::string& file : host.SavedFiles()) kept += (kept.empty() ? "" : ", ") + file;
  if (!kept.empty()) kept = "the command's changes were saved: " + kept;
  if (command == "register" || command == "run")
    kept += std::string(kept.empty() ? "" : "; ") + "what was installed and registered stays so";
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) would kill the process with no report: ignored, the write
  // fails with EFBIG instead, and the save or log that made it says so.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ReportOnStandardOutput reportOutput;
  if (!reportOutput.LogProblem().empty()) {
    // Nothing runs: what the command would log has nowhere to go, and a pipe would hold the command for ever.
    std::cout << "== Result\na step failed: " << reportOutput.LogProblem()
              << "; nothing was run: name a regular file in KPL_LOG_FILE, or unset it (exit 2)\n";
    return ExitCodeOnceWritten(reportOutput, host::drivehost::kStepFailed);
  }
  // Out of file descriptors, a command would fail wherever it ran out: it is refused before it starts. --help
  // and --version only print.
  if (const std::string command = CommandOf(args);
      command != "--help" && command != "--version" && std::find(args.begin(), args.end(), "--help") == args.end())
    for (const std::string& shortage : {StackShortage(), DescriptorShortage(args, command)})
      if (!shortage.empty()) {
        std::cout << "== Result\na step failed: " << shortage << " (exit 2)\n";
        return ExitCodeOnceWritten(reportOutput, host::drivehost::kStepFailed);
      }
  try {
    // The main road registers into a registry folder of its own, removed at the end, unless one is chosen.
    std::optional<OwnRegistry> registry;
    if (CommandOf(args) == "run" && std::getenv("KPL_REGISTRY_DIR") == nullptr) registry.emplace();
    host::drivehost::DriveHost host;
    const int code = host.Main(args);
    return ExitCodeOnceWritten(reportOutput, code, WhatWasKept(host, CommandOf(args)));
  } catch (const std::exception& failure) {
    std::cout << "== Result\n" << "a step failed: " << failure.what() << " (exit 2)\n";
  } catch (...) {
    std::cout << "== Result\na step failed: an unknown exception (exit 2)\n";
  }
  return ExitCodeOnceWritten(reportOutput, host::drivehost::kStepFailed);
}
