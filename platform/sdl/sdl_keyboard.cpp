// SDL key events as BIOS keyboard reports. Keys of the fixed table (ESC,
// ENTER, the cursor, page and function keys, CTRL+letter) become reports at
// their key-down; printable characters come from SDL's text input, so they
// follow the user's layout. A key press yields one report either way: once a
// key-down has made its report, text input for that key is dropped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/key_reports.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

namespace {

constexpr std::size_t kBufferReports = 15;

struct KeyboardState {
    std::array<KeyReport, kBufferReports> buffer{};
    std::size_t head = 0;
    std::size_t count = 0;
    std::uint32_t key_downs = 0;
    bool break_pending = false;
    bool pause_pending = false;
    // The last key-down made its own report: its text input is not a key.
    bool text_taken = false;
    // Scan code of the last key-down, for the character its text brings.
    std::uint8_t text_scan = 0;
    // The latest left click on the picture, not yet taken.
    std::optional<Click> click;
};

KeyboardState keyboard;

struct TableKey {
    SDL_Keycode key;
    std::uint8_t character;
    std::uint8_t scan;
};

using namespace keys;

constexpr TableKey kTableKeys[] = {
    {SDLK_ESCAPE, kEsc.character, kEsc.scan},
    {SDLK_RETURN, kEnter.character, kEnter.scan},
    {SDLK_KP_ENTER, kEnter.character, kEnter.scan},
    {SDLK_BACKSPACE, kBackspace.character, kBackspace.scan},
    {SDLK_TAB, kTab.character, kTab.scan},
    {SDLK_HOME, 0, kHomeScan},
    {SDLK_UP, 0, kUpScan},
    {SDLK_PAGEUP, 0, kPageUpScan},
    {SDLK_LEFT, 0, kLeftScan},
    {SDLK_RIGHT, 0, kRightScan},
    {SDLK_END, 0, kEndScan},
    {SDLK_DOWN, 0, kDownScan},
    {SDLK_PAGEDOWN, 0, kPageDownScan},
    {SDLK_INSERT, 0, kInsertScan},
    {SDLK_DELETE, 0, kDeleteScan},
    {SDLK_F1, 0, kF1Scan},
    {SDLK_F2, 0, kF1Scan + 1},
    {SDLK_F3, 0, kF1Scan + 2},
    {SDLK_F4, 0, kF1Scan + 3},
    {SDLK_F5, 0, kF1Scan + 4},
    {SDLK_F6, 0, kF1Scan + 5},
    {SDLK_F7, 0, kF1Scan + 6},
    {SDLK_F8, 0, kF1Scan + 7},
    {SDLK_F9, 0, kF1Scan + 8},
    {SDLK_F10, 0, kF10Scan},
    {SDLK_F11, 0, kF11Scan},
    {SDLK_F12, 0, kF12Scan},
};

// The keypad's second meaning while NUM LOCK is off.
constexpr TableKey kKeypadKeys[] = {
    {SDLK_KP_7, 0, kHomeScan},        {SDLK_KP_8, 0, kUpScan},       {SDLK_KP_9, 0, kPageUpScan},
    {SDLK_KP_4, 0, kLeftScan},        {SDLK_KP_6, 0, kRightScan},    {SDLK_KP_1, 0, kEndScan},
    {SDLK_KP_2, 0, kDownScan},        {SDLK_KP_3, 0, kPageDownScan}, {SDLK_KP_0, 0, kInsertScan},
    {SDLK_KP_PERIOD, 0, kDeleteScan},
};

// PC keyboard scan codes of the keys that type characters, by position.
std::uint8_t ScanOf(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return kLetterScans[code - SDL_SCANCODE_A];
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return DigitScan(static_cast<char>('1' + (code - SDL_SCANCODE_1)));
    }
    switch (code) {
        case SDL_SCANCODE_0:
            return DigitScan('0');
        case SDL_SCANCODE_MINUS:
            return kMinusScan;
        case SDL_SCANCODE_EQUALS:
            return kEqualsScan;
        case SDL_SCANCODE_LEFTBRACKET:
            return kLeftBracketScan;
        case SDL_SCANCODE_RIGHTBRACKET:
            return kRightBracketScan;
        case SDL_SCANCODE_SEMICOLON:
            return kSemicolonScan;
        case SDL_SCANCODE_APOSTROPHE:
            return kApostropheScan;
        case SDL_SCANCODE_GRAVE:
            return kGraveScan;
        case SDL_SCANCODE_BACKSLASH:
            return kBackslashScan;
        case SDL_SCANCODE_COMMA:
            return kCommaScan;
        case SDL_SCANCODE_PERIOD:
            return kPeriodScan;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE:
            return kSlashScan;
        case SDL_SCANCODE_SPACE:
            return kSpaceScan;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return kLessThanScan;
        case SDL_SCANCODE_KP_MULTIPLY:
            return kKeypadStarScan;
        case SDL_SCANCODE_KP_7:
            return kHomeScan;
        case SDL_SCANCODE_KP_8:
            return kUpScan;
        case SDL_SCANCODE_KP_9:
            return kPageUpScan;
        case SDL_SCANCODE_KP_MINUS:
            return kKeypadMinusScan;
        case SDL_SCANCODE_KP_4:
            return kLeftScan;
        case SDL_SCANCODE_KP_5:
            return kKeypadFiveScan;
        case SDL_SCANCODE_KP_6:
            return kRightScan;
        case SDL_SCANCODE_KP_PLUS:
            return kKeypadPlusScan;
        case SDL_SCANCODE_KP_1:
            return kEndScan;
        case SDL_SCANCODE_KP_2:
            return kDownScan;
        case SDL_SCANCODE_KP_3:
            return kPageDownScan;
        case SDL_SCANCODE_KP_0:
            return kInsertScan;
        case SDL_SCANCODE_KP_PERIOD:
            return kDeleteScan;
        default:
            return 0;
    }
}

