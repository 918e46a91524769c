#include "devicesim/NetworkLoader.h"
#include "kpl/base/utf.h"

namespace devicesim {
namespace {

// DefaultNetwork.xml, compiled in by the build (DefaultNetworkText.inc defines kDefaultNetworkUtf8).
#include "DefaultNetworkText.inc"

}  // namespace

std::u16string_view DefaultNetworkText() {
  static const std::u16string text = kpl::Utf16FromUtf8(kDefaultNetworkUtf8);
  return text;
}

std::unique_ptr<Network> MakeDefaultNetwork() {
  std::string error;
  return LoadNetworkText(DefaultNetworkText(), error);
}

}  // namespace devicesim
