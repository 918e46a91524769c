// Block Command transfers: the request in the handle's Block Command array goes out in fragments to the
// message router; the answer to the last fragment carries the first part of the reply, and the further parts
// are fetched with empty fragments. Every field of an answer is read within the answer's bytes.
#include <cstdio>
#include <cstring>
#include <string>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ObjectId.h"
#include "messaging/ObjectTarget.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SigningContext.h"
#include "transport/ChannelLocks.h"

namespace {

// A request is gathered in the handle's block array by PrepareBlockCommand and the Append helpers,
// then SendBlockCommand cuts it to the connection size and sends the pieces in turn,
// AdvanceFragmentHeader making each header from the one before. The last answer opens the reply,
// FetchReplyParts appends the rest, and the whole is checked for its signature and attribute
// count. One handle serves all these sends, so an answer has to be copied out before the next
// send. The mutex lock_ admits one transfer at a time, and sending works only on an object that is
// also a TzASAPacketServer, which dynamic_cast finds out.
constexpr WORD kFragmentRouterClass = 2;
constexpr DWORD kFragmentRouterInstance = 1;
constexpr long kFragmentOverhead = 20;
constexpr long kSignedFragmentOverhead = 50;
// The data length travels as a WORD in SendFragmentRequest, so SendFragment refuses a header plus
// bytes that reach this value.
constexpr size_t kLargestFragmentRequest = 0xFFFF;
constexpr size_t kLongestEncodedPath = 256;
// 0xFF has the reply bit set, so it cannot clash with the code of a request service.
constexpr BYTE kNoServiceCode = 0xFF;
// The outer reply header and the fragment header in front of an embedded reply.
constexpr size_t kFragmentReplyLead = 4 + kFragmentHeaderSize;

void StoreFragmentU16(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value & 0xFF);
  at[1] = static_cast<BYTE>(value >> 8);
}

void StoreFragmentU32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Least significant byte first, whatever the host's order: the bytes 10 27 00 00 give 0x2710,
// which is 10000.
DWORD LoadFragmentU32(const BYTE* at) {
  DWORD value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void WriteFragmentLogLine(const char* text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text, true);
}

// The received reply in the packet log: its target and its bytes in hexadecimal.
void LogReceivedFragmentReply(const TzObjectTarget& target, const BYTE* reply, size_t length) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log == nullptr) return;
  char line[96];
  std::snprintf(line, sizeof line, "Received Class %u Instance %u Attribute %u (%zu bytes)",
                static_cast<unsigned>(target.classId), static_cast<unsigned>(target.instance),
                static_cast<unsigned>(target.attribute), length);
  log->WriteLine(line, true);
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    // Two digits, a space and the terminator fill these four bytes exactly.
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X ", reply[i]);
    hex += pair;
    // A row closes after 16 bytes or at the end of the reply: 20 bytes give rows of 16 and 4, and
    // an empty reply gives the title line alone.
    if (i % 16 == 15 || i + 1 == length) {
      log->WriteLine(hex.c_str(), true);
      hex.clear();
    }
  }
}

// Leaves the browse channel table lock when it was taken for a re-signed last fragment.
class FragmentTableLock {
 public:
  FragmentTableLock() = default;
  // Not copyable, as a second object with held_ set would leave the lock twice.
  FragmentTableLock(const FragmentTableLock&) = delete;
  FragmentTableLock& operator=(const FragmentTableLock&) = delete;
  ~FragmentTableLock() { Leave(); }
  // A repeated call does nothing, so one Leave always balances it.
  void Take() {
    if (held_) return;
    LockScoutlistChannelTable();
    held_ = true;
  }
  // Clearing held_ lets SendBlockCommand leave the lock early and the destructor run afterwards
  // without a second unlock.
  void Leave() {
    if (!held_) return;
    held_ = false;
    UnlockScoutlistChannelTable();
  }

 private:
  bool held_ = false;
};

}  // namespace

