// Console text on the graphics screen, as the display firmware's teletype
// output gives it in the 640 x 480 mode: white-on-black cells at the cursor,
// a wrap when a character falls beyond column 80, and a scroll of text rows
// 1 to 29 (row 30 stays).
#include "sys/console.h"

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"
#include "gfx/text_painting.h"

namespace icondeck {

namespace {

constexpr std::int16_t kScrollRows = 29;

std::uint32_t scroll_count = 0;

}  // namespace

ConsolePosition ConsoleCursor{1, 1};

void ConsolePutChar(unsigned char c) {
    if (ConsoleCursor.column > kConsoleColumns) ConsoleNewLine();
    const char text[1] = {static_cast<char>(c)};
    PrintText(ConsoleCursor.row, ConsoleCursor.column, std::string_view(text, 1),
              kConsoleWhiteOnBlack);
    ++ConsoleCursor.column;
}

void ConsoleWrite(std::string_view text) {
    for (unsigned char c : text) ConsolePutChar(c);
}

void ConsoleNewLine() {
    if (ConsoleCursor.row >= kScrollRows) {
        ConsoleScroll();
        ConsoleCursor.row = kScrollRows;
    } else {
        ++ConsoleCursor.row;
    }
    ConsoleCursor.column = 1;
}

std::uint32_t ConsoleScrollCount() {
    return scroll_count;
}

void ConsoleScroll() {
    ++scroll_count;
    PlanarScreen& screen = Screen();
    constexpr unsigned kRowBytes = PlanarScreen::kBytesPerRow;
    const unsigned text_row_bytes = kRowBytes * CharHeight;
    const unsigned region_bytes = text_row_bytes * kScrollRows;

    // A latch copy moves all four planes of a byte at once: the read loads
    // the latches and the write stores them unchanged.
    {
        const auto copies = screen.LatchCopies();
        for (unsigned o = 0; o + text_row_bytes < region_bytes; ++o) {
            screen.ReadByte(static_cast<std::uint16_t>(o + text_row_bytes));
            screen.WriteByte(static_cast<std::uint16_t>(o), 0);
        }
    }
    // The freed bottom row in colour 0, all planes in one write mode 2 byte.
    const auto writes = screen.ColourWrites();
    for (unsigned o = region_bytes - text_row_bytes; o < region_bytes; ++o) {
        screen.WriteByte(static_cast<std::uint16_t>(o), 0);
    }
}

}  // namespace icondeck
