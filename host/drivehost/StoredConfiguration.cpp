/*
 * Brings a configuration held as hex text into the block form that scripts use, so that
 * ReadCarriedValues can take it. A layer without the port's property is read from its script. A
 * property that is there but holds no string or no valid hex gives empty values, with no return to
 * the script.
 */
#include "StoredConfiguration.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "XmlText.h"
#include "kpl/base/utf.h"

namespace host::drivehost {
namespace {

constexpr size_t kContainerHeader = 4 + 1 + 6 * 2;  // "QXCO", the version, the six codes
constexpr int kContainerStores = 4;

}  // namespace

std::vector<uint8_t> ContainerPartsBlock(const std::vector<uint8_t>& container, size_t* stored) {
  static constexpr uint8_t kContainer[] = {'Q', 'X', 'C', 'O'};
  if (container.size() < kContainerHeader || !std::equal(kContainer, kContainer + 4, container.begin())) return {};
  // Four empty stores move this from 17 to 33, four length bytes each.
  size_t at = kContainerHeader;
  for (int store = 0; store < kContainerStores; ++store) {
    if (container.size() - at < 4) return {};
    // Low byte first: 05 01 00 00 is 5 + 256 = 261. The top byte is widened before its shift, as
    // from 0x80 up it would reach an int's sign bit.
    const size_t length = container[at] | container[at + 1] << 8 | container[at + 2] << 16 |
                          static_cast<size_t>(container[at + 3]) << 24;
    at += 4;
    // Compared with what remains, since a sum with a huge length could wrap where size_t has 32
    // bits.
    if (length > container.size() - at) return {};
    at += length;
  }
  if (stored != nullptr) *stored = at;
  std::vector<uint8_t> block = {'Q', 'X', 'C', 'P'};
  const size_t size = container.size() - at;
  for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<uint8_t>(size >> shift));
  block.insert(block.end(), container.begin() + static_cast<std::ptrdiff_t>(at), container.end());
  return block;
}

CarriedValues ReadStoredConfiguration(const host::ModuleLayer& layer, int port) {
  std::u16string property = u"Port";
  for (const char c : std::to_string(port)) property += static_cast<char16_t>(c);
  property += u"ConfigObject";
  const auto found = layer.publicProperties.find(property);
  if (found == layer.publicProperties.end()) return ReadCarriedValues(layer.script);
  const VARIANT& value = found->second.value;
  if (value.vt != VT_BSTR || value.bstrVal == nullptr) return CarriedValues{};
  std::vector<uint8_t> container;
  if (!host::xml::FromHexBytes(kpl::Utf8FromUtf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))),
                               container))
    return CarriedValues{};
  return ReadCarriedValues(ContainerPartsBlock(container));
}

}  // namespace host::drivehost
