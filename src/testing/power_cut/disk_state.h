// A file system as the power-cut model follows it: inodes, each a file
// with its bytes or a directory with its entries, and for each what a power
// cut keeps of it. POSIX promises no more: a file's bytes and size are
// durable once the file is flushed (fsync or fdatasync through any of its
// descriptors, sync, syncfs), a directory's entries once the directory is
// flushed. Names are followed to inodes, not the other way round: a file
// renamed or removed while open keeps its inode, a file made under a name
// that existed gets a new one, and the recorded identity (st_dev, st_ino)
// is tied to an inode again at each open, as the kernel reuses numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/power_cut/power_log.h"

namespace murivane::testing::power_cut {

struct Inode {
  bool directory = false;
  std::uint32_t mode = 0644;
  // A file's bytes as programs read them now, and as a power cut keeps them.
  std::string contents;
  std::string durableContents;
  // A directory's entries (name to inode), the same two ways.
  std::map<std::string, std::size_t> entries;
  std::map<std::string, std::size_t> durableEntries;
};

class DiskState {
 public:
  static constexpr std::size_t kRoot = 0;

  // An empty ROOT, durable.
  explicit DiskState(std::filesystem::path root);

  // What a snapshot holds: durable from the start.
  std::size_t AddDirectory(std::size_t parent, const std::string& name,
                           std::uint32_t mode);
  void AddFile(std::size_t parent, const std::string& name,
               std::string contents, std::uint32_t mode);

  // Follows one recorded call. Throws std::runtime_error when the call does
  // not fit the model (a name it lacks, one it has already): the log and
  // the disk it started from have parted.
  void Apply(const PowerRecord& record);

  const std::vector<Inode>& inodes() const { return inodes_; }
  const std::filesystem::path& root() const { return root_; }
  // `path` relative to ROOT, for messages.
  std::string Relative(const std::string& path) const;

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;

  std::vector<std::string> Words(const std::string& path) const;
  std::size_t Lookup(const std::string& path) const;
  // The directory holding `path`'s last word, and that word.
  std::pair<std::size_t, std::string> Parent(const std::string& path) const;
  // The inode a descriptor's record names: by its identity, or by its path
  // when the identity is new.
  std::size_t Bound(const PowerRecord& record);
  std::size_t NewInode(bool directory, std::uint32_t mode);
  void Follow(const PowerRecord& record);
  Inode& File(std::size_t inode);

  void Open(const PowerRecord& record);
  void Write(const PowerRecord& record);
  void Allocate(const PowerRecord& record);
  void Flush(std::size_t inode);
  void Rename(const PowerRecord& record);
  void Remove(const PowerRecord& record, bool directory);
  void MakeDirectory(const PowerRecord& record);
  void Link(const PowerRecord& record);

  std::filesystem::path root_;
  std::vector<Inode> inodes_;
  std::map<Identity, std::size_t> identities_;
};

}  // namespace murivane::testing::power_cut
