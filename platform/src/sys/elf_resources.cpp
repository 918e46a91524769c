/*
 * Reads 64-bit little-endian ELF files through a callback that fetches bytes by offset, so nothing
 * is mapped and none of the file's code runs. One scan goes from the section headers to the
 * dynamic symbols and their names, finds two exports and turns their addresses into file offsets.
 * The other goes through the program headers to work out how long the file must be, and can list
 * the libraries it needs. Both fetch their tables through one bounds-checked helper and share no
 * state.
 */
#include "sys/elf_resources.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kpl::dl {
namespace {

constexpr std::string_view kImageSymbol = "KplModuleResources";
constexpr std::string_view kSizeSymbol = "KplModuleResourcesSize";
// A symbol or string table larger than this is not one a deliverable has.
constexpr uint64_t kMaxTableBytes = 64u << 20;

// Whether [offset, offset + size) lies within `limit`, without overflowing.
bool Within(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

// The size is checked before the vector grows, so a damaged header cannot ask for a huge
// allocation. Bytes are copied straight into `T`, which must therefore be plain data. An empty
// table succeeds without a read.
template <class T>
bool ReadTable(const ReadFileBytes& read, uint64_t fileSize, uint64_t offset, uint64_t bytes, std::vector<T>& out) {
  if (bytes > kMaxTableBytes || bytes % sizeof(T) != 0 || !Within(offset, bytes, fileSize)) return false;
  out.resize(bytes / sizeof(T));
  return bytes == 0 || read(offset, out.data(), bytes);
}

// The file offset of `length` bytes at the symbol's address, found through the section that defines it.
bool FileOffsetOf(const Elf64_Sym& symbol, uint64_t length, const std::vector<Elf64_Shdr>& sections,
                  uint64_t fileSize, uint64_t& offset) {
  if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= sections.size()) return false;
  const Elf64_Shdr& section = sections[symbol.st_shndx];
  // A SHT_NOBITS section such as .bss takes up memory but no bytes in the file, so there is no
  // offset to give. The address test keeps the subtraction below from wrapping.
  if (section.sh_type == SHT_NOBITS || symbol.st_value < section.sh_addr) return false;
  // With the symbol at 0x4120, in a section at address 0x4000 and file offset 0x3000, `into` is
  // 0x120 and the answer 0x3120.
  const uint64_t into = symbol.st_value - section.sh_addr;
  if (!Within(into, length, section.sh_size) || !Within(section.sh_offset, section.sh_size, fileSize)) return false;
  offset = section.sh_offset + into;
  return true;
}

// The file's header, when it is that of a 64-bit little-endian ELF file.
bool ReadElfHeader(const ReadFileBytes& read, uint64_t fileSize, Elf64_Ehdr& header) {
  return fileSize >= sizeof header && read(0, &header, sizeof header) && header.e_ident[EI_MAG0] == ELFMAG0 &&
         header.e_ident[EI_MAG1] == ELFMAG1 && header.e_ident[EI_MAG2] == ELFMAG2 &&
         header.e_ident[EI_MAG3] == ELFMAG3 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
         header.e_ident[EI_DATA] == ELFDATA2LSB;
}

}  // namespace

// `offset` and `size` are written only when the answer is Found; otherwise they keep what the
// caller had there.
ElfImageScan FindEmbeddedResourceImage(const ReadFileBytes& read, uint64_t fileSize, uint64_t& offset,
                                       uint64_t& size) {
  Elf64_Ehdr header{};
  if (!ReadElfHeader(read, fileSize, header) || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0)
    return ElfImageScan::Unreadable;
  std::vector<Elf64_Shdr> sections;
  if (!ReadTable(read, fileSize, header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), sections))
    return ElfImageScan::Unreadable;

  const Elf64_Shdr* symbolTable = nullptr;
  for (const Elf64_Shdr& section : sections)
    if (section.sh_type == SHT_DYNSYM) symbolTable = &section;
  if (symbolTable == nullptr) return ElfImageScan::None;  // exports nothing
  if (symbolTable->sh_entsize != sizeof(Elf64_Sym) || symbolTable->sh_link >= sections.size() ||
      sections[symbolTable->sh_link].sh_type != SHT_STRTAB)
    return ElfImageScan::Unreadable;
  const Elf64_Shdr& stringTable = sections[symbolTable->sh_link];
  std::vector<Elf64_Sym> symbols;
  std::vector<char> strings;
  if (!ReadTable(read, fileSize, symbolTable->sh_offset, symbolTable->sh_size, symbols) ||
      !ReadTable(read, fileSize, stringTable.sh_offset, stringTable.sh_size, strings))
    return ElfImageScan::Unreadable;

  const Elf64_Sym* image = nullptr;
  const Elf64_Sym* imageSize = nullptr;
  const std::string_view names(strings.data(), strings.size());
  for (const Elf64_Sym& symbol : symbols) {
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
    if (symbol.st_name >= names.size()) return ElfImageScan::Unreadable;
    const std::string_view rest = names.substr(symbol.st_name);
    // Without a terminator, find gives npos and `name` takes in the whole of `rest`, so equal
    // lengths mean that the string has no end within the table.
    const std::string_view name = rest.substr(0, rest.find('\0'));
    if (name.size() == rest.size()) return ElfImageScan::Unreadable;  // runs off the end of the table
    if (name == kImageSymbol) image = &symbol;
    if (name == kSizeSymbol) imageSize = &symbol;
  }
  if (image == nullptr && imageSize == nullptr) return ElfImageScan::None;
  // One export without the other is a broken pair, which must not pass for a library without
  // resources.
  if (image == nullptr || imageSize == nullptr) return ElfImageScan::Unreadable;

  uint64_t sizeAt = 0, value = 0;
  // A sanitizer's build pads the size with a red zone: it is at least a size_t.
  if (imageSize->st_size < sizeof value || !FileOffsetOf(*imageSize, sizeof value, sections, fileSize, sizeAt) ||
      !read(sizeAt, &value, sizeof value))
    return ElfImageScan::Unreadable;
  // The length was itself read from the file, so it is bounded here by the section that holds the
  // image.
  if (!FileOffsetOf(*image, value, sections, fileSize, offset)) return ElfImageScan::Unreadable;
  size = value;
  return ElfImageScan::Found;
}

}  // namespace kpl::dl

