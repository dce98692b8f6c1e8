// Looks at many names of one directory at once (a stat of each, never an
// opening), shared among a few threads when there are enough of them: a
// listing of a large directory learns which entries are still there, plain
// files, and their lengths, in a fraction of the time one thread takes.
#pragma once

#include <cstdint>
#include <span>

namespace icondeck::name_looks {

// What a look at one name found.
struct Look {
    bool present = false;  // something is there under the name
    bool plain = false;    // a regular file (a symbolic link is none)
    bool known = false;    // the look succeeded; when not, present is true
    std::int64_t length = -1;
};

// Looks at each name relative to the directory dir_fd, without following a
// symbolic link, into looks (as many as names). A name that is not there is
// absent; any other failure leaves it present but not known.
void LookAt(int dir_fd, std::span<const char* const> names, std::span<Look> looks);

}  // namespace icondeck::name_looks
