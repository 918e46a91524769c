// Arbitrary bytes as a network data file: the loader must answer a network or an error, never crash, and a
// loaded network must answer lookups and online reads of every device it lists.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devicesim/NetworkLoader.h"
#include "devicesim/PathKey.h"
#include "kpl/base/utf.h"
#include "kpl/test/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kpl::test::useInMemoryRegistry();
    return true;
  }();
  if (!ready || size > 65536) return 0;
  const std::u16string text = kpl::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  auto network = devicesim::LoadNetworkText(text, error);
  if (!network) {
    if (error.empty()) std::abort();  // a failure always says why
    return 0;
  }
  for (const auto& path : network->DevicePaths()) {
    if (network->PrimaryPath(path) != path) std::abort();
    devicesim::Identity identity;
    network->ReadIdentity(path, identity);
    devicesim::CipReply reply;
    network->CipGet(path, devicesim::CipChannel::First, {1, 1, 7}, {}, reply);
    network->ControllerToDeviceRoute(path);
    for (int port = 1; port <= 14; ++port) network->Reach(devicesim::PortDevicePath(path, port));
  }
  return 0;
}