// Returns the former size limit so that a caller can put it back; the former service code is not
// reported. SendBlockCommand calls it with lock_ held.
DWORD TzASAAcFragmentationServices::ExchangeFragmentLimit(DWORD maxFragment, BYTE service) {
  const DWORD old = maxFragment_;
  maxFragment_ = maxFragment;
  fragmentService_ = service;
  return old;
}

// Both out pointers are nulled first and are filled only when a new Block Command is begun. On a
// handle that already is one, the request gathered so far is kept, just the kind is set again, and
// the pointers stay null.
HRESULT TzASAAcFragmentationServices::PrepareBlockCommand(TzMsgHandle* handle, std::vector<BYTE>** sendOut,
                                                          std::vector<BYTE>** replyOut) {
  if (sendOut != nullptr) *sendOut = nullptr;
  if (replyOut != nullptr) *replyOut = nullptr;
  if (handle == nullptr) return TzE_NOMESSAGE;
  if (handle->IsBlockCommand()) {
    handle->SetKind(handle->IsSigned() ? kMsgSignedBlockCommand : kMsgBlockCommand);
    return S_OK;
  }
  handle->BeginBlockCommand();
  std::vector<BYTE>* send = nullptr;
  std::vector<BYTE>* reply = nullptr;
  const HRESULT result = handle->GetBlockBuffers(&send, &reply);
  if (result != S_OK) return result;
  // A new command starts from empty arrays, or bytes of an earlier use of the handle would go out
  // in front of it.
  send->clear();
  handle->RestartBlockReply();
  if (sendOut != nullptr) *sendOut = send;
  if (replyOut != nullptr) *replyOut = reply;
  return S_OK;
}

// Appends the optional service code and the encoded path. The path is encoded into a local buffer
// first, so a failure leaves the array untouched. Despite its name, inOutLength is not read: it
// receives the size of the whole array, not of the part added here.
HRESULT TzASAAcFragmentationServices::AppendObjectPath(std::vector<BYTE>* array, DWORD* inOutLength,
                                                       const TzASAInternalObjectID* objectId, BYTE serviceCode) {
  if (array == nullptr || objectId == nullptr) return E_INVALIDARG;
  if ((serviceCode & cip::service::kReplyBit) != 0 && serviceCode != kNoServiceCode) return E_INVALIDARG;
  BYTE encoded[kLongestEncodedPath];
  DWORD length = sizeof encoded;
  const HRESULT result = objectId->Encode(encoded, sizeof encoded, 1, &length);
  // Encoding failures other than E_INVALIDARG are reported as a buffer that is too small.
  if (result != S_OK) return result == E_INVALIDARG ? result : TzE_COMM_BUFFERTOOSMALL;
  if (serviceCode != kNoServiceCode) array->push_back(serviceCode);
  array->insert(array->end(), encoded, encoded + length);
  if (inOutLength != nullptr) *inOutLength = static_cast<DWORD>(array->size());
  return S_OK;
}

// The three Append helpers return the number of bytes added, so a caller can sum them; a null
// array adds nothing and gives 0.
DWORD TzASAAcFragmentationServices::AppendByte(std::vector<BYTE>* array, BYTE value) {
  if (array == nullptr) return 0;
  array->push_back(value);
  return 1;
}

DWORD TzASAAcFragmentationServices::AppendU16(std::vector<BYTE>* array, WORD value) {
  if (array == nullptr) return 0;
  BYTE bytes[2];
  StoreFragmentU16(bytes, value);
  array->insert(array->end(), bytes, bytes + 2);
  return 2;
}

DWORD TzASAAcFragmentationServices::AppendU32(std::vector<BYTE>* array, DWORD value) {
  if (array == nullptr) return 0;
  BYTE bytes[4];
  StoreFragmentU32(bytes, value);
  array->insert(array->end(), bytes, bytes + 4);
  return 4;
}

