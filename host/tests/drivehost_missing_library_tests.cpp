// A library that register installed and the registry still names, deleted or spoilt afterwards: every command but
// register stops at once, naming the file and the repair, and register puts it back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "MappedExtent.h"
#include "drivehost_fixture.h"

namespace {

class DriveHostMissingLibraryTest : public host::testing::DriveHostFixture {};

// On a machine never registered (or after a first register killed before its registry write) a drive's
// definition cannot be created: the failure says to run register.
TEST_F(DriveHostMissingLibraryTest, ADefinitionOnAMachineNeverRegisteredSaysToRegister) {
  std::string out;
  EXPECT_EQ(RunSession("", {"new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20"}, &out),
            2)
      << out;
  EXPECT_NE(out.find("Drive1: the module definition class cannot be created (its class is not registered: run "
                     "drivehost register)"),
            std::string::npos)
      << out;
}

TEST_F(DriveHostMissingLibraryTest, AMissingLibraryIsNamedAtOnceWithTheRepair) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  struct Case {
    const char* folder;  // below C:\Program Files
    const char* library;
    const char* args;    // a command that loads the library
  };
  const Case cases[] = {
      {"Drives", "Olbrecht.dll", "show p.xml Drive1"},
      {"Host", "host.dll", "add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"},
      {"DriveDB", "DriveDB.dll", "compare p.xml Drive1 --timeout 20"},
  };
  const std::string before = [&] {
    Run("show p.xml", &out);
    return out;
  }();
  for (const Case& c : cases) {
    const std::filesystem::path file = folder_ / "root" / "C" / "Program Files" / c.folder / c.library;
    ASSERT_TRUE(std::filesystem::remove(file)) << file;
    EXPECT_EQ(Run(c.args, &out), 2) << c.library << "\n" << out;
    EXPECT_NE(out.find("[failed] libraries: C:\\Program Files\\" + std::string(c.folder) + "\\" + c.library +
                       " is missing, though its classes are registered; nothing was run: run drivehost register to "
                       "install it again"),
              std::string::npos)
        << c.library << "\n" << out;
    EXPECT_EQ(out.find("time-out"), std::string::npos) << c.library << "\n" << out;
    EXPECT_EQ(out.find("not yet available"), std::string::npos) << c.library << "\n" << out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_EQ(Run("show p.xml", &out), 0) << c.library << "\n" << out;
    EXPECT_EQ(out, before) << c.library;
  }
}

}  // namespace

namespace {

// A registered library that is there but cannot be loaded (its bytes are no library, or it cannot be read):
// the up-front check names the file and the loader's reason with the repair, nothing runs or is saved, and
// register puts it right. Every registered library is checked, the host's and the plug-ins'.
TEST_F(DriveHostMissingLibraryTest, ALibraryThatCannotBeLoadedIsNamedWithTheLoadersReason) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  const std::filesystem::path p = folder_ / "p.xml";
  const auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Case {
    const char* folder;  // below C:\Program Files
    const char* library;
    bool unreadable;      // mode 000 rather than other bytes
    const char* reason;  // what the loader says
  };
  const Case cases[] = {
      {"Drives", "Olbrecht.dll", false, "its bytes are no library the loader can use"},
      {"Drives", "Olbrecht.dll", true, "Permission denied"},
      {"Drives", "Tarnwick.dll", false, "its bytes are no library the loader can use"},
      {"Drives", "Quenmoor.dll", false, "its bytes are no library the loader can use"},
      {"Drives", "Miskell.dll", false, "its bytes are no library the loader can use"},
      {"Host", "host.dll", false, "its bytes are no library the loader can use"},
  };
  const std::string before = bytes(p);
  for (const Case& c : cases) {
    const std::string what = std::string(c.library) + (c.unreadable ? " (mode 000)" : " (other bytes)");
    // Root reads a file of mode 000 all the same.
    if (c.unreadable && geteuid() == 0) {
      std::cout << "[ skipped ] " << what << ": run as root, who may read a file of mode 000\n";
      continue;
    }
    const std::filesystem::path file = folder_ / "root" / "C" / "Program Files" / c.folder / c.library;
    if (c.unreadable) {
      std::filesystem::permissions(file, std::filesystem::perms::none);
    } else {
      std::ofstream garbage(file, std::ios::binary | std::ios::trunc);
      for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 7919 + 13) & 0xff));
    }
    EXPECT_EQ(Run("add p.xml --type 123 --name Drive2 --address 192.168.1.21", &out), 2) << what << "\n" << out;
    EXPECT_NE(out.find("[failed] libraries: C:\\Program Files\\" + std::string(c.folder) + "\\" + c.library +
                       " cannot be loaded, though its classes are registered: "),
              std::string::npos)
        << what << "\n" << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << what << "\n" << out;
    EXPECT_NE(out.find("nothing was run: run drivehost register to install it again"), std::string::npos) << what;
    EXPECT_EQ(out.find("not yet available"), std::string::npos) << what << "\n" << out;
    EXPECT_EQ(bytes(p), before) << what;
    ASSERT_EQ(Run("register", &out), 0) << what << "\n" << out;
    ASSERT_EQ(Run("show p.xml", &out), 0) << what << "\n" << out;
  }
}

}  // namespace

