// Template file text from arbitrary bytes: both passes run over it without reading past the text, the
// block stays within a bound of the text's size, and every table, field chain and conversion over the
// resulting template stays inside its buffers.
#include <cstdint>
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
  ap_ClearTemplateTable();
  return 0;
}