// Into the keyboard buffer; a full buffer drops the key with the bell.
void Deliver(KeyReport report) {
    if (keyboard.count == kBufferReports) {
        Bell();
        return;
    }
    keyboard.buffer[(keyboard.head + keyboard.count) % kBufferReports] = report;
    ++keyboard.count;
}

bool FindIn(const TableKey* first, const TableKey* last, SDL_Keycode key, KeyReport& report) {
    for (const TableKey* k = first; k != last; ++k) {
        if (k->key == key) {
            report = {k->character, k->scan};
            return true;
        }
    }
    return false;
}

// The report a key-down makes by itself; false when its character, if any,
// comes with the text input.
bool ReportOfKey(const SDL_Keysym& keysym, KeyReport& report) {
    const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
    const bool alt = (keysym.mod & KMOD_ALT) != 0;
    if (FindIn(std::begin(kTableKeys), std::end(kTableKeys), keysym.sym, report)) return true;
    if ((keysym.mod & KMOD_NUM) == 0 &&
        FindIn(std::begin(kKeypadKeys), std::end(kKeypadKeys), keysym.sym, report)) {
        return true;
    }
    if (ctrl && !alt && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
        report = {static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1), ScanOf(keysym.scancode)};
        return true;
    }
    return false;
}

}  // namespace

bool TakeKeyReport(KeyReport& report) {
    sdl::TakeInEvents();
    if (keyboard.count == 0) return false;
    report = keyboard.buffer[keyboard.head];
    keyboard.head = (keyboard.head + 1) % kBufferReports;
    --keyboard.count;
    // A key taken begins work as the end of a wait does: the page it asks
    // for is shown once painted, not its first cell a moment before.
    sdl::NoteWaitEnded();
    return true;
}

bool StoreKeyReport(KeyReport report) {
    if (keyboard.count == kBufferReports) return false;
    keyboard.buffer[(keyboard.head + keyboard.count) % kBufferReports] = report;
    ++keyboard.count;
    return true;
}

bool TakeClick(Click& click) {
    sdl::TakeInEvents();
    if (!keyboard.click) return false;
    click = *keyboard.click;
    keyboard.click.reset();
    return true;
}

std::uint32_t KeyDownCount() {
    sdl::TakeInEvents();
    return keyboard.key_downs;
}

bool BreakPending() {
    sdl::TakeInEvents();
    return keyboard.break_pending;
}

void ClearPendingBreak() {
    keyboard.break_pending = false;
}

bool TakePendingPause() {
    sdl::TakeInEvents();
    const bool pending = keyboard.pause_pending;
    keyboard.pause_pending = false;
    return pending;
}

}  // namespace icondeck::platform

namespace icondeck::platform::sdl {

void HandleKeyDown(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& keysym = event.keysym;
    keyboard.text_taken = true;
    const bool enter = keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER;
    if (enter && (keysym.mod & KMOD_ALT) != 0) {
        // The window's own key: it never reaches the program.
        if (event.repeat == 0) ToggleFullScreen();
        return;
    }
    if (keysym.sym == SDLK_F12) {
        if (event.repeat == 0) SaveScreenshot();
        return;
    }
    ++keyboard.key_downs;
    if (keysym.sym == SDLK_PAUSE) {
        // CTRL+PAUSE is BREAK; X11 reports the Break key as PAUSE with CTRL.
        if ((keysym.mod & KMOD_CTRL) != 0) {
            keyboard.break_pending = true;
        } else {
            keyboard.pause_pending = true;
        }
        return;
    }
    KeyReport report{0, 0};
    if (ReportOfKey(keysym, report)) {
        Deliver(report);
        return;
    }
    keyboard.text_taken = false;
    keyboard.text_scan = ScanOf(keysym.scancode);
}

void HandleMouseWheel(const SDL_MouseWheelEvent& event) {
    // PAGE UP and PAGE DOWN, as their keys report them.
    static constexpr KeyReport kPageUp = Extended(kPageUpScan);
    static constexpr KeyReport kPageDown = Extended(kPageDownScan);
    // A fast spin gives many notches in one event; more pages than the
    // buffer holds would only ring the bell.
    static constexpr int kMostNotches = 4;
    // The direction as the desktop reports it, natural scrolling included.
    const KeyReport report = event.y > 0 ? kPageUp : kPageDown;
    const int notches = std::min(std::abs(event.y), kMostNotches);
    for (int i = 0; i < notches; ++i) {
        ++keyboard.key_downs;
        Deliver(report);
    }
}

void HandleMouseButton(const SDL_MouseButtonEvent& event) {
    if (event.button != SDL_BUTTON_LEFT) return;
    int x = 0;
    int y = 0;
    if (!PicturePixelAt(event.x, event.y, x, y)) return;
    keyboard.click = Click{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

void HandleTextInput(const SDL_TextInputEvent& event) {
    if (keyboard.text_taken) return;
    for (const char* p = event.text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Characters beyond ASCII have no code here; their UTF-8 bytes are
        // all 0x80 and above, so they drop out whole.
        if (c < 32 || c > 126) continue;
        Deliver({c, keyboard.text_scan});
        keyboard.text_scan = 0;
    }
}

}  // namespace icondeck::platform::sdl
