// File mappings of the paging file (named ones shared by the user's processes) and of files, and views.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "fs/file_object.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/sys/mapping.h"
#include "sys/named.h"
#include "sys/object_namespace.h"
#include "sys/shared_segment.h"

namespace kpl::named {
namespace {

// View offsets must be multiples of 64 KiB, as on Windows. That also meets mmap's need for
// page-aligned offsets with pages of 4, 16 or 64 KiB.
constexpr uint64_t kViewGranularity = 65536;

// The memory behind a mapping handle: a shared segment of the namespace, or a descriptor of its own (a
// duplicate of the file's, or anonymous memory).
class MappingObject : public KernelObject {
 public:
  // `segment_` is declared before `size_` and so is initialised first; moving it below would make
  // `segment_->size()` read a pointer not yet set. `fd_` stays -1, so the destructor leaves the
  // segment's descriptor alone.
  MappingObject(std::unique_ptr<SharedSegment> segment, bool writable)
      : segment_(std::move(segment)), fd_(-1), size_(segment_->size()), writable_(writable) {}
  // Takes over `fd`: the destructor closes it.
  MappingObject(int fd, uint64_t size, bool writable) : fd_(fd), size_(size), writable_(writable) {}
  ~MappingObject() override {
    if (fd_ >= 0) close(fd_);
  }
  const char* Kind() const override { return "file mapping"; }

  int fd() const { return segment_ ? segment_->fd() : fd_; }
  uint64_t size() const { return size_; }
  bool writable() const { return writable_; }

