// The fork, the optional private tmpfs, the painted program stack and the
// report that the child sends back through a pipe.
#include "tests/support/scenario.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/browser/command_line.h"
#include "app/browser/program_main.h"

namespace icondeck::testing {

namespace {

// Runs one scenario in a forked child and brings its results back as a flat byte report over a
// pipe. RunProgram forks; RunChild prepares the directory, calls the script, runs ProgramMain on a
// painted stack and writes down what the fake platform recorded. The report carries no tags:
// PutU32 and PutBytes write the fields in a fixed order and RunProgram takes them out through
// Reader in that same order, so a new field must go in at the same place on both sides. Numbers
// travel in the machine's own byte order, as both ends are one program.
void PutU32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// The length goes first, so the data may hold zero bytes; an empty field is a length of 0 with
// nothing after it.
void PutBytes(std::string& out, const void* data, std::size_t n) {
    PutU32(out, static_cast<std::uint32_t>(n));
    out.append(static_cast<const char*>(data), n);
}

// Walks the report from front to back. It holds only a reference, so the string must outlive it.
// Each read checks what is left before it moves on, and throws when the report ends early.
struct Reader {
    const std::string& in;
    std::size_t at = 0;
    std::uint32_t U32() {
        std::uint32_t v = 0;
        if (at + sizeof v > in.size()) throw std::runtime_error("short scenario report");
        std::memcpy(&v, in.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string Bytes() {
        const std::uint32_t n = U32();
        if (at + n > in.size()) throw std::runtime_error("short scenario report");
        std::string s = in.substr(at, n);
        at += n;
        return s;
    }
};

// The number of a field in /proc/self/status, or -1 when no line starts with it. stol skips the
// blanks and stops at the unit: "VmRSS:    5120 kB" gives 5120.
long StatusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// A short write counts as a failure. close stands first in the last test so that it runs whether
// or not the write went well.
bool WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// A private mount namespace with a small tmpfs over the directory; false
// when the machine does not allow it.
bool MountSmallTmpfs(const std::string& dir, std::string& why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before the second unshare, since in a new user namespace without a map the calls no
        // longer give the caller's ids.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = std::string("unshare: ") + std::strerror(errno);
            return false;
        }
        // An unprivileged process may write gid_map only once setgroups is denied, so this comes
        // first. A map line is inside id, outside id and count: user 1000 writes "1000 1000 1" and
        // keeps its number. Each temporary stream is closed, and so flushed, at the end of its
        // statement.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    }
    // Where the root mount is shared, the tmpfs mounted next would otherwise spread to the
    // namespace the child came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("mount --make-rprivate: ") + std::strerror(errno);
        return false;
    }
    // 256k is 64 pages of 4096 bytes, which are quickly filled.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0) {
        why = std::string("mount tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills the file system, then frees exactly one page.
bool FillAllButOnePage(std::string& why) {
    // The name is relative, so the child must already be in the tmpfs. Its leading dot keeps the
    // file out of ListingOrder and ReadDirectory.
    const int fd = ::open(".filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> page(4096, 'x');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page.data(), page.size());
        if (n <= 0) break;
        size += n;
    }
    // Cut to a page boundary first, so that taking off 4096 more frees one whole page: 200704
    // bytes written (49 pages) become 196608 (48).
    size -= size % 4096;
    if (size < 4096 || ::ftruncate(fd, size - 4096) != 0) {
        why = "cannot fill the tmpfs";
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// The order in which the program lists the directory's names: by their
// upper-case bytes, two that are one in upper case by the names themselves.
std::vector<std::string> ListingOrder() {
    // Pairs sort by the upper-case key and then by the name. "B.ICO" and "b.ico" share a key, and
    // "B.ICO" comes first as 'B' is 66 and 'b' is 98. "a.ico" comes before "_.ico", because its
    // key starts with 'A' (65) and '_' is 95.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        std::string upper = name;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        keyed.emplace_back(upper, name);
    }
    std::sort(keyed.begin(), keyed.end());  // std::string compares bytes as unsigned
    std::vector<std::string> names;
    for (auto& [upper, name] : keyed) names.push_back(std::move(name));
    return names;
}

std::map<std::string, std::vector<std::uint8_t>> ReadDirectory() {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return files;
}

// The program runs on a thread whose stack is painted beforehand, so the
// deepest point it reached can be read off afterwards.
struct ProgramRun {
    BrowseStart start;
    // Stays -1 unless the program ends through fake::ProcessEnded.
    int status = -1;
    std::string failure;
};

constexpr std::size_t kProgramStackBytes = 8u << 20;
constexpr unsigned char kStackPaint = 0xA5;

// The fake platform ends the program by throwing ProcessEnded, so a plain return from ProgramMain
// is noted as a failure. Exceptions are caught here because one that left a thread's start
// function would end the whole child.
void* ProgramThread(void* arg) {
    auto* run = static_cast<ProgramRun*>(arg);
    try {
        ProgramMain(run->start);
        run->failure = "ProgramMain returned";
    } catch (const fake::ProcessEnded& ended) {
        run->status = ended.status;
    } catch (const std::exception& e) {
        run->failure = e.what();
    }
    return nullptr;
}

ProgramRun RunOnPaintedStack(const BrowseStart& start, long& stack_bytes, long& rss_growth_kb) {
    ProgramRun run;
    run.start = start;
    // The stack is mapped here rather than by pthreads, so that it can be painted before the
    // thread starts and still be read after it is gone.
    void* stack = ::mmap(nullptr, kProgramStackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) throw std::runtime_error("no stack for the program thread");
    // Painting also makes the stack's pages resident before VmRSS is read, so the 8 MiB of the
    // stack itself do not count as growth.
    std::memset(stack, kStackPaint, kProgramStackBytes);
    const long rss_at_start_kb = StatusField("VmRSS");
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kProgramStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attr, ProgramThread, &run) != 0) {
        throw std::runtime_error("cannot start the program thread");
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // VmHWM is the peak, so memory that the program took and gave back still counts.
    rss_growth_kb = StatusField("VmHWM") - rss_at_start_kb;
    const auto* bytes = static_cast<const unsigned char*>(stack);
    // The stack grows downwards, so the untouched part is the run of paint from the lowest address
    // up. With 8380416 of the 8388608 bytes still painted, the depth is 8192.
    std::size_t untouched = 0;
    while (untouched < kProgramStackBytes && bytes[untouched] == kStackPaint) ++untouched;
    stack_bytes = static_cast<long>(kProgramStackBytes - untouched);
    ::munmap(stack, kProgramStackBytes);
    return run;
}

// The program's stderr, in a file of its own or on a terminal of its own
// (a pseudo-terminal, whose "\r\n" line ends are read back as "\n") while
// it runs.
class ErrorCapture {
  public:
    // The real stderr is saved before anything is redirected, and text buffered earlier is flushed
    // to it, not into the capture.
    explicit ErrorCapture(bool terminal) : saved_(::dup(2)) {
        std::fflush(stderr);
        if (terminal) {
            // O_NOCTTY keeps the pseudo-terminal from becoming the child's controlling terminal.
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
                const int follower = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
                if (follower >= 0) {
                    ::dup2(follower, 2);
                    ::close(follower);
                }
            }
        } else {
            file_ = std::tmpfile();
            if (file_ != nullptr) ::dup2(::fileno(file_), 2);
        }
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    ~ErrorCapture() {
        if (file_ != nullptr) std::fclose(file_);
        if (master_ >= 0) ::close(master_);
    }

    // Gives stderr back and answers what was written to it.
    std::string Finish() {
        // Flushed while descriptor 2 still leads to the capture, so the program's last buffered
        // text is not left out.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::string text;
        char buffer[4096];
        if (file_ != nullptr) {
            std::rewind(file_);
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
                text.append(buffer, n);
            }
        }
        if (master_ >= 0) {
            // A zero timeout is enough: the program's thread has been joined by now, so the loop
            // only drains what already waits.
            pollfd ready{master_, POLLIN, 0};
            while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] != '\r') text += buffer[i];
                }
            }
        }
        return text;
    }

  private:
    int saved_;
    std::FILE* file_ = nullptr;
    int master_ = -1;
};

