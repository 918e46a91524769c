// One end of a named pipe: a connected AF_UNIX SOCK_SEQPACKET socket (message boundaries kept), and for
// the server end its listening socket and the lock that makes it the only server of the name.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fs/file_object.h"

namespace kpl::named {

class PipeObject final : public fs::IoObject {
 public:
  // A client end over its connected socket.
  explicit PipeObject(int connected) : connected_(connected) {}
  // A server end: its listening socket, its socket path and its lock (held, with the lock's path).
  PipeObject(int listening, std::string socketPath, int lock, std::string lockPath)
      : listening_(listening), socketPath_(std::move(socketPath)), lock_(lock), lockPath_(std::move(lockPath)) {}
  ~PipeObject() override;
  const char* Kind() const override { return "pipe"; }

  bool Read(void* buffer, DWORD count, DWORD& done) override;
  bool Write(const void* buffer, DWORD count, DWORD& done) override;
  bool Flush() override { return true; }

  // The server end: waits for a client of the same user. False with the last error set.
  bool Connect();
  // Reads that find no message fail at once (ERROR_NO_DATA) instead of waiting.
  void SetNoWait(bool noWait);
  // PeekNamedPipe's work; false with the last error set.
  bool Peek(void* buffer, DWORD size, DWORD& copied, DWORD& available, DWORD& left);

 private:
  // The connected socket, or -1 (a server end before its client came).
  int Connected();
  // Takes the next whole message into `message`; without waiting when `noWait`. False with the last error set.
  bool ReceiveMessage(int fd, bool noWait, std::vector<uint8_t>& message);

  std::mutex lock;            // guards the members below
  int connected_ = -1;
  int listening_ = -1;
  std::string socketPath_;
  int lock_ = -1;
  std::string lockPath_;
  std::vector<uint8_t> rest_;  // what is left of a message a read could not take whole
  bool hasRest_ = false;
  bool noWait_ = false;
};

// Each message travels behind a one-byte mark, so that an empty message is told apart from the end of the
// connection.
inline constexpr uint8_t kMessageMark = 0x4D;

// The uid of the socket's peer, or -1.
long PeerUser(int fd);

}  // namespace kpl::named
