#include "sys/dos_files/private/name_looks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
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
// What a survey sets aside for a name at first: an 8.3 name and its zero.
constexpr std::size_t kRoomPerName = 13;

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

// The looks themselves, shared among threads when there are enough names.
void LookAtShared(int dir_fd, std::span<const char* const> names, std::span<Look> looks) {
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

// The survey of one directory: the names its map offered, in the map's
// order of positions, and a look at each.
struct Survey {
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;              // its own descriptor of the directory
    bool begun = false;       // the names were offered and the looks begun
    bool whole = false;       // every name offered was looked at
    std::vector<char> block;  // the names, each ended by a zero byte
    std::vector<const char*> names;
    std::vector<Look> looks;
    std::jthread worker;

    ~Survey() {
        if (worker.joinable()) worker.join();
        if (fd >= 0) close(fd);
    }
};

std::unique_ptr<Survey> g_survey;

// The survey's thread: a look at each name, shared as LookAt shares them.
// A survey that cannot be made whole answers nothing.
void RunSurvey(Survey* survey) {
    try {
        const std::vector<char>& block = survey->block;
        for (std::size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1) {
            survey->names.push_back(block.data() + at);
        }
        survey->looks.resize(survey->names.size());
        LookAtShared(survey->fd, survey->names, survey->looks);
        survey->whole = true;
    } catch (const std::bad_alloc&) {
        // Answers nothing.
    }
}

// The survey that stands for this directory, once it has ended; null when
// none does.
const Survey* SurveyOf(int dir_fd) {
    if (!g_survey || !g_survey->begun) return nullptr;
    if (g_survey->worker.joinable()) g_survey->worker.join();
    if (!g_survey->whole) return nullptr;
    struct stat st;
    if (fstat(dir_fd, &st) != 0 || st.st_dev != g_survey->dev || st.st_ino != g_survey->ino) {
        return nullptr;
    }
    return g_survey.get();
}

// The survey's look at the name offered at place, if it is that name.
const Look* SurveyLook(const Survey& survey, std::size_t place, const char* name) {
    if (place >= survey.names.size() || std::strcmp(survey.names[place], name) != 0) {
        return nullptr;
    }
    return &survey.looks[place];
}

}  // namespace

void LookAt(int dir_fd, std::span<const char* const> names, std::span<Look> looks,
            std::span<const std::size_t> places) {
    const Survey* survey = places.empty() ? nullptr : SurveyOf(dir_fd);
    if (survey == nullptr) {
        LookAtShared(dir_fd, names, looks);
        return;
    }
    // The names the survey met are answered from it; the rest, which came
    // after its read, are looked at now.
    std::vector<std::size_t> rest;
    std::vector<const char*> rest_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (const Look* look = SurveyLook(*survey, places[i], names[i])) {
            looks[i] = *look;
        } else {
            rest.push_back(i);
            rest_names.push_back(names[i]);
        }
    }
    if (rest.empty()) return;
    std::vector<Look> rest_looks(rest.size());
    LookAtShared(dir_fd, rest_names, rest_looks);
    for (std::size_t k = 0; k < rest.size(); ++k) looks[rest[k]] = rest_looks[k];
}

void WantSurvey(int dir_fd) {
    EndSurvey();
    auto survey = std::make_unique<Survey>();
    struct stat st;
    survey->fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (survey->fd < 0 || fstat(survey->fd, &st) != 0) return;
    survey->dev = st.st_dev;
    survey->ino = st.st_ino;
    g_survey = std::move(survey);
}

bool SurveyWanted(int dir_fd) {
    if (!g_survey || g_survey->begun) return false;
    struct stat st;
    return fstat(dir_fd, &st) == 0 && st.st_dev == g_survey->dev && st.st_ino == g_survey->ino;
}

void OfferNames(int dir_fd, std::span<const char* const> names) {
    if (!SurveyWanted(dir_fd)) return;
    try {
        std::vector<char>& block = g_survey->block;
        block.reserve(names.size() * kRoomPerName);
        for (const char* name : names)
            block.insert(block.end(), name, name + std::strlen(name) + 1);
        g_survey->worker = std::jthread(RunSurvey, g_survey.get());
        g_survey->begun = true;
    } catch (const std::exception&) {
        // No room or no thread to be had: no survey.
        g_survey.reset();
    }
}

void EndSurvey() {
    g_survey.reset();
}

}  // namespace icondeck::name_looks
