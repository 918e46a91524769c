// Reads the server's data files (XML, root <DriveDBStandIn version="1">): templates, databases, server
// settings. The files are outside input: anything malformed, unknown or out of range fails the whole file with
// a message that names the element and attribute; nothing of a failed file is kept.
#pragma once
#include <string>
#include <string_view>

#include "core/Catalogue.h"

namespace drivedb {

// Parses one data file's text into `catalogue` (which is cleared first). False with `error` set on failure.
bool LoadDataText(std::string_view xml, Catalogue& catalogue, std::string& error);

}  // namespace drivedb
