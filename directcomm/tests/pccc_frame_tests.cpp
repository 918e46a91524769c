// The PCCC command frames: their lengths and layouts with and without a route, the Unconnected Send's pad
// byte, the route in front of a Forward Open's or Close's connection path, the counters of the process and
// their wraps under draws from several threads, the service a request is answered with.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/InternalServiceCodes.h"
#include "cip/ServiceTable.h"
#include "transport/PcccFrame.h"

namespace {

using Bytes = std::vector<BYTE>;

// A four-byte route is two 16-bit words, so the Unconnected Send carries it without padding. The
// layout tests expect its size field to read 2, and the Forward Open and Close tests expect these
// bytes directly in front of the connection path.
const Bytes kPcccFourByteRoute = {0x01, 0x00, 0x02, 0x05};

// The length must be at least 2, because the first two bytes are overwritten without a check. The
// 0x5A filler differs from the 0x00 pad byte, so a pad in the wrong place shows up in a
// comparison.
Bytes PcccTestRequest(size_t length) {
  Bytes request(length, 0x5A);
  request[0] = 0x0E;
  request[1] = 0x03;
  return request;
}

// Measures first and then writes into a buffer of exactly that size, so the measuring and the
// writing code are checked against each other on each use. A write that stops early or leaves room
// unused fails the position check.
Bytes BuildPcccTestFrame(const PcccFrameRequest& parts) {
  Bytes frame(MeasurePcccFrame(parts));
  ByteWriter out(frame.data(), frame.size());
  EXPECT_TRUE(WritePcccFrame(parts, out));
  EXPECT_EQ(out.Position(), frame.size());
  return frame;
}

// The parts keep raw pointers into both vectors, so request and route must outlive the returned
// value. An empty route becomes a null pointer with length 0, which is the form that sends the
// request without a wrapper. The fixed sequence 0x1234 shows up in the frames as the bytes 34 12.
PcccFrameRequest PcccUnconnectedParts(const Bytes& request, const Bytes& route, WORD internalCode = 0) {
  PcccFrameRequest parts;
  parts.request = request.data();
  parts.length = request.size();
  parts.route = route.empty() ? nullptr : route.data();
  parts.routeLength = route.size();
  parts.internalCode = internalCode;
  parts.sequence = 0x1234;
  return parts;
}

// With a route the length is 6 bytes of frame header, 10 of Unconnected Send up to its length
// field, the request, a pad if that is odd, 2 for the route size and a zero, and the route in
// whole words. For 10 bytes this is 6 + 10 + 10 + 2 + 4 = 32; for 11 it is 6 + 10 + 11 + 1 + 2 + 4
// = 34. A 3-byte route is rounded up to 4 and gives 32 again.
TEST(PcccFrames, LengthsOfUnconnectedFrames) {
  struct Case {
    const char* name;
    size_t requestLength;
    Bytes route;
    size_t frameLength;
  } cases[] = {
      {"no route: the request alone", 10, {}, 16},
      {"even request in an Unconnected Send", 10, kPcccFourByteRoute, 32},
      {"odd request gets a pad byte", 11, kPcccFourByteRoute, 34},
      {"odd route padded to whole words", 10, {0x01, 0x00, 0x02}, 32},
  };
  for (const Case& c : cases) {
    const Bytes request = PcccTestRequest(c.requestLength);
    // The same parts are measured directly and then through a real write, so a case fails if
    // either the computed or the written length departs from the table.
    EXPECT_EQ(MeasurePcccFrame(PcccUnconnectedParts(request, c.route)), c.frameLength) << c.name;
    EXPECT_EQ(BuildPcccTestFrame(PcccUnconnectedParts(request, c.route)).size(), c.frameLength) << c.name;
  }
}

TEST(PcccFrames, UnconnectedSendLayoutKeepsTheUnpaddedLength) {
  const Bytes request = PcccTestRequest(11);
  const Bytes frame = BuildPcccTestFrame(PcccUnconnectedParts(request, kPcccFourByteRoute));
  // The last two bytes are the embedded request's length, 11, without the pad. If the pad were
  // counted, the receiver would take it as part of the request's data.
  const Bytes expectedHead = {0x0B, 0x00, 0x34, 0x12, 0x00, 0x00, 0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x08, 0x76, 11, 0};
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 16), expectedHead);
  EXPECT_EQ(Bytes(frame.begin() + 16, frame.begin() + 27), request);
  EXPECT_EQ(frame[27], 0x00) << "pad byte";
  // The route follows the pad at byte 28, that is 16 + 11 + 1. Its size is given in words, so 4
  // bytes are written as 2, followed by a zero byte.
  EXPECT_EQ(Bytes(frame.begin() + 28, frame.end()), (Bytes{2, 0, 0x01, 0x00, 0x02, 0x05}));
}

