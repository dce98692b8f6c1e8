#include "app/tools/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace icondeck::subcommand::progress {

namespace {

// The line is redrawn at most this often: a terminal need not see every file.
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr std::size_t kDigitsPerGroup = 3;

using Clock = std::chrono::steady_clock;

struct Batch {
    std::string tool;
    std::size_t total = 0;
    bool enabled = false;
    bool on_screen = false;
    Clock::time_point started;
    Clock::time_point drawn;
};
Batch g_batch;

std::chrono::milliseconds g_show_after = kShowAfter;

}  // namespace

std::string GroupedNumber(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > kDigitsPerGroup; at -= kDigitsPerGroup) {
        digits.insert(at - kDigitsPerGroup, 1, ',');
    }
    return digits;
}

void Start(std::string_view tool, std::size_t total, bool shown) {
    g_batch = Batch{std::string(tool), total, shown && isatty(STDERR_FILENO) == 1, false,
                    Clock::now(),      {}};
}

void Advance(std::size_t done) {
    if (!g_batch.enabled) return;
    const auto now = Clock::now();
    if (now - g_batch.started < g_show_after) return;
    if (g_batch.on_screen && now - g_batch.drawn < kRedrawEvery && done < g_batch.total) return;
    // "\r" back to the line's start, then the text, then the rest of the
    // line erased (a count never gets shorter, but a report may have been
    // longer).
    std::fprintf(stderr, "\r%s: %s of %s\x1b[K", g_batch.tool.c_str(), GroupedNumber(done).c_str(),
                 GroupedNumber(g_batch.total).c_str());
    std::fflush(stderr);
    g_batch.on_screen = true;
    g_batch.drawn = now;
}

void Clear() {
    if (!g_batch.on_screen) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    g_batch.on_screen = false;
}

void SetShowAfter(std::chrono::milliseconds show_after) {
    g_show_after = show_after;
}

}  // namespace icondeck::subcommand::progress
