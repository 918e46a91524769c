// The capture export's files (text2pcap's input) are each written whole: a write that fails half way (a file
// size limit, as a full disk or a kill would stop it) leaves the earlier capture's file as it was, and no
// temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "LogExport.h"
#include "StandIn.h"

namespace commserver_test {
namespace {

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LogExport, AnExportThatFailsHalfWayLeavesTheEarlierCaptureWhole) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kpl_log_export_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string earlier(300, 'e');
  std::ofstream(folder / "0000-request.txt", std::ios::binary) << earlier;
  commserver::LoggedRequest request;
  request.header.service = 0x0E;
  request.path = {0x20, 0x01, 0x24, 0x01, 0x30, 0x01};
  request.route = {0x12, 0x0C, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};
  request.reply = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(commserver::ExportLog({request}, folder.string()) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export must fail";
  EXPECT_EQ(Contents(folder / "0000-request.txt"), earlier);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), "0000-request.txt");
  // Without the limit the export replaces it.
  EXPECT_EQ(commserver::ExportLog({request}, folder.string()), 1);
  EXPECT_EQ(Contents(folder / "0000-request.txt"), commserver::Text2PcapLines(commserver::UnconnectedSendFrame(request)));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace commserver_test
