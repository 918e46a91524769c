// The files drivehost writes by name besides the project (the call log, KPL_LOG_FILE, the report on standard
// output), and the project's own save: what is not a regular file is never replaced by one, an output that is
// the project is refused, a save the next open would refuse is not made, and a write that fails is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "drivehost_fixture.h"

namespace {

namespace fs = std::filesystem;

class DriveHostOutputFileTest : public host::testing::DriveHostFixture {
 protected:
  std::string ReadBytes(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A socket bound at `name` in the case's folder (kept until the case ends). It is bound by its name from
  // within the folder: the folder's whole path may be longer than a socket address holds (a deep TMPDIR).
  void Socket(const std::string& name) {
    const fs::path path = folder_ / name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(name.size(), sizeof address.sun_path) << name;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(previous, 0);
    ASSERT_EQ(chdir(folder_.c_str()), 0) << folder_;
    const int bound = bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    EXPECT_EQ(fchdir(previous), 0);
    close(previous);
    ASSERT_EQ(bound, 0) << path << ": " << std::strerror(error);
    ASSERT_EQ(KindOf(name), "socket") << path;
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    DriveHostFixture::TearDown();
  }
  // The kind of the file at `name` in the case's folder, not following a link: "link", "fifo", ...
  std::string KindOf(const std::string& name) const {
    struct stat st;
    if (lstat((folder_ / name).c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISCHR(st.st_mode)) return "device";
    return S_ISREG(st.st_mode) ? "file" : "other";
  }
  int socket_ = -1;
};

// A call log whose write was killed leaves its temporary beside it ("<name>.saving.<pid>.<n>" of a process
// gone); the next write of that file removes it, and a live writer's is left alone.
TEST_F(DriveHostOutputFileTest, AKilledCallLogWritesTemporaryGoesWithTheNextWrite) {
  const fs::path dead = folder_ / "calls.json.saving.2147483646.0";
  const fs::path live = folder_ / ("calls.json.saving." + std::to_string(getpid()) + ".0");
  std::ofstream(dead) << "half a call log";
  std::ofstream(live) << "being written";
  std::string out;
  EXPECT_EQ(Run("--call-log calls.json new p.xml", &out), 0) << out;
  EXPECT_TRUE(fs::is_regular_file(folder_ / "calls.json")) << out;
  EXPECT_FALSE(fs::exists(dead)) << "the killed write's temporary was left for good";
  EXPECT_TRUE(fs::exists(live));
}

// --call-log at each kind of name: a character device is written to, a link is written through (the file it names
// made or replaced in its own folder, the link left), a named pipe, a socket or a loop of links refused with the
// reason; none is ever replaced by a regular file.
TEST_F(DriveHostOutputFileTest, TheCallLogNeverReplacesWhatIsNotARegularFile) {
  fs::create_directories(folder_ / "logs");
  { std::ofstream(folder_ / "logs" / "old.json") << "old"; }
  struct Case {
    const char* what;
    const char* name;
    std::function<void()> make;
    int code;
    const char* shown;  // in the output: the refusal, or "" for none
    const char* kindAfter;
    const char* written;  // the file that then holds the call log, or ""
  };
  const Case cases[] = {
      {"a named pipe", "pipe.json", [&] { ASSERT_EQ(mkfifo((folder_ / "pipe.json").c_str(), 0600), 0); }, 2,
       "pipe.json: is a named pipe (FIFO), not a regular file; nothing was written to it", "fifo", ""},
      {"a socket", "socket.json", [&] { Socket("socket.json"); }, 2,
       "socket.json: is a socket, not a regular file; nothing was written to it", "socket", ""},
      {"a link to a file", "link.json", [&] { fs::create_symlink("logs/old.json", folder_ / "link.json"); }, 0, "",
       "link", "logs/old.json"},
      {"a link to a file not there yet", "dangling.json",
       [&] { fs::create_symlink("logs/new.json", folder_ / "dangling.json"); }, 0, "", "link", "logs/new.json"},
      {"a link to a character device", "null.json", [&] { fs::create_symlink("/dev/null", folder_ / "null.json"); }, 0,
       "", "link", ""},
      {"a loop of links", "loop.json", [&] { fs::create_symlink("loop.json", folder_ / "loop.json"); }, 2,
       "loop.json: cannot be written: a loop of symbolic links", "link", ""},
  };
  int project = 0;
  for (const Case& c : cases) {
    c.make();
    std::string out;
    const std::string file = "p" + std::to_string(project++) + ".xml";
    EXPECT_EQ(Run(std::string("--call-log ") + c.name + " new " + file, &out), c.code) << c.what << "\n" << out;
    if (c.shown[0] != '\0') {
      // Refused before anything runs: the project is not made.
      EXPECT_NE(out.find(std::string("[failed] call log: ") + c.shown), std::string::npos) << c.what << "\n" << out;
      EXPECT_NE(out.find("; the command did not run (name a regular file, a link to one or a device)"), std::string::npos)
          << c.what << "\n" << out;
      EXPECT_FALSE(fs::exists(folder_ / file)) << c.what;
    }
    EXPECT_EQ(KindOf(c.name), c.kindAfter) << c.what;
    // The call log of `new` holds no call: the file it names is written empty.
    if (c.written[0] != '\0') { EXPECT_EQ(ReadBytes(folder_ / c.written), "") << c.what; }
    if (c.written[0] != '\0') { EXPECT_EQ(KindOf(c.written), "file") << c.what; }
  }
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  // A device node itself (only root may make one): written to, and still the device.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod((folder_ / "device.json").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    std::string out;
    EXPECT_EQ(Run("--call-log device.json new q.xml", &out), 0) << out;
    EXPECT_EQ(KindOf("device.json"), "device");
  }
}

// An output file that is the project, by the same name or another (a link, another spelling): the command is
// refused before it reads or writes the project, which stays as it was and opens in the next process.
TEST_F(DriveHostOutputFileTest, AnOutputFileThatIsTheProjectIsRefused) {
  std::string out;
  ASSERT_EQ(Run("new s.xml", &out), 0) << out;
  fs::create_symlink("s.xml", folder_ / "alias.xml");
  const std::string before = ReadBytes(folder_ / "s.xml");
  struct Case {
    const char* what;
    std::string environment;
    std::string args;
    const char* output;
  };
  const std::string add = " --type 142 --name Node1 --address 192.168.1.12 --no-define";
  const Case cases[] = {
      {"--call-log of the same name", "", "--call-log s.xml add s.xml" + add, "the file of --call-log (s.xml)"},
      {"--call-log through a link", "", "--call-log alias.xml add s.xml" + add, "the file of --call-log (alias.xml)"},
      {"--call-log of a new project's name", "", "--call-log n.xml new n.xml", "the file of --call-log (n.xml)"},
      {"KPL_LOG_FILE of the same name", "KPL_LOG_FILE=s.xml", "add s.xml" + add, "the file KPL_LOG_FILE names (s.xml)"},
      {"KPL_LOG_FILE of another spelling", "KPL_LOG_FILE=./s.xml", "show s.xml",
       "the file KPL_LOG_FILE names (./s.xml)"},
      {"KPL_LOG_FILE through a link", "KPL_LOG_FILE=alias.xml", "add s.xml" + add,
       "the file KPL_LOG_FILE names (alias.xml)"},
  };
  for (const Case& c : cases) {
    environment_ = c.environment;
    EXPECT_EQ(Run(c.args, &out), 2) << c.what << "\n" << out;
    EXPECT_NE(out.find(std::string("the project is also ") + c.output), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(ReadBytes(folder_ / "s.xml"), before) << c.what;
    EXPECT_FALSE(fs::exists(folder_ / "n.xml") && fs::file_size(folder_ / "n.xml") > 0) << c.what;
  }
  environment_.clear();
  EXPECT_EQ(Run("open s.xml", &out), 0) << out;
}

// A project of a name as long as a file name may be (255 bytes) is saved and saved again: the save's temporary
// file takes a name that fits, and none is left.
TEST_F(DriveHostOutputFileTest, AProjectOfTheLongestNameIsSaved) {
  for (const size_t length : {std::size_t{240}, std::size_t{255}}) {
    const std::string name = std::string(length - 4, 'n') + ".xml";
    std::string out;
    ASSERT_EQ(Run("new " + name, &out), 0) << length << "\n" << out;
    ASSERT_EQ(Run("add " + name + " --type 142 --name Node1 --address 192.168.1.12 --no-define", &out), 0) << length << "\n"
                                                                                                 << out;
    ASSERT_EQ(Run("show " + name, &out), 0) << out;
    EXPECT_NE(out.find("Node1"), std::string::npos) << out;
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
  }
}

// The report on standard output that cannot be written (a full device, a closed standard output) fails the
// command, said on standard error; a log entry that cannot be written is a warning of the report.
TEST_F(DriveHostOutputFileTest, AReportOrLogThatCannotBeWrittenIsTold) {
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"}, &out), 0)
      << out;
  // drivehost started with its standard output redirected, its standard error read.
  const auto runWithOutput = [&](const std::string& redirect, const std::string& args) {
    const fs::path wrapper = folder_ / "redirected.sh";
    {
      std::ofstream script(wrapper);
      script << "#!/bin/sh\nexec '" << KPL_BIN_DIR << "/drivehost' \"$@\" " << redirect << "\n";
    }
    fs::permissions(wrapper, fs::perms::owner_all);
    return Run(args, &out, wrapper.string());
  };
  for (const char* redirect : {">/dev/full", ">&-"}) {
    EXPECT_EQ(runWithOutput(redirect, "show p.xml"), 2) << redirect << "\n" << out;
    EXPECT_NE(out.find("drivehost: the report could not be written to standard output"), std::string::npos)
        << redirect << "\n" << out;
    EXPECT_EQ(runWithOutput(redirect, "--help"), 2) << redirect << "\n" << out;
  }
  EXPECT_EQ(runWithOutput(">/dev/null", "show p.xml"), 0) << out;
  // The registry store refused is logged: with the log on a full device, that write fails and is told.
  { std::ofstream(folder_ / "registry" / "registry.kplreg") << "not a store"; }
  environment_ = "KPL_LOG_FILE=/dev/full";
  EXPECT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_NE(out.find("[warn] log: KPL_LOG_FILE /dev/full: an entry could not be written: No space left on device"),
            std::string::npos)
      << out;
}

// A report into a pipe whose reader has gone is told on standard error, exit 2, never a silent death by SIGPIPE;
// what the command kept is said with it: the project it saved, or that nothing was saved. The same holds for a
// standard output that is full.
TEST_F(DriveHostOutputFileTest, ALostReportSaysWhatTheCommandKept) {
  PrepareNewProject();
  ASSERT_EQ(mkfifo((folder_ / "closed").c_str(), 0600), 0);
  // The reader closes its end before drivehost starts: every write of the report meets a pipe without a reader.
  const auto runInto = [&](const std::string& output, const std::string& args, std::string* out) {
    const fs::path wrapper = folder_ / "redirected.sh";
    {
      std::ofstream script(wrapper);
      if (output == "gone reader")
        script << "#!/bin/sh\n{ read ready < '" << (folder_ / "closed").string() << "'; '" << KPL_BIN_DIR
               << "/drivehost' \"$@\"; echo $? > '" << (folder_ / "code").string() << "'; } | { exec 0<&-; echo > '"
               << (folder_ / "closed").string() << "'; }\nexit $(cat '" << (folder_ / "code").string() << "')\n";
      else
        script << "#!/bin/sh\nexec '" << KPL_BIN_DIR << "/drivehost' \"$@\" >" << output << "\n";
    }
    fs::permissions(wrapper, fs::perms::owner_all);
    return Run(args, out, wrapper.string());
  };
  const std::string lost = "drivehost: the report could not be written to standard output: ";
  for (const std::string output : {"gone reader", "/dev/full"}) {
    SCOPED_TRACE(output);
    std::string out;
    EXPECT_EQ(runInto(output, "save p.xml", &out), 2) << out;
    EXPECT_TRUE(Has(out, lost)) << out;
    EXPECT_TRUE(Has(out, "; the command's changes were saved: p.xml (exit 2)")) << out;
    EXPECT_EQ(runInto(output, "show p.xml", &out), 2) << out;
    EXPECT_TRUE(Has(out, "; nothing was saved (exit 2)")) << out;
  }
}

// An export the drive page cannot write (its folder missing) fails the command, naming the file and why, and the
// command saves nothing; the file a plug-in writes is never left half written. The page tells the user too.
TEST_F(DriveHostOutputFileTest, AnExportNotWrittenFailsNamingTheFile) {
  PrepareDefaultDrive();
  Write("export.txt",
        "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32033 }\nfile-save { choose \"C:\\Projects\\Drive1.csv\" }\n"
        "msgbox caption=\"Export\" text~\"The file C:\\Projects\\Drive1.csv was not written\" { answer 1 }\n");
  std::string out;
  EXPECT_EQ(Run("page p.xml Drive1 --page drive --ui export.txt", &out), 2) << out;
  EXPECT_TRUE(Has(out, "[failed] write: C:\\Projects\\Drive1.csv: not written: its folder C:\\Projects does not exist"))
      << out;
  EXPECT_TRUE(Has(out, "[failed] save: not saved: a step failed")) << out;
  EXPECT_FALSE(fs::exists(folder_ / "root" / "C" / "Projects"));
}

}  // namespace

namespace {

// Input the host cannot take is refused with the reason, never taken to fail later: names longer than the host's
// names may be, a network file that is no UTF-8, a script that is a folder, a project that is a socket, a file
// name that is a loop of links.
TEST_F(DriveHostOutputFileTest, InputTheHostCannotTakeIsRefusedWithTheReason) {
  std::string out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  { std::ofstream(folder_ / "session.txt") << "show p.xml\n"; }
  std::string network = DefaultNetworkText();
  Replace(network, "productName=\"", "productName=\"Bad\xff\xfe");
  { std::ofstream(folder_ / "bad-utf8.xml", std::ios::binary) << network; }
  Socket("socket.xml");
  fs::create_directories(folder_ / "root" / "C" / "Drives");
  fs::create_symlink("loop.drv", folder_ / "root" / "C" / "Drives" / "loop.drv");
  fs::create_directories(folder_ / "scripts");
  const std::string name40(40, 'm'), name41(41, 'm'), long4000(4000, 'c');
  const struct {
    const char* what;
    std::string args;
    int code;
    std::string shown;
  } cases[] = {
      {"a module name of 41 characters", "add p.xml --type 142 --name " + name41 + " --address 192.168.1.12 --no-define", 1,
       "name \"" + name41 + "\" is 41 characters long, more than the 40 a module name may have"},
      {"a controller name of 4000 characters", "new q.xml --controller " + long4000, 1,
       "is 4000 characters long, more than the 40 a controller name may have"},
      {"a network file that is no UTF-8", "--network bad-utf8.xml new r.xml", 2, "bad-utf8.xml: is not UTF-8 text"},
      {"a session script that is a folder", "session scripts", 2, "scripts: is a folder, not a file"},
      {"a project that is a socket", "show socket.xml", 2, "socket.xml: is a socket, not a regular file"},
      {"--from-file of a loop of links",
       "add p.xml --type 142 --name Node2 --address 192.168.1.13 --no-define --from-file 'C:\\Drives\\loop.drv'", 2,
       "a loop of symbolic links"},
      {"a module name of 40 characters", "add p.xml --type 142 --name " + name40 + " --address 192.168.1.12 --no-define", 0,
       "[ok] add: " + name40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args, &out), c.code) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << "\n" << out;
  }
  EXPECT_FALSE(fs::exists(folder_ / "q.xml"));
  EXPECT_FALSE(fs::exists(folder_ / "r.xml"));
  EXPECT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_NE(out.find(name40), std::string::npos) << out;
}

}  // namespace

namespace {

// An attribute or element the project file does not hold, anywhere in it: open refuses the file naming the first
// and where it stands, so that no save drops it; the file stays as it was. What is kept whole (a property's
// attributes) still opens.
TEST_F(DriveHostOutputFileTest, WhatAProjectFileDoesNotHoldIsRefusedAtOpen) {
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"}, &out), 0)
      << out;
  const std::string original = ReadBytes(folder_ / "p.xml");
  const struct {
    const char* what;
    const char* from;
    const char* to;
    const char* shown;
  } cases[] = {
      {"an attribute of the root", "<Brantel5000Content ", "<Brantel5000Content Colour=\"red\" ",
       "Brantel5000Content: unknown attribute Colour"},
      {"an attribute of a module", "<Module UId=", "<Module Colour=\"red\" UId=",
       "Brantel5000Content/Controller 1 (Name \"Plant1\")/Modules 1/Module 1 (Name \"Node1\"): unknown attribute Colour"},
      {"an element of a module", "<ADC ", "<Notes>kept?</Notes><ADC ", "/Module 1 (Name \"Node1\")/Notes 1: unknown element Notes"},
      {"an element of the controller", "<Networks>", "<Extra/><Networks>", "/Extra 1: unknown element Extra"},
  };
  for (const auto& c : cases) {
    std::string text = original;
    Replace(text, c.from, c.to);
    { std::ofstream(folder_ / "p.xml", std::ios::binary | std::ios::trunc) << text; }
    for (const char* command : {"open p.xml", "add p.xml --type 142 --name Node2 --address 192.168.1.13 --no-define"}) {
      EXPECT_EQ(Run(command, &out), 2) << c.what << "\n" << out;
      EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << "\n" << out;
      EXPECT_NE(out.find("a save would drop it; nothing was opened"), std::string::npos) << c.what << "\n" << out;
    }
    EXPECT_EQ(ReadBytes(folder_ / "p.xml"), text) << c.what;
  }
}

}  // namespace
