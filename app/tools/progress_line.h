// The one line a long batch keeps up to date on a terminal's stderr
// ("import: 3,512 of 10,000"), rewritten in place and erased before any
// other line is written there, so reports never run into it. Nothing is
// shown when stderr is no terminal, nor for a batch that ends quickly.
// The run owns its line and hands it to whatever writes to stderr.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace icondeck::subcommand {

// How long a batch runs before its line appears.
constexpr std::chrono::milliseconds kProgressAfter{500};

class ProgressLine {
  public:
    // show_after: kProgressAfter, unless a test asks for the line at once.
    explicit ProgressLine(std::chrono::milliseconds show_after = kProgressAfter)
        : show_after_(show_after) {}

    // A batch of total files begins; shown is false for a quiet run.
    void Start(std::string_view tool, std::size_t total, bool shown);
    // done files of the batch are finished.
    void Advance(std::size_t done);
    // Erases the line if it is shown; call before writing anything to stderr.
    void Clear();

  private:
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds show_after_;
    std::string tool_;
    std::size_t total_ = 0;
    bool enabled_ = false;
    bool on_screen_ = false;
    Clock::time_point started_;
    Clock::time_point drawn_;
};

// 10000 as "10,000".
std::string GroupedNumber(std::size_t n);

}  // namespace icondeck::subcommand
