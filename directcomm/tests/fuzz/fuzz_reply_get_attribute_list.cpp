// Get Attribute List reply data from arbitrary bytes, split and stored with the test templates: no read
// beyond the reply or the request's list, no write beyond the value structure.
#include "../FakeAttributeCodec.h"
#include "FuzzInput.h"
#include "cip/ReplyParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeAttributeCodec codec;
  FuzzInput input(data, size);
  const WORD instance = input.Byte();
  const WORD requested = input.Byte();
  std::vector<WORD> list(1 + requested);
  list[0] = requested;
  for (WORD i = 1; i <= requested; ++i) list[i] = input.Byte();
  std::vector<WORD> values(input.Byte());
  const std::vector<BYTE> reply = input.Rest();
  cm_ParseGetAttributeList(0x6B, instance, requested != 0 ? list.data() : nullptr, values.data(),
                           values.size() * sizeof(WORD), reply.data(), reply.size());
  return 0;
}
