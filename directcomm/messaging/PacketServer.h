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
#include <mutex>
#include <string>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"
#include "messaging/MsgHandle.h"

struct AsConfigBlock;
struct AsIOI;
struct CmCreateParams;
struct CmRequestContext;
struct CmRwData;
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

// Block Command transfers: a request larger than one connection packet is cut into fragments, each sent to
// the message router behind an 8-byte fragment header; the reply comes back in parts that are fetched with
// empty fragments. One lock per packet server keeps whole transfers (with the fetching of their reply parts)
// one after the other.
inline constexpr size_t kFragmentHeaderSize = 8;
inline constexpr BYTE kFragmentFirst = 1;
inline constexpr BYTE kFragmentMiddle = 0;
inline constexpr BYTE kFragmentLast = 2;
inline constexpr BYTE kFragmentOnly = 3;
inline constexpr BYTE kFragmentAbort = 4;
inline constexpr BYTE kFragmentService = 0x32;
inline constexpr BYTE kSignedFragmentService = 0x37;
// The most reply bytes a transfer gathers from its parts: a device that keeps sending parts is cut off there.
inline constexpr size_t kMaxBlockReply = size_t{1} << 20;

class TzASAAcFragmentationServices {
 public:
  TzASAAcFragmentationServices() = default;
  virtual ~TzASAAcFragmentationServices() = default;
  TzASAAcFragmentationServices(const TzASAAcFragmentationServices&) = delete;
  TzASAAcFragmentationServices& operator=(const TzASAAcFragmentationServices&) = delete;

  // Stores both and answers the old fragment size.
  DWORD ExchangeFragmentLimit(DWORD maxFragment, BYTE service);
  DWORD MaxFragment() const { return maxFragment_; }
  BYTE FragmentService() const { return fragmentService_; }
  // Begins a Block Command on the handle (both arrays emptied, handed out); a handle already in one only has
  // its kind refreshed and both outputs stay null. TzE_NOMESSAGE for no handle.
  HRESULT PrepareBlockCommand(TzMsgHandle* handle, std::vector<BYTE>** sendOut, std::vector<BYTE>** replyOut);
  // Appends the service code (unless 0xFF) and the identifier's path with one size byte in words.
  static HRESULT AppendObjectPath(std::vector<BYTE>* array, DWORD* inOutLength, const TzASAInternalObjectID* objectId,
                                  BYTE serviceCode);
  static DWORD AppendByte(std::vector<BYTE>* array, BYTE value);
  static DWORD AppendU16(std::vector<BYTE>* array, WORD value);
  static DWORD AppendU32(std::vector<BYTE>* array, DWORD value);

  // Sends the handle's Block Command request and leaves the reassembled reply in its Block Command reply.
  HRESULT SendBlockCommand(TzMsgHandle* handle, WORD transferValue, DWORD* sentOut, bool abortFlag);
  // One fragment request: the header, then `length` bytes.
  HRESULT SendFragment(TzMsgHandle* handle, BYTE* header, const BYTE* bytes, DWORD length, bool abortFlag);
  // The length of the next fragment with its header updated; 0 when the transfer is complete.
  static DWORD AdvanceFragmentHeader(BYTE* header, DWORD justSent, DWORD totalSent, DWORD total, DWORD maxFragment);
  // The data of the handle's reply (for a general status of 0x00, 0x0A or 0x1E); empty on failure.
  static HRESULT CopyReplyData(std::vector<BYTE>* out, TzMsgHandle* handle);
  // Whether a Get or Set Attribute List reply answers as many attributes as the request asked for.
  HRESULT CheckAttributeCount(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength);

 protected:
  // The one way a fragment request goes out: the packet server's request send to the message router.
  virtual HRESULT SendFragmentRequest(TzMsgHandle* handle, BYTE service, const std::vector<BYTE>& data);

 private:
  // The reply parts after the last fragment's answer, appended to `reply`.
  HRESULT FetchReplyParts(TzMsgHandle* handle, WORD transferValue, std::vector<BYTE>* reply);

