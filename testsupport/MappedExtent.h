// Where what the system loader maps of a 64-bit ELF library ends in its file: the end of the last loadable
// segment's bytes. A test that cuts a library short "inside what the loader maps" cuts below it; a cut at a fixed
// share of the file's size may fall past it where the file carries debug sections after its segments.
#pragma once
#include <elf.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace kpl::test {

// 0 when `bytes` is no whole 64-bit ELF header with its program headers.
inline size_t MappedExtent(const std::string& bytes) {
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header || bytes.compare(0, SELFMAG, ELFMAG) != 0) return 0;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) return 0;
  if (header.e_phoff > bytes.size() || header.e_phnum > (bytes.size() - header.e_phoff) / sizeof(Elf64_Phdr))
    return 0;
  size_t end = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > end)
      end = static_cast<size_t>(segment.p_offset + segment.p_filesz);
  }
  return end;
}

}  // namespace kpl::test
