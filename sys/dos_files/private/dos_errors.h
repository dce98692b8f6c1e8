// The error numbers the DOS-style file services give for the failures of the
// POSIX calls beneath them: one table per kind of call, so that a failure
// means the same number wherever it happens.
#pragma once

#include "sys/dos_files/file_services.h"
#include "sys/error_numbers.h"
#include "sys/run_time_error.h"

namespace icondeck::dos_errors {

[[noreturn]] void Fail(ErrorNumber number, const Where& where);
// The same for a failure of the system: error is the errno value behind it,
// whose words the report's line in words gives.
[[noreturn]] void Fail(ErrorNumber number, int error, const Where& where);

// A directory part of a name that cannot be opened.
ErrorNumber DirectoryError(int error);
// Opening an existing file; an unlisted failure depends on the mode.
ErrorNumber OpenError(int error, FileMode mode);
// Creating a missing file.
ErrorNumber CreateError(int error, FileMode mode);
ErrorNumber ReadError(int error);
// A full disk or quota: the write could not take the whole block.
bool IsDiskFull(int error);
ErrorNumber WriteError(int error);
ErrorNumber DeleteError(int error);

}  // namespace icondeck::dos_errors
