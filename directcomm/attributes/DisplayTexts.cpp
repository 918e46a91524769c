// Small texts of the displays: the chassis identity of an electronic key, the port segment, UTF-16 names.
#include <cstring>
#include <string>
#include <vector>

#include "attributes/AttributeDisplay.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"
#include "cip/TextConversion.h"
#include "cip/TextFormat.h"

namespace {

// The text into the buffer with the shared results: 1 no size, 2 too small (size: the room needed), 0 done
// (size: the text's length). The buffer is cleared first.
int PutText(char* buffer, DWORD* size, const std::string& text) {
  if (size == nullptr) return 1;
  if (buffer != nullptr && *size != 0) std::memset(buffer, 0, *size);
  if (buffer == nullptr || *size < text.size() + 1) {
    *size = static_cast<DWORD>(text.size() + 1);
    return 2;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return 0;
}

}  // namespace

int Oa_Format_ElectronicKey_Ex(char* text, DWORD* size, WORD vendor, WORD deviceType, WORD productCode,
                               BYTE majorRevision, BYTE minorRevision) {
  std::string shown = "Chassis Identity\n";
  shown += FormatText("%-40s%u\n", "  Vendor ID", vendor);
  shown += FormatText("%-40s%u\n", "  Device Type", deviceType);
  shown += FormatText("%-40s%u\n", "  Product Code", productCode);
  shown += FormatText("%-40s%u\n", "  Major Revision", majorRevision);
  shown += FormatText("%-40s%u\n", "  Minor Revision", minorRevision);
  return PutText(text, size, shown);
}

void oa_DisplayElectronicKey(const AsIOI* path) {
  const AsIOI* node = path;
  while (node != nullptr && (node->kinds & kIoiKey) == 0) node = node->next;
  if (node == nullptr) return;
  char text[512];
  DWORD size = sizeof text;
  const int result = Oa_Format_ElectronicKey_Ex(text, &size, node->vendor, node->deviceType, node->productCode,
                                                node->majorRevision, node->minorRevision);
  if (result != 0) {
    as_OutputLineF("ERROR: Oa_Format_ElectronicKey_Ex() returned %d\n", result);
    return;
  }
  as_OutputLine(text);
}

int oa_FormatPortSegment(char* text, DWORD* size, WORD port, size_t linkAddressSize, const BYTE* linkAddress) {
  if (linkAddress == nullptr) linkAddressSize = 0;
  std::string shown;
  if (linkAddressSize == 1) {
    shown = FormatText("Port %02x  Slot %02x", port, linkAddress[0]);
  } else {
    shown = FormatText("Port %02x  Size %02zx  Data[%zu]:", port, linkAddressSize, linkAddressSize);
    for (size_t i = 0; i < linkAddressSize; ++i) shown += FormatText(" %02x", linkAddress[i]);
    // The address as text ends at its given size (or a zero pad byte before it).
    const char* address = reinterpret_cast<const char*>(linkAddress);
    shown += "   IP Address: ";
    if (linkAddressSize != 0) shown += std::string(address, strnlen(address, linkAddressSize));
  }
  return PutText(text, size, shown);
}

int oa_WideToAnsi(const WCHAR* wide, size_t byteCount, char* destination, size_t destinationSize) {
  if (wide == nullptr || destination == nullptr || destinationSize == 0) return 1;
  // Every character gives at least one byte: no more than `byteCount` characters are read.
  std::vector<WCHAR> bounded;
  for (size_t i = 0; i < byteCount && wide[i] != 0; ++i) bounded.push_back(wide[i]);
  bounded.push_back(0);
  std::vector<char> converted(4 * bounded.size() + 4, '\0');
  as_WideToAnsi(bounded.data(), converted.data(), converted.size());
  const size_t count = std::min(std::min(byteCount, strnlen(converted.data(), converted.size())), destinationSize - 1);
  std::memcpy(destination, converted.data(), count);
  destination[count] = '\0';
  return 0;
}
