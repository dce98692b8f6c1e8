#include "app/tools/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace icondeck::subcommand {

namespace {

// The line is redrawn at most this often: a terminal need not see every file.
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr std::size_t kDigitsPerGroup = 3;

}  // namespace

std::string GroupedNumber(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > kDigitsPerGroup; at -= kDigitsPerGroup) {
        digits.insert(at - kDigitsPerGroup, 1, ',');
    }
    return digits;
}

void ProgressLine::Start(std::string_view tool, std::size_t total, bool shown) {
    tool_ = tool;
    total_ = total;
    enabled_ = shown && isatty(STDERR_FILENO) == 1;
    on_screen_ = false;
    started_ = Clock::now();
    drawn_ = {};
}

void ProgressLine::Advance(std::size_t done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - started_ < show_after_) return;
    if (on_screen_ && now - drawn_ < kRedrawEvery && done < total_) return;
    // "\r" back to the line's start, then the text, then the rest of the
    // line erased (a count never gets shorter, but a report may have been
    // longer).
    std::fprintf(stderr, "\r%s: %s of %s\x1b[K", tool_.c_str(), GroupedNumber(done).c_str(),
                 GroupedNumber(total_).c_str());
    std::fflush(stderr);
    on_screen_ = true;
    drawn_ = now;
}

void ProgressLine::Clear() {
    if (!on_screen_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    on_screen_ = false;
}

}  // namespace icondeck::subcommand
