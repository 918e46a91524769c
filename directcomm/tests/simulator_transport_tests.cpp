// The simulator transports against the simulator's peer, in another process and as a thread of this one.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <string>
#include <mutex>
#include <vector>

#include "ConfigFixture.h"
#include "ReplyDisplayTestSupport.h"
#include "SimulatorPeerProcess.h"
#include "cip/DebugStop.h"
#include "cip/ServiceTable.h"
#include "devicesim/SimulatorPeer.h"
#include "kpl/test/files.h"
#include "transport/SimulatorTransports.h"

namespace {

using devicesim::SimulatorPeer;
using devicesim::SimulatorReply;
using Bytes = std::vector<BYTE>;

constexpr DWORD kGenerousMs = 60000;  // only ends a test whose peer hangs

// Result is what the call returns and status is what it writes through its pointer. They are kept
// apart because the pipe can return success and still report no reply in the status.
struct Exchange {
  DWORD result;
  DWORD status;
  Bytes reply;
};

class SimulatorTransports : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    root_ = std::make_unique<kpl::test::ScopedFileRoot>();
    as_SetDf1CommNumber(nullptr, "0");  // the shared-memory transport unless a test takes the pipe
  }
  void TearDown() override {
    // Some tests switch to the auto clock, and a failed assertion can leave a test before it
    // switches back, so the real clock is restored here.
    kpl::test::Clock::useReal();
    root_.reset();
    ConfigFixture::TearDown();
  }
  const std::string& root() const { return root_->path(); }
  void UsePipe() { as_SetDf1CommNumber(nullptr, "9"); }

  // The outputs start as 0xFFFF and the buffer as 0xAA, so a value the call never wrote stays
  // visible. The length goes in as the room and comes back as the reply length. After a failure
  // the buffer keeps its full size, which lets a test check that nothing was copied.
  static Exchange MapExchange(const Bytes& request, DWORD room = 4092, DWORD timeOutMs = kGenerousMs) {
    Exchange e{0xFFFF, 0xFFFF, Bytes(room, 0xAA)};
    DWORD length = room;
    e.result = IntrfPacketOutServer(request.data(), static_cast<DWORD>(request.size()), e.reply.data(), &length,
                                    &e.status, timeOutMs);
    e.reply.resize(e.result == 0 ? length : room);
    return e;
  }
  static Exchange PipeExchange(const Bytes& request, DWORD room = 4096, DWORD timeOutMs = kGenerousMs) {
    Exchange e{0xFFFF, 0xFFFF, Bytes(room, 0xAA)};
    DWORD length = room;
    e.result = IntrfPacketOutServerPipe(request.data(), static_cast<DWORD>(request.size()), e.reply.data(), &length,
                                        &e.status, timeOutMs);
    // Unlike the map, the pipe returns success for an empty or overlong reply and puts the failure
    // in the status, so the length counts only when both are 0.
    e.reply.resize(e.result == 0 && e.status == 0 ? length : room);
    return e;
  }

  std::unique_ptr<kpl::test::ScopedFileRoot> root_;
};

// The echo peer puts 0xEC in front of the request, so its reply is one byte longer than what was
// sent.
Bytes Echoed(const Bytes& request) {
  Bytes reply{0xEC};
  reply.insert(reply.end(), request.begin(), request.end());
  return reply;
}

// --- shared memory ----------------------------------------------------------------------------------------

TEST_F(SimulatorTransports, MapMadeFirstByTheLayerMeansNoSimulator) {
  // Whoever creates the map first decides the result: kSimSuccess means the layer made it and
  // found no simulator, kSimPresent means it was already there.
  EXPECT_EQ(IntrfSimInit(), kSimSuccess);
  EXPECT_TRUE(trace().Contains("IntrfSimInit() called at 1 from Thread ID 0x"));
  EXPECT_TRUE(trace().Contains("MapFileAddress"));
  IntrfSimExit();
  EXPECT_TRUE(trace().Contains("IntrfSimExit() called at 1"));
  EXPECT_FALSE(trace().Contains("CloseHandle() Error!"));
}

