// Splits a fuzzer's input into pieces, each copied into a buffer of exactly its size so that any read past
// a piece is caught.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return offset_ >= size_; }
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  // A piece whose length is given by the next byte (the rest of the input when shorter).
  std::vector<uint8_t> Piece() {
    const size_t wanted = Byte();
    const size_t length = wanted < size_ - std::min(offset_, size_) ? wanted : size_ - std::min(offset_, size_);
    std::vector<uint8_t> piece(data_ + offset_, data_ + offset_ + length);
    offset_ += length;
    return piece;
  }
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> rest(data_ + std::min(offset_, size_), data_ + size_);
    offset_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};
