// Measures a program waiting for a key in a real window under a private
// Xvfb: the CPU it uses over 10 s (targets: under 0.5 % of one core), its
// wake-ups (voluntary context switches of all its threads; target: none)
// and its peak resident memory (under 20 MB).
//
//   icondeck_idle_measure [--max-wakeups N] [program [icon directory [key...]]]
//
// With --max-wakeups it fails (status 1) when the program woke more than N
// times while it waited, which makes it the test of a waiting program.
// Defaults: the key probe; with icondeck, a copy of the bundled samples, so
// it waits on a full first page. The keys (xdotool names) are sent once the
// program has settled, e.g. "b" to measure the wait of the conversion
// dialog's line input. The wait starts once the X server has seen no frame
// drawn for a second.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/paint_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Nanoseconds on the CPU, all threads.
long long CpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    // schedstat is per task; add the other threads (SDL may start some).
    long long threads = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream t(task.path() / "schedstat");
        long long v = 0;
        if (t >> v) threads += v;
    }
    return threads > 0 ? threads : ns;
}

// Voluntary context switches of all threads: each is a sleep the task
// entered, so while nothing happens it counts the program's wake-ups.
long long VoluntarySwitches(pid_t pid) {
    long long total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

std::string StatusField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream fields(line.substr(name.size() + 1));
            std::string value, unit;
            fields >> value >> unit;
            return value + " " + unit;
        }
    }
    return "?";
}

constexpr auto kSettleLimit = 30s;

struct Settled {
    std::size_t frames = 0;  // shown by then, as the X server reports them
    Clock::time_point last_frame;
};

// Waits until no new frame has been drawn for a second, or until
// kSettleLimit has passed.
Settled WaitUntilSettled(icondeck::testing::PaintWatch& paints) {
    const auto started = Clock::now();
    Settled settled{paints.Count(), started};
    while (Clock::now() - settled.last_frame < 1s && Clock::now() - started < kSettleLimit) {
        std::this_thread::sleep_for(50ms);
        const std::size_t frames = paints.Count();
        if (frames != settled.frames) settled = {frames, Clock::now()};
    }
    return settled;
}

}  // namespace

int Measure(int argc, char** argv, long long max_wakeups) {
    const std::string program =
        argc > 1 ? std::filesystem::absolute(argv[1]).string() : ICONDECK_KEY_PROBE;
    icondeck::testing::TempDir dir(false);
    const std::filesystem::path icons =
        argc > 2 ? std::filesystem::path(argv[2])
                 : std::filesystem::path(ICONDECK_SOURCE_DIR) / "samples";
    if (program != ICONDECK_KEY_PROBE) {
        for (const auto& entry : std::filesystem::directory_iterator(icons)) {
            std::filesystem::copy_file(entry.path(), dir.Path() / entry.path().filename());
        }
    }
    icondeck::testing::XvfbSession x;
    // The whole screen, so that the window's first frames count too.
    icondeck::testing::PaintWatch paints(x.Display());
    const auto started = Clock::now();
    x.Start({program}, dir.Path());
    x.FindWindow();

    Settled settled = WaitUntilSettled(paints);
    const double settle_s = std::chrono::duration<double>(settled.last_frame - started).count();
    std::size_t key_frames = 0;
    if (argc > 3) {
        const std::size_t sent_at = paints.Count();
        x.SendKeys(std::vector<std::string>(argv + 3, argv + argc));
        settled = WaitUntilSettled(paints);
        key_frames = settled.frames - sent_at;
    }
    const std::size_t frames = settled.frames;

    const pid_t pid = x.ProgramPid();
    const long long cpu_before = CpuNs(pid);
    const long long switches_before = VoluntarySwitches(pid);
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(10s);
    const long long cpu_after = CpuNs(pid);
    const long long switches = VoluntarySwitches(pid) - switches_before;
    const double wall_s = std::chrono::duration<double>(Clock::now() - wall_before).count();
    const std::size_t idle_frames = paints.Count() - frames;

    std::printf("program           %s\n", program.c_str());
    std::printf("frames presented  %zu before settling (last at %.2f s), %zu while waiting\n",
                frames - key_frames, settle_s, idle_frames);
    if (argc > 3) std::printf("after the keys    %zu frames\n", key_frames);
    std::printf("cpu while waiting %.3f %% of one core (%.1f ms over %.1f s)\n",
                100.0 * static_cast<double>(cpu_after - cpu_before) / (wall_s * 1e9),
                static_cast<double>(cpu_after - cpu_before) / 1e6, wall_s);
    std::printf("wake-ups          %lld voluntary context switches over %.1f s\n", switches,
                wall_s);
    std::printf("peak resident     %s (VmHWM), now %s (VmRSS)\n", StatusField(pid, "VmHWM").c_str(),
                StatusField(pid, "VmRSS").c_str());
    if (max_wakeups >= 0 && switches > max_wakeups) {
        std::printf("FAILED: %lld wake-ups while waiting, at most %lld allowed\n", switches,
                    max_wakeups);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so that the session's destructor ends the X server.
    try {
        long long max_wakeups = -1;
        if (argc > 2 && std::string(argv[1]) == "--max-wakeups") {
            max_wakeups = std::stoll(argv[2]);
            argv[2] = argv[0];
            argc -= 2;
            argv += 2;
        }
        return Measure(argc, argv, max_wakeups);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icondeck_idle_measure: %s\n", e.what());
        return 1;
    }
}