// The interchange number picks the transport, 0 for the map and 9 for the pipe, and the init of
// the one not picked refuses.
TEST_F(SimulatorTransports, EachTransportAnswersOnlyItsInterchangePort) {
  UsePipe();
  EXPECT_EQ(IntrfSimInit(), kSimWrongPort);
  as_SetDf1CommNumber(nullptr, "0");
  EXPECT_EQ(IntrfPipeInit(), kSimWrongPort);
}

TEST_F(SimulatorTransports, MapMadeFirstBySimulatorProcessCarriesTheExchange) {
  SimulatorPeerProcess peer(root(), "map", "echo");
  ASSERT_TRUE(peer.ready());
  ASSERT_EQ(IntrfSimInit(), kSimPresent);
  // A second channel only counts; the first exit closes nothing.
  EXPECT_EQ(IntrfSimInit(), kSimPresent);
  EXPECT_TRUE(trace().Contains("IntrfSimInit() called at 2"));
  // Inits are counted, so after two of them this exit leaves the map open and the exchange below
  // still works. The second exit closes it.
  IntrfSimExit();
  const Bytes request{0x0B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0E, 0x03};
  Exchange e = MapExchange(request);
  EXPECT_EQ(e.result, kSimSuccess);
  EXPECT_EQ(e.status, kSimSuccess);
  EXPECT_EQ(e.reply, Echoed(request));
  IntrfSimExit();
  // Stop returns the number of requests the peer has taken.
  EXPECT_EQ(peer.Stop(), 1);
}

// An empty reply counts as success with length 0, but it adds an internal error. A reply longer
// than the room fails without one: 5000 bytes against 4092, or three echoed bytes that come back
// as four against a room of 3.
TEST_F(SimulatorTransports, MapRepliesThatCannotBeTakenAreNotCopied) {
  struct Case {
    const char* behaviour;
    DWORD room;
    DWORD result;
    size_t replyLength;
    const char* trace;
    int internalErrors;
  } cases[] = {
      {"empty", 4092, kSimSuccess, 0, "IntrfPacketOutServer() - 0 receive length!", 1},
      {"overlong", 4092, kSimNoReply, 4092, "HELP: IntrfPacketOutServer() - Receive Length = 5000 but Reply Size 4092", 0},
      {"echo", 3, kSimNoReply, 3, "HELP: IntrfPacketOutServer() - Receive Length = 4 but Reply Size 3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // The trace is cleared in each round, so a message from an earlier case can't satisfy this
    // one.
    trace().Clear();
    SimulatorPeerProcess peer(root(), "map", c.behaviour);
    ASSERT_TRUE(peer.ready());
    ASSERT_EQ(IntrfSimInit(), kSimPresent);
    // The counter runs on across cases, so only the difference is compared.
    const WORD errorsBefore = as_GetInternalErrorCount();
    Exchange e = MapExchange({1, 2, 3}, c.room);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.status, c.result);
    EXPECT_EQ(e.reply.size(), c.replyLength);
    // The empty case is left out because its buffer has been cut to length 0 and has no fill bytes
    // left to compare.
    if (c.result != kSimSuccess) EXPECT_EQ(e.reply, Bytes(c.room, 0xAA));  // nothing copied
    EXPECT_TRUE(trace().Contains(c.trace)) << trace().text();
    EXPECT_EQ(as_GetInternalErrorCount() - errorsBefore, c.internalErrors);
    IntrfSimExit();
  }
}

