// Bundles from files and from memory: the module loader's hooks, and the search for the image a deliverable
// embeds (for reading version information of a deliverable that is not loaded).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kpl/base/errors.h"
#include "kpl/res/bundle.h"
#include "kpl/res/resource.h"
#include "res/bundle_io.h"

namespace kpl::res {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAll(int fd, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DWORD ReadWholeFile(const std::string& posixPath, size_t limit, std::vector<uint8_t>* bytes) {
  Fd fd(open(posixPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Win32ErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Win32ErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (static_cast<uint64_t>(st.st_size) > limit) return ERROR_NOT_ENOUGH_MEMORY;
  bytes->resize(static_cast<size_t>(st.st_size));
  if (!ReadAll(fd.get(), bytes->data(), bytes->size())) return ERROR_READ_FAULT;
  return ERROR_SUCCESS;
}

std::shared_ptr<Bundle> ReadBundleFile(const std::string& posixPath, std::string* error) {
  std::vector<uint8_t> bytes;
  {
    Fd fd(open(posixPath.c_str(), O_RDONLY | O_CLOEXEC));
    char magic[sizeof kBundleMagic];
    if (fd.get() < 0 || !ReadAll(fd.get(), reinterpret_cast<uint8_t*>(magic), sizeof magic) ||
        std::memcmp(magic, kBundleMagic, sizeof magic) != 0) {
      if (error != nullptr) *error = "not a bundle";
      return nullptr;
    }
  }
  if (DWORD code = ReadWholeFile(posixPath, kMaxBundleSize, &bytes); code != ERROR_SUCCESS) {
    if (error != nullptr) *error = code == ERROR_NOT_ENOUGH_MEMORY ? "bundle too large" : "bundle cannot be read";
    return nullptr;
  }
  return Bundle::FromImage(std::move(bytes), error);
}

std::shared_ptr<Bundle> OpenBundleFile(const std::string& posixPath) {
  std::string error;
  auto bundle = ReadBundleFile(posixPath, &error);
  if (bundle == nullptr && error != "not a bundle") SetLastError(ERROR_BAD_EXE_FORMAT);
  return bundle;
}

std::shared_ptr<Bundle> OpenBundleMemory(const void* data, size_t size) {
  if (data == nullptr || size > kMaxBundleSize) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return Bundle::FromImage(std::vector<uint8_t>(bytes, bytes + size));
}

std::shared_ptr<Bundle> FindEmbeddedBundle(const std::vector<uint8_t>& bytes) {
  auto at = bytes.begin();
  while (true) {
    at = std::search(at, bytes.end(), std::begin(kBundleMagic), std::end(kBundleMagic),
                     [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    if (at == bytes.end()) return nullptr;
    const size_t offset = static_cast<size_t>(at - bytes.begin());
    if (bytes.size() - offset >= kBundleHeaderSize) {
      const uint8_t* size = bytes.data() + offset + 12;
      const size_t imageSize = size[0] | size[1] << 8 | size[2] << 16 | static_cast<size_t>(size[3]) << 24;
      if (imageSize >= kBundleHeaderSize && imageSize <= bytes.size() - offset)
        if (auto bundle = Bundle::FromImage(std::vector<uint8_t>(at, at + imageSize))) return bundle;
    }
    ++at;
  }
}

}  // namespace kpl::res
