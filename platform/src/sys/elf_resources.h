// Finding a library's embedded resource image in its file, without loading the library: a load for resources
// only must neither map the library's code nor run its constructors.
#pragma once
#include <cstdint>
#include <functional>

namespace kpl::dl {

// Reads `size` bytes at `offset` of the file; false when they are not all there.
using ReadFileBytes = std::function<bool(uint64_t offset, void* into, size_t size)>;

enum class ElfImageScan {
  Found,        // the image lies at `offset`, `size` bytes
  None,         // a well-formed library that carries no resources
  Unreadable,   // not a 64-bit little-endian ELF file this reader can follow
};

// Looks up the exports "KplModuleResources" (the bytes) and "KplModuleResourcesSize" (a size_t) in the
// dynamic symbol table of the ELF file of `fileSize` bytes, and answers where the image lies in the file.
// Every offset and size the file states is checked against the file before it is followed.
ElfImageScan FindEmbeddedResourceImage(const ReadFileBytes& read, uint64_t fileSize, uint64_t& offset,
                                       uint64_t& size);

}  // namespace kpl::dl
