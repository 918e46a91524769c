// Whole files through the platform's file layer (Windows paths under the file root).
#pragma once
#include <cstddef>
#include <limits>
#include <string>

namespace drivedb {

// False when the file cannot be read or holds more than `maxSize` bytes (which sets *tooLarge).
bool ReadWholeFile(const std::u16string& path, std::string& bytes,
                   size_t maxSize = std::numeric_limits<size_t>::max(), bool* tooLarge = nullptr);
bool WriteWholeFile(const std::u16string& path, const std::string& bytes);

}  // namespace drivedb
