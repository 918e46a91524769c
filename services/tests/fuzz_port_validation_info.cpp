// The port validation's answers come from the drive database server: the records read from them, and the
// identities read back from a record's text, must survive any answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PVComponents/PortValidationInfo.h"
#include "kpl/msxml.h"
#include "kpl/test/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kpl::test::useInMemoryRegistry();
    return CoInitialize(nullptr) == S_OK;
  }();
  if (!ready || size > 65536) return 0;
  const CString text(kpl::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)).c_str());
  std::vector<QXPortValidationInfo> records;
  records.push_back(ParsePortValidationInfo(text));
  std::vector<QXPortValidationInfo> list;
  ParsePortValidationInfoList(text, list);
  for (const QXPortValidationInfo& record : list) {
    // A listed record names a port.
    if (record.m_PrimaryMove.first < 0 && record.m_PrimaryMove.second < 0) std::abort();
    records.push_back(record);
  }
  for (const QXPortValidationInfo& record : records) {
    for (int action = -1; action < 3; ++action) {
      for (int originalEnd : {0, 1}) {
        PortDeviceIdentity identity;
        if (!record.ReadPortValidationXml(action, originalEnd, identity) && identity.nFamilyCode != 0) std::abort();
      }
    }
  }
  return 0;
}
