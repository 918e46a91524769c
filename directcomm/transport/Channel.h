// The channel: the transport between one packet server and the communication server's client library (or
// the simulator transports). The base owns the queue of requests its worker thread sends one at a time, the
// events that pace that thread, the optional watch-dog thread, the connection bookkeeping, the size rules of
// requests and replies, and the opening of the channel's driver. Concrete kinds send, open and close.
#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "kpl/base/types.h"

struct AsConfigBlock;
struct MessageEvent;

// One queued request. The buffers and the wait object belong to the caller.
class asaMessage {
 public:
  asaMessage(MessageEvent* waitObject, BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength)
      : pAsync_(waitObject), sendBuffer_(sendBuffer), sendLength_(sendLength), replyBuffer_(replyBuffer),
        replyLength_(replyLength) {}
  BYTE* GetSendBuffer() const { return sendBuffer_; }
  DWORD GetSendLength() const { return sendLength_; }
  BYTE* GetReplyBuffer() const { return replyBuffer_; }
  DWORD* GetReplyLength() const { return replyLength_; }
  MessageEvent* GetMessageContext() const { return pAsync_; }

 private:
  MessageEvent* pAsync_;
  BYTE* sendBuffer_;
  DWORD sendLength_;
  BYTE* replyBuffer_;
  DWORD* replyLength_;
};

// The requests waiting for the worker, each access under the queue's own lock.
class asaQueue {
 public:
  ~asaQueue() { DeleteAll(); }
  void Append(asaMessage* message);
  // The head (null when empty); `more` tells whether others still wait.
  asaMessage* RemoveHead(bool* more);
  size_t Count();
  void DeleteAll();

 private:
  std::mutex lock_;
  std::deque<asaMessage*> messages_;
};

// An auto-reset event that outlives the channel while a request in flight still holds it (its completion
// may arrive after the channel was destroyed).
class ChannelEvent {
 public:
  ChannelEvent(BOOL initialState);
  ~ChannelEvent();
  ChannelEvent(const ChannelEvent&) = delete;
  ChannelEvent& operator=(const ChannelEvent&) = delete;
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// The largest communication type the size rules know (DF1, CNET, DHP, ENET, ONET, SCOUTLIST).
inline constexpr DWORD kLastCommType = 5;
// Room of an unconnected message, and what its routing takes besides the route path.
inline constexpr DWORD kUnconnectedMessageRoom = 500;
inline constexpr DWORD kUnconnectedOverhead = 12;
inline constexpr DWORD kConnectedSequenceSize = 2;
inline constexpr DWORD kPcccExtraData = 4;

class Channel {
 public:
  virtual ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The send buffer starts with the service code and the request path's size in words; `replyLength` holds
  // the reply buffer's size (not 0). 0 or a failure; the reply arrives through the wait object.
  virtual HRESULT SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                              MessageEvent* waitObject) = 0;
  virtual HRESULT Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval, DWORD multiplier) = 0;
  virtual HRESULT Close() = 0;
  // Ends the threads without closing the connection; 0x8004250A when not open.
  virtual HRESULT Stop() = 0;
  // E_INVALIDARG for no pointer, 0x80042508 when not open.
  virtual HRESULT GetConnectionId(DWORD* connectionId);
  virtual BOOL IsOpen();

  // Creates the events and, when asked, initialises the client library.
  HRESULT Init(bool initializeDtl);
  // Queues a request for the worker thread (E_OUTOFMEMORY when it cannot be recorded).
  HRESULT QueueMessage(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                       MessageEvent* waitObject);
  // The worker thread's procedure.
  static DWORD DeQueueMessage(Channel* channel);
  // The watch-dog thread's procedure (thread optimization only).
  static DWORD ConnectionWatchDogThread(Channel* channel);
  void Reset();
  BOOL IsStopRequested() const { return m_bStop; }
  WORD GetReceiveBufferSize();
  WORD GetMaxDataSize(DWORD commType, bool noPath);
  // Finds or adds the driver's entry in the open-driver table and takes its driver id (test mode 1: ids from
  // 0x0BAD0001; test mode 2: nothing to open). 0x80042538 for a name the server does not know.
  HRESULT OpenDriver(const char* driverName);
  size_t QueuedCount() { return m_queue.Count(); }
  bool ThreadsRunning() const { return m_hWorkerThread.joinable() || m_hWatchDogThread.joinable(); }

 protected:
  Channel() = default;
  // The path DTSA of a browse channel, for its route length (none here).
  virtual void* RouteDtsa() const { return nullptr; }
  // A DTSA of the channel's driver made while opening it (Enterprise); the base has no use for it.
  virtual void TakeDriverDtsa(void* dtsa);
  // Starts the worker and, with thread optimization on, the watch-dog.
  HRESULT StartThreads();
  // Sets m_bStop, wakes both threads and joins them; Reset follows.
  void EndThreads();
  // The in-flight event a request's completion sets, shared with the request.
  const std::shared_ptr<ChannelEvent>& CompletedEvent() const { return m_completedEvent; }

  AsConfigBlock* m_pConfig = nullptr;
  HANDLE m_msgCompletedEvent = nullptr;
  HANDLE m_watchDogEvent = nullptr;
  MessageEvent* m_pWatchedAsync = nullptr;
  void* m_pOwnerRecord = nullptr;
  DWORD m_connectionId = 0;
  WORD m_connectionSerial = 0;
  WORD m_originatorVendorId = 0;
  DWORD m_originatorSerial = 0;
  BOOL m_bOpen = FALSE;
  BOOL m_bLargeConnection = FALSE;
  asaQueue m_queue;
  HANDLE m_msgQueuedEvent = nullptr;
  std::thread m_hWorkerThread;
  std::thread m_hWatchDogThread;
  std::atomic<BOOL> m_bStop{FALSE};
  DWORD m_driverID = 0;

 private:
  // OpenDriver under the driver lock and the log lock.
  HRESULT OpenDriverLocked(const char* driverName);

  std::shared_ptr<ChannelEvent> m_completedEvent;
  std::shared_ptr<ChannelEvent> m_queuedEvent;
  std::shared_ptr<ChannelEvent> m_watchDogEventOwner;
  ULONGLONG m_inFlightDeadline = 0;  // without thread optimization: when the worker stops waiting
};

// Forwarders for the message handles: the reply display of the packet log, and one trace line.
void DisplayReceivePacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* reply,
                          size_t replyLength, const BYTE* request, size_t requestLength);
void TraceText(const char* text);