TEST_F(SimulatorTransports, MapTimeOutAnswers18AndClearsTheReceiveLength) {
  // On the auto clock the time-out passes at once instead of taking a real second. The 1000 ms
  // show up in the trace as 0x3e8.
  kpl::test::Clock::useAuto(1709622489000);
  SimulatorPeerProcess peer(root(), "map", "silent");
  ASSERT_TRUE(peer.ready());
  ASSERT_EQ(IntrfSimInit(), kSimPresent);
  Exchange e = MapExchange({1, 2, 3}, 4092, 1000);
  EXPECT_EQ(e.result, kSimNoReply);
  EXPECT_EQ(e.status, kSimNoReply);
  EXPECT_EQ(e.reply, Bytes(4092, 0xAA));
  EXPECT_TRUE(trace().Contains("WAIT_TIMEOUT"));
  EXPECT_TRUE(trace().Contains("TimeOut Value = 0x000003e8"));
  IntrfSimExit();
}

TEST_F(SimulatorTransports, RequestsAboveTheTransmitBufferAreRefusedBeforeCopying) {
  SimulatorPeerProcess mapPeer(root(), "map", "echo");
  ASSERT_TRUE(mapPeer.ready());
  ASSERT_EQ(IntrfSimInit(), kSimPresent);
  // 4093 bytes is one more than the transmit buffer holds, and the refusal is given in both the
  // result and the status.
  Exchange refused = MapExchange(Bytes(4093, 7));
  EXPECT_EQ(refused.result, static_cast<DWORD>(E_FAIL));
  EXPECT_EQ(refused.status, static_cast<DWORD>(E_FAIL));
  // The echo adds a byte, so 4091 is the longest request whose reply still fits the room of 4092.
  Exchange largest = MapExchange(Bytes(4091, 7));
  EXPECT_EQ(largest.result, kSimSuccess);
  EXPECT_EQ(largest.reply.size(), 4092u);
  IntrfSimExit();
  EXPECT_EQ(mapPeer.Stop(), 1);  // the refused request never reached the simulator

  UsePipe();
  SimulatorPeerProcess pipePeer(root(), "pipe", "echo");
  ASSERT_TRUE(pipePeer.ready());
  ASSERT_EQ(IntrfPipeInit(), kSimPresent);
  // The pipe refuses the same 4093 bytes although its reply room is 4096. The count of 0 from Stop
  // shows that the peer received nothing.
  EXPECT_EQ(PipeExchange(Bytes(4093, 7)).result, static_cast<DWORD>(E_FAIL));
  IntrfPipeExit();
  EXPECT_EQ(pipePeer.Stop(), 0);
}

// A reply that comes after its exchange timed out must not be taken as the next exchange's.
TEST_F(SimulatorTransports, LateReplyOfAnEarlierExchangeIsNotTaken) {
  kpl::test::Clock::useAuto(1709622489000);
  // The peer runs as a thread of this process, so the test can hold back its first answer and let
  // it go at a chosen moment.
  SimulatorPeer peer(SimulatorPeer::Transport::SharedMemory);
  ASSERT_TRUE(peer.Open());
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  peer.Start([&](const Bytes& request) -> std::optional<SimulatorReply> {
    if (request == Bytes{1}) {  // the first request is answered only after the layer gave up on it
      std::unique_lock<std::mutex> guard(lock);
      // The wait tests the flag as well, so a release made before the thread gets here isn't lost.
      released.wait(guard, [&] { return release; });
      return SimulatorReply{{0x11}, std::nullopt, std::nullopt};
    }
    return SimulatorReply{{0x22}, std::nullopt, std::nullopt};
  });
  ASSERT_EQ(IntrfSimInit(), kSimPresent);
  // The auto clock lets this exchange time out while the peer is still blocked on the first
  // request.
  EXPECT_EQ(MapExchange({1}, 16, 1000).result, kSimNoReply);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  released.notify_all();
  // From here on the test waits for real work by the peer's thread, which a clock that jumps ahead
  // would cut short.
  kpl::test::Clock::useReal();
  // The late reply is in the map and its event set before the next request goes out.
  HANDLE receiveEvent = OpenEventW(SYNCHRONIZE, FALSE, u"AsaSimRxEvent");
  ASSERT_NE(receiveEvent, nullptr);
  ASSERT_EQ(WaitForSingleObject(receiveEvent, kGenerousMs), WAIT_OBJECT_0);
  CloseHandle(receiveEvent);
  // The map still holds 0x11 from the first request. Getting 0x22 shows that the exchange waited
  // for its own answer.
  Exchange second = MapExchange({2});
  EXPECT_EQ(second.result, kSimSuccess);
  EXPECT_EQ(second.reply, Bytes{0x22});
  IntrfSimExit();
  peer.Close();
}

