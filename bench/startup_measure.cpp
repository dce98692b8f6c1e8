// Start-up of the browser against the floor of any SDL2 program, in one run
// in a private X server of 1920 x 1080 without a window manager:
//
//   startup_measure [--runs N] [--still-ms MS] [--large N] [PROGRAM...]
//
// (a PROGRAM with blanks is a command with its arguments, such as
// "/usr/bin/env NAME=VALUE /path/to/program"). With --large, a directory of
// N icons I0000000.ICO ... (hard links to the 160) is made too, and LARGE in
// a PROGRAM stands for its path: "/path/to/icondeck LARGE/I0099999.ICO" is a
// start at the last page of 100,000.
//
// Each PROGRAM (default: the icondeck command of this build) and the floor
// program (startup_floor: one window mapped and painted once) are started in
// turn, run by run, in the C locale and in C.UTF-8, in a directory of 160
// icons. A run's figure is the time from the fork to the last paint the X
// server reports (XDamage on the root window) before the screen stays still;
// for a PROGRAM, also the time from a PAGE DOWN (XTest) to the last paint of
// the next page. Prints the medians and each PROGRAM's ratio to the floor;
// target 1.25 at most in both locales. The screen counts as still after
// 400 ms without a paint; --still-ms waits longer, for a start that pauses
// between paints (a start at the last page of a large directory: target 3
// times the floor).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

extern char** environ;

namespace {

using icondeck::testing::TempDir;
using icondeck::testing::XvfbSession;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kIcons = 160;
constexpr int kDefaultRuns = 7;
// The screen counts as still once no paint has come for this long
// (--still-ms).
std::int64_t g_still_ns = 400'000'000;
// A program that paints nothing within this long has failed.
constexpr std::int64_t kGiveUpNs = 10'000'000'000;
// A program that paints nothing this long after PAGE DOWN does not page.
constexpr std::int64_t kNextPageNs = 1'000'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr long kSettleNs = 100'000'000;
const char* const kLocales[] = {"C", "C.UTF-8"};

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The X server's paints, as XDamage reports them for the whole screen.
class PaintWatch {
  public:
    explicit PaintWatch(const std::string& display) {
        display_ = XOpenDisplay(display.c_str());
        if (display_ == nullptr) Fail("cannot connect to " + display);
        int error_base = 0;
        if (!XDamageQueryExtension(display_, &event_base_, &error_base)) Fail("no XDamage");
        damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
        XSync(display_, False);
    }
    ~PaintWatch() {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Forgets every paint reported so far.
    void Drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // The time of the last paint after `since` once the screen has been still
    // for a while; -1 when nothing was painted in time.
    std::int64_t LastPaintAfter(std::int64_t since, std::int64_t give_up_ns = kGiveUpNs) {
        std::int64_t last = -1;
        for (;;) {
            const std::int64_t now = NowNs();
            if (last < 0 && now - since > give_up_ns) return -1;
            if (last >= 0 && now - last > g_still_ns) return last;
            const std::int64_t until = last >= 0 ? last + g_still_ns : since + give_up_ns;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            if (XPending(display_) == 0) {
                poll(&p, 1, static_cast<int>((until - now) / kNsPerMs + 1));
            }
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == event_base_ + XDamageNotify) last = NowNs();
            }
        }
    }

    // PAGE DOWN to the window under the middle of the screen (without a
    // window manager the key goes where the pointer is).
    void PressPageDown() {
        XTestFakeMotionEvent(display_, 0, kScreenWidth / 2, kScreenHeight / 2, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display_, XK_Next);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }

  private:
    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "startup_measure: %s\n", what.c_str());
        std::exit(1);
    }

    Display* display_ = nullptr;
    Damage damage_ = 0;
    int event_base_ = 0;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Our environment with DISPLAY and LC_ALL set, LANG and LC_* otherwise gone.
std::vector<std::string> Environment(const std::string& display, const char* locale) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
            entry.rfind("LC_", 0) == 0) {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back(std::string("LC_ALL=") + locale);
    return env;
}

// A PROGRAM given with blanks is a command and its arguments ("env A=B prog").
std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = command.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = command.find(' ', at);
        words.push_back(command.substr(at, end - at));
        at = end;
    }
    return words;
}

pid_t Start(const std::string& program, const std::filesystem::path& dir,
            std::vector<std::string> env) {
    std::vector<std::string> argv = Words(program);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (null_fd >= 0) close(null_fd);
    return pid;
}

// Ends the program and lets the X server finish with its window, so that
// the next start does not share the server with the last one's end.
void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    timespec settle{0, kSettleNs};
    nanosleep(&settle, nullptr);
}

struct Figures {
    std::vector<double> first_ms;
    std::vector<double> next_ms;
};

