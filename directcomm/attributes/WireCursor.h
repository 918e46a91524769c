// Cursors over wire data for the codecs of the special attribute structures: every field is checked against
// the bytes present (reading) or the room given (writing); a field that does not fit calls the internal-error
// hook and reports false, and the position never passes the end.
#pragma once
#include <algorithm>
#include <cstring>

#include "attributes/SpecialAttributes.h"
#include "attributes/WireBytes.h"
#include "cip/DebugStop.h"

class WireReader {
 public:
  WireReader(const BYTE* data, size_t length, size_t limit = static_cast<size_t>(-1))
      : data_(data), length_(data != nullptr ? std::min(length, limit) : 0) {}

  bool Has(size_t bytes) const { return BytesAfter(position_, length_) >= bytes; }
  size_t Remaining() const { return BytesAfter(position_, length_); }
  size_t Position() const { return std::min(position_, length_); }
  const BYTE* Here() const { return data_ + Position(); }

  bool Fixed(BYTE* out, size_t bytes) {
    if (!Has(bytes)) {
      as_DebugStop("");
      return false;
    }
    std::memcpy(out, data_ + position_, bytes);
    position_ += bytes;
    return true;
  }
  bool Word(WORD& value) {
    BYTE bytes[2];
    if (!Fixed(bytes, 2)) return false;
    value = ReadWord(bytes);
    return true;
  }
  void Skip(size_t bytes) { position_ = Position() + std::min(bytes, Remaining()); }
  template <size_t N>
  void ShortText(OaShortText<N>& text) {
    position_ = Position() + oa_ReadShortString(&text.length, text.text, N, Here(), Remaining());
  }
  template <size_t N>
  void Counted(OaCountedBytes<N>& bytes) {
    position_ = Position() + oa_ReadCountedBytes(bytes.length, bytes.bytes, N, Here(), Remaining());
  }

 private:
  const BYTE* data_;
  size_t length_;
  size_t position_ = 0;
};

class WireWriter {
 public:
  WireWriter(BYTE* data, size_t room) : data_(data), room_(data != nullptr ? room : 0) {}

  size_t Position() const { return position_; }
  bool Fixed(const BYTE* in, size_t bytes) {
    if (oa_CheckRoom(bytes, position_, room_) != 0) return false;
    std::memcpy(data_ + position_, in, bytes);
    position_ += bytes;
    return true;
  }
  bool Word(WORD value) {
    BYTE bytes[2];
    WriteWord(bytes, value);
    return Fixed(bytes, 2);
  }
  bool Zero() {
    const BYTE zero = 0;
    return Fixed(&zero, 1);
  }
  // A stored text longer than its field is cut to the field.
  template <size_t N>
  void ShortText(const OaShortText<N>& text) {
    position_ += oa_WriteShortString(room_ - position_, data_ + position_, Bounded(text.length, N), text.text);
  }
  template <size_t N>
  void Counted(const OaCountedBytes<N>& bytes) {
    position_ +=
        oa_WriteCountedBytes(room_ - position_, data_ + position_, Bounded(ReadWord(bytes.length), N), bytes.bytes);
  }

 private:
  static size_t Bounded(size_t length, size_t capacity) {
    if (length <= capacity) return length;
    as_DebugStop("");
    return capacity;
  }
  BYTE* data_;
  size_t room_;
  size_t position_ = 0;
};
