// Port segments decoded from arbitrary bytes: no read beyond the input, and every decoded segment encodes to
// bytes that decode to the same segment (the encoding is canonical: an extended port field holding a port
// below 15 comes back as a plain one, so it may be shorter).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "messaging/PathSegList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Decode from an exactly sized copy so that any over-read is caught.
  std::vector<BYTE> bytes(data, data + size);
  size_t offset = 0;
  while (offset < bytes.size()) {
    TzPathSegment segment;
    size_t room = bytes.size() - offset;
    HRESULT hr = segment.Decode(bytes.data() + offset, room);
    if (hr != S_OK) break;
    if (room == 0 || room > bytes.size() - offset) std::abort();

    std::vector<BYTE> encoded(room + 4);
    size_t encodedRoom = encoded.size();
    if (segment.Encode(encoded.data(), encodedRoom) != S_OK || encodedRoom > room) std::abort();
    TzPathSegment again;
    size_t againRoom = encodedRoom;
    if (again.Decode(encoded.data(), againRoom) != S_OK || !(again == segment)) std::abort();
    offset += room;
  }

  PathSegList list;
  ParsePathSegments(bytes, list);

  for (BYTE type : {cip::logical::kClassId, cip::logical::kInstanceId}) {
    size_t position = 0;
    DWORD value = 0;
    while (DecodeLogicalSegment(bytes.data(), bytes.size(), position, type, value) == S_OK) {
    }
  }
  return 0;
}
