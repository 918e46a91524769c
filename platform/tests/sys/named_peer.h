// Drives the second process of the named-object tests (named_peer.cpp) through its standard input and
// output: one command, one answer line.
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

namespace systest {

struct PeerAnswer {
  long result = -1;
  unsigned long lastError = 0;
  std::string text;
};

class NamedPeer {
 public:
  // Starts the peer on the file root `root` (the tests' namespace of named objects).
  explicit NamedPeer(const std::string& root) {
    signal(SIGPIPE, SIG_IGN);  // a peer that died fails the test instead of ending it
    int toPeer[2];
    int fromPeer[2];
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    std::string program = NAMED_PEER_PATH;
    char* path = program.data();
    char* argv[] = {path, nullptr};
    if (posix_spawn(&pid_, path, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
    EXPECT_EQ(Send("root " + root).result, 1);
  }
  ~NamedPeer() {
    if (in_ >= 0) {
      Write("exit\n");
      close(in_);
    }
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  NamedPeer(const NamedPeer&) = delete;
  NamedPeer& operator=(const NamedPeer&) = delete;

  // Sends one command and reads its answer.
  PeerAnswer Send(const std::string& command) {
    Post(command);
    return Receive(command);
  }
  // Sends a command whose answer comes later (the peer waits for something the test does next).
  void Post(const std::string& command) { Write(command + "\n"); }
  // Reads the answer of the command posted last. The bound only ends a test whose peer hangs.
  PeerAnswer Receive(const std::string& command) {
    std::string line;
    for (;;) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) {
        ADD_FAILURE() << "the peer did not answer " << command;
        if (pid_ > 0) kill(pid_, SIGKILL);
        return {};
      }
      char c;
      if (read(out_, &c, 1) != 1) {
        ADD_FAILURE() << "the peer ended before answering " << command;
        return {};
      }
      if (c == '\n') break;
      line += c;
    }
    PeerAnswer answer;
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    answer.result = std::stol(line.substr(0, first));
    if (first != std::string::npos) answer.lastError = std::stoul(line.substr(first + 1, second - first - 1));
    if (second != std::string::npos) answer.text = line.substr(second + 1);
    return answer;
  }

 private:
  void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace systest