namespace {

// What the registered libraries need besides themselves, gone or spoilt after register: their resource bundles
// and the communication server's client library fail the up-front check naming the file and the repair; the
// drive database server's data file that it cannot use is named (in the report and the log file) with the
// repair, where its callers tell only that they cannot find the server. register repairs each.
TEST_F(DriveHostMissingLibraryTest, AnInstalledFileThatCannotBeUsedIsNamedWithTheRepair) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  const std::filesystem::path root = folder_ / "root" / "C";
  struct Case {
    const char* file;  // below C:\ in Windows form
    bool spoil;        // other bytes rather than gone
    const char* args;
    const char* shown;
  };
  const Case cases[] = {
      {"Program Files\\Drives\\TarnwickENU.dll", false, "show p.xml",
       "(the texts and dialogs of C:\\Program Files\\Drives\\Tarnwick.dll); nothing was run: run drivehost register"},
      {"Program Files\\Drives\\OlbrechtENU.dll", false, "show p.xml", "is missing (the texts and dialogs of"},
      {"Program Files\\Drives\\MiskellENU.dll", false, "show p.xml", "is missing (the texts and dialogs of"},
      {"Windows\\System32\\ostrand32.dll", false, "compare p.xml Drive1 --timeout 20",
       "is missing (the communication server's client library"},
      {"Program Files\\DriveDB\\DriveDBData\\10-drives.xml", true, "compare p.xml Drive1 --timeout 20",
       "; the server has no device data: run drivehost register to install its data again"},
  };
  environment_ = "KPL_LOG_FILE=log.txt";
  for (const Case& c : cases) {
    std::string posix = c.file;
    std::replace(posix.begin(), posix.end(), '\\', '/');
    const std::filesystem::path file = root / posix;
    if (c.spoil) std::ofstream(file, std::ios::binary | std::ios::trunc) << "<not data";
    else ASSERT_TRUE(std::filesystem::remove(file)) << file;
    std::filesystem::remove(folder_ / "log.txt");
    EXPECT_EQ(Run(c.args, &out), 2) << c.file << "\n" << out;
    EXPECT_NE(out.find(std::string("C:\\") + c.file), std::string::npos) << c.file << "\n" << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.file << "\n" << out;
    if (c.spoil) {
      std::ifstream log(folder_ / "log.txt");
      const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      EXPECT_NE(logged.find(std::string("C:\\") + c.file), std::string::npos) << logged;
    }
    ASSERT_EQ(Run("register", &out), 0) << c.file << "\n" << out;
    EXPECT_EQ(Run("show p.xml", &out), 0) << c.file << "\n" << out;
  }
}

}  // namespace

