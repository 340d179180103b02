// Building and taking apart the little-endian byte layouts of the programs'
// own files (the journal, the write-ahead log): numbers, length-prefixed
// texts and byte runs one after another, and the FNV-1a checksums that
// tell a whole file or record from a torn one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/le_codec.h"

namespace murivane::base {

inline std::uint32_t Fnv1a32(std::span<const std::uint8_t> bytes,
                             std::uint32_t h = 2166136261u) {
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

inline std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes,
                             std::uint64_t h = 14695981039346656037ull) {
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

class ByteWriter {
 public:
  void Bytes(std::span<const std::uint8_t> b) {
    out.insert(out.end(), b.begin(), b.end());
  }
  void Text(std::string_view s) {
    U16(static_cast<std::uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  void U8(std::uint8_t v) { out.push_back(v); }
  // The room is made before the span of `out` is taken.
  void U16(std::uint16_t v) {
    const std::size_t at = Grow(2);
    PutU16(out, at, v);
  }
  void U32(std::uint32_t v) {
    const std::size_t at = Grow(4);
    PutU32(out, at, v);
  }
  void U64(std::uint64_t v) {
    const std::size_t at = Grow(8);
    PutU64(out, at, v);
  }
  std::vector<std::uint8_t> out;

 private:
  // Room for `n` more bytes; where they start.
  std::size_t Grow(std::size_t n) {
    out.resize(out.size() + n);
    return out.size() - n;
  }
};

// Reads what a ByteWriter wrote. Callers check Has() before the fixed-size
// reads; Text and Bytes check for themselves.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}
  bool Has(std::size_t n) const { return in_.size() - at_ >= n; }
  std::uint8_t U8() { return in_[at_++]; }
  std::uint16_t U16() { return Advance(GetU16(in_, at_), 2); }
  std::uint32_t U32() { return Advance(GetU32(in_, at_), 4); }
  std::uint64_t U64() { return Advance(GetU64(in_, at_), 8); }
  std::optional<std::string> Text() {
    if (!Has(2)) return std::nullopt;
    std::size_t n = U16();
    if (!Has(n)) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(in_.data() + at_), n);
    at_ += n;
    return s;
  }
  std::optional<std::vector<std::uint8_t>> Bytes(std::size_t n) {
    if (!Has(n)) return std::nullopt;
    std::vector<std::uint8_t> b(in_.begin() + static_cast<long>(at_),
                                in_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return b;
  }
  bool AtEnd() const { return at_ == in_.size(); }
  std::size_t position() const { return at_; }

 private:
  template <class T>
  T Advance(T value, std::size_t width) {
    at_ += width;
    return value;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace murivane::base
