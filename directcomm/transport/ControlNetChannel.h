// The ControlNet channel: CIP requests of a packet server through the communication server's client library
// on one named driver (ControlNet, EtherNet/IP, DH+, DF1 and other networks). A request goes unconnected with
// the configured route path of the communication type as its address, or, once `Open` has opened a
// connection, as a connected message on it. Completions arrive through the request's wait object.
#pragma once
#include <mutex>

#include "commserver/DtlLibrary.h"
#include "transport/Channel.h"
#include "transport/DtlCallbacks.h"

struct PostReceiveData;
class TzASADiagnostics;

// The route a path DTSA holds at most.
inline constexpr DWORD kDtsaRouteMax = 139;
// The connection id the no-library test mode stands in for the server with.
inline constexpr DWORD kTestModeConnectionId = 0xFF0BAD00;
// Above this connection size the large-connection calls open and close.
inline constexpr WORD kLargestSmallConnection = 500;
inline constexpr DWORD kOpenStateWaitMs = 30000;
inline constexpr DWORD kCloseStateExtraMs = 500;

class ASAControlNetChannel : public Channel, public ConnectionStatusHolder {
 public:
  ~ASAControlNetChannel() override;

  HRESULT SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                      MessageEvent* waitObject) override;
  HRESULT Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval, DWORD multiplier) override;
  HRESULT Close() override;
  HRESULT Stop() override;

  ConnectionStatus ReadConnectionStatus() override;
  void WriteConnectionStatus(const ConnectionStatus& status) override;

 protected:
  ASAControlNetChannel();
  void* RouteDtsa() const override { return m_pDtsa; }
  // The channel owns the DTSA its driver was opened with.
  void TakeDriverDtsa(void* dtsa) override;
  // The route path of the configured communication type (CNET, DF1, DHP, ENET, else the other network).
  DWORD RouteBytes(BYTE* buffer, DWORD size) const;
  // A path DTSA of the route (null with the failure: 0x80042517 a route too long, E_POINTER no DTSA), or a
  // connection DTSA of the open connection; freed with FreeAddress.
  virtual void* MakeAddress(bool connected, BYTE* local, HRESULT* failure) const;
  virtual void FreeAddress(void* dtsa, BYTE* local) const;
  // The library call that sends one request: DTL_ASA_MSG_CB with the context's receive buffer and lengths.
  virtual uint32_t LibrarySend(bool asynchronous, void* dtsa, BYTE service, const BYTE* path, const BYTE* data,
                               DWORD dataLength, PostReceiveData* context, DWORD timeoutMs,
                               DtlCompletion completion) const;
  // Its name in the DTL call log.
  virtual const char* LibrarySendName(bool asynchronous) const;
  // The DTL call log's records of a connection's open and close (none here), and whether a failed close
  // writes the extended error of its state data.
  virtual void LogConnectionOpen(void* dtsa, bool large, uint32_t result) const;
  virtual void LogConnectionClose(DWORD connectionId, DWORD timeoutMs, bool large, uint32_t result) const;
  virtual bool ReportsCloseExtendedError() const { return true; }
  void CloseStateEvent();
  DWORD WaitForState(DWORD timeoutMs, DWORD* state);
  // The request in the packet log (its first 65,535 bytes) with the connected or unconnected note, and its
  // packet id on the wait object; false when the log took nothing.
  bool LogTransmitPacket(TzASADiagnostics* log, const BYTE* sendBuffer, DWORD sendLength, bool asynchronous,
                         bool connected, MessageEvent* waitObject, DWORD* index) const;

  void* m_pDtsa = nullptr;
  BOOL m_bDtsaShared = FALSE;
  bool m_dtlInitialized = false;  // this channel initialised the client library and uninitialises it

 private:
  friend HRESULT CreateControlNetChannel(AsConfigBlock* config, DWORD mode, ASAControlNetChannel** out);

  std::mutex m_stateLock;
  ConnectionStatus m_connectionState;  // the state event, the connection id, state and data of callbacks
  DWORD m_openConnectionId = 0;        // where the library's open writes the new connection's id
};

// Mode 0 creates the channel; mode 1 also opens a connection (its failure leaves an unconnected channel).
HRESULT CreateControlNetChannel(AsConfigBlock* config, DWORD mode, ASAControlNetChannel** out);

// DTSA records: a zeroed 256-byte record under the Classic edition; under Enterprise the library's own (or,
// failing that, one made from the first cached browse target).
void* CreateDtsa();
void* CreateDtsaFromTarget(void* target, uint32_t* error);
void FreeDtsa(void* dtsa);