// --- named pipe -------------------------------------------------------------------------------------------

TEST_F(SimulatorTransports, PipeWithoutSimulatorLeavesTheLayerItsServerEnd) {
  UsePipe();
  EXPECT_EQ(IntrfPipeInit(), kSimSuccess);
  IntrfPipeExit();
  EXPECT_TRUE(trace().Contains("Calling IntrfPipeExit()..."));
  EXPECT_FALSE(trace().Contains("CloseHandle() Error!"));
  // Without a simulator the layer creates the pipe itself. A second creation can succeed only if
  // the exit before it gave the name back.
  EXPECT_EQ(IntrfPipeInit(), kSimSuccess);  // the name was freed
  IntrfPipeExit();
  // An exit with nothing open doesn't fail the caller; it only leaves the close error in the
  // trace.
  IntrfPipeExit();  // nothing open
  EXPECT_TRUE(trace().Contains("Called From IntrfPipeExit() - CloseHandle() Error! - "));
}

TEST_F(SimulatorTransports, PipeOwnedBySimulatorProcessMakesTheLayerItsClient) {
  UsePipe();
  SimulatorPeerProcess peer(root(), "pipe", "echo");
  ASSERT_TRUE(peer.ready());
  // The simulator created the pipe first, so the layer connects as its client and reports
  // kSimPresent.
  ASSERT_EQ(IntrfPipeInit(), kSimPresent);
  const Bytes request{0x0B, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02};
  Exchange e = PipeExchange(request);
  EXPECT_EQ(e.result, kSimSuccess);
  EXPECT_EQ(e.status, kSimSuccess);
  EXPECT_EQ(e.reply, Echoed(request));
  IntrfPipeExit();
  EXPECT_EQ(peer.Stop(), 1);
}

// A silent peer is waited for on the auto clock (its time-out passes at once); the others answer in real time.
TEST_F(SimulatorTransports, PipeRepliesThatCannotBeTaken) {
  UsePipe();
  // Only the silent peer makes the call itself fail. An empty or overlong reply returns success
  // with kSimNoReply in the status, and only the empty one counts as an internal error.
  struct Case {
    const char* behaviour;
    DWORD timeOutMs;
    DWORD result;
    DWORD status;
    const char* trace;
    int internalErrors;
  } cases[] = {
      {"silent", 1000, kSimNoReply, kSimNoReply, "IntrfPacketOutServerPipe() - no reply within 1000 ms", 0},
      {"empty", kGenerousMs, kSimSuccess, kSimNoReply, "IntrfPacketOutServerPipe() - 0 receive length!", 1},
      {"overlong", kGenerousMs, kSimSuccess, kSimNoReply,
       "IntrfPacketOutServerPipe() - receive length exceeds buffer size!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    trace().Clear();
    // The clock is chosen before the peer starts and is set in each round, because the silent case
    // leaves the auto clock on for the cases after it.
    if (c.timeOutMs == kGenerousMs)
      kpl::test::Clock::useReal();
    else
      kpl::test::Clock::useAuto(1709622489000);
    SimulatorPeerProcess peer(root(), "pipe", c.behaviour);
    ASSERT_TRUE(peer.ready());
    ASSERT_EQ(IntrfPipeInit(), kSimPresent);
    const WORD errorsBefore = as_GetInternalErrorCount();
    Exchange e = PipeExchange({1, 2, 3}, 4096, c.timeOutMs);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.status, c.status);
    // The room is 4096 in each case, and the whole buffer must still hold its fill bytes.
    EXPECT_EQ(e.reply, Bytes(4096, 0xAA));  // nothing copied
    EXPECT_TRUE(trace().Contains(c.trace)) << trace().text();
    EXPECT_EQ(as_GetInternalErrorCount() - errorsBefore, c.internalErrors);
    IntrfPipeExit();
  }
}

