// A message handle's reply readers and signed-trailer strippers on arbitrary replies: no read past a reply,
// and what they hand out lies inside it.
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "cip/Output.h"
#include "messaging/MsgHandle.h"

namespace {

void Discard(const char*) {}

// The block has exactly the input's size, so that a heap checker sees a read one byte past it.
// Empty input still gets one byte, as malloc(0) may return null, and skips memcpy, as data() may
// then be null.
BYTE* Copy(const std::vector<uint8_t>& bytes) {
  auto* copy = static_cast<BYTE*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

// Runs once per state of the handle. Most results are ignored because a refusal is a valid
// outcome; only a length or offset beyond the reply aborts.
void ReadAll(TzMsgHandle& handle, const std::vector<uint8_t>& reply) {
  BYTE status = 0, embedded = 0;
  size_t offset = 0;
  // An offset equal to the size passes: the header then ends the reply with no data behind it.
  if (handle.ParseReplyHeader(&status, &offset, reply.data(), reply.size(), 0) && offset > reply.size()) std::abort();
  handle.GetGeneralStatus(&status);
  handle.GetReplyGeneralStatus(false);
  handle.GetReplyStatus(&embedded, false);
  handle.GetReplyStatus(&embedded, true);
  BYTE out[512];
  for (bool raw : {false, true}) {
    // The call overwrites size with a length, so each round must start again from the full room.
    DWORD size = sizeof out;
    if (handle.GetExtendedStatus(out, &size, raw) == S_OK && size > reply.size()) std::abort();
  }
  DWORD size = sizeof out;
  handle.GetReplyData(out, &size);
  size = sizeof out;
  handle.GetObjectReplyData(out, &size);
  size = sizeof out;
  WORD type = 0;
  DWORD extra = 0;
  handle.GetReadData(out, &size, &type, &extra);
  WORD count = 0;
  handle.RemoveDataCount(&count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const BYTE kind = input.Byte() % 12;
  const BYTE flags = input.Byte();
  const std::vector<uint8_t> request = input.Piece();
  const std::vector<uint8_t> reply = input.Rest();
  as_SetOutputSink(1, Discard);
  TzMsgHandle* handle = nullptr;
  if (CreateMsgHandle(&handle) != S_OK) return 0;
  // Each bit switches one step independently: flags 0x25 (1 + 4 + 32) marks the handle signed,
  // fills tmpBuf and passes true to StripSignedTrailer.
  if ((flags & 1) != 0) handle->MarkSigned();
  if ((flags & 2) != 0) handle->BeginBlockCommand();
  handle->SetKind(kind);
  TzMsgRecord* record = handle->Record();
  record->SendBuf = Copy(request);
  record->SendSize = static_cast<DWORD>(request.size());
  record->rawReplyBuf = Copy(reply);
  record->rawReplySize = static_cast<DWORD>(reply.size());
  if ((flags & 4) != 0) {
    // A second copy, so that the two record fields never share one block.
    record->tmpBuf = Copy(reply);
    record->tmpBufSize = static_cast<DWORD>(reply.size());
  }
  if ((flags & 8) != 0) handle->StoreReply(reply.data(), reply.size(), false);
  std::vector<BYTE>*blockRequest = nullptr, *blockReply = nullptr;
  if (handle->GetBlockBuffers(&blockRequest, &blockReply) == S_OK) {
    *blockRequest = request;
    *blockReply = reply;
  }
  ReadAll(*handle, reply);
  handle->CopyReplyToBlock((flags & 16) != 0);
  ReadAll(*handle, reply);
  DWORD sequence = 0;
  BYTE hash[20];
  handle->StripSignedTrailer(kind, &sequence, hash, (flags & 32) != 0);
  // Still measured against the original reply, which bounds the extended status after stripping
  // too.
  ReadAll(*handle, reply);
  handle->Release();
  as_ClearOutputSinks();
  return 0;
}
