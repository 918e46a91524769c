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

// Reads bundles from a path, from a memory block or from inside a larger file's bytes, and hands
// each candidate to Bundle::FromImage for parsing. Path reads go through OpenRegular and then
// ReadAll on the same descriptor, which Fd closes on every way out. Size limits are checked before
// the bytes are allocated or copied. Callers learn of a failure through a Win32 code, a reason
// text or a null pointer, depending on the function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // The moved-from object gives up its descriptor, or both destructors would close the same
  // number.
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A signal can interrupt read before it delivers anything, so EINTR retries. A return of zero
// counts as failure: callers take `size` from fstat, and the file may have shrunk since.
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

// Opens a regular file for reading (never blocking on a pipe or device); sets `error` when it cannot.
Fd OpenRegular(const std::string& posixPath, DWORD* error, uint64_t* size) {
  Fd fd(open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return Fd(-1);
  }
  if (!S_ISREG(st.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    return Fd(-1);
  }
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

uint32_t U32At(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

DWORD ReadWholeFile(const std::string& posixPath, size_t limit, std::vector<uint8_t>* bytes) {
  DWORD error = ERROR_SUCCESS;
  uint64_t size = 0;
  Fd fd = OpenRegular(posixPath, &error, &size);
  if (fd.get() < 0) return error;
  if (size > limit) return ERROR_NOT_ENOUGH_MEMORY;
  bytes->resize(static_cast<size_t>(size));
  if (!ReadAll(fd.get(), bytes->data(), bytes->size())) return ERROR_READ_FAULT;
  return ERROR_SUCCESS;
}

std::shared_ptr<Bundle> ReadBundleFile(const std::string& posixPath, std::string* error) {
  auto refuse = [error](const char* reason) {
    if (error != nullptr) *error = reason;
    return nullptr;
  };
  DWORD code = ERROR_SUCCESS;
  uint64_t size = 0;
  Fd fd = OpenRegular(posixPath, &code, &size);
  uint8_t magic[sizeof kBundleMagic];
  // A file that cannot be opened or is too short gets the same reason as one with other contents.
  // OpenBundleFile compares this exact text to leave the last error alone, so the two must change
  // together.
  if (fd.get() < 0 || size < sizeof magic || !ReadAll(fd.get(), magic, sizeof magic) ||
      std::memcmp(magic, kBundleMagic, sizeof magic) != 0)
    return refuse("not a bundle");
  if (size > kMaxBundleSize) return refuse("bundle too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The magic has already been consumed from the descriptor, so it is copied in and the read goes
  // on behind it.
  std::memcpy(bytes.data(), magic, sizeof magic);
  if (!ReadAll(fd.get(), bytes.data() + sizeof magic, bytes.size() - sizeof magic)) return refuse("bundle cannot be read");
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
      // Only a plausible header is worth copying the image for.
      const uint8_t* header = bytes.data() + offset;
      // The offsets follow the order in which BundleWriter::Image writes the header: magic,
      // version at 8, header size at 10, image size at 12.
      const size_t imageSize = U32At(header + 12);
      const bool plausible = (header[8] | header[9] << 8) == kBundleFormatVersion &&
                             (header[10] | header[11] << 8) == kBundleHeaderSize && imageSize >= kBundleHeaderSize &&
                             imageSize <= bytes.size() - offset;
      if (plausible)
        if (auto bundle = Bundle::FromImage(std::vector<uint8_t>(at, at + static_cast<ptrdiff_t>(imageSize))))
          return bundle;
    }
    // The magic can occur by chance or head a broken image, so the search resumes one byte further
    // on instead of giving up.
    ++at;
  }
}

}  // namespace kpl::res
