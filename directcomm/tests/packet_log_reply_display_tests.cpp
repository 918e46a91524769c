// The packet log writes the decoded entries of Multiple Service Packet replies beside their requests, and a
// device reset inside one pauses only after the log has left its locks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ConfigFixture.h"
#include "DisplayTestSupport.h"
#include "ReplyDisplayTestSupport.h"
#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "kpl/sys/clock.h"
#include "kpl/test/clock.h"
#include "messaging/AsaDiagnostics.h"

namespace packet_log_reply_display_tests {
namespace {

namespace fs = std::filesystem;
using namespace display_test;

// Each test drives one real log object against a scoped file root, where C:\logs is the folder
// C/logs. The manual clock makes time stamps fixed and lets a pause be measured exactly.
class PacketLogReplyDisplay : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    kpl::test::Clock::useManual(1796979907000);
    logs_ = fs::path(root_.path()) / "C" / "logs";
    fs::create_directories(logs_);
    as_SetLogFilePath(nullptr, "C:\\logs");
    as_CreateAsCs();
    as_CreateLfCs();
    ASSERT_EQ(CreateDiagnostics(nullptr, &log_), S_OK);
    as_DisableConsoleEcho();
  }
  // The log goes first, because destroying it still writes pending entries and needs the locks
  // that are closed after it.
  void TearDown() override {
    delete log_;
    as_CloseLfCs();
    as_CloseAsCs();
    kpl::test::Clock::useReal();
    ConfigFixture::TearDown();
  }
  // The file is read only once the log is destroyed, so the text is complete. Setting log_ to null
  // keeps TearDown from deleting it twice, and nothing may be logged afterwards.
  std::string CloseAndRead() {
    delete log_;
    log_ = nullptr;
    std::ifstream in(logs_ / "TzOnline.Log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The index filled in by the transmit call ties the reply to its request. Only the reply's
  // result is returned; a failed transmit is reported on the spot.
  HRESULT Exchange(const Bytes& request, const Bytes& reply) {
    DWORD index = 0;
    EXPECT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
    return log_->LogReceiveBuffer(nullptr, reply.data(), reply.size(), index);
  }
  static size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  kpl::test::ScopedFileRoot root_;
  fs::path logs_;
  TzASADiagnostics* log_ = nullptr;
};

const Bytes kOk = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};

TEST_F(PacketLogReplyDisplay, MultipleServiceRepliesAreDecodedBesideTheirRequests) {
  struct Case {
    const char* what;
    Bytes request;
    Bytes reply;
    size_t titles;
    const char* line;
  };
  // Each trailer is 4 + 20 = 24 bytes. The fillers differ, so a trailer read as packet data would
  // not look like a service or a reply.
  const Bytes requestTrailer = Dword(9) + Bytes(20, 0x5C);
  const Bytes replyTrailer = Dword(7) + Bytes(20, 0xA5);
  // In the first case the second reply starts at 2 count bytes + 2 offsets of 2 bytes + 6 bytes of
  // kOk = 12, counted from the reply count and not from the four header bytes before it. That
  // reply is reported as bad and gets no title, hence one title instead of two.
  const std::vector<Case> cases = {
      {"the plain form", MultipleServiceRequest({GetIdentityAttribute(1), GetIdentityAttribute(2)}),
       Bytes{0x8A, 0x00, 0x00, 0x00} + PackedParts({kOk, Bytes{0x8E, 0x01, 0x00, 0x00}}), 1,
       "Bad Reply Data at Reply Number 2 at Reply Offset 12"},
      {"the high integrity form, both trailers left off",
       MultipleServiceRequest({GetIdentityAttribute(1), GetIdentityAttribute(2)}, 0x38) + requestTrailer,
       Bytes{0xB8, 0x00, 0x00, 0x00} + PackedParts({kOk, kOk}) + replyTrailer, 2, "Sequence Count"},
      {"another service is not decoded", GetIdentityAttribute(1), kOk, 0, nullptr},
  };
  for (const Case& c : cases) ASSERT_EQ(Exchange(c.request, c.reply), S_OK) << c.what;
  const std::string text = CloseAndRead();
  size_t from = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t start = text.find("Message transmitted", from);
    ASSERT_NE(start, std::string::npos);
    // An entry runs up to the next transmit line, or to the end of the text for the last one, so a
    // title can't be credited to a neighbouring request.
    const size_t end = text.find("Message transmitted", start + 1);
    const std::string entry = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_EQ(Occurrences(entry, "\nGet Attributes Single "), c.titles) << entry;
    if (c.line != nullptr) { EXPECT_NE(entry.find(std::string("\n") + c.line), std::string::npos) << entry; }
    from = start + 1;
  }
}

TEST_F(PacketLogReplyDisplay, AResetInsideAPacketPausesAfterTheEntryIsWritten) {
  const Bytes reset = {0x05, 0x02, 0x20, 0x01, 0x24, 0x01};
  const Bytes request = MultipleServiceRequest({reset});
  const Bytes reply = Bytes{0x8A, 0x00, 0x00, 0x00} + PackedParts({Bytes{0x85, 0x00, 0x00, 0x00}});
  // The setting 400 gives a pause of 4000 ms, which the log shows as 4 seconds.
  as_SetWaitDelay(nullptr, "400");
  const ULONGLONG before = GetTickCount64();
  ASSERT_EQ(Exchange(request, reply), S_OK);
  // The manual clock moves only when something waits on it, so the difference is exactly the pause
  // and no tolerance is needed.
  EXPECT_EQ(GetTickCount64() - before, 4000u);
  EXPECT_EQ(as_GetLfCsState().level, 0);
  EXPECT_NE(CloseAndRead().find("\nDevice Cleared; Connections Lost; Waiting 4 seconds..."), std::string::npos);
}

}  // namespace
}  // namespace packet_log_reply_display_tests
