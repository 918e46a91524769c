// Arbitrary PCCC reply frames (as the communication server's call leaves them) and simulator reply images
// through both post-receives: whatever the lengths and statuses claim, nothing is read or written past a
// buffer.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "messaging/MessageEvent.h"
#include "transport/PcccChannel.h"
#include "transport/SimulatorChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t mode = input.Byte();
  const uint16_t room = input.Word() % 600;
  const uint16_t frameReplySize = static_cast<uint16_t>(4 + input.Word() % 600);
  const uint32_t claimed = input.Word() | static_cast<uint32_t>(input.Byte()) << 16;
  const uint8_t status = input.Byte();
  const uint16_t internalCode = (mode & 2) != 0 ? 537 : ((mode & 4) != 0 ? 601 : 0);
  const std::vector<uint8_t> bytes = input.Rest();

  MessageEvent waitObject{};
  waitObject.packetId = kNoPacketId;
  std::vector<uint8_t> reply(room == 0 ? 1 : room);
  DWORD replyLength = room;
  auto* receive = new PcccReceiveData;
  receive->frameReply.assign(frameReplySize, 0);
  receive->replyBuffer = reply.data();
  receive->replyLength = &replyLength;
  receive->replyRoom = room;
  receive->waitObject = &waitObject;
  receive->service = 0x0E;
  receive->internalCode = internalCode;
  if ((mode & 1) == 0) {
    // The call wrote the frame behind the preset command header and claims a length.
    receive->frameReply[0] = static_cast<uint8_t>((mode & 8) != 0 ? 0x4A : 0x4B);
    for (size_t i = 0; i < bytes.size() && i + 4 < receive->frameReply.size(); ++i)
      receive->frameReply[i + 4] = bytes[i];
    receive->receivedLength = claimed;
    receive->pcccStatus = status;
    receive->dtlError = (mode & 16) != 0 ? status : 0;
    PCCCPostReceiveFrag(&waitObject, receive);
  } else {
    receive->frameReply[0] = static_cast<uint8_t>((mode & 8) != 0 ? 0x4A : 0x4B);
    receive->frameReceived = false;
    TakeSimulatorReplyImage(bytes.data(), static_cast<DWORD>(bytes.size()), *receive);
    IPServerPostReceive(&waitObject, receive);
  }
  // The caller never hears of more than its room.
  if (replyLength > room) __builtin_trap();
  return 0;
}
