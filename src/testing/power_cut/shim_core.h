// The power-cut recorder's common parts: the settings it takes from the
// environment, the C library's own functions behind the ones it replaces,
// paths made absolute, what a descriptor is, and the records of the log
// (their format is described in power_log.h).
//
// The recorder is loaded into programs of every kind with LD_PRELOAD, the
// shell and sanitized programs included, so it uses no C++ library at all
// (no allocation, no exceptions, no guarded statics) and calls only the
// next definitions of the functions it replaces, never its own.
#pragma once

#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace murivane::testing::power_cut::shim {

// The definition of `name` after the recorder's: the C library's, or a
// sanitizer's interceptor in front of it. Ends the process when none.
void* NextSymbol(const char* name);

template <typename Function>
Function* Next(Function** slot, const char* name) {
  Function* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f == nullptr) {
    f = reinterpret_cast<Function*>(NextSymbol(name));
    __atomic_store_n(slot, f, __ATOMIC_RELEASE);
  }
  return f;
}

// The real `name`, looked up on first use: every call the recorder makes
// to a function it also replaces goes through this.
#define REAL(name)                                               \
  (::murivane::testing::power_cut::shim::Next<decltype(::name)>( \
      [] {                                                       \
        static decltype(::name)* slot = nullptr;                 \
        return &slot;                                            \
      }(),                                                       \
      #name))

// True when MURIV_POWER_LOG and MURIV_POWER_ROOT are set: the recorder
// records. Otherwise every call passes through untouched.
bool Active();
// MURIV_POWER_SKIP_SYNC: flushes of paths ending so are skipped.
bool SkipsSync(const char* path);
// The device ROOT lies on (for syncfs).
dev_t RootDevice();

// Keeps errno as the real call left it while the recorder works.
class ErrnoKeeper {
 public:
  ErrnoKeeper();
  ~ErrnoKeeper();
  ErrnoKeeper(const ErrnoKeeper&) = delete;
  ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

 private:
  int saved_;
};

// A null pointer argument, checked without the compiler's complaint about
// arguments the C library declares non-null.
bool Missing(const void* pointer);

// Trivial, so that the settings holding paths need no initializer that
// could run after the recorder's start.
struct Path {
  char text[PATH_MAX * 2];
  std::size_t length;
};

// `path` made absolute against `dirfd` (AT_FDCWD: the working directory)
// and cleared of "." and ".." by its words alone; false when it cannot be.
bool AbsolutePath(int dirfd, const char* path, Path& out);
// True when `path` is ROOT or lies under it; a path through ROOT's real
// name is rewritten to ROOT as the environment gives it.
bool InRoot(Path& path);
// The file `fd` has open, by its name now (a removed file keeps the name
// it had).
bool DescriptorPath(int fd, Path& out);
bool EndsWith(const Path& path, const char* suffix);

enum class Kind {
  kNone,      // a directory outside ROOT, or a descriptor that is not open
  kRoot,      // a file or directory in ROOT
  kExternal,  // a regular file outside ROOT
  kOutput,    // a terminal, pipe, socket or device
};

struct Target {
  Kind kind = Kind::kNone;
  struct stat status {};
  Path path{};
};

Target Classify(int fd);

// One record of the log, built in memory and appended with a single write
// so that records of several processes never mix.
class Record {
 public:
  Record(const char* op, const char* call);
  ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  Record& Number(const char* key, long long value);
  Record& Text(const char* key, const char* text);
  Record& Text(const char* key, const char* text, std::size_t length);
  // Bytes in hex; Bytes may be followed by More for the next piece.
  Record& Bytes(const char* key, const void* data, std::size_t size);
  Record& More(const void* data, std::size_t size);
  // The file `target` names: its path, device and inode number.
  Record& File(const Target& target);
  Record& File(const Path& path, const struct stat& status);
  // Appends the record to the log; ends the process when it cannot.
  void Send();

 private:
  void Reserve(std::size_t more);
  void Put(const char* text, std::size_t length);
  void Put(const char* text);

  char stack_[4096];
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

// Memory for bytes the recorder reads or formats: on the stack when
// small, mapped otherwise. data() is null when the memory could not be had.
class Scratch {
 public:
  explicit Scratch(std::size_t size);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  char* data() { return data_; }

 private:
  char stack_[1024];
  char* data_;
  std::size_t size_;
};

// Where `written` bytes just written through `fd` began (its position now
// less what was written), -1 for a descriptor without a position.
long long WrittenAt(int fd, long long written);
// Where a write at `offset` went: there, or at the end when the file is
// open for appending, as Linux does.
long long PositionedAt(int fd, long long offset, long long written);

// The common records.
void RecordUnsupported(const char* call, const Path& path, const char* why);
// `size` bytes written through `fd` at `offset` (-1: not known), gathered
// from `pieces`: a write record for a file in ROOT, an external or output
// record for anything else. `size` may be less than the pieces hold.
void RecordWrite(const char* call, int fd, const Target& target,
                 long long offset, const struct iovec* pieces, int count,
                 std::size_t size);
void RecordWrite(const char* call, int fd, long long offset, const void* data,
                 std::size_t size);

}  // namespace murivane::testing::power_cut::shim
