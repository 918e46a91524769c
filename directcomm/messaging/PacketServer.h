// The packet server: the object through which the layer talks to one target device. It owns a copy of the
// configuration block, the channel opened on the target, the identity of the device found there, the message
// counters, the signing of high integrity messages and the request senders. Four classes, each the base of the
// next: the base (configuration, channel, identity, hardware revision), the message router services (counters,
// signing, Block Command routing), the packet server (start, stop, the exchange of requests) and the packet
// server the splice creates.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"
#include "messaging/MsgHandle.h"

struct AsConfigBlock;
struct MessageEvent;
struct TzMsgRecord;
class Channel;
class ISigningContext;
class TzASAInternalObjectID;
class TzASAReadWriteData;


// The identity the target device reported (Identity object, instance 1).
inline constexpr size_t kProductNameMax = 32;
struct TzDeviceIdentity {
  WORD vendorId;
  WORD deviceType;
  WORD productCode;
  BYTE majorRevision;
  BYTE minorRevision;
  WORD status;
  DWORD serialNumber;
  BYTE productNameLength;
  char productName[kProductNameMax];
};

// The message packet id of a packet server before any reply set one.
inline constexpr WORD kInitialPacketId = 2989;
// Signing settings every packet server starts with (and keeps).
inline constexpr DWORD kDefaultSigningOptions = 0x0F;
inline constexpr DWORD kSignBlockCommands = 0x01;
inline constexpr DWORD kSignInEnvelope = 0x02;
inline constexpr DWORD kRecodeMultipleService = 0x04;
inline constexpr DWORD kRecodeLargeReadWrite = 0x08;
inline constexpr DWORD kDefaultRoutingSelector = 1;
inline constexpr DWORD kDefaultSigningMode = 2;
// The sequence counter's last value: nothing can be signed after it.
inline constexpr DWORD kSequenceExhausted = 0xFFFFFFFF;

// One Block Command routing entry: class in the high 16 bits with the attribute (0 every attribute) below,
// and the service (0 every service).
struct TzRoutingEntry {
  DWORD classAndAttribute;
  DWORD service;
};

// The fragmentation state of Block Command transfers (its services come with the Block Command transfers).
class TzASAAcFragmentationServices {
 public:
  virtual ~TzASAAcFragmentationServices() = default;

 protected:
  DWORD fragmentationState_ = 0;
  DWORD fragmentationValue_ = 0;
};

class TzASAPacketServerBase {
 public:
  TzASAPacketServerBase();
  virtual ~TzASAPacketServerBase();
  TzASAPacketServerBase(const TzASAPacketServerBase&) = delete;
  TzASAPacketServerBase& operator=(const TzASAPacketServerBase&) = delete;

  virtual Channel* GetChannel() const { return channel_; }
  virtual HRESULT GetHardwareRevision(BYTE* major, BYTE* minor, DWORD* subMinor);
  virtual DWORD GetEffectiveConnectionSize();

  HRESULT StoreDeviceIdentity(const TzDeviceIdentity* identity);
  HRESULT GetDeviceIdentity(TzDeviceIdentity* identity) const;
  bool IsCommunicating() const { return communicating_ != 0; }
  AsConfigBlock* Config() const { return config_; }
  // Takes a copy of the block (E_OUTOFMEMORY when it cannot be had; E_INVALIDARG for none).
  HRESULT TakeConfigCopy(const AsConfigBlock* block);
  // Sizes the handle's buffers for the channel (see the implementation).
  HRESULT PrepareRequestBuffers(TzMsgHandle* handle, bool useTemporary, bool keepOnly);
  bool NewChangeLogFormat() const { return newChangeLog_ != 0; }
  bool NewFileSystem() const { return newFileSystem_ != 0; }

 protected:
  // The request and reply room of a message on this channel (and its configuration).
  DWORD RequestRoom() const;
  DWORD ReplyRoom() const;

  Channel* channel_ = nullptr;
  DWORD communicating_ = 0;
  AsConfigBlock* config_ = nullptr;
  TzDeviceIdentity identity_{};
  BYTE hardwareMajor_ = 0;
  BYTE hardwareMinor_ = 0;
  DWORD hardwareSubMinor_ = 0;
  HRESULT hardwareStatus_;
  DWORD newChangeLog_ = 0;
  DWORD newFileSystem_ = 0;
};

class TzMessageRouterServices : public TzASAPacketServerBase, public TzASAAcFragmentationServices {
 public:
  TzMessageRouterServices();
  ~TzMessageRouterServices() override;

