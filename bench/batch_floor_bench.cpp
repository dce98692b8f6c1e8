// The tools' batches against the I/O floor of the same disk: a minimal
// program that, per file, opens and reads the icon, then writes the output
// under a temporary name and renames it into place, with nothing else.
// Beside it, the real program's export and convert of the same icons (as
// processes, start included), the ratio of each to the floor, and the same
// with a flush of every file (the floor with fdatasync before each rename,
// the tools with --sync) and for one file alone; import of the PNGs export
// made of the icons; each tool's peak resident memory (target: 20 MB at
// 100,000 files).
//
// Usage: batch_floor_bench [ICONDECK [FILES [RUNS]]]
//   ICONDECK  the program to measure (default: the one built beside this)
//   FILES     icons in the batch (default 10000)
//   RUNS      runs of each measure, interleaved; medians are printed (default 5)
// The files live in TMPDIR (default /tmp): run it on the disk to measure.
// 100,000 names take more room than the default stack limit gives a
// command's arguments: raise it first (ulimit -s 65536).
// The target: export and convert within 1.3 times the floor.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kIcoBytes = 766;
constexpr int kDefaultFiles = 10000;
constexpr int kDefaultRuns = 5;
// What the floor writes per file: the size of a .BAX file, about that of an
// icon's PNG.
constexpr int kOutputBytes = 671;

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

