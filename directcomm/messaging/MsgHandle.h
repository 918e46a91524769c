// One CIP request in flight: its message record, the Block Command and Large Read buffers, the attribute
// list of a Get Attribute List request and the values of a signed request. A handle is owned by references;
// reply callbacks on other threads hold a use (each use also holds a reference). The counts are atomic and
// the handle deletes itself exactly once, when the last reference goes.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "cip/KeyedHash.h"
#include "kpl/base/types.h"
#include "messaging/MsgRecord.h"

class TzASAInternalObjectID;

class TzMsgHandle {
 public:
  using Hash = std::array<BYTE, kHashSize>;

  TzMsgHandle(const TzMsgHandle&) = delete;
  TzMsgHandle& operator=(const TzMsgHandle&) = delete;

  // ---- Lifetime ----
  // Drops one reference; the handle is deleted at 0. Answers the new count.
  LONG Release();
  // Makes the handle reusable for a new request: frees the record's buffers and clears the request state.
  void Reset();
  // Swaps records with `other` and moves the Block Command, attribute list and signed state over.
  HRESULT TakeContentsFrom(TzMsgHandle* other);
  // Prepares a chunk handle like `other`: Block Command state, signed flag and kinds.
  HRESULT TakeStateFrom(const TzMsgHandle* other);
  LONG RefCount() const { return refCount_.load(std::memory_order_acquire); }
  ULONG UseCount() const { return useCount_.load(std::memory_order_acquire); }

  // ---- Kinds and flags ----
  // Stores the kind in both kinds; 9 becomes 10 during a Block Command; a kind that is no Block Command
  // kind (1, 5, 10, 11) ends the Block Command.
  void SetKind(DWORD kind);
  void BeginBlockCommand();
  void MarkSigned();
  void Unsign();
  bool IsAsync() const { return record_ != nullptr && record_->asyncFlag != 0; }
  bool IsBlockCommand() const { return blockCommand_; }
  bool IsLargeRead() const { return largeRead_; }
  void SetLargeRead(bool on) { largeRead_ = on; }
  bool IsReplyWrapped() const { return replyWrapped_; }
  bool IsSigned() const { return signed_; }
  bool IsSignedKind() const;
  DWORD GetKind() const { return record_ != nullptr ? record_->msgKind : 0; }
  DWORD GetReplyKind() const { return record_ != nullptr ? record_->replyKind : 0; }
  WORD GetStatus() const { return record_ != nullptr ? record_->status : 0; }
  WORD GetFragmentCount() const { return record_ != nullptr ? record_->NumOfFragments : 0; }
  DWORD GetVoskStatus() const { return record_ != nullptr ? record_->VoskStatus : 0; }
  // Class and instance of the request: of `blockSend` during a Block Command, else of `SendBuf`, or of the
  // given bytes. False when there is no request path.
  bool GetRequestTarget(WORD* classId, WORD* instance, const BYTE* request = nullptr, size_t length = 0) const;
  TzMsgRecord* Record() { return record_; }
  const TzMsgRecord* Record() const { return record_; }

  // ---- Signed values ----
  void SetExpectedSequence(DWORD sequence) { expectedSequence_ = sequence; }
  void SetSequenceCount(DWORD sequence) { sequenceCount_ = sequence; }
  void SetRequestHash(const BYTE* hash);
  void SetFirmwareHash(const BYTE* hash);
  void SetSoftwareHash(const BYTE* hash);
  void GetRequestHash(BYTE* hash) const;
  bool SequenceMatches() const { return expectedSequence_ == sequenceCount_; }
  // Compares every byte whatever the first difference, so the time taken tells nothing of the hash.
  bool HashesMatch() const { return cm_DigestsEqual(firmwareHash_.data(), softwareHash_.data(), kHashSize); }
  void SetExtraData(const BYTE* bytes, size_t length);
  const std::vector<BYTE>& GetExtraData() const { return signedReplyCopy_; }
  void SetAttribReplyType(DWORD type);

  // ---- Buffers ----
  // The request and the reply: during a Block Command (unless raw) the two Block Command arrays; else the
  // record's request and the reply chosen by the reply rule (for a signed envelope reply not yet stripped,
  // and unless raw, the embedded reply). TzE_NOMESSAGE without a record.
  HRESULT GetBuffers(const BYTE** request, DWORD* requestSize, const BYTE** reply, DWORD* replySize,
                     bool raw) const;
  void ClearRequest();
  HRESULT GetBlockBuffers(std::vector<BYTE>** request, std::vector<BYTE>** reply);
  // Stores a copy of the reply in the record (into tmpBuf, as far as it holds, when asked).
  void StoreReply(const BYTE* bytes, size_t length, bool intoTmp);
  HRESULT CopyReplyToBlock(bool final);
  // Empties the Block Command reply for a new transfer: it holds the reassembled reply itself again.
  void RestartBlockReply();

