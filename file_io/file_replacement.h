// The one way the program replaces a file whole. The new bytes go to a
// hidden temporary file beside the target (for a new file, an unnamed one
// where the file system offers it), which takes the target's name only
// when it is complete, so no reader ever sees half a file and a failure
// (a full disk, a signal) leaves the old file as it was. The new file keeps
// the old one's permission bits (a private 0600 file stays private); a
// target that is a symbolic link, a directory or anything but a plain file
// is never written, neither through nor over.
//
// Every writer uses it: the .BAX save of the file services, the tools'
// pictures and icons, the screenshot key. Failures come back as the errno
// value of the call that failed, for each caller to word or number.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace icondeck::file_replacement {

// Whether the new file may take the place of a file of the same name.
enum class Existing { Replace, Keep };

// How a finished file reaches the disk, for every writer of the process.
//   None:     as cp and ImageMagick do: the file is handed to the system and
//             the rename alone keeps readers from half a file; a power cut
//             within the file system's own write-back delay may lose it.
//   EachFile: its data is on the disk before it takes its name, so after a
//             power cut the name leads to the old file or the whole new one.
enum class Flush { None, EachFile };
void SetFlush(Flush flush);

// A replacement under way. Move-only in spirit: callers keep one per file.
struct Replacement {
    int directory = -1;  // the caller's descriptor; kept open until the end
    std::string target;
    std::string temporary;
    int fd = -1;    // the temporary, open for writing
    int slot = -1;  // its place among the temporaries a signal removes
    // A new file (nothing at the target) is written unnamed where the file
    // system allows it and linked under the target's name when whole, so
    // it leaves nothing behind even when the process is killed.
    bool unnamed = false;
};

// Checks the target and creates the temporary beside it. 0, or the errno
// value with nothing left behind: ELOOP for a symbolic link, EISDIR for a
// directory, ENXIO for a FIFO, socket or device, EEXIST when no free
// temporary name was found, else the failing call's.
// A caller that has just looked at the target itself (lstat) passes what it
// found, which spares the second look.
struct TargetStatus {
    bool exists = false;
    mode_t mode = 0;  // st_mode, of the target itself (not followed)
};
//
// Its first call arranges that a SIGINT, SIGTERM or SIGHUP that would end
// the process as the system's default removes the temporaries of the
// replacements under way first, then ends it as it would have. Signals the
// program handles itself (the browser's window turns them into a request to
// end) or ignores are left alone: such a program ends through its own
// closing, which abandons them.
int Begin(int directory, const std::string& target, Replacement& replacement,
          const TargetStatus* known = nullptr);

// Writes all of bytes at the end of what was written. 0, or the errno value
// (ENOSPC for a disk that takes nothing and says nothing); the replacement
// stays to be abandoned.
int Write(Replacement& replacement, const void* bytes, std::size_t count);

// Flushes as the policy says, closes and renames the temporary over the
// target (with Keep, only onto a free name: EEXIST when it is taken). 0, or
// the errno value; either way the temporary is gone.
int Commit(Replacement& replacement, Existing existing);

// Removes the temporary and leaves the target as it was. Nothing to do for
// a replacement not begun or already ended.
void Abandon(Replacement& replacement);

// Flushes the directories that committed replacements have renamed into
// since the last call, each once: together with Flush::EachFile, the new
// names are on the disk too. 0, or the errno value of the first failure.
int FlushDirectories();

}  // namespace icondeck::file_replacement