// One start of program: the fork to the last paint, and with next_page the
// PAGE DOWN to the last paint of the next page (none for a program that
// does not page). False when it painted nothing.
bool OneRun(PaintWatch& watch, const std::string& program, const std::string& display,
            const char* locale, const std::filesystem::path& dir, bool next_page,
            Figures& figures) {
    std::vector<std::string> env = Environment(display, locale);
    watch.Drain();
    const std::int64_t forked = NowNs();
    const pid_t pid = Start(program, dir, std::move(env));
    const std::int64_t first = watch.LastPaintAfter(forked);
    const bool painted = first >= 0;
    if (painted) {
        figures.first_ms.push_back(static_cast<double>(first - forked) / kNsPerMs);
        if (next_page) {
            watch.Drain();
            const std::int64_t pressed = NowNs();
            watch.PressPageDown();
            const std::int64_t next = watch.LastPaintAfter(pressed, kNextPageNs);
            if (next >= 0)
                figures.next_ms.push_back(static_cast<double>(next - pressed) / kNsPerMs);
        }
    }
    Stop(pid);
    return painted;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A directory of count icons, each a hard link to one of the 160.
void FillWithLinks(const TempDir& dir, const TempDir& icons, int count) {
    for (int n = 0; n < count; ++n) {
        char source[16];
        char name[16];
        std::snprintf(source, sizeof source, "I%04d.ICO", 1000 + n % kIcons);
        std::snprintf(name, sizeof name, "I%07d.ICO", n);
        std::filesystem::create_hard_link(icons.Path() / source, dir.Path() / name);
    }
}

// The program's words with LARGE standing for the large directory.
std::string WithLarge(std::string program, const std::string& large) {
    for (std::size_t at; (at = program.find("LARGE")) != std::string::npos;) {
        program.replace(at, 5, large);
    }
    return program;
}

void FillWithIcons(const TempDir& dir) {
    std::vector<std::vector<char>> samples;
    for (const auto& entry : std::filesystem::directory_iterator(ICONDECK_SOURCE_DIR "/samples")) {
        if (entry.path().extension() != ".ICO") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        samples.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::sort(samples.begin(), samples.end());
    for (int n = 0; n < kIcons; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", 1000 + n);
        const std::vector<char>& bytes = samples[n % samples.size()];
        dir.Write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = kDefaultRuns;
    int large = 0;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--large") == 0 && i + 1 < argc) {
            large = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--still-ms") == 0 && i + 1 < argc) {
            g_still_ns = std::int64_t{std::max(1, std::atoi(argv[++i]))} * kNsPerMs;
        } else {
            programs.push_back(argv[i]);
        }
    }
    if (programs.empty()) programs.push_back(ICONDECK_BINARY);
    const std::string floor = ICONDECK_STARTUP_FLOOR;

    TempDir icons(false);
    FillWithIcons(icons);
    TempDir large_dir(false);
    if (large > 0) {
        FillWithLinks(large_dir, icons, large);
        for (std::string& program : programs) program = WithLarge(program, large_dir.Path());
    }
    XvfbSession x(kScreenWidth, kScreenHeight);
    PaintWatch watch(x.Display());

    // One run of each, not counted: the files and libraries come into the cache.
    std::map<std::string, std::map<std::string, Figures>> figures;
    std::vector<std::string> all = programs;
    all.push_back(floor);
    for (int round = -1; round < runs; ++round) {
        for (const char* locale : kLocales) {
            for (const std::string& program : all) {
                Figures scratch;
                Figures& into = round < 0 ? scratch : figures[program][locale];
                if (!OneRun(watch, program, x.Display(), locale, icons.Path(), program != floor,
                            into)) {
                    std::fprintf(stderr, "startup_measure: %s (LC_ALL=%s) painted nothing\n",
                                 program.c_str(), locale);
                    return 1;
                }
            }
        }
    }

    std::printf("fork to last paint, Xvfb %dx%d, %d icons, medians of %d interleaved runs\n",
                kScreenWidth, kScreenHeight, kIcons, runs);
    std::printf("%-52s %12s %12s\n", "program", "C", "C.UTF-8");
    for (const std::string& program : all) {
        std::printf("%-52s", program.c_str());
        for (const char* locale : kLocales) {
            std::printf(" %9.1f ms", Median(figures[program][locale].first_ms));
        }
        std::printf("\n");
    }
    // The ratio run by run (each run of a program beside the floor's run of
    // the same round), whose median holds when the machine's speed drifts.
    for (const std::string& program : programs) {
        std::printf("ratio to the floor (target <= 1.25)  %-15s", "");
        for (const char* locale : kLocales) {
            const std::vector<double>& ours = figures[program][locale].first_ms;
            const std::vector<double>& floors = figures[floor][locale].first_ms;
            std::vector<double> ratios;
            for (std::size_t i = 0; i < ours.size() && i < floors.size(); ++i) {
                ratios.push_back(ours[i] / floors[i]);
            }
            std::printf(" %12.2f", Median(ratios));
        }
        std::printf("  %s\n", program.c_str());
    }
    for (const std::string& program : programs) {
        std::printf("PAGE DOWN to the next page's last paint %-12s", "");
        for (const char* locale : kLocales) {
            const std::vector<double>& next = figures[program][locale].next_ms;
            if (next.empty()) {
                std::printf(" %12s", "none");
            } else {
                std::printf(" %9.1f ms", Median(next));
            }
        }
        std::printf("  %s\n", program.c_str());
    }
    return 0;
}
