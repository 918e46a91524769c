// Folders of the build and source trees for tests, benchmarks and fuzz targets, found when the program runs.
// The build writes them nowhere into the objects: a compiled test names "bin/x.dll" or "drivepage/tests/data",
// never the absolute folder of the clone it was built in, so that a clone in another folder compiles to the
// same objects and the compiler cache can hand them over.
//
// Programs built with path definitions (cmake: kpl_path_definitions) live in the build's output folder, where
// the build also leaves "kpl_source_root" naming the source tree.
#pragma once
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace kpl::test {
namespace paths_detail {

// Keeps every answered path for the life of the process, so that callers may hold its characters.
inline const char* Keep(std::string path) {
  static std::mutex lock;
  static std::set<std::string> kept;
  const std::lock_guard<std::mutex> guard(lock);
  return kept.insert(std::move(path)).first->c_str();
}

inline std::string Joined(const std::string& folder, const char* relative) {
  return relative == nullptr || *relative == '\0' ? folder : folder + "/" + relative;
}

inline const std::string& ProgramFolder() {
  static const std::string folder = [] {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program(path, length > 0 ? static_cast<size_t>(length) : 0);
    return program.substr(0, program.find_last_of('/'));
  }();
  return folder;
}

inline const std::string& SourceRoot() {
  static const std::string root = [] {
    std::ifstream in(ProgramFolder() + "/kpl_source_root");
    std::string text;
    std::getline(in, text);
    return text;
  }();
  return root;
}

}  // namespace paths_detail

// "<build output folder>/<relative>" (the folder itself for ""): the folder of the running program.
inline const char* binPath(const char* relative) {
  return paths_detail::Keep(paths_detail::Joined(paths_detail::ProgramFolder(), relative));
}

// "<source tree>/<relative>" (the tree itself for "").
inline const char* sourcePath(const char* relative) {
  return paths_detail::Keep(paths_detail::Joined(paths_detail::SourceRoot(), relative));
}

}  // namespace kpl::test
