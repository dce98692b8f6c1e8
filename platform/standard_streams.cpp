// Descriptors 0 to 2 and SIGPIPE at start-up, the same for the window and
// for the tools.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/process.h"

namespace icondeck::platform {

namespace {

constexpr int kLastStandardStream = 2;

}  // namespace

void SecureStandardStreams() {
    for (int fd = 0; fd <= kLastStandardStream; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: the lower ones are open. Read
        // only: an output to a stream that was closed fails, as it would
        // have, rather than vanishing.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace icondeck::platform
