// The power-cut log: what the recorder (shim_*.cc) appends while a program
// runs and the disk model reads. Text, one record per line, each line
// appended with a single write() so that the processes of a run (a program
// and those it starts) share one log without mixing their records:
//
//   <op> pid=<n> call=<C library function> <key>=<value> ...
//
// Values are decimal numbers, text with every byte outside
// [A-Za-z0-9/._-+,~@:] written as %XX, or bytes in hex (`data`). Paths are
// absolute, cleared of "." and "..", and begin with ROOT as
// MURIV_POWER_ROOT gives it. `dev` and `ino` are the file's identity
// (st_dev, st_ino) as the call found it. The ops and their keys:
//
//   open       path dev ino fd mode dir, created=1 when the open made the
//              file, truncated=1 when O_TRUNC emptied an existing one
//   close      path dev ino fd
//   dup        path dev ino fd newfd            (dup, dup2, dup3, F_DUPFD)
//   write      path dev ino fd off data, sync=1 through O_SYNC or O_DSYNC
//              (also the bytes of copy_file_range, sendfile and splice)
//   truncate   path dev ino size
//   fallocate  path dev ino fd mode off len     (mode: fallocate's flags)
//   fsync      path dev ino fd                  (fsync and fdatasync)
//   sync_file_range  path dev ino fd off len flags
//   sync                                        (sync, and syncfs of ROOT)
//   rename     path to exchange                 (exchange=1: both swapped)
//   unlink     path
//   rmdir      path
//   mkdir      path dev ino mode
//   link       path to                          (`to` is the new name)
//   chmod      path dev ino mode
//   unsupported  path why                       (the model refuses the log)
//   external   path off data   written to a regular file outside ROOT
//   output     fd off data     written to a terminal, pipe, socket or device
//
// Only calls that succeeded are recorded, each after it returned. An open
// of ROOT's files is recorded even when it changes nothing, so that the
// model learns which inode a name has. Output through the C library's
// streams is recorded when the program hands it to the stream (off=-1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::testing::power_cut {

struct PowerRecord {
  std::string op;
  std::string call;
  std::int64_t pid = 0;
  std::string path;
  std::string to;
  std::string why;
  std::string data;
  bool identified = false;  // dev and ino were given
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t fd = -1;
  std::int64_t newFd = -1;
  std::int64_t offset = -1;
  std::int64_t length = 0;
  std::int64_t size = 0;
  std::int64_t mode = 0;
  std::int64_t flags = 0;
  bool directory = false;
  bool created = false;
  bool truncated = false;
  bool sync = false;
  bool exchange = false;
  std::size_t line = 0;  // in the log, from 1, for messages
};

// Throws std::runtime_error naming the line of anything malformed.
std::vector<PowerRecord> ParsePowerLog(std::string_view text);

}  // namespace murivane::testing::power_cut