namespace kpl::dl {
namespace {

// The names the dynamic section lists as needed; false when its tables cannot be followed.
bool NeededNames(const ReadFileBytes& read, uint64_t fileSize, const std::vector<Elf64_Phdr>& segments,
                 std::vector<std::string>& needed) {
  const Elf64_Phdr* dynamicSegment = nullptr;
  for (const Elf64_Phdr& segment : segments)
    if (segment.p_type == PT_DYNAMIC) dynamicSegment = &segment;
  if (dynamicSegment == nullptr) return true;  // links nothing
  std::vector<Elf64_Dyn> entries;
  // ReadTable refuses a partial entry, so a tail shorter than one entry is cut off: 500 bytes
  // become 496, which is 31 entries of 16.
  if (!ReadTable(read, fileSize, dynamicSegment->p_offset,
                 dynamicSegment->p_filesz - dynamicSegment->p_filesz % sizeof(Elf64_Dyn), entries))
    return false;
  uint64_t tableAddress = 0, tableSize = 0;
  bool hasTable = false;
  // The entries are walked twice, since a DT_NEEDED may stand before the DT_STRTAB that its name
  // offset refers to.
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_STRTAB) {
      tableAddress = entry.d_un.d_ptr;
      hasTable = true;
    }
    if (entry.d_tag == DT_STRSZ) tableSize = entry.d_un.d_val;
  }
  if (!hasTable) return true;
  // The string table is named by its address: its place in the file is that of the segment holding it.
  uint64_t tableOffset = 0;
  bool placed = false;
  for (const Elf64_Phdr& segment : segments)
    if (segment.p_type == PT_LOAD && tableAddress >= segment.p_vaddr &&
        Within(tableAddress - segment.p_vaddr, tableSize, segment.p_filesz)) {
      // For a table at address 0x5480, in a segment at address 0x5000 and file offset 0x4000, this
      // gives 0x4480.
      tableOffset = segment.p_offset + (tableAddress - segment.p_vaddr);
      placed = true;
      break;
    }
  std::vector<char> strings;
  if (!placed || !ReadTable(read, fileSize, tableOffset, tableSize, strings)) return false;
  const std::string_view names(strings.data(), strings.size());
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != DT_NEEDED) continue;
    if (entry.d_un.d_val >= names.size()) return false;
    const std::string_view rest = names.substr(entry.d_un.d_val);
    const std::string_view name = rest.substr(0, rest.find('\0'));
    if (name.size() == rest.size()) return false;  // runs off the end of the table
    needed.emplace_back(name);
  }
  return true;
}

}  // namespace

ElfLoadScan ScanLoadedSegments(const ReadFileBytes& read, uint64_t fileSize, uint64_t& wanted,
                               std::vector<std::string>* needed) {
  wanted = 0;
  Elf64_Ehdr header{};
  if (!ReadElfHeader(read, fileSize, header) || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
    return ElfLoadScan::Unreadable;
  std::vector<Elf64_Phdr> segments;
  if (!ReadTable(read, fileSize, header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), segments))
    return ElfLoadScan::Unreadable;
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if (segment.p_filesz > UINT64_MAX - segment.p_offset) return ElfLoadScan::Unreadable;
    // Counts p_filesz, not p_memsz, as the rest of a segment is zero-filled memory without file
    // bytes. Segments ending at 0x1000 and 0x2800 give 0x2800, so a file of 0x2400 bytes is cut
    // short.
    wanted = std::max(wanted, segment.p_offset + segment.p_filesz);
  }
  // Tested before the names are read: their table may lie in the lost part, and the answer would
  // then be Unreadable instead of CutShort.
  if (wanted > fileSize) return ElfLoadScan::CutShort;
  if (needed != nullptr && !NeededNames(read, fileSize, segments, *needed)) return ElfLoadScan::Unreadable;
  return ElfLoadScan::Usable;
}

}  // namespace kpl::dl
