// Version information: the VS_VERSIONINFO block of a module's RT_VERSION resource and the calls that read it.
//
// The block is a tree of nodes, each at a 4-byte boundary of the block: wLength u16 (the node with its
// children), wValueLength u16 (characters for text values, bytes for binary ones), wType u16 (1 text, 0
// binary), a NUL-terminated UTF-16 key, padding to 4, the value, padding to 4, the children. The root
// "VS_VERSION_INFO" holds VS_FIXEDFILEINFO as its value and the children "StringFileInfo" (one table per
// language and code page, keyed like "040904b0", holding the text values) and "VarFileInfo" (the binary value
// "Translation": language and code page pairs).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kpl/base/types.h"

#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
typedef UINT* PUINT;

extern "C" {
// The size of the version block of a module file (also a loaded module by its file name, a bundle, or a
// deliverable whose embedded resources hold one); 0 with the last error when there is none (file missing:
// ERROR_FILE_NOT_FOUND, no resources: ERROR_RESOURCE_DATA_NOT_FOUND, no version: ERROR_RESOURCE_TYPE_NOT_FOUND).
// `handle`, when given, is set to 0.
KPL_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
// Copies the block into `data`; a shorter buffer gets the block's beginning, whose root length is cut to the
// buffer so that later queries stay inside it.
KPL_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\\" gives the VS_FIXEDFILEINFO (length 52); "\\StringFileInfo\\040904b0\\FileVersion" a text (length in
// characters with the terminator); "\\VarFileInfo\\Translation" the pairs (length in bytes). Keys compare
// ignoring ASCII case. FALSE when the path is not there or the block is malformed.
KPL_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length);
}
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW

namespace kpl::res {

struct VersionStringTable {
  std::u16string key;  // language and code page in hexadecimal, e.g. "040904b0"
  std::vector<std::pair<std::u16string, std::u16string>> values;
  bool operator==(const VersionStringTable&) const = default;
};

struct VersionInfo {
  VS_FIXEDFILEINFO fixed{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0, 0, 0, 0, VS_FFI_FILEFLAGSMASK, 0,
                         VOS_NT_WINDOWS32, VFT_DLL, 0, 0, 0};
  std::vector<VersionStringTable> stringTables;
  std::vector<uint32_t> translations;  // language in the low word, code page in the high word
};

// The block bytes; empty, with the reason in `error`, when a node would exceed 0xFFFF bytes or a key or text
// holds a NUL character.
KPL_API std::vector<uint8_t> BuildVersionBlock(const VersionInfo& info, std::string* error = nullptr);

// Finds `path` ("\\", "\\StringFileInfo\\040904b0\\FileVersion", ...) in a block of `size` bytes (outside
// input: bounded by `size` and by every node's length). On success `value` points into the block and `length`
// is the node's value length.
KPL_API bool QueryVersionValue(const uint8_t* block, size_t size, std::u16string_view path, const uint8_t** value,
                               uint32_t* length);

}  // namespace kpl::res