std::vector<std::uint8_t> SampleIcon() {
    for (const auto& entry : fs::directory_iterator(fs::path(ICONDECK_SOURCE_DIR) / "samples")) {
        if (entry.path().extension() != ".ICO" || fs::file_size(entry.path()) != kIcoBytes) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    Die("no sample icon");
}

// A directory of icons I000000.ICO ... and an empty out/, removed at the end.
struct BatchDirectory {
    fs::path path;
    std::vector<std::string> names;

    explicit BatchDirectory(int files) {
        std::string pattern = (fs::temp_directory_path() / "icondeck-floor-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
        path = pattern;
        const auto icon = SampleIcon();
        for (int i = 0; i < files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "I%06d.ICO", i);
            names.emplace_back(name);
            std::ofstream(path / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(icon.data()), kIcoBytes);
        }
        fs::create_directory(path / "out");
    }
    ~BatchDirectory() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // An empty out/, everything written so far on the disk, so that no run
    // pays for the one before.
    void Clear() const {
        fs::remove_all(path / "out");
        fs::create_directory(path / "out");
        sync();
    }
};

// The floor: per file open, read, close; open a temporary, write, close
// (fdatasync first when flushing), rename. Run from inside the directory.
double FloorSeconds(const BatchDirectory& dir, std::size_t files, bool flush) {
    std::vector<std::uint8_t> in(kIcoBytes);
    std::vector<std::uint8_t> out(kOutputBytes, 0x5A);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < files; ++i) {
        const std::string& name = dir.names[i];
        const int src = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (src < 0 || read(src, in.data(), in.size()) != kIcoBytes) Die(name);
        close(src);
        const std::string temporary = "out/." + name + ".tmp";
        const int dst = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (dst < 0 || write(dst, out.data(), out.size()) != kOutputBytes) Die(temporary);
        if (flush && fdatasync(dst) != 0) Die("fdatasync");
        close(dst);
        if (rename(temporary.c_str(), ("out/" + name.substr(0, 8) + ".OUT").c_str()) != 0) {
            Die("rename");
        }
    }
    if (flush) {
        const int out_dir = open("out", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (out_dir < 0 || fsync(out_dir) != 0) Die("fsync out");
        close(out_dir);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The tools are started by a small process forked before the bench holds
// anything large. A process's peak resident memory counts the memory of the
// process image its exec replaced, so a tool started from the bench itself,
// which holds the whole batch's names, would report the bench's own peak
// whenever that is the larger one.
class Launcher {
  public:
    struct Run {
        int status = -1;       // as wait4 gives it; -1 when it could not be started
        double seconds = 0;    // from the spawn to the end of the wait
        long peak_kb = 0;      // the tool's peak resident memory
        long own_peak_kb = 0;  // the launcher's, the smallest peak a tool can show
    };

    Launcher() {
        int request[2];
        int reply[2];
        if (pipe2(request, O_CLOEXEC) != 0 || pipe2(reply, O_CLOEXEC) != 0) Die("pipe");
        pid_ = fork();
        if (pid_ < 0) Die("fork");
        if (pid_ == 0) {
            close(request[1]);
            close(reply[0]);
            Serve(request[0], reply[1]);
            _exit(0);
        }
        close(request[0]);
        close(reply[1]);
        to_ = request[1];
        from_ = reply[0];
    }
    ~Launcher() {
        close(to_);
        close(from_);
        waitpid(pid_, nullptr, 0);
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Runs args[0] with args in directory.
    Run Start(const std::string& directory, const std::vector<std::string>& args) const {
        std::string blob = directory + '\0';
        for (const std::string& a : args) blob += a + '\0';
        const std::uint64_t size = blob.size();
        if (!WriteAll(to_, &size, sizeof size) || !WriteAll(to_, blob.data(), blob.size())) {
            Die("launcher request");
        }
        Run run;
        if (!ReadAll(from_, &run, sizeof run)) Die("launcher reply");
        return run;
    }

  private:
    static bool WriteAll(int fd, const void* data, std::size_t size) {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(fd, at, size);
            if (n <= 0) return false;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool ReadAll(int fd, void* data, std::size_t size) {
        char* at = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, at, size);
            if (n <= 0) return false;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // The launcher's loop: a request is the directory and the arguments,
    // each ended by a zero byte; it ends when the bench closes the pipe.
    [[noreturn]] static void Serve(int requests, int replies) {
        std::string blob;
        for (std::uint64_t size; ReadAll(requests, &size, sizeof size);) {
            blob.resize(size);
            if (!ReadAll(requests, blob.data(), blob.size())) break;
            std::vector<char*> argv;
            for (std::size_t at = 0; at < blob.size(); at += std::strlen(&blob[at]) + 1) {
                argv.push_back(&blob[at]);
            }
            Run run;
            if (chdir(argv[0]) == 0) {
                argv.erase(argv.begin());
                argv.push_back(nullptr);
                const auto start = Clock::now();
                pid_t child;
                if (const int error =
                        posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
                    error != 0) {
                    std::fprintf(stderr, "posix_spawn %s: %s\n", argv[0], std::strerror(error));
                } else {
                    rusage usage{};
                    wait4(child, &run.status, 0, &usage);
                    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    run.peak_kb = usage.ru_maxrss;
                }
            }
            rusage own{};
            getrusage(RUSAGE_SELF, &own);
            run.own_peak_kb = own.ru_maxrss;
            if (!WriteAll(replies, &run, sizeof run)) break;
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// The program as a process: ICONDECK TOOL [--sync] -o out FILES... (import
// takes the PNGs export made of the icons), run in the batch's directory;
// its peak resident memory into peak_kb, the launcher's into floor_kb.
double ToolSeconds(const Launcher& launcher, const std::string& program, const BatchDirectory& dir,
                   const char* tool, std::size_t files, bool flush, long& peak_kb, long& floor_kb) {
    std::vector<std::string> args = {program, tool};
    if (flush) args.emplace_back("--sync");
    args.insert(args.end(), {"-o", "out"});
    const bool pictures = std::strcmp(tool, "import") == 0;
    for (std::size_t i = 0; i < files; ++i) {
        args.push_back(pictures ? "png/" + dir.names[i].substr(0, 7) + ".png" : dir.names[i]);
    }
    // A failure is reported and the measure counted as failed, so the
    // directory of icons is still removed at the end.
    const Launcher::Run run = launcher.Start(dir.path.string(), args);
    peak_kb = run.peak_kb;
    floor_kb = std::max(floor_kb, run.own_peak_kb);
    if (run.status < 0 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        std::fprintf(stderr, "%s %s%s failed (status %d)\n", program.c_str(), tool,
                     flush ? " --sync" : "", run.status);
        return -1;
    }
    return run.seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Measure {
    const char* name;
    const char* tool;  // nullptr for the floor
    bool flush;
    std::size_t files;
    std::vector<double> seconds;
    long peak_kb = 0;  // the largest of the runs
};

}  // namespace

int main(int argc, char** argv) {
    // First, while the bench is small.
    const Launcher launcher;
    const std::string program = fs::absolute(argc > 1 ? argv[1] : ICONDECK_BINARY).string();
    const int files = argc > 2 ? std::atoi(argv[2]) : kDefaultFiles;
    const int runs = argc > 3 ? std::atoi(argv[3]) : kDefaultRuns;
    if (files < 1 || runs < 1) {
        std::fprintf(stderr, "usage: batch_floor_bench [ICONDECK [FILES [RUNS]]]\n");
        return 2;
    }
    const BatchDirectory dir(files);
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path);

    const auto batch = static_cast<std::size_t>(files);
    std::vector<Measure> measures = {
        {"floor", nullptr, false, batch, {}},
        {"export", "export", false, batch, {}},
        {"convert", "convert", false, batch, {}},
        {"import (of export's PNGs)", "import", false, batch, {}},
        {"floor, each file flushed", nullptr, true, batch, {}},
        {"export --sync", "export", true, batch, {}},
        {"convert --sync", "convert", true, batch, {}},
        {"floor, one file", nullptr, false, 1, {}},
        {"export, one file", "export", false, 1, {}},
        {"floor, one file flushed", nullptr, true, 1, {}},
        {"export --sync, one file", "export", true, 1, {}},
    };
    // The pictures import takes: export's PNGs of the icons, made once.
    long peak_kb = 0;
    long launcher_kb = 0;
    if (ToolSeconds(launcher, program, dir, "export", batch, false, peak_kb, launcher_kb) < 0) {
        return 1;
    }
    fs::rename("out", "png");
    for (int run = 0; run < runs; ++run) {
        for (Measure& m : measures) {
            dir.Clear();
            peak_kb = 0;
            const double s = m.tool == nullptr
                                 ? FloorSeconds(dir, m.files, m.flush)
                                 : ToolSeconds(launcher, program, dir, m.tool, m.files, m.flush,
                                               peak_kb, launcher_kb);
            if (s >= 0) m.seconds.push_back(s);
            m.peak_kb = std::max(m.peak_kb, peak_kb);
        }
    }
    fs::current_path(previous);

    std::printf("%s on %s, %d files, medians of %d runs\n", program.c_str(),
                dir.path.parent_path().c_str(), files, runs);
    std::printf(
        "  (a peak below %.1f MB, the peak of the process that starts the tools, shows "
        "as %.1f MB)\n",
        static_cast<double>(launcher_kb) / 1024, static_cast<double>(launcher_kb) / 1024);
    double floor_batch = 0;
    double floor_flushed = 0;
    double floor_one = 0;
    double floor_one_flushed = 0;
    for (const Measure& m : measures) {
        if (m.seconds.empty()) {
            std::printf("  %-26s failed\n", m.name);
            continue;
        }
        const double s = Median(m.seconds);
        if (m.tool == nullptr) {
            (m.files == 1 ? (m.flush ? floor_one_flushed : floor_one)
                          : (m.flush ? floor_flushed : floor_batch)) = s;
        }
        const double floor = m.files == 1 ? (m.flush ? floor_one_flushed : floor_one)
                                          : (m.flush ? floor_flushed : floor_batch);
        std::printf("  %-26s %9.2f ms  %7.2f us/file  %5.2fx the floor", m.name, s * 1e3,
                    s * 1e6 / static_cast<double>(m.files), floor > 0 ? s / floor : 0.0);
        if (m.tool != nullptr)
            std::printf("  peak %6.1f MB", static_cast<double>(m.peak_kb) / 1024);
        std::printf("\n");
    }
    return 0;
}
