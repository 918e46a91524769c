// The check of signed replies and the trailer strippers on a handle that sent a signed request, fed arbitrary
// replies: no read past a reply, a reply is never accepted unless its trailer holds or it is a short error,
// and the sequence counter never goes back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "cip/Output.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/SigningContext.h"

namespace {

void DiscardSignedReplyTrace(const char*) {}

const BYTE kSignedRequests[][12] = {
    {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07, 0x00, 0x00, 0x00, 0x00},  // envelope
    {0x34, 0x03, 0x20, 0x6B, 0x24, 0x01, 0x30, 0x01, 0x10, 0x00, 0x00, 0x00},  // Large Read
    {0x33, 0x03, 0x20, 0x6B, 0x24, 0x01, 0x30, 0x01, 0x10, 0x00, 0x00, 0x00},  // Large Write
    {0x0A, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00},  // Multiple Service Packet
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const BYTE form = input.Byte() % 4;
  const BYTE flags = input.Byte();
  const std::vector<uint8_t> extra = input.Piece();
  const std::vector<uint8_t> reply = input.Rest();
  as_SetOutputSink(1, DiscardSignedReplyTrace);
  static const std::string key = "Jefe";
  HmacSigningContext context;
  context.SetKey(reinterpret_cast<const BYTE*>(key.data()), key.size());
  TzASAPacketServer server;
  server.SetSigningContext(&context);
  TzMsgHandle* handle = nullptr;
  if (CreateMsgHandle(&handle) != S_OK) return 0;
  TzMsgRecord* record = handle->Record();
  record->SendBuf = static_cast<BYTE*>(std::malloc(sizeof kSignedRequests[form]));
  std::memcpy(record->SendBuf, kSignedRequests[form], sizeof kSignedRequests[form]);
  record->SendSize = sizeof kSignedRequests[form];
  handle->MarkSigned();
  BOOL wrapped = FALSE;
  std::vector<BYTE> sent;
  if (server.SignRequest(&wrapped, &sent, handle) != S_OK || !wrapped) std::abort();
  const DWORD counter = server.SequenceCounter();
  if ((flags & 1) != 0) handle->SetExtraData(extra.data(), extra.size());

  std::vector<BYTE> checked = reply;
  const HRESULT result = server.VerifySignedReply(&checked, handle);
  if (checked.size() > reply.size() || server.SequenceCounter() != counter) std::abort();
  const bool shortError = reply.size() < 28 && reply.size() > 2 && reply[2] != 0;
  if (result == S_OK && !shortError && checked.size() + 24 != reply.size()) std::abort();

  record->rawReplyBuf = static_cast<BYTE*>(std::malloc(reply.empty() ? 1 : reply.size()));
  if (!reply.empty()) std::memcpy(record->rawReplyBuf, reply.data(), reply.size());
  record->rawReplySize = static_cast<DWORD>(reply.size());
  DWORD sequence = 0;
  BYTE hash[20];
  handle->StripSignedTrailer(handle->GetKind(), &sequence, hash, (flags & 2) != 0);
  BYTE out[512];
  DWORD outSize = sizeof out;
  handle->GetReplyData(out, &outSize);
  handle->Release();
  as_ClearOutputSinks();
  return 0;
}
