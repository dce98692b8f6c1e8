// The one line a long batch keeps up to date on a terminal's stderr
// ("import: 3,512 of 10,000"), rewritten in place and erased before any
// other line is written there, so reports never run into it. Nothing is
// shown when stderr is no terminal, nor for a batch that ends quickly.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace icondeck::subcommand::progress {

// How long a batch runs before its line appears.
constexpr std::chrono::milliseconds kShowAfter{500};

// A batch of total files begins; shown is false for a quiet run.
void Start(std::string_view tool, std::size_t total, bool shown);
// done files of the batch are finished.
void Advance(std::size_t done);
// Erases the line if it is shown; call before writing anything to stderr.
void Clear();

// How long a batch runs before its line appears (kShowAfter unless a test
// asks for its line at once).
void SetShowAfter(std::chrono::milliseconds show_after);

// 10000 as "10,000".
std::string GroupedNumber(std::size_t n);

}  // namespace icondeck::subcommand::progress
