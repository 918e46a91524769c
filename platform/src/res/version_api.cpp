// GetFileVersionInfoSize, GetFileVersionInfo and VerQueryValue. The version resource of a file is looked up
// in a loaded module of that file name first (a deliverable usually asks for its own), then in the file: a
// bundle, or a deliverable with its embedded resources.
#include <algorithm>
#include <cstring>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/fs/pathmap.h"
#include "kpl/res/resource.h"
#include "kpl/res/version.h"
#include "kpl/sys/dl.h"
#include "res/bundle_io.h"
#include "res/lookup.h"

namespace kpl::res {
namespace {

// Module files larger than this are not searched.
constexpr size_t kMaxModuleFileSize = size_t{1} << 30;

// Tries the loaded module first, then maps the path, reads the whole file and takes it either as a
// bundle, known by its leading magic bytes, or as a file to search for an embedded one. It reports
// failures through `error`, and FindVersion makes that the last error.
std::shared_ptr<const Bundle> BundleOfFile(LPCWSTR fileName, DWORD* error) {
  // A file that is not loaded is an ordinary case here, so the lookup must not change the caller's
  // last error.
  const DWORD saved = GetLastError();
  HMODULE loaded = GetModuleHandleW(fileName);
  SetLastError(saved);
  // A loaded module without resources is no failure; the search goes on with the file.
  if (loaded != nullptr)
    if (auto bundle = ModuleResources(loaded)) return bundle;
  const fs::MappedPath mapped = fs::MapPath(fileName);
  if (!mapped) {
    *error = mapped.error;
    return nullptr;
  }
  if (!mapped.exists) {
    *error = mapped.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (DWORD code = ReadWholeFile(mapped.posix, kMaxModuleFileSize, &bytes); code != ERROR_SUCCESS) {
    *error = code;
    return nullptr;
  }
  // The size test comes first so that the comparison does not read past the end of a shorter file.
  const bool isBundle = bytes.size() >= sizeof kBundleMagic &&
                        std::memcmp(bytes.data(), kBundleMagic, sizeof kBundleMagic) == 0;
  std::shared_ptr<const Bundle> bundle = isBundle ? Bundle::FromImage(std::move(bytes)) : FindEmbeddedBundle(bytes);
  if (!bundle) *error = isBundle ? ERROR_BAD_EXE_FORMAT : ERROR_RESOURCE_DATA_NOT_FOUND;
  return bundle;
}

// The common front of both GetFileVersionInfo calls. The result holds the bundle, so the entry
// stays valid while the caller measures or copies it.
std::optional<FoundResource> FindVersion(const char* api, LPCWSTR fileName) {
  if (TakeFault(api)) return std::nullopt;
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<const Bundle> bundle = BundleOfFile(fileName, &error);
  if (!bundle) {
    SetLastError(error);
    return std::nullopt;
  }
  return FindBundleResource(std::move(bundle), ResName(16), ResName(VS_VERSION_INFO));
}

}  // namespace
}  // namespace kpl::res

using namespace kpl::res;

extern "C" DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  auto found = FindVersion("GetFileVersionInfoSizeW", fileName);
  return found ? found->entry->size : 0;
}

extern "C" BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto found = FindVersion("GetFileVersionInfoW", fileName);
  if (!found) return FALSE;
  // A small buffer gets a cut copy and the call still succeeds.
  const size_t copied = std::min<size_t>(size, found->entry->size);
  std::memcpy(data, found->entry->data, copied);
  // The first word of the block is its length, low byte first, and VerQueryValueW takes it as the
  // limit. A cut copy has it lowered to what was copied: 900 bytes cut to 100 get the bytes 100
  // and 0. Below two bytes there is no room for the word.
  if (copied >= 2 && copied < found->entry->size) {
    auto* bytes = static_cast<uint8_t*>(data);
    const size_t root = std::min<size_t>(bytes[0] | bytes[1] << 8, copied);
    bytes[0] = static_cast<uint8_t>(root);
    bytes[1] = static_cast<uint8_t>(root >> 8);
  }
  return TRUE;
}

extern "C" BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
  if (kpl::TakeFault("VerQueryValueW")) return FALSE;
  if (block == nullptr || subBlock == nullptr || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* bytes = static_cast<const uint8_t*>(block);
  // The caller passes no size, so the limit comes from the block itself, which must have at least
  // these two bytes.
  const size_t rootLength = bytes[0] | bytes[1] << 8;
  const uint8_t* value = nullptr;
  uint32_t valueLength = 0;
  if (!QueryVersionValue(bytes, rootLength, subBlock, &value, &valueLength)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<uint8_t*>(value);
  // The length is in the node's own unit: characters for text, bytes for binary values. The value
  // pointer leads into the caller's block and lasts as long as that does.
  if (length != nullptr) *length = valueLength;
  return TRUE;
}
