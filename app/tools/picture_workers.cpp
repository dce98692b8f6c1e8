#include "app/tools/picture_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

#include "app/tools/failure_report.h"
#include "app/tools/icon_reduction.h"
#include "app/tools/picture_import.h"
#include "image/decoding_bounds.h"

namespace icondeck::subcommand::workers {

namespace {

using Clock = std::chrono::steady_clock;

// A reply: one byte (1 made, 0 not), the length of what follows as four
// bytes, lowest first, then the icon file or the reason.
constexpr std::size_t kReplyHeaderBytes = 5;
// No reply of a worker is longer: an icon file is 766 bytes, a reason a line.
constexpr std::uint32_t kLongestReply = 1u << 20;
// A job: the path's length (four bytes) and the given bytes' length (eight),
// lowest first, then the path and the bytes.
constexpr std::size_t kJobHeaderBytes = 12;
// Of a worker's stderr, as much as tells why it ended.
constexpr std::size_t kWordsKept = 4096;
constexpr int kMostWorkers = 256;

struct Worker {
    pid_t pid = -1;
    int channel = -1;  // a socket to the worker: jobs out, replies in
    int words = -1;    // the worker's stderr, a memory file read when it ends
    bool busy = false;
    std::size_t job = 0;  // the number of the job it has, while busy
    Clock::time_point deadline;
};

struct Job {
    std::string path;
    std::vector<std::uint8_t> given;
    bool sent = false;
    bool done = false;
    Reduced result;
};

struct Pool {
    std::vector<Worker> workers;
    std::deque<Job> jobs;         // from the oldest not taken
    std::size_t first_job = 0;    // the number of jobs.front()
    std::size_t next_unsent = 0;  // the number of the first job not sent
    Dither dither = Dither::Auto;
    struct sigaction continued_before {};
};
Pool g_pool;

volatile sig_atomic_t g_continued = 0;

void NoteContinued(int) {
    g_continued = 1;
}

bool SendAll(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size) {
    auto* at = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, at, size, MSG_WAITALL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void PutNumber(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t NumberAt(const std::uint8_t* at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

// The worker's side: jobs until the tools close the channel.
[[noreturn]] void ServeJobs(int channel, Dither dither) {
    for (;;) {
        std::uint8_t header[kJobHeaderBytes];
        if (!ReceiveAll(channel, header, sizeof header)) _exit(0);
        std::string path(NumberAt(header, 4), '\0');
        std::vector<std::uint8_t> given(NumberAt(header + 4, 8));
        if (!ReceiveAll(channel, path.data(), path.size()) ||
            !ReceiveAll(channel, given.data(), given.size())) {
            _exit(0);
        }
        // What the decoders say goes to the memory file, afresh for each
        // picture, and is read only if the worker ends.
        if (ftruncate(STDERR_FILENO, 0) == 0) lseek(STDERR_FILENO, 0, SEEK_SET);
        image::BoundProcessorTimeOfNextPicture();
        const std::vector<std::uint8_t> reply = ReplyBytes(ReduceHere(path, given, dither));
        if (!SendAll(channel, reply.data(), reply.size())) _exit(0);
    }
}

void CloseWorkerFiles(Worker& w) {
    if (w.channel >= 0) close(w.channel);
    if (w.words >= 0) close(w.words);
    w.channel = -1;
    w.words = -1;
}

// In a new worker: nothing of the tools' own but its channel; standard
// input and output on /dev/null, stderr into the memory file; the signals a
// terminal sends to the whole group left to the tools, which end the
// workers themselves; the worker ends with the tools.
[[noreturn]] void BecomeWorker(std::size_t own, int channel, int words, pid_t tools) {
    for (std::size_t i = 0; i < g_pool.workers.size(); ++i) {
        if (i != own) CloseWorkerFiles(g_pool.workers[i]);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != tools) _exit(0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
    }
    dup2(words, STDERR_FILENO);
    for (const int signal_number : {SIGINT, SIGHUP, SIGQUIT}) std::signal(signal_number, SIG_IGN);
    for (const int signal_number : {SIGTERM, SIGCONT, SIGPIPE}) {
        std::signal(signal_number, SIG_DFL);
    }
    image::BoundThisWorker();
    ServeJobs(channel, g_pool.dither);
}

// False when no worker can be made (no process, no socket): the pictures
// then fail with that reason.
bool Spawn(std::size_t index, std::string& reason) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        reason = std::string("cannot start a worker: ") + std::strerror(errno);
        return false;
    }
    const int words = memfd_create("icondeck-worker-stderr", MFD_CLOEXEC);
    if (words < 0) {
        reason = std::string("cannot start a worker: ") + std::strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    // Nothing waits in stdout's buffer to be written twice: each line the
    // tools put there is flushed at once (RunOutputs::Tell), and a worker
    // writes nothing there.
    std::fflush(stderr);
    const pid_t tools = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        reason = std::string("cannot start a worker: ") + std::strerror(errno);
        for (const int fd : {pair[0], pair[1], words}) close(fd);
        return false;
    }
    if (pid == 0) {
        close(pair[0]);
        BecomeWorker(index, pair[1], words, tools);
    }
    close(pair[1]);
    Worker& w = g_pool.workers[index];
    w = Worker{};
    w.pid = pid;
    w.channel = pair[0];
    w.words = words;
    return true;
}

Job& JobNumbered(std::size_t number) {
    return g_pool.jobs[number - g_pool.first_job];
}

// How a worker came to end while it had a picture.
enum class Ending { ByItself, AtTheWallClock, ForADamagedReply };

// The worker has ended (or is stopped now): its job fails with the reason,
// and its place waits for a fresh worker.
void Ended(Worker& w, Ending ending) {
    int status = 0;
    if (ending != Ending::ByItself) kill(w.pid, SIGKILL);
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string words(kWordsKept, '\0');
    const ssize_t n = pread(w.words, words.data(), words.size(), 0);
    words.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (w.busy) {
        Job& job = JobNumbered(w.job);
        job.done = true;
        job.result = {
            false,
            {},
            ending == Ending::ForADamagedReply
                ? "the decoding worker sent a damaged reply"
                : image::WorkerEndInWords(status, ending == Ending::AtTheWallClock, words)};
    }
    CloseWorkerFiles(w);
    w = Worker{};
}

bool Send(Worker& w, std::size_t number) {
    Job& job = JobNumbered(number);
    // Header, path and bytes in one message.
    std::vector<std::uint8_t> message(kJobHeaderBytes + job.path.size() + job.given.size());
    PutNumber(message.data(), job.path.size(), 4);
    PutNumber(message.data() + 4, job.given.size(), 8);
    std::copy(job.path.begin(), job.path.end(), message.begin() + kJobHeaderBytes);
    std::copy(job.given.begin(), job.given.end(),
              message.begin() + static_cast<std::ptrdiff_t>(kJobHeaderBytes + job.path.size()));
    w.busy = true;
    w.job = number;
    w.deadline = Clock::now() + image::kDecodingWallClock;
    job.sent = true;
    // The worker has it; the tools need the bytes no longer.
    std::vector<std::uint8_t>().swap(job.given);
    return SendAll(w.channel, message.data(), message.size());
}

// Hands the next jobs in their order to the workers that are free, making
// a worker where one has ended.
void Dispatch() {
    const std::size_t end = g_pool.first_job + g_pool.jobs.size();
    for (std::size_t i = 0; i < g_pool.workers.size() && g_pool.next_unsent < end; ++i) {
        Worker& w = g_pool.workers[i];
        if (w.busy) continue;
        if (w.pid < 0) {
            std::string reason;
            if (!Spawn(i, reason)) {
                Job& job = JobNumbered(g_pool.next_unsent++);
                job.sent = true;
                job.done = true;
                job.result = {false, {}, reason};
                continue;
            }
        }
        if (!Send(w, g_pool.next_unsent++)) Ended(w, Ending::ByItself);
    }
}

void TakeReply(Worker& w) {
    // Most replies (an icon file, a reason) come whole in one read.
    constexpr std::size_t kUsualReply = 2048;
    std::vector<std::uint8_t> reply(kUsualReply);
    ssize_t n = 0;
    do {
        n = recv(w.channel, reply.data(), reply.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return Ended(w, Ending::ByItself);
    std::size_t have = static_cast<std::size_t>(n);
    if (have < kReplyHeaderBytes) {
        if (!ReceiveAll(w.channel, reply.data() + have, kReplyHeaderBytes - have)) {
            return Ended(w, Ending::ByItself);
        }
        have = kReplyHeaderBytes;
    }
    const auto length = static_cast<std::uint32_t>(NumberAt(reply.data() + 1, 4));
    if (length > kLongestReply || have > kReplyHeaderBytes + length) {
        return Ended(w, Ending::ForADamagedReply);
    }
    reply.resize(kReplyHeaderBytes + length);
    if (!ReceiveAll(w.channel, reply.data() + have, reply.size() - have)) {
        return Ended(w, Ending::ByItself);
    }
    Job& job = JobNumbered(w.job);
    if (!ReadReply(reply, job.result)) return Ended(w, Ending::ForADamagedReply);
    job.done = true;
    w.busy = false;
}

// Waits until a busy worker replies, ends or passes its wall-clock bound.
void AwaitWorkers() {
    std::vector<pollfd> watched;
    std::vector<std::size_t> whose;
    Clock::time_point soonest = Clock::time_point::max();
    for (std::size_t i = 0; i < g_pool.workers.size(); ++i) {
        const Worker& w = g_pool.workers[i];
        if (!w.busy) continue;
        watched.push_back({w.channel, POLLIN, 0});
        whose.push_back(i);
        soonest = std::min(soonest, w.deadline);
    }
    if (watched.empty()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now());
    const int timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    const int ready = poll(watched.data(), watched.size(), timeout_ms);
    if (g_continued) {
        // The tools were stopped (^Z) and went on: the time stood still
        // for the pictures under way too.
        g_continued = 0;
        for (Worker& w : g_pool.workers) w.deadline = Clock::now() + image::kDecodingWallClock;
        return;
    }
    if (ready < 0) return;  // a signal: looked at again
    for (std::size_t k = 0; k < watched.size(); ++k) {
        if (watched[k].revents != 0) TakeReply(g_pool.workers[whose[k]]);
    }
    const auto now = Clock::now();
    for (Worker& w : g_pool.workers) {
        if (w.busy && now >= w.deadline) Ended(w, Ending::AtTheWallClock);
    }
}

}  // namespace

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void Start(int count, Dither dither) {
    Stop();
    g_pool.dither = dither;
    g_pool.workers.assign(static_cast<std::size_t>(std::clamp(count, 1, kMostWorkers)), Worker{});
    g_continued = 0;
    struct sigaction on_continue {};
    on_continue.sa_handler = NoteContinued;
    sigemptyset(&on_continue.sa_mask);
    sigaction(SIGCONT, &on_continue, &g_pool.continued_before);
}

void Submit(const std::string& path, std::vector<std::uint8_t> given) {
    Job job;
    job.path = path;
    job.given = std::move(given);
    g_pool.jobs.push_back(std::move(job));
}

Reduced TakeNext() {
    if (g_pool.jobs.empty()) return {false, {}, "no picture queued"};
    while (!g_pool.jobs.front().done) {
        Dispatch();
        if (!g_pool.jobs.front().done) AwaitWorkers();
    }
    Reduced result = std::move(g_pool.jobs.front().result);
    g_pool.jobs.pop_front();
    ++g_pool.first_job;
    // The next jobs start before the caller writes this one.
    Dispatch();
    return result;
}

void Stop() {
    // Closing its channel ends an idle worker; all are told before any is
    // waited for, so that they end side by side.
    for (Worker& w : g_pool.workers) {
        if (w.pid < 0) continue;
        if (w.busy) kill(w.pid, SIGKILL);
        CloseWorkerFiles(w);
    }
    for (Worker& w : g_pool.workers) {
        if (w.pid < 0) continue;
        while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (!g_pool.workers.empty()) sigaction(SIGCONT, &g_pool.continued_before, nullptr);
    g_pool = Pool{};
}

Reduced ReduceHere(const std::string& path, const std::vector<std::uint8_t>& given, Dither dither) {
    Reduced reduced;
    try {
        reduced.bytes = ImportedIcon(path, given, dither);
        reduced.made = true;
    } catch (const std::bad_alloc&) {
        reduced.reason = image::MemoryBoundWords();
    } catch (...) {
        reduced.reason = CurrentFailureReason();
        // The renderer's own words when an allocation failed at the bound.
        if (reduced.reason.find("NoMemory") != std::string::npos) {
            reduced.reason = image::MemoryBoundWords();
        }
    }
    return reduced;
}

std::vector<std::uint8_t> ReplyBytes(const Reduced& reduced) {
    const std::size_t length = std::min<std::size_t>(
        reduced.made ? reduced.bytes.size() : reduced.reason.size(), kLongestReply);
    std::vector<std::uint8_t> reply(kReplyHeaderBytes + length);
    reply[0] = reduced.made ? 1 : 0;
    PutNumber(&reply[1], length, 4);
    const auto* from = reduced.made ? reduced.bytes.data()
                                    : reinterpret_cast<const std::uint8_t*>(reduced.reason.data());
    std::copy(from, from + length, reply.begin() + kReplyHeaderBytes);
    return reply;
}

bool ReadReply(const std::vector<std::uint8_t>& reply, Reduced& reduced) {
    if (reply.size() < kReplyHeaderBytes || reply[0] > 1) return false;
    const std::uint64_t length = NumberAt(&reply[1], 4);
    if (length != reply.size() - kReplyHeaderBytes) return false;
    reduced = Reduced{};
    reduced.made = reply[0] == 1;
    const auto body = reply.begin() + kReplyHeaderBytes;
    if (reduced.made) {
        reduced.bytes.assign(body, reply.end());
    } else {
        reduced.reason.assign(body, reply.end());
        if (reduced.reason.empty()) return false;
    }
    return true;
}

}  // namespace icondeck::subcommand::workers
