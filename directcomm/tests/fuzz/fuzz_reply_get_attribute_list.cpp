// Get Attribute List reply data from arbitrary bytes, split and stored through the attribute library's codec
// with the project's templates: no read beyond the reply or the request's list, no write beyond the value
// structure.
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
  const WORD requested = input.Byte();
  std::vector<WORD> list(1 + requested);
  list[0] = requested;
  for (WORD i = 1; i <= requested; ++i) list[i] = input.Byte();
  std::vector<BYTE> values(input.Word() % 2048);
  const std::vector<BYTE> reply = input.Rest();
  cm_ParseGetAttributeList(classId, instance, requested != 0 ? list.data() : nullptr, values.data(), values.size(),
                           reply.data(), reply.size());
  return 0;
}