  // ---- Reply reading ----
  // The general status and where the reply data starts. False (status 0xFF, offset 0) when the reply is too
  // short, its service does not match, or its status, extended status or data offset lie past its end.
  bool ParseReplyHeader(BYTE* generalStatus, size_t* dataOffset, const BYTE* bytes, size_t length,
                        BYTE expectedService) const;
  HRESULT GetGeneralStatus(BYTE* status) const;
  BYTE GetReplyGeneralStatus(bool raw) const;
  WORD GetReplyStatus(BYTE* embeddedStatus, bool raw) const;
  // `*inOutSize` in bytes: the room of `buffer` in, the bytes of extended status out.
  HRESULT GetExtendedStatus(BYTE* buffer, DWORD* inOutSize, bool raw) const;
  HRESULT GetReplyData(BYTE* buffer, DWORD* inOutSize) const;
  HRESULT GetObjectReplyData(BYTE* buffer, DWORD* inOutSize) const;
  HRESULT GetReadData(BYTE* buffer, DWORD* inOutSize, WORD* dataType, DWORD* extra) const;
  // The type prefix of a data table read reply, sized by the display of the data table's type attribute (which
  // also traces the value): form 2 with the code at the start of the data, form 4 with the code 2 bytes in.
  // TzE_MSGSTATE (form and code 0) for another class, a reply that cannot be parsed or one without a whole code.
  HRESULT GetReplyDataType(WORD* form, WORD* code) const;
  // Takes the 16-bit element count off the front of the Block Command reply's data when the request calls
  // for it; false when it does not or the count is not there.
  bool RemoveDataCount(WORD* count);

  // ---- Block Command replies of chunked transfers ----
  HRESULT AppendBlockReply(TzMsgHandle* other);
  HRESULT CopyBlockReply(TzMsgHandle* other);

  // ---- Attribute lists ----
  HRESULT SetAttributeList(const TzASAInternalObjectID* objectId, const WORD** listOut, bool settableOnly);
  const std::vector<WORD>& AttributeList() const { return attributeList_; }
  HRESULT ParseAttributeReply(const WORD* list, void* buffer, size_t size) const;

  // ---- Signed reply trailers ----
  // For a handle of the given kind (6, 7, 8, 9, 10 or 11; false for any other kind or a handle of another
  // kind): takes the 24-byte trailer off the raw reply, hands out its sequence count and hash, and stores
  // the rest as the reply (into tmpBuf when asked).
  bool StripSignedTrailer(DWORD kind, DWORD* sequence, BYTE* hash, bool intoTmp);

  // ---- Trace ----
  HRESULT Dump() const;
  void DumpSequence() const;
  void DumpSoftwareHash() const;

 private:
  friend HRESULT CreateMsgHandle(TzMsgHandle** out);
  friend void AddMsgHandleUse(TzMsgHandle* handle);
  friend HRESULT ReleaseMsgHandle(TzMsgHandle* handle);

  TzMsgHandle() = default;
  virtual ~TzMsgHandle();
  void FreeRecordBuffers();
  // The reply by the reply rule; `fromTmp` tells whether it is the temporary buffer.
  void ChooseReply(const BYTE** reply, DWORD* size, bool* fromTmp) const;
  bool ParseHeaderAs(bool wrapped, BYTE* generalStatus, size_t* dataOffset, const BYTE* bytes, size_t length,
                     BYTE expectedService) const;
  HRESULT CopyReplyData(const BYTE* reply, size_t length, BYTE* buffer, DWORD* inOutSize) const;
  HRESULT GetBlockReadData(BYTE* buffer, DWORD* inOutSize, WORD* dataType) const;
  HRESULT GetPlainReadData(BYTE* buffer, DWORD* inOutSize, WORD* dataType, DWORD* extra) const;
  BYTE RequestService() const;

  std::atomic<LONG> refCount_{1};
  std::atomic<ULONG> useCount_{0};
  std::vector<BYTE> blockSend_;
  std::vector<BYTE> blockReply_;
  bool blockCommand_ = false;
  bool largeRead_ = false;
  bool replyWrapped_ = false;
  std::vector<WORD> attributeList_;
  bool signed_ = false;
  DWORD expectedSequence_ = 0;
  DWORD sequenceCount_ = 0;
  Hash requestHash_{};
  Hash firmwareHash_{};
  Hash softwareHash_{};
  std::vector<BYTE> signedReplyCopy_;
  TzMsgRecord* record_ = nullptr;
};

HRESULT CreateMsgHandle(TzMsgHandle** out);
// Takes a use (and its reference) before a reply callback is registered.
void AddMsgHandleUse(TzMsgHandle* handle);
// Ends a use: drops the use and its reference. A handle without a use is left as it is and the attempt is
// traced.
HRESULT ReleaseMsgHandle(TzMsgHandle* handle);
// Replaces the handle in the slot by a fresh one, only when nobody else holds it (else TzE_MSGINUSE).
HRESULT RenewMsgHandle(TzMsgHandle** slot);

// Completion callbacks on a request's wait object: called by the notify thread, last added first, until one
// answers non-zero.
using TzMessageNotifyCallback = int (*)(MessageEvent* waitObject, void* userData);
HRESULT AddMessageNotifyCallback(MessageEvent* waitObject, TzMessageNotifyCallback callback, void* userData,
                                 DWORD threadFlag);
