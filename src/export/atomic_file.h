// An output file written under a temporary name beside its place and renamed
// into place when complete, so that a BBS or a web server showing it
// meanwhile never shows half of it. Removed if it is never completed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file.h"

namespace murivane::exporter {

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  std::filesystem::path path_;
  std::string temp_;
  base::File file_;
  std::uint64_t size_ = 0;
  bool done_ = false;
};

}  // namespace murivane::exporter
