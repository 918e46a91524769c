// GetFileAttributesW, SetFileAttributesW, GetFileAttributesExW.
#include "fs/attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "fs/inode_state.h"
#include "fs/posix.h"
#include "fs/results.h"
#include "kpl/base/journal.h"
#include "kpl/fs/files.h"

namespace kpl::fs {
namespace {
// The bits SetFileAttributesW records; read-only lives in the file mode, directory in the file type.
constexpr DWORD kRecordedBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_TEMPORARY | 0x1000u /* offline */ | 0x2000u /* not indexed */;
}  // namespace

// Puts the attributes together from the file type, the recorded bits, the name and the file mode;
// the last two can only add bits to what was recorded.
DWORD AttributesOf(std::string_view name, const struct stat& st) {
  DWORD attributes = 0;
  bool folder = S_ISDIR(st.st_mode);
  if (folder) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // For a file a recorded read-only bit is masked out, because its mode decides; for a folder it
  // counts. A file with no record shows as archive.
  if (std::optional<DWORD> recorded = RecordedAttributes(IdOf(st)))
    attributes |= *recorded & (kRecordedBits | (folder ? FILE_ATTRIBUTE_READONLY : 0));
  else if (!folder)
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
  // Applies whatever was recorded, so clearing the hidden bit of ".profile" has no visible effect.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it stands in for an empty set: a writable
  // "a.txt" whose record holds none of the bits.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

FileInfo InfoOf(std::string_view name, const struct stat& st) {
  FileInfo info;
  info.attributes = AttributesOf(name, st);
  info.creation = FileTimeFromTimespec(st.st_ctim);
  info.lastAccess = FileTimeFromTimespec(st.st_atim);
  info.lastWrite = FileTimeFromTimespec(st.st_mtim);
  info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  return info;
}

namespace {
// Maps and stats a path for the attribute calls; false with the last error set.
bool StatPath(LPCWSTR fileName, MappedPath& mapped, struct stat& st) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, false);
  mapped = MapPath(fileName);
  if (!mapped) return Fail(mapped.error, false);
  if (!mapped.exists) return Fail(MissingError(mapped), false);
  // The object can vanish or become unreachable after MapPath saw it, so stat may still fail here.
  if (stat(mapped.posix.c_str(), &st) != 0) {
    kpl::SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}
}  // namespace

}  // namespace kpl::fs

using namespace kpl::fs;

extern "C" DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (kpl::TakeFault("GetFileAttributesW")) return INVALID_FILE_ATTRIBUTES;
  MappedPath mapped;
  struct stat st;
  if (!StatPath(fileName, mapped, st)) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(BaseName(mapped.posix), st);
}

extern "C" BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || information == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath mapped;
  struct stat st;
  if (!StatPath(fileName, mapped, st)) return FALSE;
  FileInfo info = InfoOf(BaseName(mapped.posix), st);
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  data->dwFileAttributes = info.attributes;
  data->ftCreationTime = info.creation;
  data->ftLastAccessTime = info.lastAccess;
  data->ftLastWriteTime = info.lastWrite;
  // The size is split into two 32-bit halves: 0x100000005 gives high 1 and low 5.
  data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
  return TRUE;
}

extern "C" BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  MappedPath mapped;
  struct stat st;
  if (!StatPath(fileName, mapped, st)) return FALSE;
  if (S_ISDIR(st.st_mode)) {
    // On a folder read-only is only a mark: Windows still lets files be made in it, POSIX would not.
    RecordAttributes(IdOf(st), attributes & (kRecordedBits | FILE_ATTRIBUTE_READONLY));
    return TRUE;
  }
  mode_t mode = st.st_mode & 07777;
  // Setting read-only removes the write bit of owner, group and others; clearing it gives back
  // only the owner's. So 0664 becomes 0444, and then 0644.
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  // chmod is left out when the mode already fits, so changing only the hidden bit does not need
  // the right to change the mode. It comes before the recording, so a failed call leaves the
  // recorded bits as they were.
  if (wanted != mode && chmod(mapped.posix.c_str(), wanted) != 0) {
    kpl::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  RecordAttributes(IdOf(st), attributes & kRecordedBits);
  return TRUE;
}
