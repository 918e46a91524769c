// What register installed, recognisable again before anything maps it: per installed file its size, its
// modification time, its inode and change time and a digest of its bytes, kept in the record file
// "installed.digests" of each folder it installed into. A library damaged in place (its code pages zeroed at the
// same size) or replaced by another (a copy built for another machine) is then told before the loader maps it.
#pragma once
#include <filesystem>
#include <string>

namespace host::drivehost {

// The name of the record file in each folder register installed into.
inline constexpr char kInstalledDigestsName[] = "installed.digests";

// Notes the file `file` as installed as it is now (its bytes and stamp), for WriteInstalledDigests.
void NoteInstalled(const std::filesystem::path& file);
// Writes the record of every folder that files were noted in, each whole; false with the reason in `error`.
bool WriteInstalledDigests(std::string& error);
// Why the file `file` is no longer what register installed ("" when it is, or when no record names it): its stamp
// (size, modification and change times, inode) differs from the one recorded, and its bytes from those installed.
std::string WhyNotAsInstalled(const std::filesystem::path& file);
// Whether the file `file` is a regular file (no symbolic link) that can be read and has the stamp register recorded
// when it installed it (size, modification and change times, inode: a time put back leaves the change time moved
// on): the bytes register installed from the build (false when no record names it).
bool UnchangedSinceInstalled(const std::filesystem::path& file);

}  // namespace host::drivehost
