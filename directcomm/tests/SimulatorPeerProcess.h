// The simulator's peer in a separate process (devicesim's simulator_peer), started on the test's file root
// with one canned behaviour; it has made its objects when the constructor returns.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class SimulatorPeerProcess {
 public:
  SimulatorPeerProcess(const std::string& root, const std::string& transport, const std::string& behaviour) {
    signal(SIGPIPE, SIG_IGN);
    int toPeer[2];
    int fromPeer[2];
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    std::string path = SIMULATOR_PEER_PATH;
    std::string args[] = {path, root, transport, behaviour};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
    ready_ = ReadLine() == "ready 1 0";
  }
  ~SimulatorPeerProcess() { Stop(); }
  SimulatorPeerProcess(const SimulatorPeerProcess&) = delete;
  SimulatorPeerProcess& operator=(const SimulatorPeerProcess&) = delete;

  bool ready() const { return ready_; }

  // Ends the peer; answers how many requests it saw (-1 when it did not say).
  int Stop() {
    if (pid_ <= 0) return requests_;
    close(in_);
    const std::string last = ReadLine();
    if (last.rfind("requests ", 0) == 0) requests_ = std::stoi(last.substr(9));
    close(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return requests_;
  }

 private:
  // One line of the peer's output; the bound only ends a test whose peer hangs.
  std::string ReadLine() {
    std::string line;
    for (;;) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) {
        ADD_FAILURE() << "the simulator peer did not answer";
        if (pid_ > 0) kill(pid_, SIGKILL);
        return line;
      }
      char c;
      if (read(out_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool ready_ = false;
  int requests_ = -1;
};
