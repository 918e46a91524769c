// The kernel objects behind file handles.
#pragma once
#include <memory>
#include <string>

#include "base/handles.h"
#include "fs/inode_state.h"

namespace kpl::fs {

// A handle that ReadFile, WriteFile and FlushFileBuffers work on. Other kinds of streams (pipes) derive
// from it to share those calls.
class IoObject : public KernelObject {
 public:
  // Each returns false with the last error set.
  virtual bool Read(void* buffer, DWORD count, DWORD& done) = 0;
  virtual bool Write(const void* buffer, DWORD count, DWORD& done) = 0;
  virtual bool Flush() = 0;
};

// An open file: its descriptor (with its own position), the access it was opened for, and its entry in
// the share table.
class FileObject final : public IoObject {
 public:
  FileObject(int fd, DWORD access, std::unique_ptr<OpenRecord> record)
      : fd_(fd), access_(access), record_(std::move(record)) {}
  ~FileObject() override;
  const char* Kind() const override { return "file"; }

  bool Read(void* buffer, DWORD count, DWORD& done) override;
  bool Write(const void* buffer, DWORD count, DWORD& done) override;
  bool Flush() override;

  int fd() const { return fd_; }
  bool CanWrite() const { return (access_ & kAccessWrite) != 0; }

 private:
  int fd_;
  DWORD access_;
  std::unique_ptr<OpenRecord> record_;
};

}  // namespace kpl::fs
