// The PCCC channels: CIP requests wrapped in PCCC command frames (PcccFrame.h) and sent with the
// communication server's synchronous PCCC call to the node of the configured interchange number and station.
// `ASAPCCCChannel` holds a connection's identity and closes it with a Forward Close; `ASAPCCCChannelFrag`
// builds the frames, opens a connection with a Forward Open and sends. The simulator channel
// (SimulatorChannel.h) derives from it and replaces the send.
//
// A send is synchronous: the channel signals the request's wait object itself, and the post-receive
// registered on it turns what came back into the caller's reply on the notify (or watch-dog) thread.
#pragma once
#include <memory>
#include <vector>

#include "kpl/base/errors.h"
#include "transport/Channel.h"
#include "transport/PcccFrame.h"

// How long Open and Close wait for the reply to their connection request, and the room it gets.
inline constexpr DWORD kPcccReplyWaitMs = 10000;
inline constexpr DWORD kPcccOpenReplyRoom = 256;
// The largest request data the communication server's PCCC call carries.
inline constexpr DWORD kPcccLargestData = 1008;

// One request's receive data, owned by its post-receive once that is registered.
struct PcccReceiveData {
  std::vector<BYTE> frameReply;  // the command header preset from the request's, then what came back
  BYTE* replyBuffer = nullptr;   // the caller's
  DWORD* replyLength = nullptr;  // the caller's (its room when it sent)
  DWORD replyRoom = 0;
  DWORD transactionId = 0;
  MessageEvent* waitObject = nullptr;
  DWORD pcccStatus = 0;          // the status slot: the PCCC status (simulator: already + 512), or 18
  DWORD receivedLength = 0;      // bytes received behind the command header
  bool frameReceived = true;     // false when the simulator sent back no reply frame at all
  BYTE service = 0;
  WORD internalCode = 0;
  bool connected = false;
  std::shared_ptr<ChannelEvent> completedEvent;  // the channel's in-flight event (connected requests)
  DWORD dtlError = 0;            // the communication server's failure of the send
  HRESULT result = S_OK;
  AsConfigBlock* config = nullptr;
  DWORD timeoutMs = 0;
  std::vector<BYTE> sendCopy;    // the request, for the packet log's reply display
  int (*postReceive)(MessageEvent*, void*) = nullptr;
};

// The reply step's view of a request's receive data, with the status the exchange ended with.
struct PcccReplyStep;
PcccReplyStep MakePcccReplyStep(const PcccReceiveData& data, DWORD status);
// The layer runs without a client library (test mode 2); the packet log's verbose event lines are on.
bool PcccNoLibrary();
bool PcccVerbose(AsConfigBlock* config);

// What a send needs prepared: the frame's buffer room, the work area it is built in, the caller's name for
// the size lines and the post-receive of the kind.
struct PcccSendPlan {
  size_t frameBufferSize = 0;
  size_t frameReplySize = 0;
  size_t workArea = 0;
  const char* caller = "";
  int (*postReceive)(MessageEvent*, void*) = nullptr;
};
// A prepared send: the frame and the receive data, registered on the wait object; no receive data when the
// request ended before an exchange (its wait object signalled).
struct PcccPreparedSend {
  std::unique_ptr<PcccReceiveData> data;
  std::vector<BYTE> frame;
};

// The wrapper registered on a request's wait object: releases the worker for the next connected request
// (without thread optimization), then runs the post-receive of the receive data.
int PcccPostReceiveWrapper(MessageEvent* waitObject, void* receiveData);
// The post-receive of the communication server's PCCC call; frees the receive data; answers 0.
int PCCCPostReceiveFrag(MessageEvent* waitObject, void* receiveData);

class ASAPCCCChannel : public Channel {
 public:
  HRESULT Close() override;
  HRESULT Stop() override;

 protected:
  ASAPCCCChannel() = default;
  // True for the simulator's kind: an empty reply to an open or close is then a time-out.
  virtual bool IsSimulator() const { return false; }
  // Sends a connection request unconnected-or-as-is and waits for its reply: the wait's result (0,
  // 0x8004250D, E_FAIL, or the send's failure) with the reply.
  HRESULT ExchangeConnectionRequest(BYTE* request, DWORD length, std::vector<BYTE>& reply);
  // The route path of the configured communication type (DF1, DHP, ONET; none for the others).
  size_t RoutePath(BYTE (&route)[kPcccRouteMax]) const;
  // Builds the frame of a request into `frame` (sized to the work area): its length, 0 when it does not fit.
  size_t BuildFrame(const BYTE* request, DWORD length, WORD internalCode, size_t workArea, std::vector<BYTE>& frame);
  // The steps both kinds' sends share before the exchange: the receive data, the frame (a frame that does not
  // fit, and every frame in the no-library test mode, ends the request at once), the post-receive's
  // registration and the transmit entry of the packet log.
  HRESULT PrepareSend(const BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                      MessageEvent* waitObject, const PcccSendPlan& plan, PcccPreparedSend& prepared);
  // Writes the three size lines of a frame that does not fit.
  void TraceFrameTooLong(const char* caller, size_t frameLength, size_t bufferSize);
};

class ASAPCCCChannelFrag : public ASAPCCCChannel {
 public:
  ~ASAPCCCChannelFrag() override;
  HRESULT SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                      MessageEvent* waitObject) override;
  HRESULT Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval, DWORD multiplier) override;

 protected:
  ASAPCCCChannelFrag() = default;
  // Releases the threads and undoes what the factory set up; the kinds' destructors call it first.
  void ShutDown();

  bool m_dtlInitialized = false;  // this channel initialised the client library and uninitialises it

 private:
  friend HRESULT CreatePcccFragChannel(AsConfigBlock* config, DWORD mode, ASAPCCCChannelFrag** out);
};

// Mode 0 creates the channel; mode 1 also opens a connection. 0x80042534 when the client library cannot be
// initialised (mode 0) or the connection not opened (mode 1).
HRESULT CreatePcccFragChannel(AsConfigBlock* config, DWORD mode, ASAPCCCChannelFrag** out);
