// The project file: the committed layer of a project as canonical UTF-8 XML in the host's vocabulary (fixed
// element and attribute order, no indentation inside module data, LF line ends), so that opening a file and
// saving it unchanged writes the same bytes. Reading is strict: a malformed file fails with a reason and
// leaves the project empty.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "FileText.h"
#include "Project.h"

namespace host {

// The file text of the committed layer (with `pending`, of the working layer: for diagnosis only).
std::string WriteProjectXml(const Project& project, bool pending = false);
// Why the next open would refuse the child modules a save of that layer writes, naming each: a child without
// a port 0-14, or two children of one module at one port. A child may be added before its port is given, and
// two may share a port for a moment while they exchange theirs, so this is asked of the save, not the change.
// "" when every child reads back.
std::string UnreadableChildrenProblem(const Project& project, bool pending = false);
// Fills an empty project from a file text: every module, child, connection, store and script in both layers.
bool ReadProjectXml(Project& project, std::string_view text, std::string* error);

// The stored data types of `content` the project refers to, by name in order: those a connection's input or
// output names, those a controller tag names, and those a member of one of them names, however deep. A save
// keeps these alone, so an open refuses a file holding another.
std::vector<std::u16string> ReferencedDataTypes(const Project& project, const ControllerLayer& content, bool pending);

// The <ExtendedProperties> element of a holder.
std::u16string PropertiesXml(const PropertyStore& publicStore, const PropertyStore& privateStore);

// The largest project file read: far above any real project, small enough to refuse a runaway file.
constexpr size_t kMaxProjectFileSize = size_t{64} << 20;

// The Windows form of a POSIX path (under the file root: its drive letter; else the path with backslashes).
std::u16string WindowsPathOf(const std::string& posixPath);

}  // namespace host
