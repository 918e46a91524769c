// The headers of GIF and BMP files: a picture's size and depth, without decoding its pixels. Outside input:
// every read is checked against the bytes given.
#pragma once
#include <optional>
#include <string>

#include "kpl/base/types.h"

namespace kpl::gfx {

struct ImageHeader {
  enum class Format { Gif, Bmp } format = Format::Gif;
  int32_t width = 0;
  int32_t height = 0;  // positive (a top-down BMP too)
  int bitsPerPixel = 0;
};

// The bytes needed to read any header.
inline constexpr size_t kImageHeaderBytes = 30;

// Nothing, with the reason in `error`, for bytes that are neither a GIF ("GIF87a"/"GIF89a") nor a BMP ("BM"
// with a core or info header), or a size of 0 or above 16384 pixels.
KPL_API std::optional<ImageHeader> ReadImageHeader(const void* data, size_t size, std::string* error = nullptr);

}  // namespace kpl::gfx
