// DOS I/O result numbers. The exit codes for files that stay busy and the
// error numbers of the crash report are these numbers, so errno values are
// mapped onto them.
#pragma once

namespace murivane::base {

enum IoResult : int {
  kIoOk = 0,
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,  // also: the file is locked by another process
  kIoInvalidHandle = 6,
  kIoNotSameDevice = 17,
  kIoDiskRead = 100,        // a record could not be read whole
  kIoDiskWrite = 101,       // a short write, or the disk is full
  kIoGeneralFailure = 162,  // any other failure of the system
};

int IoResultFromErrno(int err);

}  // namespace murivane::base
