// The layer's cursors as the codecs of the special attribute structures use them: a field that does not fit
// counts as an internal error (the internal-error hook is called), and the texts with their own length.
#pragma once
#include <algorithm>

#include "attributes/SpecialAttributes.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"

inline void oa_ReportWireOverrun() { as_DebugStop(""); }

class WireReader : public ByteReader {
 public:
  // At most `limit` of the `length` bytes are read.
  WireReader(const BYTE* data, size_t length, size_t limit = static_cast<size_t>(-1))
      : ByteReader(data, std::min(length, limit), oa_ReportWireOverrun) {}

  // A text whose declared length passes the end takes the rest of the data.
  template <size_t N>
  void ShortText(OaShortText<N>& text) {
    SkipAtMost((oa_ReadShortString(&text.length, text.text, N, Here(), Remaining())));
  }
  template <size_t N>
  void Counted(OaCountedBytes<N>& bytes) {
    SkipAtMost((oa_ReadCountedBytes(bytes.length, bytes.bytes, N, Here(), Remaining())));
  }
};

class WireWriter : public ByteWriter {
 public:
  WireWriter(BYTE* data, size_t room) : ByteWriter(data, room, oa_ReportWireOverrun) {}

  // A stored text longer than its field is cut to the field.
  template <size_t N>
  void ShortText(const OaShortText<N>& text) {
    Advance(oa_WriteShortString(Remaining(), Here(), Bounded(text.length, N), text.text));
  }
  template <size_t N>
  void Counted(const OaCountedBytes<N>& bytes) {
    Advance(oa_WriteCountedBytes(Remaining(), Here(), Bounded(LoadU16(bytes.length), N), bytes.bytes));
  }

 private:
  static size_t Bounded(size_t length, size_t capacity) {
    if (length <= capacity) return length;
    as_DebugStop("");
    return capacity;
  }
};
