#include "base/io_result.h"

#include <cerrno>

namespace murivane::base {

int IoResultFromErrno(int err) {
  switch (err) {
    case 0:
      return kIoOk;
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
      return kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EAGAIN:
    case EBUSY:
      return kIoAccessDenied;
    case EBADF:
      return kIoInvalidHandle;
    case EXDEV:
      return kIoNotSameDevice;
    case ENOSPC:
    case EDQUOT:
      return kIoDiskWrite;
    case EIO:
      return kIoDiskRead;
    default:
      return kIoGeneralFailure;
  }
}

}  // namespace murivane::base
