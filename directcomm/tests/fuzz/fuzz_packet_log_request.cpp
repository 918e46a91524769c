// The packet log's decoding of requests and the status texts of their replies, on arbitrary bytes: no read
// past the request or the reply.
#include <cstdlib>

#include "FuzzInput.h"
#include "cip/Output.h"
#include "messaging/LoggedRequest.h"

namespace {
void Discard(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const std::vector<uint8_t> request = input.Piece();
  const std::vector<uint8_t> reply = input.Rest();
  as_SetOutputSink(1, Discard);
  LoggedExchange exchange;
  if (DecodeLoggedRequest(nullptr, request.data(), request.size(), &exchange)) {
    if (exchange.shown.offset >= request.size()) std::abort();
    DumpLoggedRequest(exchange.shown, request.data(), request.size(), 0);
    WriteLoggedReplyStatus(exchange, reply.data(), reply.size());
  }
  LoggedRequest sent;
  if (DecodeSentRequest(nullptr, request.data(), request.size(), &sent))
    DumpLoggedRequest(sent, request.data(), request.size(), sent.offset);
  IsBlockCommandInEnvelope(request.data(), request.size());
  as_ClearOutputSinks();
  return 0;
}