namespace {

// A library a command loads that no class names (the communication layer, which the drive model links and
// drivehost loads for every path) damaged, and a registry store that lost the classes: the command that needs
// them fails, naming the file and the reason, and the project stays as it was. The loader reads a library's
// program headers before it maps it: one cut short inside what it maps is refused (it killed the process), and
// so is a named pipe in its place (it held the process for ever), which register replaces. A file-size limit
// below the project's size fails the save with the reason.
TEST_F(DriveHostMissingLibraryTest, ADamagedLibraryOrStoreACommandNeedsFailsItNamingTheFile) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  const std::filesystem::path p = folder_ / "p.xml";
  const std::filesystem::path layer = folder_ / "root" / "C" / "Program Files" / "Drives" / "Brenlow.dll";
  const std::filesystem::path store = folder_ / "registry" / "registry.kplreg";
  const std::string builtLayer = std::string(KPL_BIN_DIR) + "/Brenlow.dll";
  const auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto write = [](const std::filesystem::path& file, const std::string& text) {
    std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  };
  const std::string layerBytes = bytes(layer), storeBytes = bytes(store);
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* args;
    std::vector<std::string> shown;
  };
  const std::string add = "add p.xml --type 123 --name Drive2 --address 192.168.1.21 --no-define";
  const Case cases[] = {
      {"the communication layer's bytes no library", [&] { write(layer, std::string(4096, 'x')); }, add.c_str(),
       {"[failed] libraries: C:\\Program Files\\Drives\\Brenlow.dll cannot be loaded: its bytes are no library",
        "run drivehost register"}},
      {"the communication layer cut short inside what the loader maps",
       [&] {
         const std::string built = bytes(builtLayer);
         ASSERT_GT(kpl::test::MappedExtent(built), 0u);
         write(layer, built.substr(0, kpl::test::MappedExtent(built) - 1));
       }, "show p.xml",
       {"C:\\Program Files\\Drives\\Brenlow.dll cannot be loaded: ", "the file is cut short: what the loader maps"}},
      {"a named pipe in the communication layer's place",
       [&] {
         std::filesystem::remove(layer);
         ASSERT_EQ(mkfifo(layer.c_str(), 0600), 0);
       },
       "show p.xml", {"C:\\Program Files\\Drives\\Brenlow.dll cannot be loaded: ", "no regular file (a named pipe)"}},
      {"the registry store no store", [&] { write(store, "not a store"); }, add.c_str(),
       {"[failed] add: Drive2: its drive model cannot be built: the drive extension class", "is not registered",
        "registry.kplreg is malformed", "Drive2: not added"}},
      // Another library in its place, of a folder without register's record (installed before register kept one),
      // which would otherwise tell it before anything loads it.
      {"a communication layer without SplicePaths (online)",
       [&] {
         write(layer, bytes(std::string(KPL_BIN_DIR) + "/Miskell.dll"));
         std::filesystem::remove(layer.parent_path() / "installed.digests");
       },
       "online p.xml",
       {"[failed] online: controller mode 1 not set, no module status told: the communication layer (Brenlow) "}},
  };
  const std::string before = bytes(p);
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(c.damage());
    EXPECT_EQ(Run(c.args, &out), 2) << c.what << "\n" << out;
    for (const std::string& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(out.find("[ok] save"), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(bytes(p), before) << c.what;
    write(layer, layerBytes);
    write(store, storeBytes);
  }
  // register replaces a named pipe in an installed library's place, where it waited on it for ever.
  std::filesystem::remove(layer);
  ASSERT_EQ(mkfifo(layer.c_str(), 0600), 0);
  EXPECT_EQ(Run("register", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::is_regular_file(layer));
  EXPECT_EQ(bytes(layer), layerBytes);
  // Under a file-size limit below the project's size the save's write fails with the reason, where the signal
  // of the limit killed the process with no report.
  const std::string limited = "-c \"ulimit -f 1 && exec '" + std::string(KPL_BIN_DIR) + "/drivehost' " + add + "\"";
  EXPECT_EQ(Run(limited, &out, "/bin/sh"), 2) << out;
  EXPECT_NE(out.find("[failed] save: cannot write "), std::string::npos) << out;
  EXPECT_NE(out.find(": File too large"), std::string::npos) << out;
  EXPECT_EQ(out.find(".saving."), std::string::npos) << "the failure names the temporary, not the project\n" << out;
  EXPECT_EQ(bytes(p), before);
}

}  // namespace

