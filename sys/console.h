// Console text on the graphics screen: the ConsoleCursor, white-on-black cells
// like the line-input echo, and the scroll region of text rows 1 to 29.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/palette.h"
#include "gfx/text_painting.h"

namespace icondeck {

struct ConsolePosition {
    std::int16_t row;     // 1..30
    std::int16_t column;  // 1..80; 81 after a character in column 80
};

// Text columns of a console row, numbered from 1.
inline constexpr std::int16_t kConsoleColumns = 80;
// The column after the last one: the row is full, and the next character
// starts a new line before it is painted (a pending wrap).
inline constexpr std::int16_t kConsoleWrapPending = kConsoleColumns + 1;

extern ConsolePosition ConsoleCursor;

// Console text and the line input's echo: white on black.
inline constexpr TextAttr kConsoleWhiteOnBlack = TextColours(kWhite, kBlack);

// Paints one character cell at the cursor (glyph 15 on 0) and advances it.
// A character in column 80 leaves the wrap pending: only a character beyond
// column 80 goes to column 1 of the next row, scrolling from row 29.
void ConsolePutChar(unsigned char c);
void ConsoleWrite(std::string_view text);
// Starts a new line: column 1 of the next row, scrolling rows 1..29 when the
// cursor is on row 29 or 30.
void ConsoleNewLine();
// Moves rows 1..29 up by one text row; row 29 becomes colour 0.
void ConsoleScroll();
// How many times the console has scrolled since start: a change tells that
// the screen's rows 1..29 have moved.
std::uint32_t ConsoleScrollCount();

}  // namespace icondeck
