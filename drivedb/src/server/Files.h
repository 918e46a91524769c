// Whole files through the platform's file layer (Windows paths under the file root).
#pragma once
#include <string>

namespace drivedb {

bool ReadWholeFile(const std::u16string& path, std::string& bytes);
bool WriteWholeFile(const std::u16string& path, const std::string& bytes);

}  // namespace drivedb