  std::mutex lock_;
  BYTE fragmentService_ = 0;
  DWORD maxFragment_ = 0;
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

// The arguments a Block Command request kind takes beside the handle and the identifier (those it does not
// use are left as they are).
struct TzBlockCommandArgs {
  const WORD* attributeList = nullptr;  // a 16-bit count, then the attribute numbers
  WORD attribute = 0;
  const void* values = nullptr;         // the value structure of a set
  size_t valuesSize = 0;
  TzASAReadWriteData* rwData = nullptr;
  const CmCreateParams* createParams = nullptr;
  WORD transferValue = 0;
};

// The request kinds of DispatchBlockCommand.
enum TzBlockCommandKind : DWORD {
  kBlockGetAttributesAll = 1,
  kBlockGetAttributeList = 2,
  kBlockGetAttributeSingle = 3,
  kBlockSetAttributesAll = 4,
  kBlockSetAttributeList = 5,
  kBlockSetAttributeSingle = 6,
  kBlockService4B = 7,
  kBlockReadLarge = 10,
  kBlockOffsetRead = 11,
  kBlockWriteLarge = 12,
  kBlockOffsetWrite = 13,
  kBlockObjectReadLarge = 14,
  kBlockObjectRead = 15,
  kBlockObjectWriteLarge = 16,
  kBlockObjectWrite = 17,
  kBlockCreate = 18,
  kBlockDelete = 19,
};

class TzMessageRouterServices : public TzASAPacketServerBase, public TzASAAcFragmentationServices {
 public:
  TzMessageRouterServices();
  ~TzMessageRouterServices() override;

  virtual void ResetFragmentation();
  // Runs a request as Block Commands: 0, 1 (send it the ordinary way) or a result.
  // `extra` is a TzBlockCommandArgs (none: every argument empty).
  virtual HRESULT DispatchBlockCommand(DWORD kind, TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                       void* extra);

  // ---- Block Command requests ----
  HRESULT BlockGetAttributesAll(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, WORD transferValue);
  HRESULT BlockGetAttributeList(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, const WORD* list,
                                WORD transferValue);
  HRESULT BlockGetAttributeSingle(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, WORD attribute,
                                  WORD transferValue);
  HRESULT BlockSetAttributesAll(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, const void* values,
                                size_t valuesSize, WORD transferValue);
  HRESULT BlockSetAttributeList(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, const WORD* list,
                                const void* values, size_t valuesSize, WORD transferValue);
  HRESULT BlockSetAttributeSingle(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, WORD attribute,
                                  const void* values, size_t valuesSize, WORD transferValue);
  HRESULT BlockService4B(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, WORD transferValue);
  HRESULT BlockCreate(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, const CmCreateParams* params,
                      WORD transferValue);
  HRESULT BlockDelete(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, const CmCreateParams* params,
                      WORD transferValue);

