// How a program ends from deep inside: the data files' retry loops, the
// session watch and run-time failures throw one of these; each program's
// main() catches them once and runs its exit path with the code. Expected
// outcomes (a missing file, a busy lock on one try) are return values and
// never travel this way.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace murivane::base {

// The program ends with this exit code (a busy file's I/O result, an exit
// reason of the door, a usage error).
class ProgramExit : public std::exception {
 public:
  explicit ProgramExit(int code) : code_(code) {}
  int code() const { return code_; }
  const char* what() const noexcept override { return "program exit"; }

 private:
  int code_;
};

// A run-time error: the error number the crash report shows (an I/O result
// for failed file operations, 201 for a range failure, 203 for memory) and
// the place in the source where it happened.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, std::string detail,
               std::source_location where = std::source_location::current())
      : std::runtime_error(std::move(detail)), number_(number), where_(where) {}
  int number() const { return number_; }
  const std::source_location& where() const { return where_; }

 private:
  int number_;
  std::source_location where_;
};

[[noreturn]] inline void EndProgram(int code) { throw ProgramExit(code); }

}  // namespace murivane::base
