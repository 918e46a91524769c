// drivehost's Main run several times in one process, as a program that runs its commands in-process does: each
// command line reports its own steps alone and runs whatever the ones before it ended with.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DriveHost.h"

namespace {

struct Ran {
  int code = 0;
  std::string out;  // what Main printed to standard output: the report, or the usage text of --help
};

Ran RunMain(host::drivehost::DriveHost& host, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::streambuf* const console = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const errors = std::cerr.rdbuf(err.rdbuf());
  Ran ran;
  ran.code = host.Main(args);
  std::cout.rdbuf(console);
  std::cerr.rdbuf(errors);
  ran.out = out.str();
  return ran;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Command lines refused before anything runs (no registry, no project needed), one after another in one process:
// each report holds its own usage step once and no step of the lines before it, and a line after them all runs.
TEST(InProcessMainTest, EachCommandLineReportsAloneAndRunsAfterAFailedOne) {
  host::drivehost::DriveHost host;
  const std::vector<std::string> refused[] = {{"--network"}, {"--fault"}, {"--call-log"}, {"--network"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args.front());
    const Ran ran = RunMain(host, args);
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(Occurrences(ran.out, "[usage]"), 1u) << ran.out;
    EXPECT_EQ(Occurrences(ran.out, args.front() + " needs a value"), 1u) << ran.out;
    EXPECT_EQ(Occurrences(ran.out, "== Steps"), 1u) << ran.out;
  }
  const Ran help = RunMain(host, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
  EXPECT_EQ(help.out.find("[usage]"), std::string::npos) << help.out;
}

}  // namespace
