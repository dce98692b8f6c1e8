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
// Jobs a worker holds at once: the one it decodes and the next, waiting in
// its channel, so that it goes straight on while the tools are busy writing
// rather than waiting for them to hear it is done. More would only leave
// pictures queued behind a slow one while other workers run dry.
constexpr std::size_t kJobsHeldPerWorker = 2;
// What one read of a worker's channel takes in at most: a few replies.
constexpr std::size_t kReadAtOnce = 8192;

struct Worker {
    pid_t pid = -1;
    int channel = -1;  // a socket to the worker: jobs out, replies in
    int words = -1;    // the worker's stderr, a memory file read when it ends
    // The numbers of the jobs it has and has not answered, in the order it
    // takes them: the first is the one it is decoding.
    std::deque<std::size_t> held;
    std::vector<std::uint8_t> inbox;  // what it has sent of replies not yet taken
    Clock::time_point deadline;       // of the job it is decoding
};

struct Job {
    std::string path;
    std::vector<std::uint8_t> given;
    bool done = false;
    Reduced result;
};

struct Pool {
    std::vector<Worker> workers;
    std::deque<Job> jobs;         // from the oldest not taken
    std::size_t first_job = 0;    // the number of jobs.front()
    std::size_t next_unsent = 0;  // the number of the first job never sent
    // Jobs a worker held but never began because it ended: sent again
    // before any new one, oldest first.
    std::deque<std::size_t> returned;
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
    if (!w.held.empty()) {
        Job& job = JobNumbered(w.held.front());
        job.done = true;
        job.result = {
            false,
            {},
            ending == Ending::ForADamagedReply
                ? "the decoding worker sent a damaged reply"
                : image::WorkerEndInWords(status, ending == Ending::AtTheWallClock, words)};
        std::vector<std::uint8_t>().swap(job.given);
        w.held.pop_front();
    }
    // The jobs it never began go to the next worker free.
    g_pool.returned.insert(g_pool.returned.end(), w.held.begin(), w.held.end());
    std::sort(g_pool.returned.begin(), g_pool.returned.end());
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
    // A job waiting behind another starts its clock when the one before
    // it is answered.
    if (w.held.empty()) w.deadline = Clock::now() + image::kDecodingWallClock;
    w.held.push_back(number);
    return SendAll(w.channel, message.data(), message.size());
}

// The number of the next job to hand out, if any is waiting.
bool NextToSend(std::size_t& number) {
    if (!g_pool.returned.empty()) {
        number = g_pool.returned.front();
        g_pool.returned.pop_front();
        return true;
    }
    if (g_pool.next_unsent == g_pool.first_job + g_pool.jobs.size()) return false;
    number = g_pool.next_unsent++;
    return true;
}

bool AnyToSend() {
    return !g_pool.returned.empty() || g_pool.next_unsent < g_pool.first_job + g_pool.jobs.size();
}

// Hands the next jobs in their order to the workers that have room, one
// each round so that all get work before any gets more, making a worker
// where one has ended.
void Dispatch() {
    for (std::size_t round = 1; round <= kJobsHeldPerWorker; ++round) {
        for (std::size_t i = 0; i < g_pool.workers.size() && AnyToSend(); ++i) {
            Worker& w = g_pool.workers[i];
            if (w.held.size() >= round) continue;
            std::size_t number = 0;
            if (w.pid < 0) {
                std::string reason;
                if (!Spawn(i, reason)) {
                    NextToSend(number);
                    Job& job = JobNumbered(number);
                    job.done = true;
                    job.result = {false, {}, reason};
                    continue;
                }
            }
            NextToSend(number);
            if (!Send(w, number)) Ended(w, Ending::ByItself);
        }
    }
}

// Takes the replies that have come whole out of the worker's inbox.
void TakeWholeReplies(Worker& w) {
    std::size_t at = 0;
    while (!w.held.empty() && w.inbox.size() - at >= kReplyHeaderBytes) {
        const auto length = static_cast<std::uint32_t>(NumberAt(&w.inbox[at + 1], 4));
        if (length > kLongestReply) return Ended(w, Ending::ForADamagedReply);
        const std::size_t whole = kReplyHeaderBytes + length;
        if (w.inbox.size() - at < whole) break;
        const auto begin = w.inbox.begin() + static_cast<std::ptrdiff_t>(at);
        Job& job = JobNumbered(w.held.front());
        if (!ReadReply({begin, begin + static_cast<std::ptrdiff_t>(whole)}, job.result)) {
            return Ended(w, Ending::ForADamagedReply);
        }
        job.done = true;
        std::vector<std::uint8_t>().swap(job.given);
        w.held.pop_front();
        w.deadline = Clock::now() + image::kDecodingWallClock;
        at += whole;
    }
    w.inbox.erase(w.inbox.begin(), w.inbox.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads what the worker has sent; called when its channel is readable.
void TakeReplies(Worker& w) {
    const std::size_t had = w.inbox.size();
    w.inbox.resize(had + kReadAtOnce);
    ssize_t n = 0;
    do {
        n = recv(w.channel, w.inbox.data() + had, kReadAtOnce, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return Ended(w, Ending::ByItself);
    w.inbox.resize(had + static_cast<std::size_t>(n));
    TakeWholeReplies(w);
}

// Takes every reply that has come, waiting first for one (or a worker's
// end, or the nearest wall-clock bound) when wait is set.
void Collect(bool wait) {
    std::vector<pollfd> watched;
    std::vector<std::size_t> whose;
    Clock::time_point soonest = Clock::time_point::max();
    for (std::size_t i = 0; i < g_pool.workers.size(); ++i) {
        const Worker& w = g_pool.workers[i];
        if (w.held.empty()) continue;
        watched.push_back({w.channel, POLLIN, 0});
        whose.push_back(i);
        soonest = std::min(soonest, w.deadline);
    }
    if (watched.empty()) return;
    int timeout_ms = 0;
    if (wait) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now());
        timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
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
        if (watched[k].revents != 0) TakeReplies(g_pool.workers[whose[k]]);
    }
    if (ready == 0 && !wait) return;
    const auto now = Clock::now();
    for (Worker& w : g_pool.workers) {
        if (!w.held.empty() && now >= w.deadline) Ended(w, Ending::AtTheWallClock);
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
        if (!g_pool.jobs.front().done) Collect(true);
    }
    Reduced result = std::move(g_pool.jobs.front().result);
    g_pool.jobs.pop_front();
    ++g_pool.first_job;
    // Whatever has come meanwhile is taken, and the workers with room get
    // their next jobs, before the caller writes this one.
    Collect(false);
    Dispatch();
    return result;
}

void Stop() {
    // Closing its channel ends an idle worker; all are told before any is
    // waited for, so that they end side by side.
    for (Worker& w : g_pool.workers) {
        if (w.pid < 0) continue;
        if (!w.held.empty()) kill(w.pid, SIGKILL);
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
