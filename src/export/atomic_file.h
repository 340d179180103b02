// An output file written under a temporary name beside its place and renamed
// into place when complete and flushed, so that a BBS or a web server
// showing it meanwhile never shows half of it, nor an empty one after a
// power cut; its folder is flushed after the rename, so that once Commit
// returns a power cut leaves the new file. Removed if it is never
// completed.
//
// The temporary file is `name.XXXXXX`, locked while it is written. One left
// by an exporter that was killed is removed by the next exporter writing
// the same name: it is unlocked and has not been written to for a while (a
// file just made is not locked yet).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file.h"

namespace murivane::exporter {

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path path);
  // How long an unlocked temporary file must have stood still before it
  // counts as left behind.
  static constexpr std::chrono::minutes kLeftAfter{10};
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
