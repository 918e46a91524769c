// The simulator channel: the PCCC channel's frames, Forward Open and Forward Close, exchanged with a
// controller simulator on this workstation over the shared-memory transport (interchange number 0) or the
// pipe (9) instead of the communication server. Every send is one synchronous exchange under the channel's
// send lock; a reply whose TNS is not the request's (an earlier exchange's, come late) is dropped and the
// exchange waits on within its time-out.
#pragma once
#include <mutex>
#include <vector>

#include "transport/PcccChannel.h"

// The interchange numbers (DF1COMM) of the shared-memory transport and of the pipe.
inline constexpr WORD kSimulatorChannelMapPort = 0;
inline constexpr WORD kSimulatorChannelPipePort = 9;
// The largest frame buffer the simulator's transports take.
inline constexpr size_t kSimulatorFrameBufferLimit = 4097;
// The transfer record handed to a transport: a 32-bit 0, then the frame.
inline constexpr size_t kSimulatorTransferRecordSize = 8192;
inline constexpr size_t kSimulatorRecordHead = 4;
// Where a reply image holds its frame's status byte and TNS, and where the frame's data behind the command
// header starts.
inline constexpr size_t kSimulatorImageStatusAt = 5;
inline constexpr size_t kSimulatorImageSequenceAt = 6;
inline constexpr size_t kSimulatorImageDataAt = 8;

class ASAIPServerChannel : public ASAPCCCChannelFrag {
 public:
  ~ASAIPServerChannel() override;
  HRESULT SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                      MessageEvent* waitObject) override;

 protected:
  bool IsSimulator() const override { return true; }

 private:
  friend HRESULT CreateIPServerChannel(AsConfigBlock* config, DWORD mode, ASAIPServerChannel** out);
  ASAIPServerChannel() = default;
  bool UsesPipe() const;
  // One exchange of the frame: the transport's result, the reply image in m_replyArea with its length.
  DWORD Exchange(const std::vector<BYTE>& frame, DWORD timeoutMs, DWORD* imageLength, DWORD* status);

  std::mutex m_sendLock;
  bool m_transportStarted = false;
  std::vector<BYTE> m_transferRecord;  // under the send lock
  std::vector<BYTE> m_replyArea;       // under the send lock
};

// Moves a reply image of the simulator into the request's receive data: the frame behind its command header
// (bounded by the frame's reply buffer) and a non-zero PCCC status as status + 512. An image without a
// command header leaves the data untouched: an empty reply.
void TakeSimulatorReplyImage(const BYTE* image, DWORD imageLength, PcccReceiveData& data);
// The simulator channel's post-receive; frees the receive data; answers 0.
int IPServerPostReceive(MessageEvent* waitObject, void* receiveData);

// Mode 0 creates the channel; mode 1 also opens a connection. 0x80042507 when the interchange number's
// transport finds no simulator, 0x8004250D or 0x80042534 when the channel cannot start or open.
HRESULT CreateIPServerChannel(AsConfigBlock* config, DWORD mode, ASAIPServerChannel** out);
