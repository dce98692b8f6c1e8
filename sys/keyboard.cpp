#include "sys/keyboard.h"

#include "platform/platform.h"
#include "sys/keyboard_internal.h"

namespace icondeck {

namespace {

// A key loop polls without pause; after this many empty answers in a row
// each further empty poll sleeps until the next event, so a waiting program
// holds no core and wakes for nothing, and a key still arrives at once.
constexpr int kEmptyPollsBeforeSleep = 3;
constexpr int kIdleWaitMs = platform::kNoTimeout;

int empty_polls = 0;

}  // namespace

std::string KeyCode(const platform::KeyReport& report) {
    const bool extended = report.scan != 0 && (report.character == 0 || report.character == 0xE0 ||
                                               report.character == 0xF0);
    if (extended) return std::string{'\0', static_cast<char>(report.scan)};
    return std::string(1, static_cast<char>(report.character));
}

void ThrowIfQuitRequested() {
    const int status = platform::QuitRequest();
    if (status >= 0) throw QuitRequest{status};
}

void EmptyKeyboardBuffer() {
    platform::KeyReport report;
    while (platform::TakeKeyReport(report)) continue;
}

void ResetKeyboard() {
    empty_polls = 0;
}

std::string PollKey() {
    ThrowIfQuitRequested();
    platform::KeyReport report;
    if (!platform::TakeKeyReport(report)) {
        // The count stops at the threshold: a program left waiting for days
        // would otherwise run it past the int range.
        if (empty_polls < kEmptyPollsBeforeSleep) {
            ++empty_polls;
            return "";
        }
        platform::WaitForEvent(kIdleWaitMs);
        ThrowIfQuitRequested();
        // The event that ended the sleep may be a key: answer it now rather
        // than one poll later.
        if (!platform::TakeKeyReport(report)) return "";
    }
    empty_polls = 0;
    return KeyCode(report);
}

}  // namespace icondeck