// Turns the header of the fragment just sent into that of the next one and returns the next
// length, 0 when the transfer is done. With a total of 1200 and a limit of 500, the calls after
// each send give offset 500 as a middle fragment of 500, offset 1000 as the last one of 200, then
// 0.
DWORD TzASAAcFragmentationServices::AdvanceFragmentHeader(BYTE* header, DWORD justSent, DWORD totalSent, DWORD total,
                                                          DWORD maxFragment) {
  if (header == nullptr) return 0;
  const BYTE state = header[1];
  if (state == kFragmentLast || state == kFragmentOnly || totalSent >= total) return 0;
  // The first fragment's header holds the total length in this field, not an offset, so the count
  // starts from justSent there and accumulates afterwards.
  const DWORD offset = state == kFragmentFirst ? justSent : LoadFragmentU32(header + 4) + justSent;
  StoreFragmentU32(header + 4, offset);
  const DWORD remaining = total - totalSent;
  if (remaining > maxFragment) {
    header[1] = kFragmentMiddle;
    return maxFragment;
  }
  header[1] = kFragmentLast;
  return remaining;
}

// Asks for the size with a null buffer, then for the bytes. Both S_OK and TzE_BUFFER_TOO_SMALL are
// good answers to the size query. An empty reply is S_OK with an empty `out`, so callers have to
// check the length themselves.
HRESULT TzASAAcFragmentationServices::CopyReplyData(std::vector<BYTE>* out, TzMsgHandle* handle) {
  if (out == nullptr) return E_INVALIDARG;
  out->clear();
  if (handle == nullptr) return E_INVALIDARG;
  DWORD size = 0;
  HRESULT result = handle->GetReplyData(nullptr, &size);
  if (result != S_OK && result != TzE_BUFFER_TOO_SMALL) return result;
  if (size == 0) return S_OK;
  out->resize(size);
  result = handle->GetReplyData(out->data(), &size);
  if (result != S_OK) {
    out->clear();
    return result;
  }
  // The second call may report fewer bytes than the first; the vector follows what was really
  // delivered.
  out->resize(size);
  return S_OK;
}

// The cast to WORD loses nothing for calls from SendFragment, which has bounded the size before.
HRESULT TzASAAcFragmentationServices::SendFragmentRequest(TzMsgHandle* handle, BYTE service,
                                                          const std::vector<BYTE>& data) {
  auto* server = dynamic_cast<TzASAPacketServer*>(this);
  if (server == nullptr) return E_NOTIMPL;
  return server->SendServiceRequest(handle, service, static_cast<WORD>(data.size()), data.data(),
                                    kFragmentRouterClass, kFragmentRouterInstance);
}

// Sends one header with its bytes. An abort overwrites the state in the caller's header, and its
// successful send is reported as TzE_COMM_CANCELLED, which ends the loop in SendBlockCommand at
// once.
HRESULT TzASAAcFragmentationServices::SendFragment(TzMsgHandle* handle, BYTE* header, const BYTE* bytes, DWORD length,
                                                   bool abortFlag) {
  if (header == nullptr || (bytes == nullptr && length != 0)) return E_INVALIDARG;
  if (kFragmentHeaderSize + size_t{length} >= kLargestFragmentRequest) return E_INVALIDARG;
  auto* router = dynamic_cast<TzMessageRouterServices*>(this);
  if (router == nullptr) return E_NOTIMPL;
  if (handle == nullptr) return E_INVALIDARG;
  if (abortFlag) header[1] = kFragmentAbort;
  const BYTE service =
      handle->IsSigned() && router->SigningMode() != 1 ? kSignedFragmentService : kFragmentService;
  std::vector<BYTE> data(header, header + kFragmentHeaderSize);
  if (length != 0) data.insert(data.end(), bytes, bytes + length);
  const HRESULT result = SendFragmentRequest(handle, service, data);
  if (abortFlag && result == S_OK) return TzE_COMM_CANCELLED;
  return result;
}

