// The recorder's replacements for the C library's streams and for shared
// mappings. A stream writes through the C library's own write, out of the
// recorder's sight: one opened for writing on a file in ROOT is recorded as
// unsupported, and what a program writes through stdout, stderr or any
// other stream is recorded when it hands it over (an output or external
// record), before the stream's buffer is flushed, which is when the
// program decided to tell it. A writable shared mapping changes a file
// with no call at all: unsupported.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "testing/power_cut/shim_core.h"

extern "C" {
int __printf_chk(int flag, const char* format, ...);
int __fprintf_chk(FILE* stream, int flag, const char* format, ...);
int __vprintf_chk(int flag, const char* format, va_list arguments);
int __vfprintf_chk(FILE* stream, int flag, const char* format,
                   va_list arguments);
}

namespace murivane::testing::power_cut::shim {
namespace {

bool WritingMode(const char* mode) {
  return !Missing(mode) && strpbrk(mode, "wa+") != nullptr;
}

constexpr char kStdioWrites[] =
    "a stream of the C library writes inside it, out of sight";

void CheckStreamPath(const char* call, const char* path, const char* mode) {
  Path absolute;
  if (!Active() || Missing(path) || !WritingMode(mode)) return;
  ErrnoKeeper keep;
  if (AbsolutePath(AT_FDCWD, path, absolute) && InRoot(absolute))
    RecordUnsupported(call, absolute, kStdioWrites);
}

void CheckStreamDescriptor(const char* call, int fd, const char* mode) {
  if (!Active() || !WritingMode(mode)) return;
  ErrnoKeeper keep;
  Target target = Classify(fd);
  if (target.kind == Kind::kRoot)
    RecordUnsupported(call, target.path, kStdioWrites);
}

// freopen with no path reopens the stream's own file in another mode.
void CheckReopened(const char* call, FILE* stream, const char* path,
                   const char* mode) {
  if (Missing(path))
    CheckStreamDescriptor(call, fileno(stream), mode);
  else
    CheckStreamPath(call, path, mode);
}

void RecordStream(const char* call, FILE* stream, const void* data,
                  std::size_t size) {
  if (!Active() || size == 0 || Missing(stream)) return;
  ErrnoKeeper keep;
  int fd = fileno(stream);
  if (fd < 0) return;
  Target target = Classify(fd);
  // A stream on a file in ROOT was refused when it was opened.
  if (target.kind == Kind::kRoot) return;
  struct iovec piece = {const_cast<void*>(data), size};
  RecordWrite(call, fd, target, -1, &piece, 1, size);
}

// printf's output, formatted before the real call uses up the arguments.
class Formatted {
 public:
  Formatted(const char* format, va_list arguments)
      : size_(Length(format, arguments)), scratch_(size_ + 1) {
    if (size_ == 0 || scratch_.data() == nullptr) return;
    va_list copy;
    va_copy(copy, arguments);
    vsnprintf(scratch_.data(), size_ + 1, format, copy);
    va_end(copy);
  }

  void RecordOn(const char* call, FILE* stream) {
    if (scratch_.data() != nullptr)
      RecordStream(call, stream, scratch_.data(), size_);
  }
  void RecordTo(const char* call, int fd) {
    if (scratch_.data() == nullptr || size_ == 0 || !Active()) return;
    ErrnoKeeper keep;
    RecordWrite(call, fd, WrittenAt(fd, static_cast<long long>(size_)),
                scratch_.data(), size_);
  }

 private:
  static std::size_t Length(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
  }

