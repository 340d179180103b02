#include "testing/power_cut/shim_core.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murivane::testing::power_cut::shim {
namespace {

struct Settings {
  bool active;
  Path root;
  Path realRoot;
  char log[PATH_MAX];
  char skipSync[PATH_MAX];
  dev_t rootDevice;
};

// Set up before any code of the program runs, by Start: constinit keeps
// a dynamic initializer from wiping them afterwards.
constinit Settings settings{};
constinit int logFd = -1;
constinit dev_t logDevice = 0;
constinit ino_t logInode = 0;

// Straight to the kernel: the message must not depend on the functions
// the recorder looks up.
void Say(const char* text) {
  syscall(SYS_write, STDERR_FILENO, text, strlen(text));
}

[[noreturn]] void Die(const char* why, const char* what = "") {
  Say("power-cut recorder: ");
  Say(why);
  Say(what);
  Say("\n");
  abort();
}

bool Copy(const char* text, char* out, std::size_t size) {
  std::size_t length = strlen(text);
  if (length >= size) return false;
  memcpy(out, text, length + 1);
  return true;
}

// Folds "." and ".." and repeated slashes out of the absolute `path`.
bool Normalize(const char* path, Path& out) {
  out.length = 0;
  const char* p = path;
  while (*p != '\0') {
    while (*p == '/') ++p;
    const char* end = p;
    while (*end != '\0' && *end != '/') ++end;
    std::size_t word = static_cast<std::size_t>(end - p);
    if (word == 0 || (word == 1 && p[0] == '.')) {
      // nothing
    } else if (word == 2 && p[0] == '.' && p[1] == '.') {
      while (out.length > 0 && out.text[out.length - 1] != '/') --out.length;
      if (out.length > 0) --out.length;
    } else {
      if (out.length + word + 2 > sizeof out.text) return false;
      out.text[out.length++] = '/';
      memcpy(out.text + out.length, p, word);
      out.length += word;
    }
    p = end;
  }
  if (out.length == 0) out.text[out.length++] = '/';
  out.text[out.length] = '\0';
  return true;
}

bool HasPrefix(const Path& path, const Path& prefix) {
  if (prefix.length == 0 || path.length < prefix.length) return false;
  if (memcmp(path.text, prefix.text, prefix.length) != 0) return false;
  return path.length == prefix.length || path.text[prefix.length] == '/' ||
         prefix.length == 1;
}

void OpenLog() {
  int fd = REAL(openat)(AT_FDCWD, settings.log,
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) Die("cannot open MURIV_POWER_LOG");
  // Out of the way of the low numbers programs hand to their children.
  int high = REAL(fcntl)(fd, F_DUPFD_CLOEXEC, 700);
  if (high >= 0) {
    REAL(close)(fd);
    fd = high;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) Die("cannot look at MURIV_POWER_LOG");
  logDevice = status.st_dev;
  logInode = status.st_ino;
  __atomic_store_n(&logFd, fd, __ATOMIC_RELEASE);
}

// The program may have closed the log's descriptor, or put a file of its
// own under its number.
void AppendToLog(const char* data, std::size_t size) {
  int fd = __atomic_load_n(&logFd, __ATOMIC_ACQUIRE);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || status.st_dev != logDevice ||
      status.st_ino != logInode) {
    OpenLog();
    fd = __atomic_load_n(&logFd, __ATOMIC_ACQUIRE);
  }
  ssize_t written = REAL(write)(fd, data, size);
  if (written < 0 || static_cast<std::size_t>(written) != size)
    Die("cannot write to MURIV_POWER_LOG");
}

__attribute__((constructor)) void Start() {
  const char* log = getenv("MURIV_POWER_LOG");
  const char* root = getenv("MURIV_POWER_ROOT");
  if (log == nullptr || root == nullptr) return;
  // A test that meant to record and would record nothing must not pass.
  if (log[0] != '/' || root[0] != '/')
    Die("MURIV_POWER_LOG and MURIV_POWER_ROOT must be absolute");
  if (!Copy(log, settings.log, sizeof settings.log) ||
      !Normalize(root, settings.root))
    Die("MURIV_POWER_LOG or MURIV_POWER_ROOT is too long");
  char real[PATH_MAX];
  if (realpath(settings.root.text, real) == nullptr ||
      !Normalize(real, settings.realRoot))
    Die("MURIV_POWER_ROOT names no directory");
  struct stat status;
  if (stat(real, &status) != 0) Die("MURIV_POWER_ROOT names no directory");
  settings.rootDevice = status.st_dev;
  const char* skip = getenv("MURIV_POWER_SKIP_SYNC");
  if (skip != nullptr &&
      !Copy(skip, settings.skipSync, sizeof settings.skipSync))
    Die("MURIV_POWER_SKIP_SYNC is too long");
  OpenLog();
  settings.active = true;
}

