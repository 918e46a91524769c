// libFuzzer target: the GIF and BMP header reader must refuse any malformed header cleanly, and what it accepts
// must be a picture of a sensible size.
#include <cstdint>
#include <cstdlib>

#include "kpl/gfx/imageheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto header = kpl::gfx::ReadImageHeader(data, size, &error);
  if (!header) {
    if (error.empty()) abort();
    return 0;
  }
  if (header->width <= 0 || header->height <= 0 || header->width > 0x4000 || header->height > 0x4000) abort();
  if (header->bitsPerPixel < 1 || header->bitsPerPixel > 32) abort();
  return 0;
}
