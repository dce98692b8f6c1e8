// Sharing between processes: each distinct open file is held with one
// open-file-description lock, readers together and writers alone, so another
// copy of the program meets the hold at its own opening. Inside the program
// the open-file table decides; further openings of a file already held take
// no lock of their own but count as users of the one there is.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "sys/error_numbers.h"

namespace icondeck::share_locks {

// Holds the file (dev, ino), just opened on fd, for reading or for writing.
// Returns the error of a refusal (another process holds it); nothing when
// held, or when the file system has no locks.
std::optional<ErrorNumber> Take(int fd, dev_t dev, ino_t ino, bool for_writing);

// Ends one opening's share of the hold. Returns whether the caller closes fd
// itself: not when the lock sits on fd and other openings still need it.
bool Release(int fd, dev_t dev, ino_t ino);

// Whether another process holds the named file of the directory in any way.
bool HeldByAnotherProcess(int directory_fd, const std::string& real);

}  // namespace icondeck::share_locks