char HexDigit(unsigned value) { return "0123456789abcdef"[value & 15]; }

bool Plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || strchr("/._-+,~@:", c) != nullptr;
}

}  // namespace

void* NextSymbol(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) Die("no next definition of ", name);
  return f;
}

bool Active() { return settings.active; }

bool SkipsSync(const char* path) {
  std::size_t suffix = strlen(settings.skipSync);
  std::size_t length = strlen(path);
  return suffix > 0 && length >= suffix &&
         memcmp(path + length - suffix, settings.skipSync, suffix) == 0;
}

bool EndsWith(const Path& path, const char* suffix) {
  std::size_t n = strlen(suffix);
  return path.length >= n &&
         memcmp(path.text + path.length - n, suffix, n) == 0;
}

dev_t RootDevice() { return settings.rootDevice; }

ErrnoKeeper::ErrnoKeeper() : saved_(errno) {}
ErrnoKeeper::~ErrnoKeeper() { errno = saved_; }

bool Missing(const void* pointer) { return pointer == nullptr; }

bool AbsolutePath(int dirfd, const char* path, Path& out) {
  char joined[PATH_MAX * 2];
  std::size_t length = 0;
  if (path[0] != '/') {
    if (dirfd == AT_FDCWD) {
      if (getcwd(joined, PATH_MAX) == nullptr) return false;
    } else {
      Path base;
      if (!DescriptorPath(dirfd, base)) return false;
      memcpy(joined, base.text, base.length + 1);
    }
    length = strlen(joined);
    joined[length++] = '/';
  }
  std::size_t rest = strlen(path);
  if (length + rest + 1 > sizeof joined) return false;
  memcpy(joined + length, path, rest + 1);
  return Normalize(joined, out);
}

bool InRoot(Path& path) {
  if (!settings.active) return false;
  if (HasPrefix(path, settings.root)) return true;
  if (!HasPrefix(path, settings.realRoot)) return false;
  std::size_t rest = path.length - settings.realRoot.length;
  if (settings.root.length + rest + 1 > sizeof path.text) return false;
  memmove(path.text + settings.root.length,
          path.text + settings.realRoot.length, rest + 1);
  memcpy(path.text, settings.root.text, settings.root.length);
  path.length = settings.root.length + rest;
  return true;
}

bool DescriptorPath(int fd, Path& out) {
  if (fd < 0) return false;
  char link[32] = "/proc/self/fd/";
  char digits[12];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(fd); n == 0 || v > 0; v /= 10)
    digits[n++] = static_cast<char>('0' + v % 10);
  std::size_t at = strlen(link);
  while (n > 0) link[at++] = digits[--n];
  link[at] = '\0';
  ssize_t length = readlink(link, out.text, PATH_MAX);
  if (length <= 0 || out.text[0] != '/') return false;
  out.length = static_cast<std::size_t>(length);
  out.text[out.length] = '\0';
  const char deleted[] = " (deleted)";
  if (EndsWith(out, deleted)) {
    out.length -= sizeof deleted - 1;
    out.text[out.length] = '\0';
  }
  return true;
}

Target Classify(int fd) {
  Target target;
  if (fstat(fd, &target.status) != 0) return target;
  mode_t type = target.status.st_mode & S_IFMT;
  if (type != S_IFREG && type != S_IFDIR) {
    target.kind = Kind::kOutput;
    return target;
  }
  if (DescriptorPath(fd, target.path) && InRoot(target.path))
    target.kind = Kind::kRoot;
  else if (type == S_IFREG)
    target.kind = Kind::kExternal;
  return target;
}

Record::Record(const char* op, const char* call)
    : buffer_(stack_), capacity_(sizeof stack_) {
  Put(op);
  Number("pid", getpid());
  Text("call", call);
}

Record::~Record() {
  if (buffer_ != stack_) munmap(buffer_, capacity_);
}

