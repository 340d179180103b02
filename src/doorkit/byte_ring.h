// A ring of 4096 bytes between the program and the caller's line, one each
// way. The ring is empty when its read and write indices are equal and full
// when advancing the write index would make them equal, so it holds at most
// 4095 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace murivane::doorkit {

class ByteRing {
 public:
  static constexpr std::size_t kSize = 4096;
  static constexpr std::size_t kMask = kSize - 1;

  bool empty() const { return head_ == tail_; }
  bool full() const { return ((head_ + 1) & kMask) == tail_; }
  std::size_t size() const { return (head_ - tail_) & kMask; }
  std::size_t room() const { return kSize - 1 - size(); }

  // False when the ring is full; the byte is then not stored.
  bool Push(std::uint8_t b) {
    if (full()) return false;
    bytes_[head_] = b;
    head_ = (head_ + 1) & kMask;
    return true;
  }
  std::uint8_t Pop() {
    std::uint8_t b = bytes_[tail_];
    tail_ = (tail_ + 1) & kMask;
    return b;
  }
  // The unread bytes up to the end of the storage, for one write(2).
  const std::uint8_t* readPointer() const { return &bytes_[tail_]; }
  std::size_t contiguous() const {
    return head_ >= tail_ ? head_ - tail_ : kSize - tail_;
  }
  void Drop(std::size_t n) { tail_ = (tail_ + n) & kMask; }
  void Clear() { head_ = tail_ = 0; }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

}  // namespace murivane::doorkit