// Appends to `reply`, which already holds the first part. Each round sends a middle header with no
// bytes and takes the answer behind its fragment header, until the answer's state says last or
// only.
HRESULT TzASAAcFragmentationServices::FetchReplyParts(TzMsgHandle* handle, WORD transferValue,
                                                      std::vector<BYTE>* reply) {
  std::vector<BYTE> answer;
  for (;;) {
    BYTE header[kFragmentHeaderSize] = {1, kFragmentMiddle, 0, 0, 0, 0, 0, 0};
    StoreFragmentU16(header + 2, transferValue);
    HRESULT result = SendFragment(handle, header, nullptr, 0, false);
    if (result != S_OK) return result;
    result = CopyReplyData(&answer, handle);
    if (result != S_OK) return result;
    // An answer with nothing behind its header ends the reply without an error; going on would ask
    // for the same nothing again.
    if (answer.size() <= kFragmentHeaderSize) return S_OK;
    // The limit is tested before the insert, so a device that never reports a last part cannot
    // make the reply grow without end.
    if (reply->size() + (answer.size() - kFragmentHeaderSize) > kMaxBlockReply) {
      as_OutputLineF("ERROR: TzASAAcFragmentationServices::SendBlockCommand() - the reply passes %zu bytes",
                     kMaxBlockReply);
      return TzE_BADREPLY;
    }
    reply->insert(reply->end(), answer.begin() + kFragmentHeaderSize, answer.end());
    const BYTE state = answer[1];
    if (state == kFragmentLast || state == kFragmentOnly) return S_OK;
  }
}