[[noreturn]] void RunChild(int out_fd, const std::string& dir,
                           const std::vector<FixtureFile>& fixtures,
                           const std::function<void()>& script, const RunOptions& options,
                           const BrowseStart& start) {
    std::string report;
    std::string why;
    bool ready = true;
    const bool private_disk = options.nearly_full_disk || options.read_only_disk;
    if (private_disk && !MountSmallTmpfs(dir, why)) ready = false;
    // Comes after the mount, because a working directory entered earlier would still be the one
    // underneath the tmpfs.
    if (ready && ::chdir(dir.c_str()) != 0) {
        why = "chdir failed";
        ready = false;
    }
    for (const FixtureFile& f : fixtures) {
        if (ready && !WriteFile(f.name, f.bytes)) {
            why = "cannot write fixture " + f.name;
            ready = false;
        }
    }
    // Filling waits for the fixtures, which would find no room afterwards; the read-only remount
    // below waits for them for the same reason.
    if (ready && options.nearly_full_disk && !FillAllButOnePage(why)) ready = false;
    if (ready && options.read_only_disk &&
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        why = std::string("mount -o remount,ro: ") + std::strerror(errno);
        ready = false;
    }
    if (!ready) {
        // The first number tells the two report forms apart: 1 is followed by the reason alone, 0
        // by the full results.
        PutU32(report, 1);  // skipped
        PutBytes(report, why.data(), why.size());
    } else {
        PutU32(report, 0);
        // Taken before the program runs, so files it creates are not in the list.
        const std::vector<std::string> order = ListingOrder();
        PutU32(report, static_cast<std::uint32_t>(order.size()));
        for (const std::string& name : order) PutBytes(report, name.data(), name.size());
        // Reset comes before the script, or it would wipe what the script has just queued.
        fake::Reset();
        script();
        long stack_bytes = 0;
        long rss_growth_kb = 0;
        // Starts after the script and before the operand is read, so a message from
        // ReadCommandLine is captured too.
        ErrorCapture errors(options.errors_on_terminal);
        ProgramRun run;
        BrowseStart from = start;
        std::optional<int> refused;
        if (!options.operand.empty()) {
            std::string program = "icondeck";
            std::string operand = options.operand;
            // argv needs writable characters, hence the local strings; the null at the end is not
            // counted in the 2.
            char* argv[] = {program.data(), operand.data(), nullptr};
            refused = ReadCommandLine(2, argv, from);
        }
        if (refused) {
            // A refused operand means that ProgramMain is not run, and both memory figures stay 0.
            run.status = *refused;
        } else {
            run = RunOnPaintedStack(from, stack_bytes, rss_growth_kb);
        }
        const std::string error_text = errors.Finish();
        PutU32(report, static_cast<std::uint32_t>(run.status));
        PutBytes(report, run.failure.data(), run.failure.size());
        const auto& snapshots = fake::Snapshots();
        PutU32(report, static_cast<std::uint32_t>(snapshots.size()));
        for (const Picture& p : snapshots) PutBytes(report, p.data(), p.size());
        const Picture final_picture = fake::CurrentPicture();
        PutBytes(report, final_picture.data(), final_picture.size());
        PutU32(report, fake::WindowOpen() ? 1 : 0);
        const auto files = ReadDirectory();
        PutU32(report, static_cast<std::uint32_t>(files.size()));
        for (const auto& [name, bytes] : files) {
            PutBytes(report, name.data(), name.size());
            PutBytes(report, bytes.data(), bytes.size());
        }
        PutU32(report, static_cast<std::uint32_t>(stack_bytes));
        PutU32(report, static_cast<std::uint32_t>(rss_growth_kb));
        PutU32(report, fake::Ticks());
        PutU32(report, static_cast<std::uint32_t>(fake::Titles().size()));
        for (const std::string& title : fake::Titles())
            PutBytes(report, title.data(), title.size());
        PutBytes(report, error_text.data(), error_text.size());
        PutU32(report, static_cast<std::uint32_t>(fake::BellCount()));
        PutU32(report, static_cast<std::uint32_t>(fake::Messages().size()));
        for (const std::string& text : fake::Messages()) {
            PutBytes(report, text.data(), text.size());
        }
        PutU32(report, fake::WholeScalesOnly() ? 1 : 0);
    }
    std::size_t done = 0;
    // A pipe may take only part of a large report at a time, so the rest is offered again.
    while (done < report.size()) {
        const ssize_t n = ::write(out_fd, report.data() + done, report.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(out_fd);
    ::_exit(0);
}

}  // namespace

// Blocks until the child has ended. A disk that could not be set up comes back as skipped, a
// crashed child as a failure; a failed pipe or fork throws.
Outcome RunProgram(const std::string& dir, const std::vector<FixtureFile>& fixtures,
                   const std::function<void()>& script, const RunOptions& options,
                   const BrowseStart& start) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], dir, fixtures, script, options, start);
    }
    ::close(fds[1]);
    std::string report;
    char chunk[65536];
    // Reads to the end before waitpid. One picture is 640 x 480 = 307200 bytes, more than a pipe
    // normally holds, so a parent that waited first would leave the child stuck in write. The end
    // is seen only because the parent has closed its own write end.
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        report.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    Outcome outcome;
    // Whatever part of a report a crashed child sent is dropped unread.
    if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
        outcome.failure = "the scenario's child process crashed";
        return outcome;
    }
    Reader r{report};
    if (r.U32() == 1) {
        outcome.skipped = true;
        outcome.failure = r.Bytes();
        return outcome;
    }
    const std::uint32_t names = r.U32();
    for (std::uint32_t i = 0; i < names; ++i) outcome.fixture_order.push_back(r.Bytes());
    // A status of -1 travels as 4294967295 and the cast to int makes it -1 again.
    outcome.status = static_cast<int>(r.U32());
    outcome.failure = r.Bytes();
    const std::uint32_t count = r.U32();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string p = r.Bytes();
        outcome.snapshots.emplace_back(p.begin(), p.end());
    }
    const std::string final_picture = r.Bytes();
    outcome.final_picture.assign(final_picture.begin(), final_picture.end());
    outcome.window_open_at_end = r.U32() != 0;
    const std::uint32_t files = r.U32();
    for (std::uint32_t i = 0; i < files; ++i) {
        const std::string name = r.Bytes();
        const std::string bytes = r.Bytes();
        outcome.files[name].assign(bytes.begin(), bytes.end());
    }
    outcome.stack_bytes = static_cast<long>(r.U32());
    outcome.rss_growth_kb = static_cast<long>(r.U32());
    outcome.ticks = r.U32();
    const std::uint32_t titles = r.U32();
    for (std::uint32_t i = 0; i < titles; ++i) outcome.titles.push_back(r.Bytes());
    outcome.errors = r.Bytes();
    outcome.bells = static_cast<int>(r.U32());
    const std::uint32_t windows = r.U32();
    for (std::uint32_t i = 0; i < windows; ++i) outcome.messages.push_back(r.Bytes());
    outcome.whole_scales_only = r.U32() != 0;
    return outcome;
}

}  // namespace icondeck::testing
