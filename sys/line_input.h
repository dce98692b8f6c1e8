// Line input on the graphics screen, with echo, editing and the item rules.
#pragma once

#include <cstdint>
#include <string>

namespace icondeck {

// Reads a line whose echo starts at text cell (row, column); returns the item
// after the quote and comma rules ("Redo from start" on a refused entry).
std::string InputLine(std::int16_t row, std::int16_t column);

// The line input's cursor mark at the console cursor, shown while one lives:
// for a wait before the line input that is to look like the line input's.
class ShownCursorMark {
  public:
    ShownCursorMark();
    ~ShownCursorMark();
    ShownCursorMark(const ShownCursorMark&) = delete;
    ShownCursorMark& operator=(const ShownCursorMark&) = delete;
};

}  // namespace icondeck