// Runs a whole transfer and leaves the reply in the handle's block array. sentOut counts the bytes
// whose fragments were accepted, including the trailer when the whole request is signed, so after
// a failure it shows how far the transfer came.
HRESULT TzASAAcFragmentationServices::SendBlockCommand(TzMsgHandle* handle, WORD transferValue, DWORD* sentOut,
                                                       bool abortFlag) {
  auto* server = dynamic_cast<TzASAPacketServer*>(this);
  if (server == nullptr) return E_NOTIMPL;
  if (handle == nullptr) return E_INVALIDARG;
  if (server->SigningContext().State() != SigningState::Established) {
    handle->Unsign();
  } else {
    // Decided once for the whole transfer, as the send would decide it for the first fragment: a handle the
    // send marked signed part-way would change the fragments' form in the middle of the transfer.
    const HRESULT decided =
        server->DecideSigning(handle, kFragmentService, kFragmentRouterClass, kFragmentRouterInstance);
    if (FAILED(decided)) return decided;
  }

  std::lock_guard<std::mutex> transfer(lock_);
  std::vector<BYTE>* request = nullptr;
  std::vector<BYTE>* blockReply = nullptr;
  HRESULT result = handle->GetBlockBuffers(&request, &blockReply);
  if (result != S_OK) return result;
  // Request service codes lie in 1 to 0x7F; the top bit marks replies.
  if (request->empty() || (*request)[0] < 0x01 || (*request)[0] > 0x7F) return E_INVALIDARG;

  const bool signedHandle = handle->IsSigned();
  // Every fragment of a signed handle carries a trailer of its own (in signing mode 2 too, where the whole
  // request is signed as well): its bytes leave room for it, or the fragment would pass the connection size.
  const long overhead = signedHandle ? kSignedFragmentOverhead : kFragmentOverhead;
  // Computed as signed long, so a connection size below the overhead gives a negative number
  // caught by the next test instead of a huge unsigned one. A connection size of 500 gives
  // fragments of 480 bytes, or 450 for a signed handle.
  const long fragmentSize = static_cast<long>(server->GetEffectiveConnectionSize()) - overhead;
  if (fragmentSize < 1) {
    as_OutputLineF("ERROR: TzASAAcFragmentationServices::SendBlockCommand() - fragment size %ld from connection "
                   "size %u",
                   fragmentSize, static_cast<unsigned>(server->GetEffectiveConnectionSize()));
    return E_INVALIDARG;
  }
  const DWORD maxFragment = static_cast<DWORD>(fragmentSize);
  if (maxFragment_ != maxFragment || fragmentService_ != (*request)[0])
    ExchangeFragmentLimit(maxFragment, (*request)[0]);

  // Signing mode 2: the request goes out with its trailer, re-sequenced just before the last of it is sent.
  std::vector<BYTE> signedCopy;
  bool sendSigned = false;
  if (signedHandle && server->SigningMode() == 2) {
    if ((server->SigningOptions() & kSignBlockCommands) != 0) {
      signedCopy = *request;
      result = server->AppendSequenceAndHash(&signedCopy, handle);
      if (result != S_OK) return result;
      sendSigned = true;
    } else {
      handle->Unsign();
    }
  }
  // A reference, not a copy: the new trailer that ResequenceRequest writes into signedCopy is
  // thereby seen by the sends that follow.
  const std::vector<BYTE>& outgoing = sendSigned ? signedCopy : *request;
  if (outgoing.size() > 0xFFFFFFFFu) return E_INVALIDARG;
  const DWORD total = static_cast<DWORD>(outgoing.size());
  handle->RestartBlockReply();

  BYTE header[kFragmentHeaderSize] = {1, 0, 0, 0, 0, 0, 0, 0};
  header[1] = total > maxFragment ? kFragmentFirst : kFragmentOnly;
  StoreFragmentU16(header + 2, transferValue);
  StoreFragmentU32(header + 4, total);
  if (sentOut != nullptr) *sentOut = 0;

  FragmentTableLock tableLock;
  bool resequenced = false;
  // Each signed fragment goes out with a trailer of its own, which makes its count the handle's expected one;
  // the device signs the whole reply with the count of the whole request, so that is the one it is checked by.
  DWORD wholeRequestCount = 0;
  DWORD offset = 0;
  DWORD length = header[1] == kFragmentFirst ? maxFragment : total;
  HRESULT loop = S_OK;
  while (length != 0) {
    // Must happen before any trailer byte leaves. With a total of 1000 and a 24-byte trailer
    // starting at 976, a limit of 490 makes the second fragment end at 980, so the trailer is
    // renewed before that one and not before the third.
    if (sendSigned && !resequenced && offset + length > total - kSignedTrailerSize) {
      // Held from here until the reply is complete. ResequenceRequest enters the same lock again
      // on this thread, so the lock has to allow nested entry.
      tableLock.Take();
      resequenced = true;
      loop = server->ResequenceRequest(handle, signedCopy.data(), total);
      if (loop != S_OK) break;
      wholeRequestCount = LoadFragmentU32(signedCopy.data() + total - kSignedTrailerSize);
    }
    const bool last = offset + length >= total;
    loop = SendFragment(handle, header, outgoing.data() + offset, length, abortFlag);
    // On the last fragment an attribute list error still comes with a reply worth reading, so it
    // counts as sent and the normal path below picks the reply up.
    if (loop == TzE_COMM_CIPERROR && last) {
      BYTE embedded = 0;
      const WORD general = handle->GetReplyStatus(&embedded, true);
      if (general == cip::status::kEmbeddedServiceError && embedded == cip::status::kAttributeListError) loop = S_OK;
    }
    if (loop != S_OK) {
      // Without a CIP error there is no reply to keep; with one, the reply goes to the block array
      // and its attribute count is checked just for the log, as that result is not used.
      if (loop != TzE_COMM_CIPERROR) return loop;
      const HRESULT copied = handle->CopyReplyToBlock(true);
      const std::vector<BYTE>& whole = *blockReply;
      if (whole.size() > 3) {
        // Byte 3 counts the words of extended status, so the embedded reply starts that much
        // later: one word moves it by 2 bytes.
        const size_t lead = 2 * size_t{whole[3]} + kFragmentReplyLead;
        BYTE embedded = 0;
        const WORD general = handle->GetReplyStatus(&embedded, true);
        const bool partial = general == cip::status::kEmbeddedServiceError && embedded == cip::status::kPartialTransfer;
        if (whole.size() > lead && !partial)
          CheckAttributeCount(request->data(), request->size(), whole.data() + lead, whole.size() - lead);
      }
      return copied != S_OK ? copied : loop;
    }
    offset += length;
    if (sentOut != nullptr) *sentOut += length;
    length = AdvanceFragmentHeader(header, length, offset, total, maxFragment);
  }
  if (loop != S_OK) return loop;

  std::vector<BYTE> answer;
  result = CopyReplyData(&answer, handle);
  if (result != S_OK) return result;
  if (answer.size() < kFragmentHeaderSize) {
    as_OutputLine("ERROR: TzASAAcFragmentationServices::SendBlockCommand() - the last answer carries no reply");
    return TzE_BADREPLY;
  }
  // The fragment header is cut off here, and likewise in FetchReplyParts, so the parts join
  // without gaps.
  blockReply->assign(answer.begin() + kFragmentHeaderSize, answer.end());
  const BYTE state = answer[1];
  if (state != kFragmentLast && state != kFragmentOnly) {
    result = FetchReplyParts(handle, transferValue, blockReply);
    if (result != S_OK) return result;
  }
  tableLock.Leave();

  HRESULT checked = S_OK;
  if (sendSigned) {
    // Has to come before VerifySignedReply, which compares the count in the reply with the
    // handle's expected one.
    handle->SetExpectedSequence(wholeRequestCount);
    checked = server->VerifySignedReply(blockReply, handle);
  }
  const HRESULT status = handle->CopyReplyToBlock(false);
  // The request as built is passed, not signedCopy. VerifySignedReply has by now cut the trailer
  // of a signed reply off blockReply.
  const HRESULT counted = CheckAttributeCount(request->data(), request->size(), blockReply->data(), blockReply->size());
  if (sendSigned) {
    handle->DumpSequence();
    handle->DumpSoftwareHash();
  }
  // A failed signature check outranks the other results. Of the count check only a mismatch is
  // passed on; a path it could not decode, for example, does not fail the transfer.
  if (checked != S_OK) return checked;
  if (counted == TzE_UNEXPECTED) return counted;
  if (status != S_OK) return status;
  return S_OK;
}

