// The one reader and writer of wire bytes for the whole layer: little-endian, unaligned, bounded. A read past
// the end of the data or a write past the room given does nothing but fail: it answers false, marks the
// cursor (Ok() turns false), calls the overrun hook when one is given, and never moves past the end.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "kpl/base/types.h"

// A little-endian value of `width` bytes (at most 8) in memory known to hold them, e.g. a fixed-size field of
// a decoded structure. Wire data goes through the cursors below.
inline ULONGLONG LoadLittleEndian(const BYTE* bytes, size_t width) {
  ULONGLONG value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}
inline void StoreLittleEndian(BYTE* bytes, ULONGLONG value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}
inline WORD LoadU16(const BYTE* bytes) { return static_cast<WORD>(LoadLittleEndian(bytes, 2)); }
inline void StoreU16(BYTE* bytes, WORD value) { StoreLittleEndian(bytes, value, 2); }

// Called when a field does not fit (the attribute library counts that as an internal error).
using ByteOverrunHook = void (*)();

class ByteReader {
 public:
  ByteReader(const BYTE* data, size_t length, ByteOverrunHook onOverrun = nullptr)
      : data_(data), length_(data != nullptr ? length : 0), onOverrun_(onOverrun) {}

  size_t Length() const { return length_; }
  size_t Position() const { return position_; }
  size_t Remaining() const { return length_ - position_; }
  bool Has(size_t bytes) const { return Remaining() >= bytes; }
  const BYTE* Here() const { return data_ + position_; }
  bool Ok() const { return ok_; }

  bool Bytes(BYTE* out, size_t bytes) {
    if (!Has(bytes)) return Overrun();
    if (bytes != 0) std::memcpy(out, Here(), bytes);
    position_ += bytes;
    return true;
  }
  bool Uint(ULONGLONG& value, size_t width) {
    if (width > sizeof value || !Has(width)) return Overrun();
    value = LoadLittleEndian(Here(), width);
    position_ += width;
    return true;
  }
  bool U8(BYTE& value) { return Fixed(value); }
  bool U16(WORD& value) { return Fixed(value); }
  bool U32(DWORD& value) { return Fixed(value); }
  // Passes over at most `bytes` (no failure when fewer are left); answers how many it passed.
  size_t SkipAtMost(size_t bytes) {
    const size_t skipped = std::min(bytes, Remaining());
    position_ += skipped;
    return skipped;
  }
  // Passes over bytes; when fewer are left, moves to the end and fails.
  bool Skip(size_t bytes) {
    if (Has(bytes)) {
      position_ += bytes;
      return true;
    }
    position_ = length_;
    return Overrun();
  }

  // Values at an offset from the start, without moving.
  bool UintAt(size_t offset, ULONGLONG& value, size_t width) {
    if (width > sizeof value || offset > length_ || length_ - offset < width) return Overrun();
    value = LoadLittleEndian(data_ + offset, width);
    return true;
  }
  bool BytesAt(size_t offset, BYTE* out, size_t bytes) {
    if (offset > length_ || length_ - offset < bytes) return Overrun();
    if (bytes != 0) std::memcpy(out, data_ + offset, bytes);
    return true;
  }
  bool U8At(size_t offset, BYTE& value) { return FixedAt(offset, value); }
  bool U16At(size_t offset, WORD& value) { return FixedAt(offset, value); }
  bool U32At(size_t offset, DWORD& value) { return FixedAt(offset, value); }

 private:
  template <typename T>
  bool Fixed(T& value) {
    ULONGLONG wide = 0;
    if (!Uint(wide, sizeof(T))) return false;
    value = static_cast<T>(wide);
    return true;
  }
  template <typename T>
  bool FixedAt(size_t offset, T& value) {
    ULONGLONG wide = 0;
    if (!UintAt(offset, wide, sizeof(T))) return false;
    value = static_cast<T>(wide);
    return true;
  }
  bool Overrun() {
    ok_ = false;
    if (onOverrun_ != nullptr) onOverrun_();
    return false;
  }

  const BYTE* data_;
  size_t length_;
  ByteOverrunHook onOverrun_;
  size_t position_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  // Without data there is no room.
  ByteWriter(BYTE* data, size_t room, ByteOverrunHook onOverrun = nullptr)
      : data_(data), room_(data != nullptr ? room : 0), onOverrun_(onOverrun) {}
  // A writer that stores nothing and only counts: what an encoding will need.
  static ByteWriter Measuring() { return ByteWriter(nullptr, std::numeric_limits<size_t>::max(), true); }

  size_t Position() const { return position_; }
  size_t Remaining() const { return room_ - position_; }
  bool Ok() const { return ok_; }
  // Where the next byte goes; null when measuring.
  BYTE* Here() { return data_ != nullptr ? data_ + position_ : nullptr; }

  bool Bytes(const BYTE* in, size_t bytes) {
    if (Remaining() < bytes) return Overrun();
    if (data_ != nullptr && bytes != 0) std::memcpy(data_ + position_, in, bytes);
    position_ += bytes;
    return true;
  }
  bool Zeros(size_t bytes) {
    if (Remaining() < bytes) return Overrun();
    if (data_ != nullptr && bytes != 0) std::memset(data_ + position_, 0, bytes);
    position_ += bytes;
    return true;
  }
  bool Uint(ULONGLONG value, size_t width) {
    if (width > sizeof value) return Overrun();
    BYTE bytes[sizeof value];
    StoreLittleEndian(bytes, value, width);
    return Bytes(bytes, width);
  }
  bool U8(BYTE value) { return Uint(value, 1); }
  bool U16(WORD value) { return Uint(value, 2); }
  bool U32(DWORD value) { return Uint(value, 4); }
  bool U64(ULONGLONG value) { return Uint(value, 8); }
  // Moves bytes from a reader; fails (neither side moving) when the reader has fewer or the room is short.
  bool CopyFrom(ByteReader& in, size_t bytes) {
    if (!in.Has(bytes)) return Overrun();
    if (!Bytes(in.Here(), bytes)) return false;
    in.SkipAtMost(bytes);
    return true;
  }
  // Takes `bytes` that were written at Here() by another encoder; fails when they exceed the room.
  bool Advance(size_t bytes) {
    if (Remaining() < bytes) return Overrun();
    position_ += bytes;
    return true;
  }

  // Rewrites a value already written (a count or an offset filled in afterwards).
  bool UintAt(size_t offset, ULONGLONG value, size_t width) {
    if (width > sizeof value || offset > position_ || position_ - offset < width) return Overrun();
    if (data_ != nullptr) StoreLittleEndian(data_ + offset, value, width);
    return true;
  }
  bool U8At(size_t offset, BYTE value) { return UintAt(offset, value, 1); }
  bool U16At(size_t offset, WORD value) { return UintAt(offset, value, 2); }

 private:
  ByteWriter(BYTE* data, size_t room, bool) : data_(data), room_(room), onOverrun_(nullptr) {}
  bool Overrun() {
    ok_ = false;
    if (onOverrun_ != nullptr) onOverrun_();
    return false;
  }

  BYTE* data_;
  size_t room_;
  ByteOverrunHook onOverrun_;
  size_t position_ = 0;
  bool ok_ = true;
};
