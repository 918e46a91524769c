// AVI clips (resource type "AVI"): only the frame count is read (from the main header "avih" of the RIFF "AVI "
// file, inside the list "hdrl").
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::res {

// Outside input: nothing, with the reason in `error`, when the bytes are not an AVI file with a main header.
KPL_API std::optional<uint32_t> AviFrameCount(const void* data, size_t size, std::string* error = nullptr);
// A header-only AVI file (no frames' data) of the given frame count and frame size.
KPL_API std::vector<uint8_t> BuildAviHeader(uint32_t frames, uint32_t width, uint32_t height);

}  // namespace kpl::res