// Compares the attribute counts of a Get or Set Attribute List request and its reply, and logs the
// reply whatever the service. A mismatch gives TzE_UNEXPECTED, while a reply with an error status
// is not compared.
HRESULT TzASAAcFragmentationServices::CheckAttributeCount(const BYTE* request, size_t requestLength, const BYTE* reply,
                                                          size_t replyLength) {
  if (request == nullptr || requestLength < 2) return E_INVALIDARG;
  TzASAInternalObjectID* objectId = nullptr;
  HRESULT result = CreateObjectIDFromPath(&objectId, request + 1, requestLength - 1, 1);
  if (result != S_OK) return result;
  // The target is held by value, so the object id can be deleted right after.
  const TzObjectTarget target = ReadObjectTarget(objectId);
  delete objectId;

  const BYTE service = request[0];
  WORD requested = 0;
  // Byte 1 gives the path length in words and the count follows the path: a value of 2 puts the
  // count at offset 6.
  const size_t countAt = 2 + 2 * size_t{request[1]};
  if (requestLength > 4 && (service == cip::service::kGetAttributeList || service == cip::service::kSetAttributeList))
    ByteReader(request, requestLength).U16At(countAt, requested);
  if (requested != 0) {
    // A handle of its own serves to parse the header, so the state of the caller's handle is not
    // disturbed.
    TzMsgHandle* scratch = nullptr;
    result = CreateMsgHandle(&scratch);
    if (result != S_OK) return result;
    scratch->BeginBlockCommand();
    BYTE general = 0xFF;
    size_t dataOffset = 0;
    const BYTE expected =
        service == cip::service::kGetAttributeList ? cip::service::kGetAttributeList : cip::service::kSetAttributeList;
    const bool matched = scratch->ParseReplyHeader(&general, &dataOffset, reply, replyLength, expected);
    scratch->Release();
    if (matched && general == 0) {
      WORD returned = 0;
      ByteReader(reply, replyLength).U16At(dataOffset, returned);
      if (returned != requested) {
        char line[128];
        std::snprintf(line, sizeof line, "Error: Returned Attribute Count %u does not match Requested Attribute Count %u",
                      static_cast<unsigned>(returned), static_cast<unsigned>(requested));
        WriteFragmentLogLine(line);
        result = TzE_UNEXPECTED;
      }
    }
  }
  if (reply != nullptr) LogReceivedFragmentReply(target, reply, replyLength);
  return result;
}
