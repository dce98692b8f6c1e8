// How a tool tells the user what went wrong: the failure line of a file,
// notes of a file that did not fail, and usage complaints.
#pragma once

#include <string>
#include <string_view>

#include "app/tools/progress_line.h"

namespace icondeck::subcommand {

// A file the tool cannot handle, with the reason the user reads.
struct Refusal {
    std::string reason;
};

// "icondeck: FILE: reason" on stderr, in the place of the run's progress
// line.
void ReportFailure(ProgressLine& progress, std::string_view file, std::string_view reason);
// "icondeck: FILE: note" on stderr, of a file that did not fail.
void ReportNote(ProgressLine& progress, std::string_view file, std::string_view note);
// The reason of the exception being handled: a Refusal's own, a run-time
// error's number and meaning, running out of memory. Call only from a catch.
std::string CurrentFailureReason();

// "icondeck COMMAND: complaint" and the pointer to --help on stderr;
// returns the usage error status.
int UsageError(std::string_view command, std::string_view complaint);

}  // namespace icondeck::subcommand