void Record::Reserve(std::size_t more) {
  std::size_t need = length_ + more + 2;
  if (need <= capacity_) return;
  std::size_t size = capacity_ * 2 > need ? capacity_ * 2 : need;
  size = (size + 4095) / 4096 * 4096;
  void* memory = REAL(mmap)(nullptr, size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) Die("out of memory for a record");
  memcpy(memory, buffer_, length_);
  if (buffer_ != stack_) munmap(buffer_, capacity_);
  buffer_ = static_cast<char*>(memory);
  capacity_ = size;
}

void Record::Put(const char* text, std::size_t length) {
  Reserve(length);
  memcpy(buffer_ + length_, text, length);
  length_ += length;
}

void Record::Put(const char* text) { Put(text, strlen(text)); }

Record& Record::Number(const char* key, long long value) {
  char digits[24];
  int n = 0;
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  Put(" ");
  Put(key);
  Put(value < 0 ? "=-" : "=");
  Reserve(static_cast<std::size_t>(n));
  while (n > 0) buffer_[length_++] = digits[--n];
  return *this;
}

Record& Record::Text(const char* key, const char* text) {
  return Text(key, text, strlen(text));
}

Record& Record::Text(const char* key, const char* text, std::size_t length) {
  Put(" ");
  Put(key);
  Put("=");
  Reserve(3 * length);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (Plain(c)) {
      buffer_[length_++] = static_cast<char>(c);
    } else {
      buffer_[length_++] = '%';
      buffer_[length_++] = HexDigit(c >> 4);
      buffer_[length_++] = HexDigit(c);
    }
  }
  return *this;
}

Record& Record::Bytes(const char* key, const void* data, std::size_t size) {
  Put(" ");
  Put(key);
  Put("=");
  return More(data, size);
}

Record& Record::More(const void* data, std::size_t size) {
  Reserve(2 * size);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    buffer_[length_++] = HexDigit(bytes[i] >> 4);
    buffer_[length_++] = HexDigit(bytes[i]);
  }
  return *this;
}

Record& Record::File(const Target& target) {
  return File(target.path, target.status);
}

Record& Record::File(const Path& path, const struct stat& status) {
  Text("path", path.text, path.length);
  Number("dev", static_cast<long long>(status.st_dev));
  return Number("ino", static_cast<long long>(status.st_ino));
}

void Record::Send() {
  Put("\n");
  AppendToLog(buffer_, length_);
}

Scratch::Scratch(std::size_t size) : data_(stack_), size_(size) {
  if (size <= sizeof stack_) return;
  void* memory = REAL(mmap)(nullptr, size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  data_ = memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
}

Scratch::~Scratch() {
  if (data_ != nullptr && data_ != stack_) munmap(data_, size_);
}

long long WrittenAt(int fd, long long written) {
  off64_t now = lseek64(fd, 0, SEEK_CUR);
  return now < 0 ? -1 : now - written;
}

long long PositionedAt(int fd, long long offset, long long written) {
  struct stat status;
  if ((REAL(fcntl)(fd, F_GETFL) & O_APPEND) == 0 || fstat(fd, &status) != 0)
    return offset;
  return status.st_size - written;
}

void RecordUnsupported(const char* call, const Path& path, const char* why) {
  Record("unsupported", call)
      .Text("path", path.text, path.length)
      .Text("why", why)
      .Send();
}

void RecordWrite(const char* call, int fd, const Target& target,
                 long long offset, const struct iovec* pieces, int count,
                 std::size_t size) {
  if (target.kind == Kind::kNone || size == 0) return;
  const char* op = target.kind == Kind::kRoot       ? "write"
                   : target.kind == Kind::kExternal ? "external"
                                                    : "output";
  Record record(op, call);
  if (target.kind == Kind::kRoot) {
    record.File(target).Number("fd", fd);
    if ((REAL(fcntl)(fd, F_GETFL) & O_DSYNC) != 0) record.Number("sync", 1);
  } else if (target.kind == Kind::kExternal) {
    record.Text("path", target.path.text, target.path.length);
  } else {
    record.Number("fd", fd);
  }
  record.Number("off", offset).Bytes("data", nullptr, 0);
  for (int i = 0; i < count && size > 0; ++i) {
    std::size_t piece = pieces[i].iov_len < size ? pieces[i].iov_len : size;
    record.More(pieces[i].iov_base, piece);
    size -= piece;
  }
  record.Send();
}

void RecordWrite(const char* call, int fd, long long offset, const void* data,
                 std::size_t size) {
  struct iovec piece = {const_cast<void*>(data), size};
  RecordWrite(call, fd, Classify(fd), offset, &piece, 1, size);
}

}  // namespace murivane::testing::power_cut::shim
