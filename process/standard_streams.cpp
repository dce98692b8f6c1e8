// Descriptors 0 to 2 and SIGPIPE at start-up, the same for the window and
// for the tools.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "process/process.h"

namespace icondeck::process {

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

int PrintToStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "icondeck: write error: %s\n", std::strerror(errno));
        std::clearerr(stdout);
        return 1;
    }
    return 0;
}

}  // namespace icondeck::process
