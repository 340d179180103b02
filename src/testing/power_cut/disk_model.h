// The disk as a power cut leaves it, at every call a recorded run made.
//
// A model starts from a snapshot of ROOT taken before the run (all of it
// durable) and follows the run's log (power_log.h) under the rules of
// disk_state.h. The cut points are 0..size(): cut k is a power cut just
// before the k-th recorded call that changes a file or flushes one, cut
// size() one after the last. Materialize writes what a cut leaves, in one
// of these variants:
//
//   kStrict         flushed bytes and flushed directory entries only
//   kTorn           flushed directory entries; each file's unflushed
//                   changes in part (torn_contents.h)
//   kContentsAhead  flushed directory entries; every file's bytes as the
//                   programs left them (the page cache written out)
//   kEntriesAhead   every directory change made (the file system's
//                   metadata committed first, in order); bytes only as
//                   flushed, so a new file's unflushed bytes are gone
//   kAsRun          everything as the programs left it: no power cut, for
//                   checking the model against the disk itself
//
// What the programs wrote outside ROOT is kept in order with the calls:
// ToldBefore and OutputBefore say what a user or another program had been
// told before a cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/power_cut/disk_state.h"
#include "testing/power_cut/disk_writer.h"
#include "testing/power_cut/power_log.h"

namespace murivane::testing::power_cut {

class DiskModel {
 public:
  // The files and directories under `root`, read now. Throws
  // std::runtime_error on anything but files and directories.
  static DiskModel Snapshot(const std::filesystem::path& root);

  // Follows a recorded run, in place of any run loaded before. Throws
  // std::runtime_error on a log the model cannot follow: an unsupported
  // record, or calls that do not fit the snapshot.
  void Load(const std::filesystem::path& log);
  void LoadText(std::string_view log);

  const std::filesystem::path& root() const { return snapshot_.root(); }
  // The number of recorded calls; the cut points are 0..size().
  std::size_t size() const { return cuts_.size(); }
  // Cut `cut` in words, for a failure message: the call the power goes
  // before, its path and process.
  std::string Describe(std::size_t cut) const;

  // The bytes written to `file` outside ROOT before cut `cut`, one write
  // after another.
  std::string ToldBefore(std::size_t cut,
                         const std::filesystem::path& file) const;
  // The bytes written to terminals, pipes, sockets and devices before cut
  // `cut`, by every process of the run, one write after another.
  std::string OutputBefore(std::size_t cut) const;

  // Writes the disk as cut `cut` leaves it into `target`, emptied first;
  // `seed` makes the choices of kTorn. The target is normally ROOT itself,
  // as programs keep absolute paths in their files.
  void Materialize(std::size_t cut, Variant variant, std::uint64_t seed,
                   const std::filesystem::path& target) const;

 private:
  explicit DiskModel(DiskState snapshot)
      : snapshot_(snapshot), replay_(std::move(snapshot)) {}
  // The number of records before cut `cut`.
  std::size_t RecordsBefore(std::size_t cut) const;
  const DiskState& StateAt(std::size_t cut) const;

  DiskState snapshot_;
  std::vector<PowerRecord> records_;
  std::vector<std::size_t> cuts_;  // the record of each cut point
  // The state after the first `replayed` records, kept so that cuts
  // visited in order cost one replay in all.
  mutable DiskState replay_;
  mutable std::size_t replayed_ = 0;
};

}  // namespace murivane::testing::power_cut
