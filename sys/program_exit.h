// The three ends of the program and the start-up state they give back.
#pragma once

#include <string>

#include "sys/run_time_error.h"

namespace icondeck {

// Sets up what the ends rely on: no pending break, the key polling at rest,
// the console cursor at row 1, column 1. The platform watches the window and
// the signals that become a QuitRequest (sys/keyboard.h).
void StartUp();

// The report of a run-time error: message, module, location, the prompt when
// the program has its window, all files closed, exit status 255.
[[noreturn]] void ReportError(const RunTimeError& error);
// "*Break*", the prompt, all files closed, exit status 0.
[[noreturn]] void BreakEnd();
// The normal end: every file closed, exit status 0.
[[noreturn]] void EndProgram(int status = 0);

// The report's first line for an error, as written on the screen and stderr.
std::string ReportLine(const RunTimeError& error);
// The line in words that follows the report on stderr alone:
// "icondeck: TEMP.VLT: Permission denied (error 70)", without the file's
// name when no file is concerned.
std::string WordsLine(const RunTimeError& error);

}  // namespace icondeck
