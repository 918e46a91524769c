// Module-type files come from a folder of the installation: reading their product codes, the connection's data
// types and the prefixed member texts, and the member pieces of a data type must survive any file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kpl/msxml.h"
#include "kpl/test/registry.h"
#include "model/ModuleTypeFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kpl::test::useInMemoryRegistry();
    return CoInitialize(nullptr) == S_OK;
  }();
  if (!ready || size > 65536) return 0;
  const std::u16string text = kpl::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const IXMLDOMDocumentPtr document = module_types::LoadText(CString(text.c_str()));
  std::vector<int> codes = {1};
  if (!module_types::ReadProductCodes(document, codes) && !codes.empty()) std::abort();  // a refusal lists nothing
  const IXMLDOMNodePtr top = module_types::TopElement(document);
  const CString prefixes[] = {u"P_", u"V_"};
  for (bool input : {true, false}) {
    module_types::PortMembersText(top, module_types::ConnectionDataTypeName(top, input, nullptr), u"Drive_1");
    for (const CString& prefix : prefixes)
      module_types::PortMembersText(top, module_types::ConnectionDataTypeName(top, input, &prefix), u"Drive_2");
  }
  if (document != nullptr) {
    IXMLDOMElementPtr root;
    if (document->get_documentElement(&root) == S_OK && root != nullptr) {
      CString binary;
      CString other;
      int longest = -1;
      const char* failure = nullptr;
      const bool read = module_types::ReadIOPieces(IXMLDOMNodePtr(root), binary, other, &longest, &failure);
      if (read && (binary.IsEmpty() || other.IsEmpty() || failure != nullptr)) std::abort();
      if (longest < 0) std::abort();
      module_types::PrefixMemberNames(IXMLDOMNodePtr(root), u"Drive_3");
    }
  }
  return 0;
}
