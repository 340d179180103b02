// Little-endian field codec for the fixed-size records of the data files.
//
// Records are read and written field by field at fixed offsets; nothing is
// ever cast to a packed struct. Callers pass spans whose size they have
// checked against the record size, so the offsets here are trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace murivane::base {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

inline std::uint16_t GetU16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::int16_t GetI16(Bytes b, std::size_t at) {
  return static_cast<std::int16_t>(GetU16(b, at));
}

inline std::uint32_t GetU32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) |
         static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline std::uint64_t GetU64(Bytes b, std::size_t at) {
  return static_cast<std::uint64_t>(GetU32(b, at)) |
         static_cast<std::uint64_t>(GetU32(b, at + 4)) << 32;
}

inline void PutU16(MutableBytes b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutI16(MutableBytes b, std::size_t at, std::int16_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v));
}

inline void PutU32(MutableBytes b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

inline void PutU64(MutableBytes b, std::size_t at, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i)
    b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

}  // namespace murivane::base
