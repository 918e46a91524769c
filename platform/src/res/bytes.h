// Little-endian reading and writing of resource layouts. The reader never reads outside the bytes it was
// given: a read past the end marks it failed and yields zeros, so a parser checks Failed() once per step.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kpl::res {

class ByteReader {
 public:
  ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  size_t Offset() const { return offset_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - offset_; }
  bool Failed() const { return failed_; }
  const uint8_t* Here() const { return data_ + offset_; }

  bool Seek(size_t offset) {
    if (offset > size_) return Fail();
    offset_ = offset;
    return true;
  }
  // Moves to the next multiple of `n` (counted from the start of the bytes).
  bool Align(size_t n) {
    const size_t pad = (n - offset_ % n) % n;
    return Skip(pad);
  }
  bool Skip(size_t n) {
    if (n > Remaining()) return Fail();
    offset_ += n;
    return true;
  }
  uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // `n` bytes at the current position, or null (and failed).
  const uint8_t* Bytes(size_t n) {
    if (n > Remaining()) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = data_ + offset_;
    offset_ += n;
    return p;
  }
  // A NUL-terminated UTF-16 text; fails when the terminator is not inside the bytes.
  bool WideZ(std::u16string* out) {
    out->clear();
    while (true) {
      if (Remaining() < 2) return Fail();
      const uint16_t c = U16();
      if (c == 0) return true;
      out->push_back(static_cast<char16_t>(c));
    }
  }

 private:
  bool Fail() {
    failed_ = true;
    offset_ = size_;
    return false;
  }
  uint32_t Read(size_t n) {
    if (n > Remaining()) {
      Fail();
      return 0;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(data_[offset_ + i]) << (8 * i);
    offset_ += n;
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool failed_ = false;
};

class ByteWriter {
 public:
  size_t Size() const { return out_.size(); }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }
  void Bytes(const std::vector<uint8_t>& data) { out_.insert(out_.end(), data.begin(), data.end()); }
  // The text and a NUL terminator.
  void WideZ(std::u16string_view text) {
    for (char16_t c : text) U16(static_cast<uint16_t>(c));
    U16(0);
  }
  // Zero bytes up to the next multiple of `n`.
  void Align(size_t n) {
    while (out_.size() % n != 0) out_.push_back(0);
  }
  void PatchU16(size_t at, uint16_t v) {
    out_[at] = static_cast<uint8_t>(v);
    out_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> Take() { return std::move(out_); }
  const std::vector<uint8_t>& Data() const { return out_; }

 private:
  void Put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> out_;
};

// Sets *error (when given) and returns `result`.
template <class T>
T Refuse(std::string* error, const char* reason, T result = T()) {
  if (error != nullptr) *error = reason;
  return result;
}

}  // namespace kpl::res
