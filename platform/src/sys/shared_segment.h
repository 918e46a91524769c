// A file of the object namespace that several processes map (the memory behind a named file mapping or a
// named event). It is created complete, sized and filled under a temporary name and then linked into
// place, so no process ever sees it half made; an existing one is opened only when it is a plain file of
// the user's own. Every process that uses it holds a shared lock on it, and the last one to let go removes
// its name: the object lives exactly while some process holds it (a process that dies lets go by itself).
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "kpl/base/types.h"

namespace kpl::named {

class SharedSegment {
 public:
  struct Opened {
    std::unique_ptr<SharedSegment> segment;  // null on failure
    DWORD error = 0;                         // a Win32 code when `segment` is null
    bool existed = false;                    // another holder had made it
  };

  // Opens the segment at `path`. When it does not exist and `size` is not 0, makes it with `size` zero
  // bytes, passes them to `initialise` first, and publishes it; with `size` 0 a missing segment is
  // ERROR_FILE_NOT_FOUND. An existing segment keeps its size.
  static Opened Open(const std::string& path, size_t size, const std::function<void(void* bytes)>& initialise);

  ~SharedSegment();
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  int fd() const { return fd_; }
  size_t size() const { return size_; }
  // The whole segment, mapped for reading and writing.
  void* bytes() const { return bytes_; }

 private:
  SharedSegment(std::string path, int fd, size_t size, void* bytes)
      : path_(std::move(path)), fd_(fd), size_(size), bytes_(bytes) {}

  std::string path_;
  int fd_;
  size_t size_;
  void* bytes_;
};

}  // namespace kpl::named
