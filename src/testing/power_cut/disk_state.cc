#include "testing/power_cut/disk_state.h"

#include <linux/falloc.h>

#include <algorithm>
#include <stdexcept>

namespace murivane::testing::power_cut {
namespace {

// Thrown where the record is not at hand: Apply adds which one it was.
[[noreturn]] void Parted(const std::string& why) {
  throw std::runtime_error(why);
}

}  // namespace

DiskState::DiskState(std::filesystem::path root)
    : root_(std::move(root).lexically_normal()) {
  // "/a/b/" names what "/a/b" does.
  if (!root_.has_filename() && root_ != root_.root_path())
    root_ = root_.parent_path();
  NewInode(true, 0755);
}

std::size_t DiskState::NewInode(bool directory, std::uint32_t mode) {
  Inode inode;
  inode.directory = directory;
  inode.mode = mode;
  inodes_.push_back(std::move(inode));
  return inodes_.size() - 1;
}

std::size_t DiskState::AddDirectory(std::size_t parent, const std::string& name,
                                    std::uint32_t mode) {
  std::size_t inode = NewInode(true, mode);
  inodes_[parent].entries[name] = inode;
  inodes_[parent].durableEntries[name] = inode;
  return inode;
}

void DiskState::AddFile(std::size_t parent, const std::string& name,
                        std::string contents, std::uint32_t mode) {
  std::size_t inode = NewInode(false, mode);
  inodes_[inode].durableContents = contents;
  inodes_[inode].contents = std::move(contents);
  inodes_[parent].entries[name] = inode;
  inodes_[parent].durableEntries[name] = inode;
}

std::string DiskState::Relative(const std::string& path) const {
  std::string root = root_.string();
  if (path == root) return ".";
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return path;
}

std::vector<std::string> DiskState::Words(const std::string& path) const {
  std::string relative = Relative(path);
  if (relative == path && path != root_.string())
    Parted(path + " is not in " + root_.string());
  std::vector<std::string> words;
  if (relative == ".") return words;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = std::min(relative.find('/', start), relative.size());
    words.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::size_t DiskState::Lookup(const std::string& path) const {
  std::size_t inode = kRoot;
  for (const std::string& word : Words(path)) {
    const Inode& dir = inodes_[inode];
    auto entry = dir.entries.find(word);
    if (!dir.directory || entry == dir.entries.end())
      Parted(path + " is not in the model");
    inode = entry->second;
  }
  return inode;
}

std::pair<std::size_t, std::string> DiskState::Parent(
    const std::string& path) const {
  std::vector<std::string> words = Words(path);
  if (words.empty()) Parted("ROOT itself changed");
  std::string last = words.back();
  std::size_t slash = path.rfind('/');
  std::size_t dir = Lookup(path.substr(0, slash));
  if (!inodes_[dir].directory)
    Parted(path.substr(0, slash) + " is not a directory in the model");
  return {dir, last};
}

std::size_t DiskState::Bound(const PowerRecord& record) {
  Identity identity{record.device, record.inode};
  if (record.identified) {
    auto known = identities_.find(identity);
    if (known != identities_.end()) return known->second;
  }
  std::size_t inode = Lookup(record.path);
  if (record.identified) identities_[identity] = inode;
  return inode;
}

Inode& DiskState::File(std::size_t inode) {
  if (inodes_[inode].directory) Parted("a directory written to as a file");
  return inodes_[inode];
}

void DiskState::Apply(const PowerRecord& record) {
  try {
    Follow(record);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("power-cut log line " +
                             std::to_string(record.line) + " (" + record.call +
                             " of " + Relative(record.path) + "): " + e.what());
  }
}

void DiskState::Follow(const PowerRecord& record) {
  const std::string& op = record.op;
  if (op == "open") {
    Open(record);
  } else if (op == "close" || op == "dup") {
    Bound(record);
  } else if (op == "write") {
    Write(record);
  } else if (op == "truncate") {
    File(Bound(record))
        .contents.resize(static_cast<std::size_t>(record.size), '\0');
  } else if (op == "fallocate") {
    Allocate(record);
  } else if (op == "fsync") {
    Flush(Bound(record));
  } else if (op == "sync_file_range") {
    // Only a range over the whole file counts as its flush; a part of a
    // file is left unflushed, which asks more of the program, never less.
    std::size_t inode = Bound(record);
    if (record.offset == 0 && record.length == 0) Flush(inode);
  } else if (op == "sync") {
    for (std::size_t i = 0; i < inodes_.size(); ++i) Flush(i);
  } else if (op == "rename") {
    Rename(record);
  } else if (op == "unlink" || op == "rmdir") {
    Remove(record, op == "rmdir");
  } else if (op == "mkdir") {
    MakeDirectory(record);
  } else if (op == "link") {
    Link(record);
  } else if (op == "chmod") {
    inodes_[Bound(record)].mode = static_cast<std::uint32_t>(record.mode);
  } else if (op == "unsupported") {
    Parted("the model cannot follow this: " + record.why);
  } else if (op != "external" && op != "output") {
    Parted("an op the model does not know: " + op);
  }
}

void DiskState::Open(const PowerRecord& record) {
  if (!record.created) {
    std::size_t inode = Lookup(record.path);
    if (inodes_[inode].directory != record.directory)
      Parted(
          "a file in the model is a directory on the disk, or "
          "the other way round");
    identities_[{record.device, record.inode}] = inode;
    if (record.truncated) File(inode).contents.clear();
    return;
  }
  auto [dir, name] = Parent(record.path);
  auto entry = inodes_[dir].entries.find(name);
  if (entry != inodes_[dir].entries.end()) {
    // Another process made it between this one's look and its open.
    auto known = identities_.find({record.device, record.inode});
    if (known != identities_.end() && known->second == entry->second) return;
    Parted("made anew, but the model has it already");
  }
  std::size_t inode =
      NewInode(record.directory, static_cast<std::uint32_t>(record.mode));
  inodes_[dir].entries[name] = inode;
  identities_[{record.device, record.inode}] = inode;
}

void DiskState::Write(const PowerRecord& record) {
  if (record.offset < 0) Parted("a write without its offset");
  Inode& file = File(Bound(record));
  std::size_t at = static_cast<std::size_t>(record.offset);
  if (file.contents.size() < at + record.data.size())
    file.contents.resize(at + record.data.size(), '\0');
  file.contents.replace(at, record.data.size(), record.data);
  // O_SYNC and O_DSYNC flush each write's bytes and size.
  if (record.sync) file.durableContents = file.contents;
}

void DiskState::Allocate(const PowerRecord& record) {
  Inode& file = File(Bound(record));
  if ((record.mode & (FALLOC_FL_COLLAPSE_RANGE | FALLOC_FL_INSERT_RANGE)) != 0)
    Parted("the model cannot follow ranges collapsed or inserted");
  std::size_t start = static_cast<std::size_t>(record.offset);
  std::size_t end = start + static_cast<std::size_t>(record.length);
  if ((record.mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) != 0 &&
      start < file.contents.size())
    std::fill(file.contents.begin() + static_cast<std::ptrdiff_t>(start),
              file.contents.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(end, file.contents.size())),
              '\0');
  if ((record.mode & FALLOC_FL_KEEP_SIZE) == 0 && end > file.contents.size())
    file.contents.resize(end, '\0');
}

void DiskState::Flush(std::size_t inode) {
  Inode& node = inodes_[inode];
  if (node.directory)
    node.durableEntries = node.entries;
  else
    node.durableContents = node.contents;
}

void DiskState::Rename(const PowerRecord& record) {
  auto [fromDir, from] = Parent(record.path);
  auto [toDir, to] = Parent(record.to);
  auto source = inodes_[fromDir].entries.find(from);
  if (source == inodes_[fromDir].entries.end())
    Parted("renamed, but the model does not have it");
  std::size_t inode = source->second;
  if (inodes_[inode].directory)
    Parted("the model cannot follow a directory renamed");
  auto target = inodes_[toDir].entries.find(to);
  if (record.exchange) {
    if (target == inodes_[toDir].entries.end())
      Parted("exchanged with " + record.to + ", which it lacks");
    std::swap(source->second, target->second);
    return;
  }
  // A rename onto another name of the same file changes nothing.
  if (target != inodes_[toDir].entries.end() && target->second == inode) return;
  inodes_[fromDir].entries.erase(from);
  inodes_[toDir].entries[to] = inode;
}

void DiskState::Remove(const PowerRecord& record, bool directory) {
  auto [dir, name] = Parent(record.path);
  auto entry = inodes_[dir].entries.find(name);
  if (entry == inodes_[dir].entries.end())
    Parted("removed, but the model does not have it");
  const Inode& node = inodes_[entry->second];
  if (node.directory != directory)
    Parted(directory ? "rmdir of a file" : "unlink of a directory");
  if (directory && !node.entries.empty())
    Parted("a directory removed that the model has files in");
  inodes_[dir].entries.erase(entry);
}

void DiskState::MakeDirectory(const PowerRecord& record) {
  auto [dir, name] = Parent(record.path);
  if (inodes_[dir].entries.count(name) != 0)
    Parted("made anew, but the model has it already");
  std::size_t inode = NewInode(true, static_cast<std::uint32_t>(record.mode));
  inodes_[dir].entries[name] = inode;
  identities_[{record.device, record.inode}] = inode;
}

void DiskState::Link(const PowerRecord& record) {
  std::size_t inode = Lookup(record.path);
  File(inode);
  auto [dir, name] = Parent(record.to);
  if (inodes_[dir].entries.count(name) != 0)
    Parted("linked to a name the model has already");
  inodes_[dir].entries[name] = inode;
}

}  // namespace murivane::testing::power_cut