TEST_F(SimulatorTransports, PipeOnAnotherMachineIsRefused) {
  UsePipe();
  // The pipe is looked for on this machine only, so a different machine name ends the init with
  // ERROR_BAD_NETPATH.
  as_SetPipeMachineName(nullptr, "plant-pc");
  EXPECT_EQ(IntrfPipeInit(), static_cast<DWORD>(ERROR_BAD_NETPATH));
  EXPECT_TRUE(trace().Contains("Called From IntrfPipeInit() - Client init. - ERROR_BAD_NETPATH")) << trace().text();
  IntrfPipeExit();
}

// --- packet helpers ---------------------------------------------------------------------------------------

TEST_F(SimulatorTransports, InternalServiceCodesOf1978AndAboveAnswer0) {
  ASSERT_EQ(as_BuildServiceTable(), 0);
  // The highest internal code the built-in table is seen to use is 1977, for code 0x7F of class 0.
  // This row adds 1978, the first value past the limit.
  ASSERT_EQ(as_AddServiceEntry(0x7E, "Beyond The Layer", 0x77, 1978), 0);
  struct Case {
    Bytes packet;
    WORD code;
  } cases[] = {
      {{0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07}, 14},  // Get Attributes Single
      {{0x7F, 0x02, 0x20, 0x00, 0x24, 0x01}, 1977},
      {{0x7E, 0x02, 0x20, 0x77, 0x24, 0x01}, 0},
      {{0x00, 0x02, 0x20, 0x01, 0x24, 0x01}, 0},
      {{}, 0},
  };
  // Code 0x7E of class 0x77 is in the table as 1978 and still gives 0, while 1977 is passed
  // through. A service code of 0 and an empty packet give 0 as well.
  for (const Case& c : cases) EXPECT_EQ(GetInternalServiceCode(c.packet.data(), c.packet.size()), c.code);
  // The added row must not stay in the shared table, where it would change the row count for other
  // tests.
  as_FreeServiceTable();
}

TEST_F(SimulatorTransports, TransmitPacketDisplayDecodesTheReplyWithItsLengthCutTo16Bits) {
  using namespace display_test;
  ASSERT_EQ(as_BuildServiceTable(), 0);
  // One embedded reply: 0x8E is Get Attribute Single with the reply bit, followed by a success
  // status and two data bytes. Three of these are packed behind the 0x8A header of a Multiple
  // Service Packet reply.
  const Bytes ok = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00};
  const Bytes reply = Bytes{0x8A, 0x00, 0x00, 0x00} + PackedParts({ok, ok, ok});
  // Only the low 16 bits of the length count: 0x10000 more shows the same reply.
  EXPECT_TRUE(DisplayTransmitPacket(2, 1, 0xFFFF, 0, reply.data(), 0x10000 + static_cast<DWORD>(reply.size())));
  const std::vector<std::string> lines = Lines(trace().text());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Padded("Number of Services", 23) + "0x0003     - 3"), lines.end())
      << trace().text();
  char total[64];
  // The total leaves out the four bytes of the outer reply header. The label is padded to 23
  // columns, as in the display.
  std::snprintf(total, sizeof total, "%-23s0x%04x     - %u", "Total Reply Length", static_cast<unsigned>(reply.size() - 4),
                static_cast<unsigned>(reply.size() - 4));
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(total)), lines.end()) << trace().text();
  // The address that suppresses a display shows nothing.
  trace().Clear();
  EXPECT_TRUE(DisplayTransmitPacket(2, 1, 0xFFFF, 0xFFFFFFFF, reply.data(), static_cast<DWORD>(reply.size())));
  EXPECT_EQ(trace().text(), "");
  as_FreeServiceTable();
}

}  // namespace
