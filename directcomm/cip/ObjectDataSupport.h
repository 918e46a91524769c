// What the object data builders share: the private copy of the block with its item check, the request data
// under construction, the continuation after a partial reply and the framing into the context's buffer.
#pragma once
#include <cstddef>
#include <vector>

#include "cip/PathCopy.h"
#include "cip/RequestContext.h"
#include "cip/RequestParams.h"

namespace objectdata {

// A private copy of the caller's block (all items absent for none). Getters consume what they read.
class Items {
 public:
  explicit Items(const CmRwData* block);
  bool Has(WORD item) const;
  // The item check of the class and service; the `ignored` items of presence word 1 take no part in it.
  WORD Check(WORD classId, WORD service, WORD ignored = 0) const;
  enum class Got { Absent, Present, Refused };
  // The 16-bit length or offset: refused when the block holds 0x10000 or more.
  Got Length(WORD* value);
  Got Offset16(WORD* value);
  // A 32-bit item (0x0002 address, 0x0080 offset), 0 when absent.
  DWORD Dword(WORD item);
  WORD Word(WORD item);  // 0x0001, 0x1000, 0x2000; 0 when absent
  BYTE WriteMode();      // item 0x0004, 0 when absent
  const BYTE* DataPointer();
  bool Masks(DWORD (&andMask)[3], DWORD (&orMask)[3]);
  WORD BytesPerElement();       // 0 when absent or refused
  const BYTE* TrailingBlock();  // item 0x0008: a 16-bit length and the bytes; null when absent

 private:
  CmRwData block_;
};

// Request data: little-endian fields appended in order.
class RequestData {
 public:
  void U8(BYTE value) { bytes_.push_back(value); }
  void U16(WORD value) { Uint(value, 2); }
  void U32(DWORD value) { Uint(value, 4); }
  void Bytes(const void* data, size_t count);
  const BYTE* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  void Uint(ULONGLONG value, size_t width);
  std::vector<BYTE> bytes_;
};

// After a partial reply of the same transfer: the assembled reply and where its data starts.
struct Continuation {
  bool active = false;  // the last general status is Partial transfer and an assembled reply is there
  bool valid = true;    // false when the assembled reply's header runs past its length
  const BYTE* reply = nullptr;
  size_t length = 0;
  BYTE service = 0;  // the reply's service, reply bit cleared
  size_t dataOffset = 0;
  size_t received() const { return length - dataOffset; }
  const BYTE* data() const { return reply + dataOffset; }
  // The 16-bit value `fromEnd` bytes before the reply's end; false when the reply is shorter.
  bool WordFromEnd(size_t fromEnd, WORD& value) const;
};
Continuation ContinuationOf(const CmRequestContext& context);

// The context lends a request buffer and its capacity.
bool Usable(const CmRequestContext* context);
DWORD Capacity(const CmRequestContext& context);
// Room for data in the request buffer, the path and 8 bytes of fields set aside; 0 when there is none.
size_t DataRoom(const AsIOI* path, const CmRequestContext& context);
// Builds the request into the context's buffer: 0, 0x224 with the required length, 0x227 for a path that
// cannot be encoded.
WORD Frame(BYTE service, const AsIOI* path, const RequestData& data, const CmRequestContext& context);

// The class the request addresses: the last class segment of its path.
WORD RequestClass(const AsIOI* path);
// Sets the element number of the path's last node unless the path holds a member segment already.
void MemberFromOffset(AsIOI* path, bool offsetGiven, DWORD offset);

}  // namespace objectdata