namespace {

// Out of file descriptors (a `ulimit -n` below what a command holds at once), a command ran out midway: the
// comparison could not find the communication server, or a sanitizer's own check, which needs a pipe, killed it.
// It is refused before anything runs, naming the file and the reason, and every file stays as it was.
TEST_F(DriveHostMissingLibraryTest, OutOfFileDescriptorsACommandIsRefusedBeforeItRuns) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  const auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::filesystem::path p = folder_ / "p.xml", store = folder_ / "registry" / "registry.kplreg";
  const std::string before = bytes(p), storeBefore = bytes(store);
  struct Case {
    const char* args;
    const char* named;  // what the refusal names first
  };
  for (const Case& c : {Case{"compare p.xml Drive1", "p.xml cannot be opened: "},
                        Case{"register", "the files of register cannot be opened: "}}) {
    const std::string limited =
        "-c \"ulimit -n 8 && exec '" + std::string(KPL_BIN_DIR) + "/drivehost' " + c.args + "\"";
    EXPECT_EQ(Run(limited, &out, "/bin/sh"), 2) << c.args << "\n" << out;
    EXPECT_NE(out.find(std::string("a step failed: ") + c.named + "Too many open files (this process has "),
              std::string::npos)
        << c.args << "\n" << out;
    EXPECT_NE(out.find("ulimit -n 8, where a command needs 32); nothing was run"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    EXPECT_EQ(out.find("[ok]"), std::string::npos) << out;
    EXPECT_EQ(bytes(p), before) << c.args;
    EXPECT_EQ(bytes(store), storeBefore) << c.args;
  }
}

}  // namespace

namespace {

// A stack limit below what a command needs (ulimit -s 64) would kill add or compare with SIGSEGV and no word: the
// command is refused before anything runs, naming the limit, and every file stays as it was.
TEST_F(DriveHostMissingLibraryTest, AStackTooSmallIsRefusedBeforeACommandRuns) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  const std::string before = ReadFile("p.xml");
  const std::string limited = "-c \"ulimit -s 64 && exec '" + std::string(KPL_BIN_DIR) +
                              "/drivehost' add p.xml --type 123 --code 276 --name Drive2 --address 192.168.1.21\"";
  EXPECT_EQ(Run(limited, &out, "/bin/sh"), 2) << out;
  EXPECT_NE(out.find("a step failed: the stack limit (ulimit -s 64) is below the 1024 KiB a command needs; nothing "
                     "was run"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile("p.xml"), before);
}

}  // namespace

namespace {

// A library damaged in place at the same size (its code zeroed), or another file put in its place, is no longer
// what register installed: the check recognises it by what register recorded, before the loader maps it (which
// would crash the command), names it with the repair, and register puts it right.
TEST_F(DriveHostMissingLibraryTest, ALibraryChangedSinceRegisterIsToldBeforeItIsMapped) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  const std::filesystem::path drives = folder_ / "root" / "C" / "Program Files" / "Drives";
  ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
  const std::string before = out;
  const std::filesystem::path library = drives / "Olbrecht.dll";
  const auto size = std::filesystem::file_size(library);
  // Its code zeroed, with the modification time put back afterwards or not: the change time tells.
  for (const auto& [offset, timePutBack] : {std::pair{size / 3, false}, std::pair{size - 4096, false},
                                            std::pair{size / 2, true}, std::pair{size - 4096, true}}) {
    SCOPED_TRACE(std::to_string(offset) + (timePutBack ? ", its time put back" : ""));
    const auto installedTime = std::filesystem::last_write_time(library);
    {
      std::fstream file(library, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(static_cast<std::streamoff>(offset));
      const std::string zeros(4096, '\0');
      file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    if (timePutBack) std::filesystem::last_write_time(library, installedTime);
    ASSERT_EQ(std::filesystem::file_size(library), size);
    EXPECT_EQ(Run("show p.xml Drive1", &out), 2) << out;
    EXPECT_NE(out.find("C:\\Program Files\\Drives\\Olbrecht.dll cannot be loaded, though its classes are registered: "
                       "its bytes are no longer those register installed"),
              std::string::npos)
        << out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
    EXPECT_EQ(out, before);
  }
}

}  // namespace

namespace {

// Something other than a file in an installed file's place, or other than a folder in an installed folder's:
// register names the installed copy that stands in the way (never the build tree it installs from) and what to
// do; a folder or a link in a library's place is told as what it is, not as a missing file; and register
// replaces a link in a library's place, never writing where it leads.
TEST_F(DriveHostMissingLibraryTest, WhatStandsInAnInstalledFilesPlaceIsNamedAsWhatItIs) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  const std::filesystem::path programs = folder_ / "root" / "C" / "Program Files";
  const std::filesystem::path outside = folder_ / "outside.dll";
  struct Case {
    const char* place;  // below C:\Program Files
    std::function<void(const std::filesystem::path&)> put;
    const char* args;   // the command that meets it
    const char* told;   // what it says, after the place
    bool registerRepairs;
  };
  const auto file = [](const std::filesystem::path& at) { std::ofstream(at) << "x"; };
  const auto folder = [](const std::filesystem::path& at) { std::filesystem::create_directories(at / "inside"); };
  const auto loop = [](const std::filesystem::path& at) { std::filesystem::create_symlink(at.filename(), at); };
  const auto away = [&outside](const std::filesystem::path& at) { std::filesystem::create_symlink(outside, at); };
  // A link to a copy of the installed library outside the install (its time kept), to a device, to a pipe: none
  // is the file register installed, whatever the link leads to.
  const std::filesystem::path copy = folder_ / "copy.dll", pipe = folder_ / "pipe.dll";
  const auto toCopy = [&](const std::filesystem::path& at) {
    std::filesystem::copy_file(folder_ / "kept", copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(folder_ / "kept"));
    std::filesystem::create_symlink(copy, at);
  };
  const auto toDevice = [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); };
  const auto toPipe = [&](const std::filesystem::path& at) {
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink(pipe, at);
  };
  const Case cases[] = {
      {"DriveDB/DriveDBData/DriveFiles", file, "register",
       ": the installed copy holds a file where a folder belongs (Not a directory): remove it and run drivehost "
       "register again",
       false},
      {"DriveDB/DriveDBData/DriveFiles", loop, "register",
       ": the installed copy holds a symbolic link where a folder belongs", false},
      {"Drives/Olbrecht.dll", folder, "show p.xml",
       " cannot be loaded, though its classes are registered: a folder stands in its place, which cannot be loaded "
       "as a library (remove it first)",
       false},
      {"Drives/Olbrecht.dll", loop, "show p.xml",
       " cannot be loaded, though its classes are registered: a symbolic link stands in its place that leads back "
       "to itself (a link loop)",
       true},
      {"Drives/Olbrecht.dll", away, "show p.xml",
       " cannot be loaded, though its classes are registered: a symbolic link stands in its place that leads to ",
       true},
      {"Drives/Olbrecht.dll", toCopy, "show p.xml",
       " cannot be loaded, though its classes are registered: a symbolic link stands in its place that leads to ",
       true},
      {"Drives/Olbrecht.dll", toDevice, "new q.xml",
       " cannot be loaded, though its classes are registered: a symbolic link stands in its place that leads to "
       "/dev/zero, which is not the library register installed there",
       true},
      {"Drives/Brenlow.dll", toPipe, "show p.xml", " cannot be loaded: a symbolic link stands in its place that leads to ",
       true},
  };
  for (const Case& c : cases) {
    const std::filesystem::path at = programs / c.place;
    std::string windows = std::string("C:\\Program Files\\") + c.place;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const std::filesystem::path kept = folder_ / "kept";
    std::filesystem::rename(at, kept);
    c.put(at);
    EXPECT_EQ(Run(c.args, &out), 2) << c.place << "\n" << out;
    const std::string named = std::string(c.args) == "register" ? at.string() : windows;
    EXPECT_NE(out.find(named + c.told), std::string::npos) << c.place << "\n" << out;
    EXPECT_EQ(out.find(" is missing"), std::string::npos) << c.place << "\n" << out;
    EXPECT_EQ(out.find(KPL_BIN_DIR), std::string::npos) << c.place << ": the build tree named\n" << out;
    if (c.registerRepairs) {
      EXPECT_EQ(Run("register", &out), 0) << c.place << "\n" << out;
      EXPECT_FALSE(std::filesystem::is_symlink(at)) << c.place;
      EXPECT_FALSE(std::filesystem::exists(outside)) << c.place << ": register wrote where the link led";
      std::filesystem::remove_all(kept);
    } else {
      std::filesystem::remove_all(at);
      std::filesystem::rename(kept, at);
    }
  }
  EXPECT_EQ(Run("show p.xml", &out), 0) << out;
}

}  // namespace
