#include "app/tools/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/tools/failure_report.h"
#include "app/tools/tool_options.h"
#include "file_io/owned_descriptor.h"

namespace icondeck::subcommand {

InputBytes ReadInput(const std::string& path, std::size_t largest) {
    const bool standard_input = path == kStandardStream;
    // Not blocking on a FIFO before it is seen to be one.
    const int fd =
        standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Refusal{std::strerror(errno)};
    const OwnedDescriptor owned(standard_input ? -1 : fd);
    InputBytes input;
    if (!standard_input) {
        struct stat st;
        if (fstat(fd, &st) != 0) throw Refusal{std::strerror(errno)};
        if (S_ISDIR(st.st_mode)) throw Refusal{std::strerror(EISDIR)};
        if (!S_ISREG(st.st_mode)) throw Refusal{"not a plain file"};
        input.length = static_cast<std::uintmax_t>(st.st_size);
        if (input.length > largest) {
            input.too_large = true;
            return input;
        }
    }
    // Read to the end, whatever the length said: a file that changed since
    // is taken as it is now, never padded. One byte past largest tells a
    // stream that is too long.
    constexpr std::size_t kStreamChunk = 64 * 1024;
    std::size_t room = standard_input ? kStreamChunk : input.length + 1;
    std::size_t done = 0;
    for (;;) {
        room = std::min(room, largest + 1);
        input.bytes.resize(room);
        const ssize_t n = read(fd, input.bytes.data() + done, room - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Refusal{std::strerror(errno)};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (done > largest) break;
        // A plain file gives less than was asked only at its end.
        if (!standard_input && done < room) break;
        if (done == room) room *= 2;
    }
    input.bytes.resize(done);
    // A file cut short while it was read is not taken for a shorter one.
    if (!standard_input && done < input.length) throw Refusal{"file shrank while it was read"};
    if (done > largest) {
        input.bytes.clear();
        input.too_large = true;
    }
    input.length = 0;
    return input;
}

}  // namespace icondeck::subcommand
