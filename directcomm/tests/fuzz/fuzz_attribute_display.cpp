// Attribute displays over arbitrary data for every class with a project template (and the classes with
// displays of their own), with arbitrary property flags: no read beyond the data, never more bytes used
// than given.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzInput.h"
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "attributes/TemplateLoader.h"
#include "attributes/TemplateStore.h"
#include "cip/Output.h"

namespace {

struct ProjectClass {
  WORD classId, revision;
  const char* file;
};
constexpr ProjectClass kClasses[] = {{1, 1, "CIP001r01v01"},   {2, 1, "CIP002r01v01"},   {6, 1, "CIP006r01v01"},
                                     {244, 2, "CIP244r02v01"}, {245, 1, "CIP245r01v01"}, {246, 1, "CIP246r01v01"}};
// Classes whose displays need no template.
constexpr WORD kOwnDisplayClasses[] = {67, 105, 142, 192};

WORD Revision(WORD classId) { return classId == 244 ? 2 : 1; }
void Discard(const char*) {}

bool LoadProjectTemplates() {
  ap_SetRevisionLookup(&Revision);
  for (const ProjectClass& project : kClasses) {
    std::ifstream in(std::string(BRENLOW_TEMPLATE_SOURCE_DIR) + "/" + project.file + ".ADF", std::ios::binary);
    ApTemplateText text;
    text.directory = "C:\\Templates\\";
    text.name = project.file;
    text.extension = ".ADF";
    text.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ApClassOnlySet set;
    OaClassTemplate* block = nullptr;
    size_t blockSize = 0;
    size_t row = 0;
    if (ap_ParseTemplateText(text, set, &block, &blockSize, nullptr) != 0 ||
        ap_AddTemplateRow(project.file, project.classId, project.revision, &row) != kRowAdded)
      std::abort();
    ap_SetTemplateRowBlock(row, block, blockSize);
  }
  as_SetOutputSink(0, &Discard);
  return true;
}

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
