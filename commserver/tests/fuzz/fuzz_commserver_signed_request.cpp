// A signed request from the fuzzer's bytes through the stand-in's trailer check and unwrapping: nothing is read
// outside the request, a request whose trailer holds is one whose hash was made under the key, and what it
// carries always lies within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KeyedDigest.h"
#include "SignedRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const std::vector<uint8_t> key = {'J', 'e', 'f', 'e'};
  const std::vector<uint8_t> request(bytes, bytes + size);
  const auto count = commserver::CheckSignedRequest(key, request, 0);
  if (count && *count == 0) std::abort();
  // The same bytes with a trailer made here must hold.
  std::vector<uint8_t> signedRequest(request);
  for (int shift = 0; shift < 32; shift += 8) signedRequest.push_back(static_cast<uint8_t>(7u >> shift));
  const commserver::Digest mac = commserver::HmacSha1Of(key, signedRequest);
  signedRequest.insert(signedRequest.end(), mac.begin(), mac.end());
  // (A request needs at least its service and path size before the trailer.)
  if (request.size() >= 2 && commserver::CheckSignedRequest(key, signedRequest, 6) != 7u) std::abort();
  if (const auto inner = commserver::UnwrapSignedRequest(signedRequest)) {
    if (inner->path.size() + inner->data.size() + 2 > request.size()) std::abort();
  }
  return 0;
}
