// Get Attributes All reply data from arbitrary bytes stored with the test templates (also the message
// router's counted form): no read beyond the reply, no write beyond the value structure.
#include "../FakeAttributeCodec.h"
#include "FuzzInput.h"
#include "cip/ReplyParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeAttributeCodec codec;
  FuzzInput input(data, size);
  const WORD classId = (input.Byte() & 1) != 0 ? 2 : 0x6B;
  const WORD instance = input.Byte();
  std::vector<WORD> values(input.Byte());
  const std::vector<BYTE> reply = input.Rest();
  cm_ParseGetAttributesAll(classId, instance, values.data(), values.size() * sizeof(WORD), reply.data(),
                           reply.size());
  return 0;
}
