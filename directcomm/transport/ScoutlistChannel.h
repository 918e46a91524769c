// The browse-target channel: CIP requests to a device the user chose with the communication server's browse
// facility. Its address is the browse target stored in the configuration, turned into a DTSA through the
// open-driver table (which owns it and shares it between channels on the same target); otherwise it sends
// as the ControlNet channel does. A target that no longer opens is resolved again from its path text.
#pragma once
#include "transport/ControlNetChannel.h"

struct TzPacketServerOwner;

// The most stored target bytes the channel reads.
inline constexpr size_t kStoredTargetMax = 512;

class ASAScoutlistChannel : public ASAControlNetChannel {
 public:
  ~ASAScoutlistChannel() override;

  // Makes and opens the DTSA of a target (`count` stored bytes), sharing the table's DTSA of an identical
  // target: 0, 0x80042533 (layer stopped) or 0x80042538 (the target cannot be opened).
  HRESULT OpenTarget(void** dtsa, const BYTE* target, size_t count);

  HRESULT SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                      MessageEvent* waitObject) override;
  HRESULT Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval, DWORD multiplier) override;
  HRESULT Close() override;

  void SetOwnerRecord(TzPacketServerOwner* owner) { m_pOwnerRecord = owner; }
  DWORD DriverId() const { return m_driverID; }
  void* BrowseDtsa() const { return m_pDtsa; }

 protected:
  ASAScoutlistChannel();
  // Unconnected requests and the open go to the browse DTSA itself.
  void* MakeAddress(bool connected, BYTE* local, HRESULT* failure) const override;
  void FreeAddress(void* dtsa, BYTE* local) const override;
  uint32_t LibrarySend(bool asynchronous, void* dtsa, BYTE service, const BYTE* path, const BYTE* data,
                       DWORD dataLength, PostReceiveData* context, DWORD timeoutMs,
                       DtlCompletion completion) const override;
  const char* LibrarySendName(bool asynchronous) const override;
  void LogConnectionOpen(void* dtsa, bool large, uint32_t result) const override;
  void LogConnectionClose(DWORD connectionId, DWORD timeoutMs, bool large, uint32_t result) const override;
  bool ReportsCloseExtendedError() const override { return false; }

 private:
  friend HRESULT CreateScoutlistChannel(AsConfigBlock* config, DWORD mode, ASAScoutlistChannel** out);
  // The stored target bytes, checked against the size the target reports: 0 or E_FAIL.
  HRESULT ReadStoredTargetBytes(BYTE* bytes, size_t* count);
  // Opens the stored target, or one resolved again from its path when it no longer opens.
  HRESULT OpenStoredTarget(BYTE* bytes, size_t count);
  // Whether the owner record says the user cancelled, looked at up to five times 10 ms apart.
  bool CancelPressed() const;
  // A request of an owner that offers cancelling: a browse send context, the completion through
  // CancelIoCallback and a cancel thread while it is in flight.
  HRESULT SendOwnerRequest(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                           MessageEvent* waitObject);
};

// Mode 0 creates the channel; mode 1 also opens a connection (its failure leaves an unconnected channel).
// E_INVALIDARG also for a configuration of another communication type; E_FAIL for stored target bytes that
// do not match their size.
HRESULT CreateScoutlistChannel(AsConfigBlock* config, DWORD mode, ASAScoutlistChannel** out);
