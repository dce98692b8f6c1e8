/*
 * Turns system error codes into the program's error numbers and raises them as RunTimeError. There
 * is one mapping for each kind of operation, because the same code means different things in each:
 * EIO is DeviceIoError when opening or deleting, DiskMediaError when reading and DeviceFault when
 * writing. A caller picks the mapping for the call that failed and passes its result to Fail,
 * which does not return.
 */
#include "sys/dos_files/private/dos_errors.h"

#include <cerrno>

namespace icondeck::dos_errors {

void Fail(ErrorNumber number, const Where& where) {
    throw RunTimeError(number, where);
}

// The system error comes in by value, so a caller's errno is already copied before work done here
// could change it.
void Fail(ErrorNumber number, int error, const Where& where) {
    RunTimeError failure(number, where);
    failure.Because(error);
    throw failure;
}

ErrorNumber DirectoryError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return ErrorNumber::PathFileAccessError;
        case ENAMETOOLONG:
            return ErrorNumber::BadFileName;
        case EMFILE:
        case ENFILE:
            return ErrorNumber::TooManyFiles;
        case EIO:
            return ErrorNumber::DeviceIoError;
        // ENOENT and ENOTDIR both end here; a caller that treats a missing directory differently
        // must test for ENOENT first, as FindFirst and DeleteFiles do.
        default:
            return ErrorNumber::PathNotFound;
    }
}

ErrorNumber OpenError(int error, FileMode mode) {
    switch (error) {
        case ENOTDIR:
            return ErrorNumber::PathNotFound;
        case EACCES:
        case EPERM:
        case ELOOP:  // a symbolic link, never opened for writing
        case EISDIR:
        case ENXIO:  // a FIFO or device, which is no file to open
        case ENODEV:
            return ErrorNumber::PathFileAccessError;
        case EROFS:
            return ErrorNumber::PermissionDenied;
        case EMFILE:
        case ENFILE:
            return ErrorNumber::TooManyFiles;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return ErrorNumber::BadFileName;
        case EIO:
            return ErrorNumber::DeviceIoError;
        default:
            // ENOENT arrives here, so a missing file is FileNotFound for Input but TooManyFiles
            // for Output and PathFileAccessError for Bytes and Records.
            switch (mode) {
                case FileMode::Input:
                    return ErrorNumber::FileNotFound;
                case FileMode::Output:
                    return ErrorNumber::TooManyFiles;
                default:
                    return ErrorNumber::PathFileAccessError;
            }
    }
}

ErrorNumber CreateError(int error, FileMode mode) {
    switch (error) {
        // A creating call makes the file itself, so ENOENT points at the directory. It must be
        // caught before OpenError, which would choose by mode.
        case ENOENT:
            return ErrorNumber::PathNotFound;
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
            return ErrorNumber::TooManyFiles;  // no room for a new entry
        default:
            return OpenError(error, mode);
    }
}

ErrorNumber ReadError(int error) {
    return error == EIO ? ErrorNumber::DiskMediaError : ErrorNumber::PathFileAccessError;
}

// EFBIG, the file size limit, counts as full too.
bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

ErrorNumber WriteError(int error) {
    if (error == EIO) return ErrorNumber::DeviceFault;
    if (error == EROFS) return ErrorNumber::PermissionDenied;
    if (IsDiskFull(error)) return ErrorNumber::DiskFull;
    return ErrorNumber::PathFileAccessError;
}

ErrorNumber DeleteError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EBUSY:
            return ErrorNumber::PathFileAccessError;
        case EROFS:
            return ErrorNumber::PermissionDenied;
        case EIO:
            return ErrorNumber::DeviceIoError;
        // Includes ENOENT, for a file that vanished between being matched and being unlinked.
        default:
            return ErrorNumber::FileNotFound;
    }
}

}  // namespace icondeck::dos_errors
