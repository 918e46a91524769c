// Module-type files come from the installation's folder: reading a family's type definition choices from any
// file either gives the entries it could read or refuses, never crashes, and every entry it appends is whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kpl/msxml.h"
#include "kpl/test/registry.h"
#include "model/ModuleTypeFiles.h"
#include "model/TypeDefinitionChoices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kpl::test::useInMemoryRegistry();
    return CoInitialize(nullptr) == S_OK;
  }();
  if (!ready || size > 65536) return 0;
  const std::u16string text = kpl::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const IXMLDOMDocumentPtr document = module_types::LoadText(CString(text.c_str()));
  for (int locale : {1033, 1031}) {
    CString choices;
    module_types::ReadTypeDefinitionChoices(document, locale, choices);
    if (!choices.IsEmpty() && choices.Right(7) != u";FALSE#") std::abort();
  }
  return 0;
}
