// Start-up and paging of the real program in a private X server, from the
// frames the X server sees drawn (tests/support/paint_watch.h): time from start to the first full
// page on the screen, time from PAGE DOWN to the next full page, and the program's peak resident
// memory; then the first page in directories of 100 and of 100,000 icons, where the whole directory
// is read before the first name is known; and the presents of a PAGE DOWN while the rest of 100,000
// icons is counted. Prints its figures; targets: 60 ms, 20 ms, 20 MB, one
// present at once. Usage: app_bench [PROGRAM] (default: the one built beside
// this).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/paint_watch.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
using icondeck::testing::PaintWatch;
using icondeck::testing::TempDir;
using icondeck::testing::XvfbSession;

// The program measured: the one built beside this, or the first argument.
std::string g_program = ICONDECK_BINARY;

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Waits until the program has presented something and then nothing more for
// a while: it waits for a key with its picture complete. The last present
// is the one that showed the finished page.
std::int64_t LastPresentWhenIdle(PaintWatch& paints, std::size_t seen_before) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::size_t count = 0;
    auto last_change = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::int64_t> times = paints.Times();
        if (times.size() != count) {
            count = times.size();
            last_change = std::chrono::steady_clock::now();
        } else if (count > seen_before && std::chrono::steady_clock::now() - last_change > 400ms) {
            return times.back();
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

long PeakRssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Run {
    double first_page_ms = -1;
    double next_page_ms = -1;
    double key_send_ms = -1;  // what xdotool itself takes, inside next_page_ms
    // From the first frame after the key (the page work presents at once
    // after an idle wait) to the finished page: paging without xdotool.
    double page_frames_ms = -1;
    long peak_rss_kb = -1;
};

Run OneRun(const TempDir& icons, bool page_down = true) {
    Run run;
    XvfbSession x;
    // The whole screen: the window is not there yet.
    PaintWatch paints(x.Display());
    const std::int64_t started = NowNs();
    x.Start({g_program}, icons.Path());
    const std::int64_t first = LastPresentWhenIdle(paints, 0);
    if (first < 0) return run;
    run.first_page_ms = static_cast<double>(first - started) / 1e6;
    x.FindWindow();

    // SHIFT alone reaches the program as no key: it shows what sending a key
    // costs by itself.
    const std::int64_t shift_sent = NowNs();
    x.SendKeys({"shift"});
    run.key_send_ms = static_cast<double>(NowNs() - shift_sent) / 1e6;
    if (!page_down) {
        x.SendKeys({"Escape"});
        x.Wait(5s);
        return run;
    }

    const std::size_t before = paints.Count();
    const std::int64_t key_sent = NowNs();
    x.SendKeys({"Page_Down"});
    const std::int64_t next = LastPresentWhenIdle(paints, before);
    if (next >= 0) {
        run.next_page_ms = static_cast<double>(next - key_sent) / 1e6;
        const std::vector<std::int64_t> times = paints.Times();
        run.page_frames_ms = static_cast<double>(next - times[before]) / 1e6;
    }
    run.peak_rss_kb = PeakRssKb(x.ProgramPid());
    x.SendKeys({"Escape"});
    x.Wait(5s);
    return run;
}

// The program's own work for a page, without a window: whole runs with the
// scripted platform over fifty pages of icons, one page against fifty.
double ScriptedPageMs() {
    TempDir dir(false);
    std::vector<icondeck::testing::FixtureFile> icons;
    for (int n = 0; n < 4000; ++n) {
        icons.push_back({icondeck::testing::NumberedName('P', 1000 + n, "ICO"),
                         icondeck::testing::MakeIcon(n)});
    }
    const auto timed = [&](int page_downs) {
        const std::int64_t t0 = NowNs();
        icondeck::testing::RunProgram(dir.Path().string(), icons, [&] {
            for (int i = 0; i < page_downs; ++i) icondeck::testing::PageDown();
            icondeck::testing::Esc();
        });
        return static_cast<double>(NowNs() - t0) / 1e6;
    };
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, (timed(49) - timed(0)) / 49);
    return best;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Start to the first full page in a directory of that many icons: a few
// icon files, each under many names (hard links), so a large directory
// costs little disk. The median of a few runs; -1 when a run did not settle.
double FirstPageMs(int entries) {
    constexpr int kRuns = 3;
    constexpr int kPictures = 16;
    TempDir icons(false);
    for (int n = 0; n < kPictures; ++n) {
        icons.Write(icondeck::testing::NumberedName('P', n, "ICO"), icondeck::testing::MakeIcon(n));
    }
    for (int n = kPictures; n < entries; ++n) {
        const auto source =
            icons.Path() / icondeck::testing::NumberedName('P', n % kPictures, "ICO");
        const auto name = icons.Path() / icondeck::testing::NumberedName('I', n, "ICO");
        if (link(source.c_str(), name.c_str()) != 0) return -1;
    }
    std::vector<double> first;
    for (int i = 0; i < kRuns; ++i) {
        const Run r = OneRun(icons, false);
        if (r.first_page_ms < 0) return -1;
        first.push_back(r.first_page_ms);
    }
    return Median(first);
}

// PAGE DOWN while the rest of a directory of that many icons is still
// counted: the times of the presents from the key until the count ends
// (the title names the page count), in ms after the key. A page shown whole
// at once makes one present, and the key wait that follows the count one
// more (its prompt painted again); a page held back by the count shows its
// first cell and then the rest a refresh later. Empty when the count ended
// before the key.
std::vector<double> PresentsWhileCounting(int entries) {
    constexpr int kPictures = 16;
    TempDir icons(false);
    std::filesystem::create_directory(icons.Path() / "pictures");
    for (int n = 0; n < kPictures; ++n) {
        icons.Write("pictures/" + icondeck::testing::NumberedName('P', n, "ICO"),
                    icondeck::testing::MakeIcon(n));
    }
    for (int n = 0; n < entries; ++n) {
        const auto source =
            icons.Path() / "pictures" / icondeck::testing::NumberedName('P', n % kPictures, "ICO");
        const auto name = icons.Path() / icondeck::testing::NumberedName('I', 1'000'000 + n, "ICO");
        if (link(source.c_str(), name.c_str()) != 0) return {};
    }
    XvfbSession x;
    PaintWatch paints(x.Display());
    x.Start({g_program}, icons.Path());
    x.FindWindow();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const auto counting = [&] { return x.WindowTitle().find(" of ") == std::string::npos; };
    while (x.WindowTitle().find("page 1") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    // SHIFT halts the count (a key going down does) until the next page is
    // painted, so PAGE DOWN meets it still running.
    x.SendKeys({"shift"});
    std::this_thread::sleep_for(300ms);
    std::vector<double> after_key;
    if (counting()) {
        const std::size_t before = paints.Count();
        const std::int64_t key_sent = NowNs();
        x.SendKeys({"Page_Down"});
        while (counting() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        const std::vector<std::int64_t> times = paints.Times();
        for (std::size_t i = before; i < times.size(); ++i) {
            after_key.push_back(static_cast<double>(times[i] - key_sent) / 1e6);
        }
    }
    x.SendKeys({"Escape"});
    x.Wait(5s);
    return after_key;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_program = argv[1];
    // Two full pages of icons: PAGE DOWN paints a whole page again.
    TempDir icons(false);
    for (int n = 0; n < 160; ++n) {
        icons.Write(icondeck::testing::NumberedName('I', 1000 + n, "ICO"),
                    icondeck::testing::MakeIcon(n));
    }
    constexpr int kRuns = 7;
    std::vector<double> first, next, send, frames;
    long peak = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Run r = OneRun(icons);
        if (r.first_page_ms < 0 || r.next_page_ms < 0) {
            std::fprintf(stderr, "run %d: the program did not settle\n", i);
            return 1;
        }
        first.push_back(r.first_page_ms);
        next.push_back(r.next_page_ms);
        send.push_back(r.key_send_ms);
        frames.push_back(r.page_frames_ms);
        peak = std::max(peak, r.peak_rss_kb);
    }
    std::printf("icondeck under Xvfb, 80 icons a page, %d runs (median, min..max)\n", kRuns);
    std::printf("start to first full page presented: %.1f ms (%.1f..%.1f), target 60 ms\n",
                Median(first), *std::min_element(first.begin(), first.end()),
                *std::max_element(first.begin(), first.end()));
    std::printf("PAGE DOWN to next page presented:   %.1f ms (%.1f..%.1f), target 20 ms\n",
                Median(next), *std::min_element(next.begin(), next.end()),
                *std::max_element(next.begin(), next.end()));
    std::printf("  xdotool sending one key, timed apart (SHIFT): %.1f ms\n", Median(send));
    std::printf("  first frame after the key to the full page: %.1f ms (%.1f..%.1f)\n",
                Median(frames), *std::min_element(frames.begin(), frames.end()),
                *std::max_element(frames.begin(), frames.end()));
    std::printf("peak resident memory (VmHWM): %.1f MB, target < 20 MB\n", peak / 1024.0);
    std::printf("painting a page of 80 icons, scripted platform, no window: %.2f ms\n",
                ScriptedPageMs());
    for (const int entries : {100, 100'000}) {
        std::printf("start to first full page, directory of %d icons: %.1f ms (median of 3)\n",
                    entries, FirstPageMs(entries));
    }
    std::printf(
        "PAGE DOWN while the rest of 100000 icons is counted, presents until the count"
        " ends (ms after the key; the page whole at the first, the count's end at the last):");
    for (const double ms : PresentsWhileCounting(100'000)) std::printf(" %.1f", ms);
    std::printf("\n");
    return 0;
}
