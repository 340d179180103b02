// How a program ends from deep inside: the data files' retry loops, the
// session watch and run-time failures throw one of these; each program's
// main() catches them once and runs its exit path with the code. Expected
// outcomes (a missing file, a busy lock on one try) are return values and
// never travel this way.
#pragma once

#include <stdexcept>
#include <string>

namespace murivane::base {

// Where in the source something happened (file, line, function), taken at
// the call site like a default argument.
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;
  const char* function = "";

  static constexpr SourcePlace Current(
      const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
      const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }
};

// The program ends with this exit code (a busy file's I/O result, an exit
// reason of the door, a usage error). `detail` says why, for standard
// error, when the code alone does not (which file stayed busy).
class ProgramExit : public std::exception {
 public:
  explicit ProgramExit(int code, std::string detail = {})
      : code_(code), detail_(std::move(detail)) {}
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return "program exit"; }

 private:
  int code_;
  std::string detail_;
};

// A run-time error: the error number the crash report shows (an I/O result
// for failed file operations, 201 for a range failure, 203 for memory) and
// the place in the source where it happened.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, std::string detail,
               SourcePlace where = SourcePlace::Current())
      : std::runtime_error(std::move(detail)), number_(number), where_(where) {}
  int number() const { return number_; }
  const SourcePlace& where() const { return where_; }

 private:
  int number_;
  SourcePlace where_;
};

[[noreturn]] inline void EndProgram(int code) { throw ProgramExit(code); }

}  // namespace murivane::base
