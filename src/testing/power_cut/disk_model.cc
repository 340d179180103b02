#include "testing/power_cut/disk_model.h"

#include <set>
#include <stdexcept>

#include "base/text_file.h"

namespace murivane::testing::power_cut {
namespace {

namespace fs = std::filesystem;

std::uint32_t ModeOf(const fs::directory_entry& entry) {
  return static_cast<std::uint32_t>(entry.symlink_status().permissions()) &
         07777;
}

std::string ReadAll(const fs::path& path) {
  int result;
  std::optional<std::string> bytes = base::ReadWholeText(path, result);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return std::move(*bytes);
}

void ReadTree(DiskState& state, std::size_t dir, const fs::path& path) {
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
    std::string name = entry.path().filename().string();
    if (entry.is_symlink())
      throw std::runtime_error("the power-cut model takes no symbolic links: " +
                               entry.path().string());
    if (entry.is_directory()) {
      ReadTree(state, state.AddDirectory(dir, name, ModeOf(entry)),
               entry.path());
    } else if (entry.is_regular_file()) {
      state.AddFile(dir, name, ReadAll(entry.path()), ModeOf(entry));
    } else {
      throw std::runtime_error(
          "the power-cut model takes only files and "
          "directories: " +
          entry.path().string());
    }
  }
}

// The calls a power cut can come before: those that change a file or a
// directory, or make a change durable.
bool IsCutPoint(const PowerRecord& record) {
  static const std::set<std::string> changes = {
      "write",           "truncate", "fallocate", "fsync",
      "sync_file_range", "sync",     "rename",    "unlink",
      "rmdir",           "mkdir",    "link"};
  if (record.op == "open") return record.created || record.truncated;
  return changes.count(record.op) != 0;
}

std::string WhatItDoes(const PowerRecord& record, const DiskState& state) {
  std::string path = state.Relative(record.path);
  std::string what = record.call + " ";
  if (record.op == "write")
    return what + std::to_string(record.data.size()) + " bytes at " +
           std::to_string(record.offset) + " of " + path;
  if (record.op == "truncate")
    return what + path + " to " + std::to_string(record.size) + " bytes";
  if (record.op == "open")
    return what + path + (record.created ? " (made)" : " (emptied)");
  if (record.op == "rename" || record.op == "link")
    return what + path + " to " + state.Relative(record.to);
  if (record.op == "sync") return record.call;
  return what + path;
}

}  // namespace

DiskModel DiskModel::Snapshot(const fs::path& root) {
  DiskState state(fs::absolute(root));
  ReadTree(state, DiskState::kRoot, root);
  return DiskModel(std::move(state));
}

void DiskModel::Load(const fs::path& log) { LoadText(ReadAll(log)); }

void DiskModel::LoadText(std::string_view log) {
  std::vector<PowerRecord> records = ParsePowerLog(log);
  for (const PowerRecord& record : records)
    if (record.op == "unsupported")
      throw std::runtime_error(
          "the power-cut model refuses this run: " + record.call + " of " +
          record.path + " by process " + std::to_string(record.pid) + ": " +
          record.why);
  // Followed once whole, so that a log that does not fit is refused here
  // rather than at some cut.
  DiskState state = snapshot_;
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (IsCutPoint(records[i])) cuts.push_back(i);
    state.Apply(records[i]);
  }
  records_ = std::move(records);
  cuts_ = std::move(cuts);
  replay_ = snapshot_;
  replayed_ = 0;
}

std::size_t DiskModel::RecordsBefore(std::size_t cut) const {
  if (cut > cuts_.size())
    throw std::out_of_range("cut " + std::to_string(cut) + " of " +
                            std::to_string(cuts_.size()));
  return cut < cuts_.size() ? cuts_[cut] : records_.size();
}

const DiskState& DiskModel::StateAt(std::size_t cut) const {
  std::size_t end = RecordsBefore(cut);
  if (end < replayed_) {
    replay_ = snapshot_;
    replayed_ = 0;
  }
  for (; replayed_ < end; ++replayed_) replay_.Apply(records_[replayed_]);
  return replay_;
}

std::string DiskModel::Describe(std::size_t cut) const {
  std::string where =
      "cut " + std::to_string(cut) + " of " + std::to_string(size());
  if (RecordsBefore(cut) == records_.size())
    return where + ": after the last call";
  const PowerRecord& record = records_[cuts_[cut]];
  return where + ": before " + WhatItDoes(record, snapshot_) + " (process " +
         std::to_string(record.pid) + ", log line " +
         std::to_string(record.line) + ")";
}

std::string DiskModel::ToldBefore(std::size_t cut, const fs::path& file) const {
  std::string wanted = fs::weakly_canonical(file).string();
  std::string told;
  std::size_t end = RecordsBefore(cut);
  for (std::size_t i = 0; i < end; ++i)
    if (records_[i].op == "external" && records_[i].path == wanted)
      told += records_[i].data;
  return told;
}

std::string DiskModel::OutputBefore(std::size_t cut) const {
  std::string output;
  std::size_t end = RecordsBefore(cut);
  for (std::size_t i = 0; i < end; ++i)
    if (records_[i].op == "output") output += records_[i].data;
  return output;
}

void DiskModel::Materialize(std::size_t cut, Variant variant,
                            std::uint64_t seed, const fs::path& target) const {
  WriteDisk(StateAt(cut), variant, seed, target);
}

}  // namespace murivane::testing::power_cut