  // ---- Object data as Block Commands (offset reads and writes; object reads and writes) ----
  HRESULT WriteData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT ReadData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT WriteLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT ReadLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT BlockReadData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT BlockWriteData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT BlockReadLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  HRESULT BlockWriteLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);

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
  using TzDataRequestBuilder = WORD (*)(const AsIOI*, const CmRwData*, const CmRequestContext*);
  // One object data request as a Block Command: the common checks, the transfer limit check, the request
  // built by `build` and sent; the handle's request count grows by one whatever the send answered.
  HRESULT SendDataBlock(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData,
                        TzDataRequestBuilder build);
  // The largest number of elements one transfer of the object takes: the descriptor's own limit, else the
  // object's; stored in the descriptor. Never 0.
  HRESULT ObjectTransferLimit(DWORD* limit, const TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData);
  // The checks a chunked offset transfer starts with, the data's length and the largest chunk the object takes
  // (the Block Command limit while the data fits it).
  HRESULT LargeDataLimit(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData,
                         DWORD* length, DWORD* limit);
  // The bytes one data table element takes in the caller's data (the descriptor's size, else the data type's);
  // E_INVALIDARG, logged under `caller`, unless it is 1, 2, 4 or 8: the data pointer moves by whole elements.
  static HRESULT DataTableElementBytes(const TzASAReadWriteData* rwData, const char* caller, DWORD* elementBytes);
  // The packet log is open and its detailed mode is on.
  bool IsDetailedMode() const;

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


// What the owner of a packet server records of it, and what a browse-target channel keeps there of the
// owner's requests: its counters, the send context in use and the user's cancel.
struct TzPacketServerOwner {
  DWORD hasPacketServer;  // the packet server state: non-zero while the packet server exists
  DWORD packetsSent;
  DWORD packetsReceived;
  DWORD packetsTimedOut;
  DWORD packetsCanceled;
  DWORD index;                 // the browse send context in use
  DWORD cancelHasBeenPressed;  // 1: the user cancelled
  DWORD terminateCancelThread; // 1: the cancel thread ends without cancelling
  HANDLE cancelMessageEvent;   // null or INVALID_HANDLE_VALUE: the owner does not offer cancelling
  void* postReceiveData;       // the send context in use
};

// The user's cancel of the owner's request in flight: Cancel Has Been Pressed, and the cancel event signalled.
void CancelRequest(TzPacketServerOwner* owner);

// One point of Read Multiple Data Points.
struct DataPointRequest {
  TzASAInternalObjectID* objectId;
  DWORD kind;  // 0 read, 1 Get Attribute List, 4 offset read
  void* data;  // kinds 0 and 4: the point's TzASAReadWriteData; kind 1: a 16-bit count, then attribute numbers
};
inline constexpr DWORD kMultiPointThresholdUnset = 0xFFFF;
inline constexpr DWORD kMultiPointLargestThreshold = 65000;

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
  // How a list whose request does not fit is cut: a caller's list to the longest head that fits, the class's
  // whole list (read in place of Get Attributes All) in halves until one fits.
  enum class ListCut { LongestHead, Halves };
  HRESULT ReadAttributeList(TzMsgHandle* handle, TzASAInternalObjectID* objectId, WORD* list, bool routeAllowed,
                            ListCut cut);
  // Reads object data: one read, or chunks of 16,384 elements joined in the handle's reply.
  virtual HRESULT ReadObjectData(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData,
                                 bool routeAllowed);
  // One read (sequence 1 for a single read or the first chunk), continued while the device answers it in parts.
  HRESULT SendReadRequest(TzMsgHandle* handle, TzASAInternalObjectID* objectId, TzASAReadWriteData* rwData,
                          bool routeAllowed, DWORD sequence);

  // ---- Read Multiple Data Points (the merged reply ends in the handle's ReplyBuf, in the 32-bit form when
  // the transfer outgrew the 16-bit offsets) ----
  HRESULT ReadMultipleDataPoints(TzMsgHandle* handle, DataPointRequest* points, DWORD count, DWORD threshold,
                                 WORD* tooLargeCount);
  // One Multiple Service Packet transfer of the points, continued while the device answers in parts and the
  // merged reply stays below the threshold; numberRead receives the points answered.
  HRESULT SendReadMultipleDataPoints(TzMsgHandle* handle, DataPointRequest* points, DWORD count, WORD* numberRead,
                                     DWORD threshold, WORD* tooLargeCount);
  // The server's own offset threshold (kMultiPointThresholdUnset: the caller's applies).
  void SetMultiPointThreshold(DWORD threshold) { multiPointThreshold_ = threshold; }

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
  DWORD multiPointThreshold_ = kMultiPointThresholdUnset;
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
// A new packet log line with the address and the text ("0x%p " then the text).
void TraceMemoryAddress(const void* address, const char* text);
// The identifier's last class segment is 172 and its last instance segment 1.
bool IsClass172Instance1(const TzASAInternalObjectID* objectId);
// For a synchronous message of kind 8, 9 or 10: the raw reply in the packet log (true); false otherwise.
bool LogSignedReply(const TzMsgRecord* record);
// Writes a reply's decoded view to the packet log. Signed replies of kinds 8 and 9 are shown raw as the message
// router's with their trailer; any other only with detailed logging, as the request's target with `attribute`
// (0 names none: a single-attribute request's own is taken from its path) and `extraValue` (the address of raw
// data), from tmpBuf when `fromTemporary`, beside the request bytes when `withRequest`. Nothing for an
// asynchronous message or while the packet log is off.
void LogReply(const TzMsgRecord* record, bool withRequest, WORD attribute, DWORD extraValue, bool fromTemporary);
// The raw reply of a signed message (its trailer still on) shown as the message router's beside the request.
void ShowRawSignedReply(const TzMsgRecord* record);
// The assembled reply of a chunked read shown as its request's target.
void LogAssembledReply(TzMsgHandle* handle);
