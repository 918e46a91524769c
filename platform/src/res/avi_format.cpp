// AVI clip headers (see kpl/res/avi.h). Used by the platform and by kplrc.
#include <cstring>

#include "kpl/res/avi.h"
#include "res/bytes.h"

namespace kpl::res {
namespace {

bool IsTag(const uint8_t* p, const char* tag) { return p != nullptr && std::memcmp(p, tag, 4) == 0; }

// Walks the chunks of [r.Offset(), end) for a LIST of kind `listKind` or a chunk `chunkId`; leaves `r` at its
// content and sets `contentEnd`.
bool FindChunk(ByteReader& r, size_t end, const char* listKind, const char* chunkId, size_t* contentEnd) {
  while (r.Offset() + 8 <= end) {
    const uint8_t* id = r.Bytes(4);
    const uint32_t size = r.U32();
    if (r.Failed() || size > end - r.Offset()) return false;
    const size_t next = r.Offset() + size + (size & 1);
    if (listKind != nullptr && IsTag(id, "LIST") && size >= 4 && IsTag(r.Here(), listKind)) {
      r.Skip(4);
      *contentEnd = r.Offset() + size - 4;
      return true;
    }
    if (chunkId != nullptr && IsTag(id, chunkId)) {
      *contentEnd = r.Offset() + size;
      return true;
    }
    if (next > end) return false;
    r.Seek(next);
  }
  return false;
}

}  // namespace

std::optional<uint32_t> AviFrameCount(const void* data, size_t size, std::string* error) {
  using Result = std::optional<uint32_t>;
  ByteReader r(data, size);
  const uint8_t* riff = r.Bytes(4);
  const uint32_t riffSize = r.U32();
  const uint8_t* kind = r.Bytes(4);
  if (r.Failed() || !IsTag(riff, "RIFF") || !IsTag(kind, "AVI ")) return Refuse<Result>(error, "not an AVI file");
  if (riffSize < 4 || riffSize - 4 > r.Remaining()) return Refuse<Result>(error, "AVI file truncated");
  size_t headerListEnd = 0, mainHeaderEnd = 0;
  if (!FindChunk(r, r.Offset() + riffSize - 4, "hdrl", nullptr, &headerListEnd) ||
      !FindChunk(r, headerListEnd, nullptr, "avih", &mainHeaderEnd))
    return Refuse<Result>(error, "AVI file without a main header");
  if (mainHeaderEnd - r.Offset() < 40) return Refuse<Result>(error, "AVI main header truncated");
  r.Skip(16);  // time per frame, data rate, padding, flags
  return r.U32();
}

std::vector<uint8_t> BuildAviHeader(uint32_t frames, uint32_t width, uint32_t height) {
  ByteWriter w;
  w.Bytes("RIFF", 4);
  w.U32(4 + 12 + 8 + 56);
  w.Bytes("AVI ", 4);
  w.Bytes("LIST", 4);
  w.U32(4 + 8 + 56);
  w.Bytes("hdrl", 4);
  w.Bytes("avih", 4);
  w.U32(56);
  const uint32_t fields[14] = {66666, 0, 0, 0, frames, 0, 1, 0, width, height, 0, 0, 0, 0};
  for (uint32_t v : fields) w.U32(v);
  return w.Take();
}

}  // namespace kpl::res