 private:
  std::unique_ptr<SharedSegment> segment_;
  int fd_;
  uint64_t size_;
  bool writable_;
};

// A view keeps its mapping alive, as a view does on Windows after the mapping's handle is closed.
struct View {
  // Kept because munmap needs the length, while UnmapViewOfFile is given only the address.
  size_t length;
  std::shared_ptr<MappingObject> mapping;
};

struct ViewTable {
  std::mutex lock;
  std::map<const void*, View> views;
};
ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // never destroyed: views may be unmapped during static destruction
  return *table;
}

// `T` follows the second argument, so one helper serves functions that return a handle, a
// shared_ptr or a BOOL.
template <class T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// Paging-file memory: anonymous for an unnamed mapping, a segment of the namespace for a named one.
std::shared_ptr<MappingObject> PagingFileMapping(uint64_t size, const WCHAR* name, bool& existed) {
  existed = false;
  if (name == nullptr || name[0] == 0) {
    int fd = memfd_create("kpl-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      // The error is recorded before close, which may change errno.
      SetLastErrorFromErrno(errno);
      if (fd >= 0) close(fd);
      return nullptr;
    }
    return std::make_shared<MappingObject>(fd, size, true);
  }
  std::string path;
  if (DWORD err = ObjectPath("map", name, path)) return Fail(err, nullptr);
  SharedSegment::Opened opened = SharedSegment::Open(path, static_cast<size_t>(size), nullptr);
  if (!opened.segment) return Fail(opened.error, nullptr);
  existed = opened.existed;
  return std::make_shared<MappingObject>(std::move(opened.segment), true);
}

// A mapping of the file behind `file`, sized as the mapping asks.
std::shared_ptr<MappingObject> FileMapping(HANDLE file, uint64_t size, bool writable) {
  std::shared_ptr<fs::FileObject> object = handles::Get<fs::FileObject>(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (writable && !object->CanWrite()) return Fail(ERROR_ACCESS_DENIED, nullptr);
  struct stat st;
  if (fstat(object->fd(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  // A size of 0 asks for the whole file, which an empty file cannot give. For a file of 1000
  // bytes, 0 becomes 1000; 4096 grows the file to 4096 bytes when writable and fails when
  // read-only, as a read-only mapping must not change the file.
  if (size == 0) size = fileSize;
  if (size == 0) return Fail(ERROR_FILE_INVALID, nullptr);
  if (size > fileSize && !writable) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  // The mapping gets a descriptor of its own, so it goes on working after the caller closes the
  // file handle.
  int fd = dup(object->fd());
  if (fd < 0 || (size > fileSize && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    SetLastErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::make_shared<MappingObject>(fd, size, writable);
}

// Enters a named mapping into this process's namespace, so that later creates and opens of this process
// find the same object (another thread may have entered one first: that one wins).
HANDLE EnterNamed(const WCHAR* name, std::shared_ptr<MappingObject> made, bool existed) {
  sync::NamedLookup found = sync::FindOrCreateNamed(name, [&]() -> std::shared_ptr<KernelObject> { return made; });
  // The name may have been taken meanwhile by an object of another kind. If another mapping won,
  // the handle goes to that one and `made` is dropped on return.
  if (std::dynamic_pointer_cast<MappingObject>(found.object) == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  HANDLE h = handles::Insert(found.object);
  // Set after Insert so that nothing overwrites it. The name counts as existing if it was found in
  // the shared namespace or in this process's own.
  SetLastError(existed || found.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace
}  // namespace kpl::named

using namespace kpl::named;

extern "C" HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                                     DWORD maximumSizeLow, LPCWSTR name) {
  if (kpl::TakeFault("CreateFileMappingW")) return nullptr;
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  const bool writable = protect == PAGE_READWRITE;
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  const bool named = name != nullptr && name[0] != 0;
  if (named) {
    // When this process already holds the name, the caller gets a new handle to that object, and
    // the file and size passed in are not looked at.
    std::shared_ptr<kpl::KernelObject> existing = kpl::sync::FindNamed(name);
    if (existing != nullptr) {
      if (std::dynamic_pointer_cast<MappingObject>(existing) == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
      HANDLE h = kpl::handles::Insert(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  std::shared_ptr<MappingObject> made;
  bool existed = false;
  if (file == INVALID_HANDLE_VALUE) {
    // There is no file to take a size from, so 0 is refused. The upper limit keeps the size
    // positive when it is later cast to the signed off_t.
    if (size == 0 || size > SIZE_MAX / 2) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    made = PagingFileMapping(size, name, existed);
  } else {
    made = FileMapping(file, size, writable);
  }
  if (made == nullptr) return nullptr;
  if (!named) {
    HANDLE h = kpl::handles::Insert(made);
    // Success is stored explicitly, since callers read the last error to tell a new mapping from
    // an existing one.
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  return EnterNamed(name, std::move(made), existed);
}

extern "C" HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
  if (kpl::TakeFault("OpenFileMappingW")) return nullptr;
  if (name == nullptr || name[0] == 0) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  if (std::shared_ptr<kpl::KernelObject> existing = kpl::sync::FindNamed(name)) {
    if (std::dynamic_pointer_cast<MappingObject>(existing) == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
    return kpl::handles::Insert(existing);
  }
  std::string path;
  if (DWORD err = ObjectPath("map", name, path)) return Fail(err, nullptr);
  // Creating refuses a size of 0, so a 0 here comes only from an open, which has no size to ask
  // for.
  SharedSegment::Opened opened = SharedSegment::Open(path, 0, nullptr);
  if (!opened.segment) return Fail(opened.error, nullptr);
  return EnterNamed(name, std::make_shared<MappingObject>(std::move(opened.segment), true), true);
}

extern "C" LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  if (kpl::TakeFault("MapViewOfFile")) return nullptr;
  std::shared_ptr<MappingObject> object = kpl::handles::Get<MappingObject>(mapping);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  const bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (write && !object->writable()) return Fail(ERROR_ACCESS_DENIED, nullptr);
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % kViewGranularity != 0) return Fail(ERROR_MAPPED_ALIGNMENT, nullptr);
  // The offset is tested first so that the subtraction cannot wrap. In a mapping of 100000 bytes,
  // a view at 65536 may have at most 34464 bytes, which is also the length that 0 bytes stands
  // for.
  if (offset >= object->size() || bytes > object->size() - offset) return Fail(ERROR_ACCESS_DENIED, nullptr);
  const size_t length = bytes != 0 ? bytes : static_cast<size_t>(object->size() - offset);
  void* view = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, object->fd(),
                    static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    kpl::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  table.views[view] = View{length, std::move(object)};
  return view;
}

extern "C" BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  if (kpl::TakeFault("UnmapViewOfFile")) return FALSE;
  // Declared outside the block so that the mapping's last reference, if this is it, is dropped
  // after the table lock is let go and the memory is unmapped.
  View view;
  {
    ViewTable& table = Views();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.views.find(baseAddress);
    if (it == table.views.end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
    view = std::move(it->second);
    // The entry must go before munmap. Once the range is free, another thread's MapViewOfFile may
    // get the same address and enter its own view, which a later erase would remove.
    table.views.erase(it);
  }
  munmap(const_cast<void*>(baseAddress), view.length);
  return TRUE;  // the mapping goes with `view` when this was its last holder
}
