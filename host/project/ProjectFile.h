// The project file: the committed layer of a project as canonical UTF-8 XML in the host's vocabulary (fixed
// element and attribute order, no indentation inside module data, LF line ends), so that opening a file and
// saving it unchanged writes the same bytes. Reading is strict: a malformed file fails with a reason and
// leaves the project empty.
#pragma once
#include <string>
#include <string_view>

#include "Project.h"

namespace host {

// The file text of the committed layer (with `pending`, of the working layer: for diagnosis only).
std::string WriteProjectXml(const Project& project, bool pending = false);
// Fills an empty project from a file text: every module, child, connection, store and script in both layers.
bool ReadProjectXml(Project& project, std::string_view text, std::string* error);

// The <ExtendedProperties> element of a holder.
std::u16string PropertiesXml(const PropertyStore& publicStore, const PropertyStore& privateStore);

// Writes `text` to `path` through a temporary file in the same folder, renamed over the target.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);
bool ReadWholeFile(const std::string& path, std::string& text, std::string* error);
// The Windows form of a POSIX path (under KPL_ROOT: its drive letter; else the path with backslashes).
std::u16string WindowsPathOf(const std::string& posixPath);

}  // namespace host
