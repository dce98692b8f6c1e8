// The three ends of the program: the error report, the break end and the
// normal end. Each closes every file, gives the display back and ends the
// process; none returns.
#include "sys/program_exit.h"

#include <cstdio>

#include "platform/platform.h"
#include "sys/console.h"
#include "sys/display_mode.h"
#include "sys/dos_files/file_services.h"
#include "sys/keyboard_internal.h"

namespace icondeck {

namespace {

constexpr char kModuleName[] = "ICONDECK";  // eight characters, no filling needed
static_assert(sizeof kModuleName - 1 == 8);

constexpr int kErrorExitStatus = 255;
// The prompt's short moment before the keys typed ahead are discarded.
constexpr std::uint32_t kPromptSettleTicks = 2;
constexpr int kKeyWaitMs = platform::kNoTimeout;

// Writes at the console cursor when the graphics screen is up; the text
// screen is the terminal, where the stderr copy stands for it.
void ConsoleOut(std::string_view text) {
    if (InGraphicsMode()) ConsoleWrite(text);
}
void ConsoleLine() {
    if (InGraphicsMode()) ConsoleNewLine();
}

void CopyToStderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void SettleMoment() {
    const std::uint32_t from = platform::TickCount();
    // A request to end makes every wait return at once: it ends the moment
    // too, rather than turning it into a spin.
    while (platform::TickCount() - from < kPromptSettleTicks && platform::QuitRequest() < 0) {
        platform::WaitForTickOrEvent();
    }
}

// "Hit any key to return to system" and its key wait, when someone can
// answer it. A request to end (window closed, signal) answers it too.
void Prompt() {
    if (!platform::PromptAllowed()) return;
    ConsoleLine();
    ConsoleOut("Hit any key to return to system");
    SettleMoment();
    EmptyKeyboardBuffer();
    platform::KeyReport report;
    while (!platform::TakeKeyReport(report) && platform::QuitRequest() < 0) {
        platform::WaitForEvent(kKeyWaitMs);
    }
    // An extended key may leave a second report behind.
    EmptyKeyboardBuffer();
    ConsoleLine();
}

[[noreturn]] void RestoreAndEnd(int status) {
    platform::ClearPendingBreak();
    if (InGraphicsMode()) SetTextMode();
    platform::EndProcess(status);
}

}  // namespace

void StartUp() {
    // The text screen found at start is the terminal itself: nothing to
    // record. The window, the keyboard events and the signal watch belong
    // to the platform.
    ConsoleCursor = {1, 1};
    ResetKeyboard();
    platform::ClearPendingBreak();
}

std::string ReportLine(const RunTimeError& error) {
    if (error.IsInternal()) return "Internal error";
    std::string line;
    const int number = error.Number();
    if (HasReportMessage(number)) {
        line = "Error ";
        line += static_cast<char>('0' + number / 10);
        line += static_cast<char>('0' + number % 10);
        line += " occurred";
    } else {
        line = "Unprintable error";
    }
    line += " in ";
    line += "module ";
    line += kModuleName;
    line += " at address ";
    line += error.Site().Text();
    return line;
}

std::string WordsLine(const RunTimeError& error) {
    std::string line = "icondeck: ";
    if (!error.File().empty()) line += error.File() + ": ";
    return line + ErrorInWords(error);
}

void ReportError(const RunTimeError& error) {
    const std::string line = ReportLine(error);
    ConsoleLine();
    ConsoleOut(line);
    ConsoleLine();
    CopyToStderr(line);
    // The screen keeps the report as it is; the terminal also says it in words.
    CopyToStderr(WordsLine(error));
    CloseFiles({});
    Prompt();
    RestoreAndEnd(kErrorExitStatus);
}

void BreakEnd() {
    EmptyKeyboardBuffer();
    ConsoleOut("*Break*");
    CopyToStderr("*Break*");
    CloseFiles({});
    Prompt();
    RestoreAndEnd(0);
}

void EndProgram(int status) {
    CloseFiles({});
    RestoreAndEnd(status);
}

}  // namespace icondeck
