// How fast the tools start, against the small tools people compare them with:
//
//   tool_start_measure [--runs N] [ICONDECK]
//
// Runs, in turn and run by run, `icondeck export X.ICO` beside ImageMagick's
// `convert X.ICO X.png` (target: 0.7 times at most) and beside icoutils'
// `icotool -x X.ICO` (1.2 times at most), the thumbnail a file manager asks
// for, `icondeck thumbnail --size 128 X.BAX OUT.png` of the same icon made a
// block, beside `icotool -x X.ICO` too (1.2 times at most), and `icondeck
// --version` beside `/bin/true` (3 times at most), each as a whole process
// from fork to exit, the outputs removed between runs. Prints the medians and
// the median of the run-by-run ratios.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using icondeck::testing::TempDir;

constexpr int kDefaultRuns = 51;
constexpr int kWarmUpRuns = 3;
constexpr int kCannotRun = 127;

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Runs argv (found through PATH when it has no '/') in dir with its output
// thrown away: the wall time in ms, or -1 when it failed.
double TimedRun(std::vector<std::string> argv, const fs::path& dir) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::int64_t start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (chdir(dir.c_str()) != 0) _exit(kCannotRun);
        execvp(args[0], args.data());
        _exit(kCannotRun);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::int64_t end = NowNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(end - start) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
    const char* what;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    double target;
    std::vector<std::string> outputs;  // removed after each run
};

// Prints the pair's figures; false when a command could not be run.
bool MeasurePair(const Pair& pair, const fs::path& dir, int runs) {
    std::vector<double> ours, theirs, ratios;
    for (int i = -kWarmUpRuns; i < runs; ++i) {
        const double a = TimedRun(pair.ours, dir);
        for (const std::string& out : pair.outputs) fs::remove(dir / out);
        const double b = TimedRun(pair.theirs, dir);
        for (const std::string& out : pair.outputs) fs::remove(dir / out);
        if (a < 0 || b < 0) {
            std::printf("%s: %s failed\n", pair.what,
                        a < 0 ? pair.ours[0].c_str() : pair.theirs[0].c_str());
            return false;
        }
        if (i < 0) continue;
        ours.push_back(a);
        theirs.push_back(b);
        ratios.push_back(a / b);
    }
    std::string their_command;
    for (const std::string& word : pair.theirs) {
        their_command += (their_command.empty() ? "" : " ") + fs::path(word).filename().string();
    }
    std::printf("%-44s %6.2f ms   %-28s %6.2f ms   ratio %5.2f (target <= %.1f)\n", pair.what,
                Median(ours), their_command.c_str(), Median(theirs), Median(ratios), pair.target);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = kDefaultRuns;
    std::string icondeck = ICONDECK_BINARY;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            icondeck = argv[i];
        }
    }
    TempDir dir(false);
    fs::copy_file(ICONDECK_SOURCE_DIR "/samples/ANGEL.ICO", dir.Path() / "ANGEL.ICO");
    // ImageMagick's copy apart, so that no case twin lies beside ours.
    fs::create_directory(dir.Path() / "peer");
    fs::copy_file(ICONDECK_SOURCE_DIR "/samples/ANGEL.ICO", dir.Path() / "peer" / "angel.ico");

    // The same icon as a block, for the thumbnail a file manager asks of a
    // .BAX file.
    const fs::path block = dir.Path() / "block";
    fs::create_directory(block);
    fs::copy_file(dir.Path() / "ANGEL.ICO", block / "ANGEL.ICO");
    if (TimedRun({icondeck, "convert", "ANGEL.ICO"}, block) < 0) {
        std::printf("%s convert ANGEL.ICO failed\n", icondeck.c_str());
        return 1;
    }

    std::printf("whole processes, fork to exit, medians of %d runs in turn\n", runs);
    const Pair pairs[] = {
        {"icondeck export ANGEL.ICO",
         {icondeck, "export", "ANGEL.ICO"},
         {"convert", "peer/angel.ico", "peer/angel.png"},
         0.7,
         {"ANGEL.png", "peer/angel.png"}},
        {"icondeck export ANGEL.ICO",
         {icondeck, "export", "ANGEL.ICO"},
         {"icotool", "-x", "-o", "peer", "peer/angel.ico"},
         1.2,
         {"ANGEL.png", "peer/angel_1_32x32x4.png"}},
        {"icondeck thumbnail --size 128 ANGEL.BAX",
         {icondeck, "thumbnail", "--size", "128", "block/ANGEL.BAX", "thumbnail.png"},
         {"icotool", "-x", "-o", "peer", "peer/angel.ico"},
         1.2,
         {"thumbnail.png", "peer/angel_1_32x32x4.png"}},
        {"icondeck --version", {icondeck, "--version"}, {"/bin/true"}, 3.0, {}},
    };
    bool all = true;
    for (const Pair& pair : pairs) all = MeasurePair(pair, dir.Path(), runs) && all;
    return all ? 0 : 1;
}
