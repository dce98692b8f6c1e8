#include "sys/dos_files/private/name_looks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace icondeck::name_looks {

namespace {

// Fewer names than this are looked at by the calling thread alone: starting
// a thread costs about as much as a few hundred looks.
constexpr std::size_t kNamesPerThread = 1024;
// More threads than this gain little: the looks share the directory's locks.
constexpr unsigned kMostThreads = 8;

void LookAtRun(int dir_fd, std::span<const char* const> names, std::span<Look> looks) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        struct stat st;
        Look& look = looks[i];
        if (fstatat(dir_fd, names[i], &st, AT_SYMLINK_NOFOLLOW) == 0) {
            look = Look{true, S_ISREG(st.st_mode), true, static_cast<std::int64_t>(st.st_size)};
        } else {
            look = Look{errno != ENOENT, false, false, -1};
        }
    }
}

// A helper thread's run, through a descriptor of the directory of its own:
// threads that share one open directory contend for its reference count at
// every look.
void LookAtRunApart(int dir_fd, std::span<const char* const> names, std::span<Look> looks) {
    const int own = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    LookAtRun(own >= 0 ? own : dir_fd, names, looks);
    if (own >= 0) close(own);
}

}  // namespace

void LookAt(int dir_fd, std::span<const char* const> names, std::span<Look> looks) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(
        std::min<std::size_t>({cores, kMostThreads, names.size() / kNamesPerThread}));
    if (threads <= 1) {
        LookAtRun(dir_fd, names, looks);
        return;
    }
    // Each thread a run of its own; the calling thread takes the first.
    const std::size_t run = (names.size() + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (std::size_t start = run; start < names.size(); start += run) {
            const std::size_t count = std::min(run, names.size() - start);
            helpers.emplace_back(LookAtRunApart, dir_fd, names.subspan(start, count),
                                 looks.subspan(start, count));
        }
    } catch (const std::system_error&) {
        // No thread to be had: the runs not handed out are looked at here.
        const std::size_t handed = run * (helpers.size() + 1);
        LookAtRun(dir_fd, names.subspan(handed), looks.subspan(handed));
    }
    LookAtRun(dir_fd, names.first(std::min(run, names.size())),
              looks.first(std::min(run, names.size())));
}

}  // namespace icondeck::name_looks
