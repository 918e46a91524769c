// Template file text from arbitrary bytes: both passes run over it without reading past the text, the
// block stays within a bound of the text's size, and every table, field chain and conversion over the
// resulting template stays inside its buffers. The same bytes, taken as reply data, go through the reply
// storers of the fuzzed class and through the codecs of the attributes with structures of their own.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/TemplateLoader.h"
#include "attributes/TemplateStore.h"

namespace {

constexpr WORD kFuzzClass = 100;

void WalkTable(const OaAttributeEntry* table, WORD instance, const uint8_t* data, size_t size) {
  std::vector<WORD> order;
  oa_ListGetAllOrder(table, false, order);
  oa_ListTableOrder(table, order);
  const DWORD setSize = oa_GetAttributeSetSize(kFuzzClass, instance != 0 ? kInstanceAttributeSet : kClassAttributeSet);
  std::vector<BYTE> structure(setSize < 65536 ? setSize : 65536, 0x5A);
  std::vector<BYTE> output(4096);
  for (WORD attribute : order) {
    if (attribute == kAttributeListEnd) break;
    for (WORD mode = kConvertToFlat; mode <= kConvertSize; ++mode) {
      const bool fromWire = mode == kConvertToFlat || mode == kConvertStore;
      size_t taken = 0;
      const size_t written = oa_ConvertAttributeData(
          kFuzzClass, instance, attribute, fromWire ? data : structure.data(), fromWire ? size : structure.size(),
          mode == kConvertStore ? structure.data() : output.data(),
          mode == kConvertStore ? structure.size() : output.size(), &taken, mode);
      if (taken > (fromWire ? size : structure.size())) std::abort();
      if (mode != kConvertSize && written > (mode == kConvertStore ? structure.size() : output.size())) std::abort();
    }
  }
}

// Reply data against the fuzzed template and the special structures (which need no template).
void Replies(const uint8_t* data, size_t size) {
  std::vector<BYTE> structure(4096, 0);
  std::vector<BYTE> values(4096), status(4096);
  std::vector<WORD> attributes;
  WORD failures = 0;
  for (WORD instance : {WORD{0}, WORD{1}}) {
    if (oa_StoreAttributesAll(kFuzzClass, instance, data, size, structure.data(), structure.size(), &failures) > size)
      std::abort();
    oa_ParseAttributeListReply(kFuzzClass, instance, data, size, values.data(), values.size(), status.data(),
                               status.size(), &attributes);
    oa_ParseAttributeListReplyLong(kFuzzClass, instance, data, size, values.data(), values.size(), status.data(),
                                   status.size(), &attributes);
    if (oa_MeasureAttributeList(kFuzzClass, instance, data, size) > size) std::abort();
  }
  struct Special {
    WORD classId, instance, attribute;
  };
  static constexpr Special kSpecials[] = {{67, 1, 102}, {67, 1, 103}, {67, 1, 104}, {67, 1, 105}, {245, 1, 4},
                                          {245, 1, 5},  {245, 1, 6},  {244, 1, 3},  {244, 1, 7},  {244, 1, 9},
                                          {244, 0, 9},  {192, 1, 19}};
  std::vector<BYTE> output(8192);
  for (const Special& special : kSpecials) {
    for (WORD mode = kConvertToFlat; mode <= kConvertSize; ++mode) {
      size_t taken = 0;
      const bool fromWire = mode == kConvertToFlat || mode == kConvertStore;
      // Encoding reads a structure: the fuzz bytes, padded to any structure's size.
      std::vector<BYTE> source(data, data + size);
      if (!fromWire) source.resize(std::max<size_t>(size, 400));
      oa_ConvertAttributeData(special.classId, special.instance, special.attribute, source.data(), source.size(),
                              mode == kConvertStore ? structure.data() : output.data(),
                              mode == kConvertStore ? structure.size() : output.size(), &taken, mode);
      if (taken > source.size()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ApTemplateText text;
  text.directory = "C:\\NoSuchTemplates\\";
  text.name = "CIP100r01v01";
  text.extension = ".ADF";
  text.bytes.assign(reinterpret_cast<const char*>(data), size);
  ApClassOnlySet set;
  OaClassTemplate* block = nullptr;
  size_t blockSize = 0;
  if (ap_ParseTemplateText(text, set, &block, &blockSize, nullptr) != 0) return 0;
  // Every line makes at most one entry or descriptor and one name.
  if (blockSize > 8 * size + 1024) std::abort();
  size_t row = 0;
  if (ap_AddTemplateRow("Fuzzed", kFuzzClass, 1, &row) != kRowAdded) std::abort();
  ap_SetTemplateRowBlock(row, block, blockSize);
  WalkTable(block->instanceTable, 1, data, size);
  WalkTable(block->classTable, 0, data, size);
  ap_DumpClassAttributes(block, "Fuzzed");
  Replies(data, size);
  ap_ClearTemplateTable();
  return 0;
}
