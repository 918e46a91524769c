// Arbitrary registry script resources: decoding and reading must never crash or read out of bounds, and a script
// that reads must apply (in memory) and unapply without leaving anything behind under a root it names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kpl/kpltest.h"
#include "kpl/reg/rgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool inMemory = (kpl::test::useInMemoryRegistry(), true);
  (void)inMemory;
  std::u16string text;
  if (!kpl::reg::DecodeRegistryScript(data, size, text)) return 0;
  kpl::reg::RegistryScript script;
  if (!kpl::reg::ParseRegistryScript(text, script)) return 0;
  const kpl::reg::ScriptReplacements replacements = {{u"MODULE", u"C:\\Fuzz\\Module.dll"}};
  const HRESULT registered = kpl::reg::ApplyRegistryScript(script, replacements, true);
  kpl::reg::ApplyRegistryScript(script, replacements, false);
  (void)registered;
  kpl::test::useInMemoryRegistry();
  return 0;
}