// A connected frame puts the connection id and a second copy of the sequence behind the first 6
// bytes, so the request starts at byte 10 instead of 6. The route is set on purpose, to show that
// it is ignored here.
TEST(PcccFrames, ConnectedFrameCarriesConnectionIdAndSequenceAgain) {
  const Bytes request = PcccTestRequest(6);
  PcccFrameRequest parts = PcccUnconnectedParts(request, kPcccFourByteRoute);
  parts.connected = true;
  parts.connectionId = 0xBEEF;
  const Bytes frame = BuildPcccTestFrame(parts);
  const Bytes head = {0x0A, 0x00, 0x34, 0x12, 0x00, 0x00, 0xEF, 0xBE, 0x34, 0x12};
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 10), head);
  EXPECT_EQ(Bytes(frame.begin() + 10, frame.end()), request) << "a connected request is never routed";
  // The header size depends on the command byte, for a request (0x0A) as well as for replies
  // (0x4A, 0x4B). Connected frames have 4 bytes more, the connection id and the repeated sequence.
  EXPECT_EQ(PcccFrameHeaderSize(frame[0]), 8u);
  EXPECT_EQ(PcccFrameHeaderSize(0x4A), 8u);
  EXPECT_EQ(PcccFrameHeaderSize(0x4B), 4u);
}

// The internal code makes the frame builder put the route inside these two requests instead of
// wrapping them in an Unconnected Send. The frame therefore grows by the route's 4 bytes alone,
// without the wrapper's 10 bytes and route size field.
TEST(PcccFrames, ForwardOpenAndCloseTakeTheRouteInFrontOfTheirConnectionPath) {
  PcccConnectionIdentity identity{0x80001234, 0x1234, 1, 0x00C0FFEE};
  BYTE open[kPcccForwardOpenSize];
  BuildPcccForwardOpen(identity, 0, 500, 8000000, open);
  BYTE close[kPcccForwardCloseSize];
  BuildPcccForwardClose(identity, close);
  struct Case {
    const char* name;
    Bytes request;
    WORD internalCode;
    // Offset of the path size byte in the whole frame, 6 more than in the request: byte 41 of the
    // Forward Open is at 47, and byte 16 of the Forward Close is at 22.
    size_t sizeAt;
  } cases[] = {
      {"Forward Open", Bytes(open, open + sizeof open), internal_service::kNewForwardOpen, 47},
      {"Forward Close", Bytes(close, close + sizeof close), internal_service::kForwardClose, 22},
  };
  for (const Case& c : cases) {
    const Bytes frame = BuildPcccTestFrame(PcccUnconnectedParts(c.request, kPcccFourByteRoute, c.internalCode));
    ASSERT_EQ(frame.size(), 6 + c.request.size() + kPcccFourByteRoute.size()) << c.name;
    // The path size must be raised together with the insertion: 2 words of the request's own path
    // plus 2 words of route make 4. With the old value the receiver would stop reading the path
    // after the route.
    EXPECT_EQ(frame[c.sizeAt], 4) << c.name << ": route words + 2";
    const Bytes tail(frame.end() - 8, frame.end());
    EXPECT_EQ(tail, (Bytes{0x01, 0x00, 0x02, 0x05, 0x20, 0x02, 0x24, 0x01})) << c.name;
    // Without a route the request goes as it is.
    EXPECT_EQ(BuildPcccTestFrame(PcccUnconnectedParts(c.request, {}, c.internalCode)).size(), 6 + c.request.size()) << c.name;
  }
}

