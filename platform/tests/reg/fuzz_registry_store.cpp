// libFuzzer target: the registry store file loader must refuse any malformed image cleanly, and what it
// accepts must write back to an image that loads to the same registry.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kpl/test/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  std::string reencoded;
  if (!kpl::test::checkRegistryStoreImage(image, nullptr, &reencoded)) return 0;
  std::string again;
  if (!kpl::test::checkRegistryStoreImage(reencoded, nullptr, &again) || again != reencoded) abort();
  return 0;
}
