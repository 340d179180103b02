#include "testing/power_cut/disk_writer.h"

#include <fcntl.h>

#include <map>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include "base/file.h"
#include "base/io_result.h"
#include "testing/power_cut/torn_contents.h"

namespace murivane::testing::power_cut {
namespace {

namespace fs = std::filesystem;

class Writer {
 public:
  Writer(const DiskState& state, Variant variant, std::uint64_t seed)
      : state_(state), variant_(variant), random_(seed) {}

  void Directory(std::size_t inode, const fs::path& path) {
    const Inode& dir = state_.inodes()[inode];
    bool ahead =
        variant_ == Variant::kEntriesAhead || variant_ == Variant::kAsRun;
    for (const auto& [name, child] : ahead ? dir.entries : dir.durableEntries)
      Entry(child, path / name);
  }

 private:
  void Entry(std::size_t inode, const fs::path& path) {
    const Inode& node = state_.inodes()[inode];
    auto [earlier, first] = written_.emplace(inode, path);
    if (!first) {
      if (node.directory)
        throw std::runtime_error("the model has two names for directory " +
                                 path.string());
      fs::create_hard_link(earlier->second, path);
      return;
    }
    if (node.directory) {
      fs::create_directory(path);
      Directory(inode, path);
    } else {
      WriteFile(path, Contents(node));
    }
    fs::permissions(path, static_cast<fs::perms>(node.mode & 07777));
  }

  std::string Contents(const Inode& file) {
    switch (variant_) {
      case Variant::kStrict:
      case Variant::kEntriesAhead:
        return file.durableContents;
      case Variant::kContentsAhead:
      case Variant::kAsRun:
        return file.contents;
      case Variant::kTorn:
        return TornContents(file.durableContents, file.contents, random_);
    }
    return file.durableContents;
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    auto [file, result] =
        base::File::Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (result == base::kIoOk)
      result = file.WriteAt(
          0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       bytes.size()));
    if (result != base::kIoOk)
      throw std::runtime_error("cannot write " + path.string());
  }

  const DiskState& state_;
  Variant variant_;
  std::mt19937_64 random_;
  std::map<std::size_t, fs::path> written_;
};

}  // namespace

std::string_view VariantName(Variant variant) {
  switch (variant) {
    case Variant::kStrict:
      return "strict";
    case Variant::kTorn:
      return "torn";
    case Variant::kContentsAhead:
      return "contents ahead";
    case Variant::kEntriesAhead:
      return "entries ahead";
    case Variant::kAsRun:
      return "as run";
  }
  return "?";
}

void WriteDisk(const DiskState& state, Variant variant, std::uint64_t seed,
               const fs::path& target) {
  fs::create_directories(target);
  for (const fs::directory_entry& entry : fs::directory_iterator(target))
    fs::remove_all(entry.path());
  Writer(state, variant, seed).Directory(DiskState::kRoot, target);
}

}  // namespace murivane::testing::power_cut