TEST(PcccFrames, ConnectionRequestsHoldTheirFields) {
  PcccConnectionIdentity identity{0x80001234, 0x1234, 1, 0x00C0FFEE};
  BYTE open[kPcccForwardOpenSize];
  BuildPcccForwardOpen(identity, 3, 500, 8000000, open);
  // Fields are read back at absolute offsets, so a field that moves fails by itself instead of
  // shifting all those behind it. The variables start at 0 and the values expected in them are not
  // 0, so a read that delivers nothing is noticed too.
  ByteReader in(open, sizeof open);
  DWORD ot = 0, to = 0, serial = 0, rpi = 0;
  WORD connectionSerial = 0, vendor = 0, size = 0, parameters = 0;
  in.U32At(8, ot);
  in.U32At(12, to);
  in.U16At(16, connectionSerial);
  in.U16At(18, vendor);
  in.U32At(20, serial);
  in.U16At(26, size);
  in.U32At(28, rpi);
  in.U16At(32, parameters);
  EXPECT_EQ(Bytes(open, open + 8), (Bytes{0x54, 0x02, 0x20, 0x06, 0x24, 0x01, 0x07, 0xF9}));
  EXPECT_EQ(ot, 0x80001234u);
  // The second connection id is not passed in: it is the identity's id plus one, 0x80001234 + 1.
  EXPECT_EQ(to, 0x80001235u);
  EXPECT_EQ(connectionSerial, 0x1234);
  EXPECT_EQ(vendor, 1);
  EXPECT_EQ(serial, 0x00C0FFEEu);
  EXPECT_EQ(open[24], 3) << "time-out multiplier";
  EXPECT_EQ(open[25], 0);
  EXPECT_EQ(size, 500) << "the reserved bytes keep 0 + the connection size";
  EXPECT_EQ(rpi, 8000000u);
  // The connection size sits in the low bits of the parameters: 500 is 0x1F4, and 0x4200 + 0x1F4 =
  // 0x43F4.
  EXPECT_EQ(parameters, 0x43F4);
  EXPECT_EQ(open[40], 0xA3);
  EXPECT_EQ(Bytes(open + 41, open + 46), (Bytes{0x02, 0x20, 0x02, 0x24, 0x01}));
}

// Measuring reports a request it cannot frame as length 0, so a caller has to test for 0 before it
// allocates and writes. The short Forward Open ends after 6 bytes, well before the path size at
// byte 41 that would have to be changed.
TEST(PcccFrames, RequestsThatCannotBeFramedAreRefused) {
  const Bytes shortOpen = {0x54, 0x02, 0x20, 0x06, 0x24, 0x01};
  struct Case {
    const char* name;
    PcccFrameRequest parts;
  } cases[] = {
      {"no request", PcccUnconnectedParts({}, kPcccFourByteRoute)},
      {"a Forward Open too short for its connection path",
       PcccUnconnectedParts(shortOpen, kPcccFourByteRoute, internal_service::kNewForwardOpen)},
  };
  for (const Case& c : cases) EXPECT_EQ(MeasurePcccFrame(c.parts), 0u) << c.name;
  // A frame larger than the room given is not written past it.
  const Bytes request = PcccTestRequest(40);
  Bytes small(20, 0xCC);
  // The writer is told of 16 bytes while the buffer has 20, so the last 4 act as a guard. The
  // whole frame would need 6 + 10 + 40 + 2 + 4 = 62 bytes.
  ByteWriter out(small.data(), 16);
  EXPECT_FALSE(WritePcccFrame(PcccUnconnectedParts(request, kPcccFourByteRoute), out));
  EXPECT_EQ(std::count(small.begin() + 16, small.end(), 0xCC), 4);
}

// Draws from several threads: every value of the cycle comes exactly as often as the draws cover it.
std::vector<uint32_t> DrawPcccConcurrently(PcccCycleCounter& counter, size_t draws) {
  std::vector<uint32_t> drawn;
  std::mutex lock;
  std::vector<std::thread> threads;
  constexpr size_t kThreads = 4;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<uint32_t> mine;
      // The division drops a remainder, so draws must be a multiple of 4 for the callers' counts
      // to hold: 65,532 gives 16,383 per thread and 1,240 gives 310.
      for (size_t i = 0; i < draws / kThreads; ++i) mine.push_back(counter.Draw());
      // The lock covers only the merging of results. The draws run without it, so that the threads
      // really compete for the counter. The merged order says nothing about the order of the
      // draws, which is why callers compare sets or counts.
      std::lock_guard<std::mutex> guard(lock);
      drawn.insert(drawn.end(), mine.begin(), mine.end());
    });
  }
  // The threads use the locals and the counter by reference, so they must all have ended before
  // the result is returned.
  for (std::thread& thread : threads) thread.join();
  return drawn;
}

