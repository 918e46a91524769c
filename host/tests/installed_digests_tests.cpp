// What register records of the files it installs tells a later command, in process: a file unchanged since
// (its recorded size, modification and change times and inode, still readable, no link) is recognised as such, which spares reading it
// whole again before each command; any change of its bytes, its stamp or its readability, or a file no record
// names, is not, and goes through the full check, which still names a file changed in place.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "InstalledDigests.h"

namespace installed_digests_tests {
namespace {

using host::drivehost::NoteInstalled;
using host::drivehost::UnchangedSinceInstalled;
using host::drivehost::WhyNotAsInstalled;
using host::drivehost::WriteInstalledDigests;

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(InstalledDigests, OnlyAFileAsRegisterInstalledItIsUnchanged) {
  // A folder of this process's own: the records are read once per folder and process.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("installed_digests_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string bytes(8192, 'a');
  struct Case {
    const char* name;
    void (*change)(const std::filesystem::path& file, const std::string& bytes);
    bool unchanged;
    bool toldChanged;  // WhyNotAsInstalled names it
  };
  const Case cases[] = {
      {"as installed", [](const std::filesystem::path&, const std::string&) {}, true, false},
      {"same bytes, another modification time",
       [](const std::filesystem::path& file, const std::string&) {
         std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
       },
       false, false},
      {"changed in place at the same size",
       [](const std::filesystem::path& file, const std::string& installed) {
         WriteBytes(file, std::string(installed.size(), 'b'));
       },
       false, true},
      {"changed in place at the same size, its modification time put back",
       [](const std::filesystem::path& file, const std::string& installed) {
         const auto time = std::filesystem::last_write_time(file);
         WriteBytes(file, std::string(installed.size(), 'c'));
         std::filesystem::last_write_time(file, time);
       },
       false, true},
      {"a symbolic link to a copy with its time",
       [](const std::filesystem::path& file, const std::string&) {
         const std::filesystem::path copy = file.string() + ".copy";
         std::filesystem::copy_file(file, copy);
         std::filesystem::last_write_time(copy, std::filesystem::last_write_time(file));
         std::filesystem::remove(file);
         std::filesystem::create_symlink(copy, file);
       },
       false, false},
      {"cut short",
       [](const std::filesystem::path& file, const std::string& installed) {
         WriteBytes(file, installed.substr(0, installed.size() / 2));
       },
       false, true},
      {"unreadable",
       [](const std::filesystem::path& file, const std::string&) {
         std::filesystem::permissions(file, std::filesystem::perms::none);
       },
       false, false},  // a change of its mode moves its change time: read again (root reads it all the same)
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / (std::string(c.name) + ".dll");
    WriteBytes(file, bytes);
    NoteInstalled(file);
  }
  std::string error;
  ASSERT_TRUE(WriteInstalledDigests(error)) << error;
  // One no record names is never taken as unchanged.
  WriteBytes(folder / "unrecorded.dll", bytes);
  EXPECT_FALSE(UnchangedSinceInstalled(folder / "unrecorded.dll"));
  EXPECT_EQ(WhyNotAsInstalled(folder / "unrecorded.dll"), "");
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / (std::string(c.name) + ".dll");
    c.change(file, bytes);
    EXPECT_EQ(UnchangedSinceInstalled(file), c.unchanged) << c.name;
    EXPECT_EQ(WhyNotAsInstalled(file).empty(), !c.toldChanged) << c.name;
  }
  std::filesystem::permissions(folder / "unreadable.dll", std::filesystem::perms::owner_all);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace installed_digests_tests
