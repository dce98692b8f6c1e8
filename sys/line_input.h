// Line input on the graphics screen, with echo, editing and the item rules.
#pragma once

#include <cstdint>
#include <string>

namespace icondeck {

// Reads a line whose echo starts at text cell (row, column); returns the item
// after the quote and comma rules ("Redo from start" on a refused entry).
std::string InputLine(std::int16_t row, std::int16_t column);

}  // namespace icondeck