TEST(PcccCounters, SequenceNumbersRunTwoToTheTopThenZeroThenTwo) {
  PcccCycleCounter sequence(2, 0xFFFF, 0);
  std::vector<uint32_t> first;
  for (int i = 0; i < 3; ++i) first.push_back(sequence.Draw());
  EXPECT_EQ(first, (std::vector<uint32_t>{2, 3, 4}));
  // One whole cycle (65,535 values: 2 … 65,535 and 0) from four threads: each value exactly once.
  PcccCycleCounter cycle(2, 0xFFFF, 0);
  // 65,532 draws take 2 to 65,533, three short of the whole cycle. The next five draws from this
  // one thread then cross the wrap in a known order: 65534, 65535, 0, 2, 3.
  const std::vector<uint32_t> drawn = DrawPcccConcurrently(cycle, 65532);
  const std::set<uint32_t> distinct(drawn.begin(), drawn.end());
  EXPECT_EQ(distinct.size(), drawn.size()) << "no value drawn twice";
  std::vector<uint32_t> rest;
  for (int i = 0; i < 5; ++i) rest.push_back(cycle.Draw());
  EXPECT_EQ(rest, (std::vector<uint32_t>{65534, 65535, 0, 2, 3}));
  // The value 1 lies between the extra value 0 and the start value 2 and must be left out.
  EXPECT_EQ(distinct.count(1), 0u);
}

// Without the third argument no extra value comes between the last and the first. 1,240 draws are
// exactly 40 rounds of 31, so each id must come 40 times and the counter must stand at its start
// again.
TEST(PcccCounters, TransactionIdsRunOneToThirtyOne) {
  PcccCycleCounter transaction(1, 31);
  const std::vector<uint32_t> drawn = DrawPcccConcurrently(transaction, 31 * 40);
  std::vector<int> counts(32, 0);
  for (const uint32_t id : drawn) {
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 31u);
    ++counts[id];
  }
  EXPECT_TRUE(std::all_of(counts.begin() + 1, counts.end(), [](int n) { return n == 40; }));
  EXPECT_EQ(transaction.Draw(), 1u) << "after 31 comes 1";
}

// These counters belong to the process, and other tests may have drawn from them before. Only the
// step from one draw to the next is checked, with the wraps allowed for: sequence 65535 to 0, 0 to
// 2, and transaction 31 to 1.
TEST(PcccCounters, ProcessCountersStepByOne) {
  const WORD sequence = NextPcccSequenceNumber();
  const WORD next = NextPcccSequenceNumber();
  EXPECT_EQ(next, sequence == 0xFFFF ? 0 : (sequence == 0 ? 2 : sequence + 1));
  const DWORD id = NextPcccConnectionId();
  EXPECT_EQ(NextPcccConnectionId(), id + 1);
  EXPECT_GE(id, 0x80001234u);
  const DWORD transaction = NextPcccTransactionId();
  EXPECT_EQ(NextPcccTransactionId(), transaction == 31 ? 1u : transaction + 1);
}

// Each test has its own service table, built before and freed after it. A failed build is a fatal
// assertion in SetUp, so the test body does not run without the table.
class PcccRequestServices : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(as_BuildServiceTable(), 0); }
  void TearDown() override { as_FreeServiceTable(); }
};

// In the wrapped request the length field at byte 8 reads 6, and the embedded request starts at
// byte 10 with service 0x01. The result takes the service from there but keeps the internal code
// of the Unconnected Send, so the reply step can tell that the reply's first byte needs replacing.
// A null request of length 0 gives service 0.
TEST_F(PcccRequestServices, AnUnconnectedSendIsAnsweredAsTheRequestInsideIt) {
  const Bytes wrapped = {0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x08, 0x76, 0x06, 0x00,
                         0x01, 0x02, 0x20, 0x01, 0x24, 0x01, 0x01, 0x00, 0x01, 0x00};
  const PcccRequestService inside = GetPcccRequestService(wrapped.data(), wrapped.size());
  EXPECT_EQ(inside.service, 0x01);
  EXPECT_EQ(inside.internalCode, internal_service::kUnconnectedSend);
  const Bytes plain = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x01};
  const PcccRequestService own = GetPcccRequestService(plain.data(), plain.size());
  EXPECT_EQ(own.service, 0x0E);
  EXPECT_EQ(own.internalCode, internal_service::kGetAttributeSingle);
  EXPECT_EQ(GetPcccRequestService(nullptr, 0).service, 0);
}

}  // namespace
