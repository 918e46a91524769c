// The port validation's reading of device lists on arbitrary bytes: every question either answers or fails
// with E_INVALIDARG, never crashes or reads out of bounds, and the server's rules hold afterwards.
#include <cstdint>
#include <string_view>

#include "core/DataLoader.h"
#include "core/Model.h"
#include "core/Text.h"
#include "kpl/com.h"

namespace {

constexpr std::string_view kCatalogue =
    "<DriveDBStandIn version=\"1\"><Template id=\"D\" family=\"20\"/>"
    "<Database template=\"D\" config=\"1\" languages=\"0\" revisions=\"3.1\"/><Template id=\"S\" family=\"160\"/>"
    "<Database template=\"S\" config=\"66\" languages=\"0\" revisions=\"1.1\" hostFamilies=\"20\"/>"
    "</DriveDBStandIn>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = SUCCEEDED(CoInitialize(nullptr));
  (void)initialised;
  drivedb::Catalogue catalogue;
  std::string error;
  if (!drivedb::LoadDataText(kCatalogue, catalogue, error)) __builtin_trap();
  drivedb::Model model(std::move(catalogue));
  LONG host = 0;
  if (FAILED(model.CreateFromCodes({1, 0, 20, 1, 0, 3, 1}, 0, 0, 0, &host))) __builtin_trap();
  const std::u16string list = drivedb::Utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::u16string xml;
  LONG canAdd = 0;
  for (HRESULT hr : {model.AvailablePorts(host, list, &xml), model.CanAddDevice(host, -1, list, &canAdd),
                     model.AddDevice(host, -1, list, &xml)})
    if (FAILED(hr) && hr != E_INVALIDARG) __builtin_trap();
  if (!model.CheckInvariants().empty()) __builtin_trap();
  return 0;
}
