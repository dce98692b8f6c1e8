// Line input: an echo at the console cursor with a cursor mark, BACKSPACE
// editing across rows, then the item rules on what was typed.
#include "sys/line_input.h"

#include <algorithm>
#include <optional>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"
#include "gfx/text_painting.h"
#include "platform/key_reports.h"
#include "platform/platform.h"
#include "sys/console.h"
#include "sys/keyboard_internal.h"
#include "sys/program_exit.h"
#include "sys/text_rules.h"

namespace icondeck {

namespace {

constexpr std::size_t kLineLimit = 255;
constexpr std::uint8_t kCursorMarkGlyph = 0xDC;  // lower half block
constexpr std::uint8_t kCursorMarkColour = 15;
// Every event ends a wait at once, a request to end included.
constexpr int kKeyWaitMs = platform::kNoTimeout;

constexpr unsigned char kEnter = 13;
constexpr unsigned char kBackspace = 8;

// The cursor mark is drawn by exclusive-or, so drawing it again removes it
// and leaves the cell as it was. With the wrap pending after column 80 it
// stands on the row's last cell until the next character starts a new line.
void ToggleCursorMark() {
    PlanarScreen& screen = Screen();
    const unsigned height = CharHeight;
    const int column = std::min<int>(ConsoleCursor.column, kConsoleColumns);
    const auto cell = static_cast<std::uint16_t>(static_cast<std::uint32_t>(ConsoleCursor.row - 1) *
                                                     PlanarScreen::kBytesPerRow * height +
                                                 static_cast<std::uint32_t>(column - 1));
    const std::uint8_t* glyph = DisplayFont + kCursorMarkGlyph * height;
    const auto writes = screen.ColourWrites(PlanarScreen::kXorFunction);
    for (unsigned r = 0; r < height; ++r) {
        const auto o = static_cast<std::uint16_t>(cell + PlanarScreen::kBytesPerRow * r);
        screen.SetBitMask(glyph[r]);
        screen.ReadByte(o);
        screen.WriteByte(o, kCursorMarkColour);
    }
}

bool IsExtended(const platform::KeyReport& report) {
    return KeyCode(report).size() == 2;
}

// The freeze of a pending pause: it lasts until a key other than a
// modifier, a lock key or INSERT, and swallows that key. Modifiers and lock
// keys give no report; INSERT does and is dropped. False on a break.
bool FreezeUntilKey() {
    for (;;) {
        ThrowIfQuitRequested();
        platform::KeyReport report;
        if (platform::TakeKeyReport(report)) {
            if (IsExtended(report) && report.scan == platform::keys::kInsertScan) continue;
            return true;
        }
        if (platform::BreakPending()) return false;
        platform::WaitForEvent(kKeyWaitMs);
    }
}

// The next key for the editing loop; nullopt when a break is pending and no
// key is waiting, which ends the input with the break end.
std::optional<platform::KeyReport> WaitLineKey() {
    for (;;) {
        ThrowIfQuitRequested();
        platform::KeyReport report;
        if (platform::TakeKeyReport(report)) return report;
        if (platform::BreakPending()) return std::nullopt;
        if (platform::TakePendingPause()) {
            if (!FreezeUntilKey()) return std::nullopt;
            continue;
        }
        platform::WaitForEvent(kKeyWaitMs);
    }
}

void EraseLastEcho() {
    if (ConsoleCursor.column > 1) {
        --ConsoleCursor.column;
    } else if (ConsoleCursor.row > 1) {
        --ConsoleCursor.row;
        ConsoleCursor.column = kConsoleColumns;
    }
    PrintText(ConsoleCursor.row, ConsoleCursor.column, " ", kConsoleWhiteOnBlack);
}

// The editing loop, up to ENTER; the cursor stays after the last echo.
std::string EditLine() {
    std::string buffer;
    for (;;) {
        std::optional<platform::KeyReport> key;
        {
            const ShownCursorMark mark;
            key = WaitLineKey();
        }
        if (!key) BreakEnd();

        if (IsExtended(*key)) {
            platform::Bell();
            continue;
        }
        const unsigned char c = key->character;
        if (c == kEnter) return buffer;
        if (c == kBackspace) {
            if (!buffer.empty()) {
                buffer.pop_back();
                EraseLastEcho();
            }
        } else if (c >= 32 && c <= 127) {
            if (buffer.size() >= kLineLimit) {
                platform::Bell();
            } else {
                buffer.push_back(static_cast<char>(c));
                ConsolePutChar(c);
            }
        }
        // Other control codes and codes 128..255 are dropped silently.
    }
}

bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The item of a typed line, or nullopt when something follows it.
std::optional<std::string> ItemOf(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsSkipped(line[i])) ++i;
    std::string item;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        item = std::string(line.substr(i + 1, end - (i + 1)));
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        const std::size_t comma = line.find(',', i);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        item = RightTrim(line.substr(i, end - i));
        i = end;
    }
    while (i < line.size() && IsSkipped(line[i])) ++i;
    if (i < line.size()) return std::nullopt;
    return item;
}

}  // namespace

// The mark stands for as long as the program waits for a key, and goes on
// every way out of the wait.
ShownCursorMark::ShownCursorMark() {
    ToggleCursorMark();
}
ShownCursorMark::~ShownCursorMark() {
    ToggleCursorMark();
}

std::string InputLine(std::int16_t row, std::int16_t column) {
    ConsoleCursor = {row, column};
    for (;;) {
        if (std::optional<std::string> item = ItemOf(EditLine())) return *item;
        ConsoleNewLine();
        ConsoleWrite("Redo from start");
        ConsoleNewLine();
    }
}

}  // namespace icondeck