  std::size_t size_;
  Scratch scratch_;
};

}  // namespace

SHIM_EXPORT FILE* fopen(const char* path, const char* mode) {
  FILE* stream = REAL(fopen)(path, mode);
  if (stream != nullptr) CheckStreamPath("fopen", path, mode);
  return stream;
}

SHIM_EXPORT FILE* fopen64(const char* path, const char* mode) {
  FILE* stream = REAL(fopen64)(path, mode);
  if (stream != nullptr) CheckStreamPath("fopen64", path, mode);
  return stream;
}

SHIM_EXPORT FILE* freopen(const char* path, const char* mode, FILE* old) {
  FILE* stream = REAL(freopen)(path, mode, old);
  if (stream != nullptr) CheckReopened("freopen", stream, path, mode);
  return stream;
}

SHIM_EXPORT FILE* freopen64(const char* path, const char* mode, FILE* old) {
  FILE* stream = REAL(freopen64)(path, mode, old);
  if (stream != nullptr) CheckReopened("freopen64", stream, path, mode);
  return stream;
}

SHIM_EXPORT FILE* fdopen(int fd, const char* mode) noexcept {
  FILE* stream = REAL(fdopen)(fd, mode);
  if (stream != nullptr) CheckStreamDescriptor("fdopen", fd, mode);
  return stream;
}

SHIM_EXPORT void* mmap(void* address, size_t length, int protection, int flags,
                       int fd, off_t offset) noexcept {
  void* mapped = REAL(mmap)(address, length, protection, flags, fd, offset);
  if (mapped != MAP_FAILED && fd >= 0 && (protection & PROT_WRITE) != 0 &&
      (flags & MAP_SHARED) != 0)
    CheckStreamDescriptor("mmap", fd, "w");
  return mapped;
}

SHIM_EXPORT void* mmap64(void* address, size_t length, int protection,
                         int flags, int fd, off64_t offset) noexcept {
  void* mapped = REAL(mmap64)(address, length, protection, flags, fd, offset);
  if (mapped != MAP_FAILED && fd >= 0 && (protection & PROT_WRITE) != 0 &&
      (flags & MAP_SHARED) != 0)
    CheckStreamDescriptor("mmap64", fd, "w");
  return mapped;
}

SHIM_EXPORT size_t fwrite(const void* data, size_t size, size_t count,
                          FILE* stream) {
  size_t written = REAL(fwrite)(data, size, count, stream);
  RecordStream("fwrite", stream, data, written * size);
  return written;
}

SHIM_EXPORT int fputs(const char* text, FILE* stream) {
  int result = REAL(fputs)(text, stream);
  if (result >= 0) RecordStream("fputs", stream, text, strlen(text));
  return result;
}

SHIM_EXPORT int puts(const char* text) {
  int result = REAL(puts)(text);
  if (result >= 0) {
    RecordStream("puts", stdout, text, strlen(text));
    RecordStream("puts", stdout, "\n", 1);
  }
  return result;
}

SHIM_EXPORT int fputc(int c, FILE* stream) {
  int result = REAL(fputc)(c, stream);
  unsigned char byte = static_cast<unsigned char>(c);
  if (result != EOF) RecordStream("fputc", stream, &byte, 1);
  return result;
}

SHIM_EXPORT int putc(int c, FILE* stream) {
  int result = REAL(putc)(c, stream);
  unsigned char byte = static_cast<unsigned char>(c);
  if (result != EOF) RecordStream("putc", stream, &byte, 1);
  return result;
}

SHIM_EXPORT int putchar(int c) {
  int result = REAL(putchar)(c);
  unsigned char byte = static_cast<unsigned char>(c);
  if (result != EOF) RecordStream("putchar", stdout, &byte, 1);
  return result;
}

SHIM_EXPORT int vfprintf(FILE* stream, const char* format, va_list arguments) {
  Formatted text(format, arguments);
  int result = REAL(vfprintf)(stream, format, arguments);
  if (result >= 0) text.RecordOn("vfprintf", stream);
  return result;
}

SHIM_EXPORT int vprintf(const char* format, va_list arguments) {
  Formatted text(format, arguments);
  int result = REAL(vfprintf)(stdout, format, arguments);
  if (result >= 0) text.RecordOn("vprintf", stdout);
  return result;
}

SHIM_EXPORT int fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  int result = REAL(vfprintf)(stream, format, arguments);
  va_end(arguments);
  if (result >= 0) text.RecordOn("fprintf", stream);
  return result;
}

SHIM_EXPORT int printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  int result = REAL(vfprintf)(stdout, format, arguments);
  va_end(arguments);
  if (result >= 0) text.RecordOn("printf", stdout);
  return result;
}

SHIM_EXPORT int __vfprintf_chk(FILE* stream, int flag, const char* format,
                               va_list arguments) {
  Formatted text(format, arguments);
  int result = REAL(__vfprintf_chk)(stream, flag, format, arguments);
  if (result >= 0) text.RecordOn("vfprintf", stream);
  return result;
}

SHIM_EXPORT int __vprintf_chk(int flag, const char* format, va_list arguments) {
  Formatted text(format, arguments);
  int result = REAL(__vfprintf_chk)(stdout, flag, format, arguments);
  if (result >= 0) text.RecordOn("vprintf", stdout);
  return result;
}

SHIM_EXPORT int __fprintf_chk(FILE* stream, int flag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  int result = REAL(__vfprintf_chk)(stream, flag, format, arguments);
  va_end(arguments);
  if (result >= 0) text.RecordOn("fprintf", stream);
  return result;
}

SHIM_EXPORT int __printf_chk(int flag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  int result = REAL(__vfprintf_chk)(stdout, flag, format, arguments);
  va_end(arguments);
  if (result >= 0) text.RecordOn("printf", stdout);
  return result;
}

// dprintf writes to its descriptor inside the C library: a file in ROOT
// gets a write record like any other.
SHIM_EXPORT int vdprintf(int fd, const char* format, va_list arguments) {
  Formatted text(format, arguments);
  int result = REAL(vdprintf)(fd, format, arguments);
  if (result >= 0) text.RecordTo("vdprintf", fd);
  return result;
}

SHIM_EXPORT int dprintf(int fd, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  int result = REAL(vdprintf)(fd, format, arguments);
  va_end(arguments);
  if (result >= 0) text.RecordTo("dprintf", fd);
  return result;
}

SHIM_EXPORT void perror(const char* text) {
  int number = errno;
  REAL(perror)(text);
  if (!Active()) return;
  const char* why = strerrordesc_np(number);
  if (!Missing(text) && text[0] != '\0') {
    RecordStream("perror", stderr, text, strlen(text));
    RecordStream("perror", stderr, ": ", 2);
  }
  if (why != nullptr) RecordStream("perror", stderr, why, strlen(why));
  RecordStream("perror", stderr, "\n", 1);
}

}  // namespace murivane::testing::power_cut::shim
