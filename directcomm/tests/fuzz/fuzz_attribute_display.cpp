// Attribute displays over arbitrary data for every class with a project template (and the classes with
// displays of their own), with arbitrary property flags: no read beyond the data, never more bytes used
// than given.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzInput.h"
#include "ProjectTemplates.h"
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "attributes/TemplateLoader.h"
#include "attributes/TemplateStore.h"
#include "cip/Output.h"

namespace {

using fuzz_templates::kClasses;
using fuzz_templates::LoadProjectTemplates;

// Classes whose displays need no template.
constexpr WORD kOwnDisplayClasses[] = {67, 105, 142, 192};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = LoadProjectTemplates();
  (void)loaded;
  FuzzInput input(data, size);
  const BYTE pick = input.Byte();
  const WORD classId = pick < 200 ? kClasses[pick % std::size(kClasses)].classId
                                  : kOwnDisplayClasses[pick % std::size(kOwnDisplayClasses)];
  const WORD instance = input.Byte() & 1;
  const WORD attribute = input.Byte();
  const WORD properties = input.Word();
  oa_ClearAttributeTables();
  oa_AddAttributeProperty(classId, instance, attribute, properties);
  const std::vector<uint8_t> bytes = input.Rest();
  if (oa_DisplayAttributeData(classId, instance, attribute, bytes.data(), bytes.size()) > bytes.size()) std::abort();
  if (oa_DisplayAttributesAll(classId, instance, bytes.data(), bytes.size()) > bytes.size()) std::abort();
  if (oa_DisplayAttributeValueList(classId, instance, bytes.data(), bytes.size()) > bytes.size()) std::abort();
  if (oa_DisplayGetAttributeListReply(classId, instance, bytes.data(), bytes.size()) > bytes.size()) std::abort();
  if (classId == 1 && oa_DisplayIdentity(bytes.data(), bytes.size()) > 15 + 255) std::abort();
  if (classId == 1) oa_DisplayOnlineDeviceInfo(bytes.data(), bytes.size());
  return 0;
}