  virtual void ResetFragmentation();
  // Runs a request as Block Commands: 0, 1 (send it the ordinary way) or a result.
  virtual HRESULT DispatchBlockCommand(DWORD kind, TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                       void* extra);

  // ---- Transfer limits ----
  HRESULT GetMaxElements(DWORD* count, WORD classId, WORD typeWord, DWORD bytesPerElement);
  HRESULT GetTransferLimit(DWORD* count, const TzASAInternalObjectID* objectId, WORD typeWord,
                           DWORD bytesPerElement);
  DWORD GetBlockCommandLimit() const { return signingMode_ != 0 ? 8188 : 8190; }

  // ---- Block Command routing ----
  bool RoutesThroughBlockCommands(const TzASAInternalObjectID* objectId, BYTE service, const WORD* attributeList);
  const std::vector<TzRoutingEntry>& RoutingList() const { return routingList_; }

  // ---- Counters ----
  void CountConnectedMessage() { ++connectedMessages_; }
  void CountUnconnectedMessage() { ++unconnectedMessages_; }
  DWORD ConnectedMessages() const { return connectedMessages_; }
  DWORD UnconnectedMessages() const { return unconnectedMessages_; }
  void TraceConnectionCounts(DWORD connectionId);
  void TraceTotalCounts();
  // Takes the open connection's counts into the history (at its close).
  void CloseConnectionCounts();
  // Signed messages as a percentage of connected ones, "%3.7f" cut by six characters, then "%".
  static std::string FormatSignedShare(DWORD connected, DWORD signedCount);

  // ---- Signing settings ----
  DWORD SigningOptions() const { return signingOptions_; }
  DWORD SigningModeWord() const { return signingModeWord_; }
  DWORD RoutingSelector() const { return routingSelector_; }
  DWORD SigningMode() const { return signingMode_; }
  DWORD SequenceCounter() const { return sequenceCounter_; }
  void SetSequenceCounterForTest(DWORD value) { sequenceCounter_ = value; }
  // The signing context (none unless one is given; the caller keeps it alive while the server uses it).
  void SetSigningContext(ISigningContext* context);
  ISigningContext& SigningContext() const;

  // ---- High integrity messages ----
  HRESULT DecideSigning(TzMsgHandle* handle, BYTE service, const TzASAInternalObjectID* objectId,
                        const TzASAReadWriteData* rwData);
  HRESULT DecideSigning(TzMsgHandle* handle, BYTE service, WORD classId, DWORD instance);
  HRESULT SignRequest(BOOL* wrapped, std::vector<BYTE>* bytes, TzMsgHandle* handle);
  HRESULT WrapReadWrite(std::vector<BYTE>* bytes, TzMsgHandle* handle);
  HRESULT WrapMultipleService(std::vector<BYTE>* bytes, TzMsgHandle* handle);
  HRESULT WrapInEnvelope(std::vector<BYTE>* bytes, TzMsgHandle* handle);
  HRESULT AppendSequenceAndHash(std::vector<BYTE>* bytes, TzMsgHandle* handle);
  HRESULT AppendRequestHash(std::vector<BYTE>* bytes, TzMsgHandle* handle);
  HRESULT ResequenceRequest(TzMsgHandle* handle, BYTE* request, DWORD length);
  HRESULT VerifySignedReply(std::vector<BYTE>* reply, TzMsgHandle* handle);

  // The signing policy: whether a request of this service to the object is signed (out 1 or 0).
  HRESULT LookupSigningPolicy(DWORD* sign, BYTE service, WORD classId, DWORD instance) const;

 protected:
  // The signing decision for the service and object, shared by both entries.
  HRESULT DecideSigningFor(TzMsgHandle* handle, BYTE service, WORD classId, DWORD instance);

  DWORD connectedMessages_ = 0;
  DWORD unconnectedMessages_ = 0;
  DWORD signedMessages_ = 0;
  DWORD sequenceCounter_ = 0;
  std::vector<DWORD> connectedHistory_;
  std::vector<DWORD> signedHistory_;
  bool connectedCountOpen_ = true;
  bool signedCountOpen_ = true;
  DWORD signingOptions_ = kDefaultSigningOptions;
  DWORD signingModeWord_ = 0;
  DWORD routingSelector_ = kDefaultRoutingSelector;
  DWORD signingMode_ = kDefaultSigningMode;
  std::vector<TzRoutingEntry> routingList_;
  ISigningContext* signingContext_ = nullptr;

 private:
  void BuildRoutingList();
};


// What the owner of a packet server records of it.
struct TzPacketServerOwner {
  DWORD hasPacketServer;
};

