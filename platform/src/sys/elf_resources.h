// Finding a library's embedded resource image in its file, without loading the library: a load for resources
// only must neither map the library's code nor run its constructors.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

namespace kpl::dl {

enum class ElfLoadScan {
  Usable,      // every segment a full load maps lies within the file
  CutShort,    // a segment ends beyond the file's end: `wanted` is the size the file needs
  Unreadable,  // not a 64-bit little-endian ELF file this reader can follow
};

// What a full load of the ELF file of `fileSize` bytes needs of it, checked before it is mapped: the loader
// maps each loadable segment from the file, and touching a page beyond the file's end kills the process
// (SIGBUS). `needed`, when given, gets the names of the libraries its dynamic section says it needs.
ElfLoadScan ScanLoadedSegments(const ReadFileBytes& read, uint64_t fileSize, uint64_t& wanted,
                               std::vector<std::string>* needed = nullptr);

}  // namespace kpl::dl
