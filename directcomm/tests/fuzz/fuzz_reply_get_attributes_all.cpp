// Get Attributes All reply data from arbitrary bytes stored through the attribute library's codec with the
// project's templates (also the message router's counted form): no read beyond the reply, no write beyond the
// value structure.
#include <iterator>
#include <vector>

#include "FuzzInput.h"
#include "ProjectTemplates.h"
#include "attributes/AttributeCodecBinding.h"
#include "cip/ReplyParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = fuzz_templates::LoadProjectTemplates();
  (void)loaded;
  cm_SetAttributeCodec(&oa_GetAttributeCodec());
  FuzzInput input(data, size);
  const WORD classId = fuzz_templates::kClasses[input.Byte() % std::size(fuzz_templates::kClasses)].classId;
  const WORD instance = input.Byte();
  std::vector<BYTE> values(input.Word() % 2048);
  const std::vector<BYTE> reply = input.Rest();
  cm_ParseGetAttributesAll(classId, instance, values.data(), values.size(), reply.data(), reply.size());
  return 0;
}
