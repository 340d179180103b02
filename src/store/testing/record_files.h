// Data files as rows of records, written and read whole by tests that set up
// a wall or look at what a program left in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "store/records.h"
#include "testing/temp_dir.h"

namespace murivane::store {

template <class Record>
void WriteRecordFile(const std::filesystem::path& path,
                     const std::vector<Record>& records) {
  constexpr std::size_t size = kRecordSize<Record>;
  std::vector<std::uint8_t> bytes(records.size() * size);
  for (std::size_t i = 0; i < records.size(); ++i)
    Encode(records[i], std::span(bytes).subspan(i * size, size));
  murivane::testing::WriteBytes(path, bytes);
}

// The whole records of the file; a partial one at its end is left out.
template <class Record>
std::vector<Record> ReadRecordFile(const std::filesystem::path& path) {
  constexpr std::size_t size = kRecordSize<Record>;
  std::vector<std::uint8_t> bytes = murivane::testing::ReadBytes(path);
  std::vector<Record> out(bytes.size() / size);
  for (std::size_t i = 0; i < out.size(); ++i)
    Decode(std::span(bytes).subspan(i * size, size), out[i]);
  return out;
}

}  // namespace murivane::store