class TzASAPacketServer : public TzMessageRouterServices {
 public:
  TzASAPacketServer();
  ~TzASAPacketServer() override;

  // ---- Starting and stopping ----
  HRESULT StartCommunicating(bool ping, TzDeviceIdentity* identity);
  HRESULT CheckPath(bool ping, TzDeviceIdentity* identity);
  HRESULT Ping();
  HRESULT StopCommunicating();
  HRESULT CloseConnectedMessaging();

  // ---- Exchanging requests ----
  HRESULT SendAndWait(TzMsgHandle* handle, bool useTemporary, bool addCaller, TzMessageNotifyCallback callback,
                      void* context, DWORD timeoutMs);
  HRESULT SendWithResultSlot(TzMsgHandle* handle, DWORD timeoutMs);
  HRESULT SendServiceRequest(TzMsgHandle* handle, BYTE service, WORD length, const BYTE* data, WORD class1,
                             DWORD instance1, WORD class2 = 0, DWORD instance2 = 0, WORD class3 = 0,
                             DWORD instance3 = 0);
  HRESULT SendRequestWithData(TzMsgHandle* handle, BYTE service, const TzASAInternalObjectID* objectId,
                              const BYTE* data, WORD length);
  HRESULT MapReplyStatus(TzMsgHandle* handle);

  // ---- Attribute read services (each falls back on the others; one reply ends in the handle's ReplyBuf) ----
  virtual HRESULT GetAttributeSingle(TzMsgHandle* handle, TzASAInternalObjectID* objectId, WORD attribute,
                                     bool routeAllowed);
  virtual HRESULT GetAttributeList(TzMsgHandle* handle, TzASAInternalObjectID* objectId, WORD* list,
                                   bool routeAllowed);
  virtual HRESULT GetAttributesAll(TzMsgHandle* handle, TzASAInternalObjectID* objectId, bool routeAllowed);

  // The type word of a data table object (its attribute 1).
  HRESULT ReadDataTableType(const TzASAInternalObjectID* objectId, WORD* typeWord);

  // ---- Revision checks of a controller ----
  HRESULT CheckClassRevision(WORD classId, WORD* revision);
  HRESULT CheckControllerRevisions(BOOL* newChangeLog, BOOL* newFileSystem);

  // ---- State ----
  bool IsIntegrityRefused() const { return integrityRefused_ != 0; }
  WORD PathGeneralStatus() const { return pathGeneralStatus_; }
  WORD PathExtendedStatus() const { return pathExtendedStatus_; }
  WORD MessagePacketId() const { return messagePacketId_; }
  DWORD LastServerStatus() const { return lastServerStatus_; }
  DWORD ReplyRoomCorrection() const { return replyRoomCorrection_; }
  void SetRevisionCheck(bool on) { revisionCheck_ = on ? 1 : 0; }
  bool RevisionCheck() const { return revisionCheck_ != 0; }
  void SetOwner(TzPacketServerOwner* owner);

 protected:
  // Opens the channel the configuration asks for.
  HRESULT CreateChannel();
  // SendAndWait telling whether the callbacks were registered (they then run exactly once).
  HRESULT SendAndWaitTracked(TzMsgHandle* handle, bool useTemporary, bool addCaller, TzMessageNotifyCallback callback,
                             void* context, DWORD timeoutMs, bool* callbacksRegistered);

  WORD integrityRefused_ = 0;
  WORD pathGeneralStatus_ = 0;
  WORD pathExtendedStatus_ = 0;
  WORD messagePacketId_ = kInitialPacketId;
  DWORD revisionCheck_ = 0;
  DWORD lastServerStatus_ = 0;
  TzPacketServerOwner* owner_ = nullptr;
  DWORD replyRoomCorrection_ = 0;
};

class TzASAAcPacketServer : public TzASAPacketServer {
 public:
  TzASAAcPacketServer() = default;
  ~TzASAAcPacketServer() override = default;
  // Clears the client library's session flag first.
  void ResetFragmentation() override;
};

// Creates the packet server the splice uses, with its own copy of the default configuration:
// TzE_NOTINITIALIZED before the layer's start; E_OUTOFMEMORY when the copy cannot be had (the object stays in
// out).
HRESULT CreateAcPacketServer(TzASAAcPacketServer** out, TzPacketServerOwner* owner);

// The reply callback every request registers: takes the server's status into the record and ends the use.
int ReleaseFunc(MessageEvent* waitObject, void* handle);
// Writes a reply to the packet log (raw hex).
void LogReply(const TzMsgRecord* record, bool withRequest, WORD attribute, DWORD extraValue, bool fromTemporary);
