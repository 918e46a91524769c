// The packet log's transmit table: recording requests, writing them with their replies, the decoding of
// requests for the log, and what is left when the log is destroyed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConfigFixture.h"
#include "DisplayTestSupport.h"
#include "cip/Locks.h"
#include "cip/StatusTexts.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LoggedRequest.h"
#include "messaging/ResultCodes.h"

namespace {

using display_test::Bytes;
using display_test::operator+;

namespace fs = std::filesystem;

// Get Attribute Single of the Identity object inside an Unconnected Send to the Connection Manager.
const Bytes kEmbedded = {0x0E, 0x02, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
// The header takes 10 bytes: service, path size, four path bytes, two timing bytes and the length
// 0x0008, low byte first. The 8 embedded bytes therefore start at offset 10, and the last four
// bytes are the route: one word, a reserved byte and the path 01 00.
const Bytes kPacketLogTableUnconnectedSend =
    Bytes{0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x0A, 0x0E, 0x08, 0x00} + kEmbedded + Bytes{0x01, 0x00, 0x01, 0x00};

// Holds one open log per test, with clock, time zone and file root pinned so that the written text
// can be compared literally. The tests reach the table through log_ and read the file only after
// CloseAndRead.
class PacketLogTable : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    const char* tz = std::getenv("TZ");
    // An unset TZ is kept apart from an empty one, so that TearDown can remove the variable again
    // instead of leaving it empty.
    savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC0", 1);
    // The C library takes up the changed variable here; the expected local times in the tests
    // depend on it.
    tzset();
    kpl::test::Clock::useManual(1796979907000);  // Fri 11 Dec 2026 09:05:07 UTC
    logs_ = fs::path(root_.path()) / "C" / "logs";
    fs::create_directories(logs_);
    as_SetLogFilePath(nullptr, "C:\\logs");
    as_CreateAsCs();
    as_CreateLfCs();
    // The folder, the path setting and the locks have to be in place by now, since creating the
    // log opens its file.
    ASSERT_EQ(CreateDiagnostics(nullptr, &log_), S_OK);
    as_DisableConsoleEcho();
  }
  void TearDown() override {
    // Does nothing after CloseAndRead, which leaves a null pointer. Otherwise the destructor may
    // still write unanswered requests, so the locks are closed only after it.
    delete log_;
    as_CloseLfCs();
    as_CloseAsCs();
    kpl::test::Clock::useReal();
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    ConfigFixture::TearDown();
  }
  // Closes the log and answers the file's text.
  std::string CloseAndRead() {
    // Destroying the log also writes out unanswered synchronous requests, so the text read below
    // can hold entries that no reply completed.
    delete log_;
    log_ = nullptr;
    std::ifstream in(logs_ / "TzOnline.Log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // One request and its reply through the table.
  HRESULT Exchange(const Bytes& request, const Bytes& reply) {
    DWORD index = 0;
    EXPECT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
    return log_->LogReceiveBuffer(nullptr, reply.data(), reply.size(), index);
  }

  kpl::test::ScopedFileRoot root_;
  fs::path logs_;
  std::optional<std::string> savedTz_;
  // Owned by the fixture and null once CloseAndRead has run; a test can't log after that.
  TzASADiagnostics* log_ = nullptr;
};

// The entries are handed out in order from 0, and the call after the last one fails without
// disturbing them. Since the table is full, the entry freed by the purge is the only one the next
// request can get.
TEST_F(PacketLogTable, The257thUnansweredRequestFindsTheTableFull) {
  const BYTE request[] = {0x0E, 0x02, 0x20, 0x01, 0x24, 0x01};
  DWORD index = 0;
  for (DWORD i = 0; i < kTransmitEntries; ++i) {
    ASSERT_EQ(log_->LogTransmitBuffer(request, sizeof request, &index, true), S_OK) << i;
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(log_->LogTransmitBuffer(request, sizeof request, &index, true), TzE_LOG_TABLEFULL);
  log_->PurgeTransmitBuffer(17, true);
  EXPECT_EQ(log_->LogTransmitBuffer(request, sizeof request, &index, true), S_OK);
  EXPECT_EQ(index, 17u) << "a purged entry is free again";
  EXPECT_EQ(CloseAndRead().find("Message transmitted"), std::string::npos)
      << "asynchronous entries are purged silently";
}

// The order of the steps matters: the argument checks run while logging is on, and the same valid
// calls are then refused because it is off.
TEST_F(PacketLogTable, OperationsCheckTheirArgumentsAndTheLoggingState) {
  const BYTE request[] = {0x0E, 0x02, 0x20, 0x01, 0x24, 0x01};
  DWORD index = 0;
  EXPECT_EQ(log_->LogTransmitBuffer(nullptr, 6, &index, false), E_INVALIDARG);
  EXPECT_EQ(log_->LogTransmitBuffer(request, 0, &index, false), E_INVALIDARG);
  EXPECT_EQ(log_->AddTransmitNote("note", 3, true), TzE_LOG_NOENTRY);
  // Adding a note treats an index beyond the table like an empty entry, whereas StampReplyTime
  // rejects 256 as an invalid argument.
  EXPECT_EQ(log_->AddTransmitNote("note", 300, true), TzE_LOG_NOENTRY);
  EXPECT_EQ(log_->LogReceiveBuffer(nullptr, request, sizeof request, 3), TzE_LOG_NOENTRY);
  EXPECT_EQ(log_->StampReplyTime(256), E_INVALIDARG);
  // A new log starts with logging on, so switching it on again is an error and not a silent
  // success.
  EXPECT_EQ(log_->LoggingOn(), TzE_LOG_ALREADYON);
  ASSERT_EQ(log_->LoggingOff(), S_OK);
  EXPECT_EQ(log_->LoggingOff(), TzE_LOG_ALREADYOFF);
  EXPECT_EQ(log_->LogTransmitBuffer(request, sizeof request, &index, false), TzE_LOG_NOTACTIVE);
  EXPECT_EQ(log_->WriteLine("text", true), TzE_LOG_NOTACTIVE);
  EXPECT_EQ(log_->LogSendBuffer(nullptr, request, sizeof request, false, 0), TzE_LOG_NOTACTIVE);
  EXPECT_EQ(log_->LoggingOn(), S_OK);
  TzASADiagnostics* other = nullptr;
  EXPECT_EQ(CreateDiagnostics(nullptr, nullptr), E_INVALIDARG);
  // The first log still holds the file, so a second one can't be created beside it.
  EXPECT_EQ(CreateDiagnostics(nullptr, &other), TzE_LOG_OPENFAILED) << "the log file is already open";
}

TEST_F(PacketLogTable, AnExchangeIsWrittenWithNotesTimesAndStatus) {
  const Bytes request = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
  DWORD index = 0;
  ASSERT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
  ASSERT_EQ(log_->AddTransmitNote("first note", index, true), S_OK);
  // The two notes differ in their last argument, which must not change the order in which they are
  // written.
  ASSERT_EQ(log_->AddTransmitNote("second note", index, false), S_OK);
  const Bytes reply = {0x8E, 0x00, 0x14, 0x00};
  ASSERT_EQ(log_->LogReceiveBuffer(nullptr, reply.data(), reply.size(), index), S_OK);
  const std::string text = CloseAndRead();
  const size_t sent = text.find("Message transmitted: Fri Dec 11 09:05:07.000 2026  Thread ID 0x");
  ASSERT_NE(sent, std::string::npos) << text;
  const size_t first = text.find("first note", sent), second = text.find("second note", sent);
  EXPECT_LT(first, second) << "notes are written oldest first";
  EXPECT_NE(text.find("T: 0e 03 20 01 24 01 30 07"), std::string::npos);
  // The eleven leading spaces bring "received:" to the same 20 characters as "Message
  // transmitted:", so both times line up. They are equal because the manual clock does not move.
  EXPECT_NE(text.find("           received: Fri Dec 11 09:05:07.000 2026"), std::string::npos);
  EXPECT_NE(text.find("R: 8e 00 14 00"), std::string::npos);
  // The text depends on the status, the class and the service: 0x14 from the reply's third byte,
  // class 1 and service 0x0E from the request.
  EXPECT_NE(text.find(as_GetGeneralStatusText(0x14, 1, 0x0E)), std::string::npos) << "the reply's status text";
}

// The first reply has 4 + 26 = 30 bytes and is shortened; the second has 4 + 21 = 25 and stays
// whole. The nonzero service byte does not prevent the shortening, and the number in the text
// counts only the 26 bytes after the header.
TEST_F(PacketLogTable, ZeroRepliesLongerThan25BytesAreShortened) {
  const Bytes request = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  ASSERT_EQ(Exchange(request, Bytes{0x81, 0, 0, 0} + Bytes(26, 0)), S_OK);
  ASSERT_EQ(Exchange(request, Bytes{0x81, 0, 0, 0} + Bytes(21, 0)), S_OK);
  const std::string text = CloseAndRead();
  EXPECT_NE(text.find("R: 81 00 00 00 - suppressed 26 bytes of all zeroes"), std::string::npos) << text;
  EXPECT_NE(text.find("R: 81 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
            std::string::npos)
      << "25 bytes are shown whole";
  EXPECT_EQ(text.find("suppressed 21"), std::string::npos);
}

TEST_F(PacketLogTable, UnconnectedSendIsShownByItsEmbeddedRequest) {
  LoggedExchange exchange;
  ASSERT_TRUE(DecodeLoggedRequest(nullptr, kPacketLogTableUnconnectedSend.data(), kPacketLogTableUnconnectedSend.size(), &exchange));
  EXPECT_EQ(exchange.shown.offset, 10u);
  EXPECT_EQ(exchange.shown.classId, 1);
  EXPECT_EQ(exchange.shown.instance, 1);
  EXPECT_EQ(exchange.shown.service, 0x0E);
  ASSERT_EQ(Exchange(kPacketLogTableUnconnectedSend, {0xD2, 0, 0, 0, 5, 0}), S_OK);
  const std::string text = CloseAndRead();
  // The title names the embedded request, but the dump below it still starts with the outer
  // service 52, so the bytes sent stay visible.
  EXPECT_NE(text.find("Get Attributes Single Device\nT: 52 02 20 06"), std::string::npos) << text;
}

TEST_F(PacketLogTable, RequestsTooShortForTheirOffsetsAreBadTransmitBuffers) {
  struct Case {
    const char* name;
    Bytes request;
    size_t failedOffset;
  };
  // The failed offset is where the missing part would begin. Block Command flags sit at 6 + 1 = 7,
  // or 13 behind a 6-byte envelope; a first fragment's request starts at 6 + 8 = 14. The last case
  // promises three path words, 2 + 6 = 8 bytes, but has only 4, and fails at offset 0.
  const Case cases[] = {
      {"Unconnected Send without its embedded request", Bytes(kPacketLogTableUnconnectedSend.begin(), kPacketLogTableUnconnectedSend.begin() + 10),
       10},
      {"Block Command without fragment flags", {0x32, 0x02, 0x20, 0x02, 0x24, 0x01, 0x00}, 7},
      {"Block Command first fragment cut before its request", {0x32, 0x02, 0x20, 0x02, 0x24, 0x01, 0x00, 0x01}, 14},
      {"High integrity request without embedded request", {0x36, 0x02, 0x20, 0x02, 0x24, 0x01}, 6},
      {"envelope without fragment flags",
       {0x36, 0x02, 0x20, 0x02, 0x24, 0x01, 0x32, 0x02, 0x20, 0x02, 0x24, 0x01, 0x00}, 13},
      {"path cut short", {0x0E, 0x03, 0x20, 0x01}, 0},
  };
  for (const Case& c : cases) {
    LoggedExchange exchange;
    EXPECT_FALSE(DecodeLoggedRequest(nullptr, c.request.data(), c.request.size(), &exchange)) << c.name;
    EXPECT_EQ(exchange.failedOffset, c.failedOffset) << c.name;
    // The reply itself reports success; the exchange fails because of the request alone.
    EXPECT_EQ(Exchange(c.request, {0x81, 0, 0, 0}), E_FAIL) << c.name;
  }
  const std::string text = CloseAndRead();
  EXPECT_NE(text.find("ERROR: TzASADiagnostics::LogReceiveBuffer() - Bad Transmit Buffer!"), std::string::npos);
  // This is the first case, in table entry 0: 10 bytes long with the failure at offset 10, so 10 -
  // 10 = 0 is left.
  EXPECT_NE(text.find("m_transmitBufs[0].m_bufLength-i = 0"), std::string::npos) << text;
}

TEST_F(PacketLogTable, BlockCommandForms) {
  const Bytes embedded = {0x4C, 0x02, 0x20, 0x6A, 0x24, 0x01, 0x01, 0x00};
  const Bytes fragmentHeader = {0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00};  // flags 1: the first fragment
  const Bytes block = Bytes{0x32, 0x02, 0x20, 0x02, 0x24, 0x01} + fragmentHeader + embedded;
  LoggedExchange plain;
  ASSERT_TRUE(DecodeLoggedRequest(nullptr, block.data(), block.size(), &plain));
  EXPECT_TRUE(plain.blockDisplay);
  EXPECT_FALSE(plain.envelope);
  // Six bytes of service and path plus the eight of the fragment header put the embedded request
  // at 14.
  EXPECT_EQ(plain.shown.offset, 14u);
  EXPECT_EQ(plain.shown.classId, 106);
  EXPECT_EQ(plain.prefix.substr(plain.prefix.size() - 3), " - ");

  const Bytes envelope = Bytes{0x36, 0x02, 0x20, 0x02, 0x24, 0x01} + block;
  EXPECT_TRUE(IsBlockCommandInEnvelope(envelope.data(), envelope.size()));
  // Eleven bytes end inside the inner path, one short of the 6 + 6 bytes of both headers, so the
  // shape is not recognised.
  EXPECT_FALSE(IsBlockCommandInEnvelope(envelope.data(), 11));
  LoggedExchange wrapped;
  ASSERT_TRUE(DecodeLoggedRequest(nullptr, envelope.data(), envelope.size(), &wrapped));
  EXPECT_TRUE(wrapped.envelope);
  // The envelope adds its own 6 bytes to the 14 of the plain form.
  EXPECT_EQ(wrapped.shown.offset, 20u);
  EXPECT_EQ(wrapped.prefix.rfind("Block Command as High Integrity Single Packet ", 0), 0u);

  Bytes later = envelope;
  // Index 13 is the envelope's 6 bytes, the inner header's 6 and then the second fragment byte,
  // which holds the flags. With no embedded request to name, the display falls back to the outer
  // service and has no prefix.
  later[13] = 2;  // a later fragment: no embedded request
  LoggedExchange next;
  ASSERT_TRUE(DecodeLoggedRequest(nullptr, later.data(), later.size(), &next));
  EXPECT_EQ(next.shown.serviceName, "Block Command as High Integrity Single Packet");
  EXPECT_TRUE(next.prefix.empty());

  // The same outer service 0x36, but wrapping an ordinary request instead of a Block Command. It
  // is shown by that request, directly behind the 6 header bytes.
  const Bytes highIntegrity = Bytes{0x36, 0x02, 0x20, 0x02, 0x24, 0x01} + embedded;
  LoggedExchange single;
  ASSERT_TRUE(DecodeLoggedRequest(nullptr, highIntegrity.data(), highIntegrity.size(), &single));
  EXPECT_FALSE(single.blockDisplay);
  EXPECT_EQ(single.shown.offset, 6u);
  EXPECT_EQ(single.shown.classId, 106);

  // The reply of the first fragment carries the embedded reply's status too.
  const Bytes reply = Bytes{0xB2, 0x00, 0x00, 0x00} + Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0} + Bytes{0xCC, 0, 0x05, 0};
  ASSERT_EQ(Exchange(block, reply), S_OK);
  const std::string text = CloseAndRead();
  // The title is put together from the decoded parts, so the expected text follows the decoder and
  // is not spelled out here.
  EXPECT_NE(text.find(plain.prefix + plain.shown.serviceName + " " + plain.shown.pathText), std::string::npos)
      << text;
  // The outer status is 0. The 5 comes from the embedded reply, which starts after 4 header and 8
  // fragment bytes, and is looked up with the embedded class 106 and service 0x4C.
  EXPECT_NE(text.find(as_GetGeneralStatusText(0x05, 106, 0x4C)), std::string::npos)
      << "the embedded reply's status text";
}

TEST_F(PacketLogTable, TimeOutsOfClearMemoryAndTransactions) {
  ASSERT_EQ(Exchange({0x05, 0x02, 0x20, 0x72, 0x24, 0x01}, {0x85, 0, 0, 0}), S_OK);
  ASSERT_EQ(Exchange({0x57, 0x02, 0x20, 0x8E, 0x24, 0x01}, {0xD7, 0, 0, 0}), S_OK);
  const std::string text = CloseAndRead();
  // The expected numbers come from the same settings the program uses, so a changed default does
  // not break the test.
  const std::string clear = "TimeOut:" + std::to_string(as_GetClearMemoryMessageTimeOut(nullptr));
  const std::string transaction = "TimeOut:" + std::to_string(as_GetTransactionMessageTimeOut(nullptr));
  EXPECT_NE(text.find(clear), std::string::npos) << text;
  EXPECT_NE(text.find(transaction), std::string::npos);
}

// Only the service and path bytes may be dumped: 2 + 2 path words of 2 bytes = 6 in the first
// case, 2 + 2 = 4 in the second, and the rest is given as a count. The class matters as well as
// the service, since a 4D request to class 6A is dumped in full elsewhere in these tests.
TEST_F(PacketLogTable, PasswordsAndIdentitiesAreLoggedWithoutTheirData) {
  struct Case {
    Bytes request;
    const char* shown;
    const char* hidden;
  };
  const Case cases[] = {
      {{0x4C, 0x02, 0x20, 0x00, 0x24, 0x01, 's', 'e', 'c', 'r', 'e', 't'}, "T: 4c 02 20 00 24 01 - 6 data bytes",
       "73 65 63"},
      {{0x4D, 0x01, 0x20, 0x00, 'p', 'w'}, "T: 4d 01 20 00 - 2 data bytes", "70 77"},
      {{0x63, 0x02, 0x20, 0x8E, 0x24, 0x01, 'o', 'p', 'e', 'r'}, "T: 63 02 20 8e 24 01 - 4 data bytes", "6f 70 65"},
  };
  // A reply carries the request's service with the top bit set, for example 4C becomes CC.
  for (const Case& c : cases) ASSERT_EQ(Exchange(c.request, {static_cast<BYTE>(c.request[0] | 0x80), 0, 0, 0}), S_OK);
  // This call writes directly, without a table entry, and has to hide the data too. The search for
  // the hidden bytes covers the whole file and so includes this line.
  ASSERT_EQ(log_->LogSendBuffer(nullptr, cases[0].request.data(), cases[0].request.size(), true, 0x1234), S_OK);
  const std::string text = CloseAndRead();
  for (const Case& c : cases) {
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.shown << "\n" << text;
    // The hidden strings are the first data bytes in hex, such as 73 65 63 for "sec", because a
    // dump would show them in that form.
    EXPECT_EQ(text.find(c.hidden), std::string::npos) << c.hidden;
  }
  EXPECT_NE(text.find("     Connection ID 1234"), std::string::npos);
}

// A longer request is accepted and cut without an error. Its 6 leading bytes contain no 5a, so
// 65535 - 6 = 65529 filler bytes must appear in the dump.
TEST_F(PacketLogTable, LongRequestsAreKeptUpTo65535Bytes) {
  Bytes request = {0x4D, 0x02, 0x20, 0x6A, 0x24, 0x01};
  request.resize(70000, 0x5A);
  DWORD index = 0;
  ASSERT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
  // The temporary reply lives until the end of the whole statement, so its pointer stays valid
  // during the call.
  ASSERT_EQ(log_->LogReceiveBuffer(nullptr, Bytes{0xCD, 0, 0, 0}.data(), 4, index), S_OK);
  const std::string text = CloseAndRead();
  size_t count = 0;
  for (size_t at = text.find(" 5a"); at != std::string::npos; at = text.find(" 5a", at + 1)) ++count;
  EXPECT_EQ(count, 65535u - 6u);
}

// Four requests end in three ways: the first two stay unanswered, the asynchronous one is dropped
// and the last is purged. Its own service and class make the asynchronous request easy to find if
// it were written.
TEST_F(PacketLogTable, DestroyingWritesUnansweredSynchronousRequests) {
  const Bytes request = {0x0E, 0x02, 0x20, 0x01, 0x24, 0x01};
  const Bytes pending = {0x01, 0x02, 0x20, 0xF5, 0x24, 0x01};
  DWORD index = 0;
  ASSERT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
  ASSERT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
  ASSERT_EQ(log_->LogTransmitBuffer(pending.data(), pending.size(), &index, true), S_OK);
  ASSERT_EQ(log_->LogTransmitBuffer(request.data(), request.size(), &index, false), S_OK);
  // index now belongs to the last request, so the two earlier synchronous ones stay in the table
  // until the log is destroyed.
  log_->PurgeTransmitBuffer(index, false);
  const std::string text = CloseAndRead();
  size_t notes = 0, replies = 0;
  for (size_t at = text.find("No reply logged for this message -- "); at != std::string::npos;
       at = text.find("No reply logged for this message -- ", at + 1))
    ++notes;
  for (size_t at = text.find("R: 00 00 ff 00"); at != std::string::npos; at = text.find("R: 00 00 ff 00", at + 1))
    ++replies;
  // Each unanswered request gets the note and a made-up reply with status ff. The purged one is
  // not among them, as it was already written with its own reply, status 1f.
  EXPECT_EQ(notes, 2u);
  EXPECT_EQ(replies, 2u);
  EXPECT_EQ(text.find("T: 01 02 20 f5"), std::string::npos) << "the asynchronous request is dropped silently";
  EXPECT_NE(text.find("Purged - "), std::string::npos);
  EXPECT_NE(text.find("R: 81 00 1f 00"), std::string::npos);
}

// Thread number and loop count go into the request, the note and the reply, so lines of different
// exchanges mixed in one block would be noticed. At most 100 requests are logged, fewer than the
// table holds, so it can't fill up.
TEST_F(PacketLogTable, EachExchangeStaysTogetherWithFourThreadsLogging) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        const Bytes request = {0x0E, 0x02, 0x20, static_cast<BYTE>(0xA0 + t), 0x24, static_cast<BYTE>(i)};
        DWORD index = 0;
        // A refused request is skipped here and shows up later as a block count below 100.
        if (log_->LogTransmitBuffer(request.data(), request.size(), &index, false) != S_OK) continue;
        const std::string tag = "exchange " + std::to_string(t) + "/" + std::to_string(i);
        log_->AddTransmitNote(tag.c_str(), index, true);
        const Bytes reply = {0x8E, 0x00, 0x00, 0x00, static_cast<BYTE>(0xA0 + t), static_cast<BYTE>(i)};
        log_->LogReceiveBuffer(nullptr, reply.data(), reply.size(), index);
      }
    });
  // All threads must have ended before CloseAndRead destroys the log they use.
  for (std::thread& thread : threads) thread.join();
  const std::string text = CloseAndRead();
  size_t blocks = 0;
  // The body moves on to the next block itself, and the loop header only counts. The last block
  // finds no successor, which ends the loop after it was counted.
  for (size_t at = text.find("Message transmitted:"); at != std::string::npos; ++blocks) {
    const size_t next = text.find("Message transmitted:", at + 1);
    const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next;
    const size_t tagAt = block.find("exchange ");
    ASSERT_NE(tagAt, std::string::npos) << block;
    // "exchange " has 9 characters, so the thread digit is at 9, the slash at 10 and the count
    // from 11. For "exchange 2/17" the request must read 20 a2 24 11. The single digit is enough
    // for threads 0 to 3.
    const int t = block[tagAt + 9] - '0';
    const int i = std::stoi(block.substr(tagAt + 11));
    char request[64], reply[64];
    std::snprintf(request, sizeof request, "T: 0e 02 20 %02x 24 %02x", 0xA0 + t, i);
    std::snprintf(reply, sizeof reply, "R: 8e 00 00 00 %02x %02x", 0xA0 + t, i);
    EXPECT_NE(block.find(request), std::string::npos) << block;
    EXPECT_NE(block.find(reply), std::string::npos) << block;
  }
  EXPECT_EQ(blocks, 100u);
}

}  // namespace
