// Data-type XML comes from the host's tags and from the module's stored copies: the cut-and-graft, the walk
// for the predefined member names and the embedded controller's counting walk must survive any text, answering
// a clean failure for what they cannot use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extension/DataTypeXml.h"
#include "kpl/test/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kpl::test::useInMemoryRegistry();
    return CoInitialize(nullptr) == S_OK;
  }();
  if (!ready || size > 65536) return 0;
  // The first half is the exported text, the second the graft text the drive model would give.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t half = bytes.size() / 2;
  const CString exported(kpl::Utf16FromUtf8(bytes.substr(0, half)).c_str());
  const CString graft(kpl::Utf16FromUtf8(bytes.substr(half)).c_str());

  CString first, second;
  data_types::ReadPredefinedNames(exported, first, second);

  data_types::GraftRequest request;
  request.graftText = [&](const CString&, CString& text, bool&) {
    text = graft;
    return 1;
  };
  request.newName = [](const CString& oldName, uint32_t checksum, CString& newName) {
    newName.Format(u"%s_%08X", oldName.GetString(), static_cast<unsigned>(checksum));
    return 1;
  };
  CString lastName;
  const CString result = data_types::GraftDataTypes(exported, request, lastName);
  // A result is the empty failure or an XML text that parses again.
  if (!result.IsEmpty() && data_types::LoadText(result) == nullptr) std::abort();

  // The embedded controller's walk: the predefined count from the first byte.
  const int predefined = size > 0 ? data[0] % 24 : 0;
  CString firstType;
  if (data_types::GraftAfterPredefinedMembers(exported, predefined, graft, request.newName, firstType) &&
      data_types::LoadText(firstType) == nullptr)
    std::abort();
  return 0;
}
