// The reply step both PCCC post-receives share, and the simulator's reply image taken into a request's
// receive data: what the caller gets for each kind of reply, with every length checked first.
#include <gtest/gtest.h>

#include <vector>

#include "TraceCapture.h"
#include "cip/InternalServiceCodes.h"
#include "messaging/MessageEvent.h"
#include "transport/PcccChannel.h"
#include "transport/PcccReply.h"
#include "transport/SimulatorChannel.h"

namespace {

using Bytes = std::vector<BYTE>;

// What the caller is left with after one reply step: the status in the wait object, and the reply
// bytes cut to the length reported back.
struct PcccReplyOutcome {
  DWORD status;
  Bytes reply;
};

// The frame's reply buffer: the command header preset, then `behind`.
PcccReplyOutcome RunPcccReplyStep(BYTE command, const Bytes& behind, DWORD status, WORD internalCode = 0, DWORD room = 64,
            bool frameReceived = true, DWORD claimed = 0xFFFFFFFF) {
  MessageEvent waitObject{};
  waitObject.packetId = kNoPacketId;
  // A status that no case expects, so a step that forgets to set it cannot pass by chance.
  waitObject.status = 0xDEAD;
  Bytes frameReply{command, 0, 0x34, 0x12};
  frameReply.insert(frameReply.end(), behind.begin(), behind.end());
  // The buffer is always 68 bytes, 4 of header and 64 behind it, however short the reply is. Where
  // a reply ends is told by the received length alone, so the step has to check that and not the
  // buffer.
  frameReply.resize(64 + 4, 0);
  // Eight guard bytes lie behind the caller's room; the first of them is checked after the step.
  Bytes reply(room + 8, 0xCC);
  // The length goes in as the caller's room and comes back as the reply's length.
  DWORD length = room;
  PcccReplyStep step;
  step.waitObject = &waitObject;
  step.frameReply = frameReply.data();
  step.frameReplyRoom = frameReply.size();
  // 0xFFFFFFFF stands for the true size of `behind`. Another value lets a case claim a length that
  // does not match the data, such as 70000 against a buffer of 68.
  step.receivedLength = claimed != 0xFFFFFFFF ? claimed : static_cast<DWORD>(behind.size());
  step.frameReceived = frameReceived;
  step.callerReply = reply.data();
  step.callerReplyLength = &length;
  step.callerRoom = room;
  step.status = status;
  step.service = 0x0E;
  step.internalCode = internalCode;
  FinishPcccReply(step);
  EXPECT_EQ(reply[room], 0xCC) << "nothing written past the caller's room";
  // The cut is limited to the room, so a reported length that is too large cannot bring guard
  // bytes into the result.
  reply.resize(std::min<DWORD>(length, room));
  return {waitObject.status, reply};
}

// The reply made up when the real one cannot be used: the service 0x0E of the step with the reply
// bit 0x80 gives 0x8E, and the third byte is the status 0xFF.
const Bytes kPcccErrorHeader = {0x8E, 0x00, 0xFF, 0x00};

// The steps run while the table is being built, so the trace capture has to exist before it; the
// loop only compares. A refused reply leaves the status at 0 and shows only in the made-up error
// header. That header needs 4 bytes, so a room of 3 gets an empty reply.
TEST(PcccReplyStep, RepliesAndFailuresAsTheCallerSeesThem) {
  TraceCapture trace;
  struct Case {
    const char* name;
    PcccReplyOutcome outcome;
    DWORD status;
    Bytes reply;
  } cases[] = {
      {"unconnected reply behind 6 bytes", RunPcccReplyStep(0x4B, {0, 0, 0x8E, 0, 0, 0, 7}, 0), 0, {0x8E, 0, 0, 0, 7}},
      {"connected reply behind 10 bytes", RunPcccReplyStep(0x4A, {0, 0, 0x01, 0x00, 0x34, 0x12, 0x8E, 0, 0, 0, 7}, 0), 0,
       {0x8E, 0, 0, 0, 7}},
      {"Unconnected Send: first byte is the service's", RunPcccReplyStep(0x4B, {0, 0, 0x81, 0, 0, 0}, 0, 537), 0,
       {0x8E, 0, 0, 0}},
      {"PCCC status 0x10 as 0x210", RunPcccReplyStep(0x4B, {0, 0, 0x8E, 0, 0, 0}, 0x210), 0x210, kPcccErrorHeader},
      {"no reply in time", RunPcccReplyStep(0x4B, {}, 18), 18, {}},
      {"reply shorter than its frame header", RunPcccReplyStep(0x4A, {0, 0, 1, 0}, 0), 0, kPcccErrorHeader},
      {"frame header only", RunPcccReplyStep(0x4B, {}, 0), 0, kPcccErrorHeader},
      {"no reply frame at all", RunPcccReplyStep(0x4B, {}, 0, 0, 64, false), 0, {}},
      {"reply beyond the caller's room", RunPcccReplyStep(0x4B, Bytes(2 + 20, 0x11), 0, 0, 8), 0, kPcccErrorHeader},
      {"length beyond the frame's reply buffer", RunPcccReplyStep(0x4B, {0, 0, 0x8E, 0, 0, 0}, 0, 0, 64, true, 70000), 0,
       kPcccErrorHeader},
      {"room too small even for a header", RunPcccReplyStep(0x4B, {}, 0x210, 0, 3), 0x210, {}},
      {"empty CIP reply", RunPcccReplyStep(0x4B, {0, 0}, 0), 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.outcome.status, c.status) << c.name;
    EXPECT_EQ(c.outcome.reply, c.reply) << c.name;
  }
  // The 6 bytes are those behind the 4-byte command header in the case with status 0x210: two
  // zeros and the 4-byte CIP reply.
  EXPECT_TRUE(trace.Contains("PCCC Error 0210h - Netwick Receive Size is 6 bytes"));
  EXPECT_TRUE(trace.Contains("PCCC Extended Error 0210h"));
  EXPECT_TRUE(trace.Contains("iostat = 0x00000210"));
}

// An image has 4 leading bytes, the 4-byte command header and then the data. The leading bytes are
// dropped, so image byte 8 lands at byte 4 of the frame reply and the received length is the
// image's size less 8: 14 bytes give 6. The status byte at image byte 5 is reported with 0x200
// added, so 0x10 becomes 0x210.
TEST(SimulatorReplyImage, ImagesMovedIntoTheReceiveData) {
  struct Case {
    const char* name;
    Bytes image;
    DWORD status;
    bool frameReceived;
    DWORD received;
  } cases[] = {
      {"under 8 bytes: untouched", {0, 0, 0, 0, 0x4B, 0, 0x34}, 0, false, 0},
      {"header only", {0, 0, 0, 0, 0x4B, 0, 0x34, 0x12}, 0, true, 0},
      {"a reply", {0, 0, 0, 0, 0x4B, 0, 0x34, 0x12, 0, 0, 0x8E, 0, 0, 0}, 0, true, 6},
      {"status byte 0x10", {0, 0, 0, 0, 0x4B, 0x10, 0x34, 0x12, 0, 0}, 0x210, true, 2},
  };
  for (const Case& c : cases) {
    PcccReceiveData data;
    data.frameReply.assign(16, 0);
    data.frameReceived = false;  // as the simulator channel starts each exchange
    TakeSimulatorReplyImage(c.image.data(), static_cast<DWORD>(c.image.size()), data);
    EXPECT_EQ(data.pcccStatus, c.status) << c.name;
    EXPECT_EQ(data.frameReceived, c.frameReceived) << c.name;
    EXPECT_EQ(data.receivedLength, c.received) << c.name;
    // With nothing behind the header there is nothing to compare; the header-only image is told
    // from the short one by frameReceived.
    if (c.received != 0)
      EXPECT_EQ(Bytes(data.frameReply.begin() + 4, data.frameReply.begin() + 4 + c.received),
                Bytes(c.image.begin() + 8, c.image.end()))
          << c.name;
  }
  // A long image is copied only as far as the buffer reaches; its length then refuses it in the reply step.
  PcccReceiveData data;
  // The buffer holds the header and 4 bytes more, while the image has 100 - 8 = 92 behind its
  // header. The received length keeps the full 92 and is not cut to what was copied, since a
  // shortened value would make the cut reply look complete.
  data.frameReply.assign(8, 0);
  const Bytes image(100, 0x77);
  TakeSimulatorReplyImage(image.data(), static_cast<DWORD>(image.size()), data);
  EXPECT_EQ(data.receivedLength, 92u);
}

}  // namespace
